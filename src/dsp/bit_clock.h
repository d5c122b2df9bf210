#pragma once
// A bit clock that runs at the bit rate and is pulled toward the middle of a bit at each
// transition: its phase counts bit periods, 0.5 is the middle, and a bit is due each time it
// reaches 1.
#include <span>

namespace bw {

template <class Real>
class BitClock {
public:
    // step: bits a sample; pull: the share of the way to the middle taken at a transition.
    BitClock(Real step, Real pull) : step_(step), pull_(pull) {}

    // One sample on; whether a bit is due at it.
    bool advance(bool transition) {
        if (transition) phase_ += (Real(0.5) - phase_) * pull_;
        phase_ += step_;
        if (phase_ < Real(1)) return false;
        phase_ -= Real(1);
        return true;
    }
    // One flag per sample into `due` (at least as long as `transitions`).
    void process(std::span<const bool> transitions, std::span<bool> due) {
        for (std::size_t k = 0; k < transitions.size(); ++k) due[k] = advance(transitions[k]);
    }
    void reset() { phase_ = 0; }

    Real phase() const { return phase_; }

private:
    Real phase_ = 0;
    Real step_;
    Real pull_;
};

}  // namespace bw
