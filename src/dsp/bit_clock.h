#pragma once
// A bit clock that runs at the bit rate and is pulled at each transition, its phase counting bit
// periods and a bit due each time it reaches 1. In its middle form a transition pulls it toward
// 0.5, so that bits are read halfway between transitions; in its boundary form toward the nearer
// bit boundary, 0 or 1, where the transitions themselves should sit.
#include <cstdint>
#include <span>

namespace bw {

// Where a transition pulls the clock:
// - Middle: toward 0.5;
// - BoundaryTieBack: toward the nearer boundary, a phase of exactly 0.5 going back toward 0;
// - BoundaryTieAhead: toward the nearer boundary, a phase of exactly 0.5 going on toward 1.
enum class BitClockPull : std::uint8_t { Middle, BoundaryTieBack, BoundaryTieAhead };

template <class Real, BitClockPull Pull = BitClockPull::Middle>
class BitClock {
public:
    // step: bits a sample; pull: the share of the way to the aim taken at a transition.
    BitClock(Real step, Real pull) : step_(step), pull_(pull) {}

    // One sample on; whether a bit is due at it.
    bool advance(bool transition) {
        if (transition) {
            if constexpr (Pull == BitClockPull::Middle) {
                phase_ += (Real(0.5) - phase_) * pull_;
            } else {
                const bool back = Pull == BitClockPull::BoundaryTieBack ? phase_ <= Real(0.5) : phase_ < Real(0.5);
                const Real error = back ? phase_ : phase_ - Real(1);
                phase_ -= pull_ * error;
            }
        }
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
    Real step() const { return step_; }
    // Carries on from a phase an owner kept or set.
    void set_phase(Real phase) { phase_ = phase; }

private:
    Real phase_ = 0;
    Real step_;
    Real pull_;
};

}  // namespace bw
