#pragma once
// Oscillators and mixers: a phase in double precision stepping by a fixed angle, the mixer that
// takes raw 8-bit I/Q and moves a signal at an offset down to 0 Hz, and the frequency shift of
// a pair of float streams.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace bw {

// An unsigned I/Q byte as a float: (x - 127.5) / 127.5.
float iq_byte_value(std::uint8_t x);

// How an oscillator keeps its phase from growing without bound, each with its own rounding:
// - EachBlock: the phase is folded back with fmod(phase, 2π) at the end of each block, so that a
//   long run keeps its precision;
// - EachSample: folded with fmod after every step that takes it a whole turn or more from 0, so
//   that the phase of each sample does not depend on where the blocks begin;
// - Table: the step is an exact fraction of a turn and the phase a count of steps modulo the
//   period, its cos and sin read from a table of one period computed in double precision;
// - Phasor: a unit phasor in double precision turned by e^(j × step) each sample, its length set
//   back to 1 at the end of each block.
enum class NcoWrap : std::uint8_t { EachBlock, EachSample, Table, Phasor };

// A phase starting at 0 and stepping by `step` radians a sample, held as `Phase`; cos and sin
// are taken at that precision and rounded to `Out`.
template <class Phase, class Out, NcoWrap Wrap = NcoWrap::EachBlock>
class BasicNco {
public:
    explicit BasicNco(Phase step) : step_(step) {
        static_assert(Wrap == NcoWrap::EachBlock || Wrap == NcoWrap::EachSample, "a table or phasor needs its maker");
    }
    // step = 2π × hz / rate: positive hz turns counter-clockwise.
    static BasicNco for_frequency(double hz, double rate) {
        return BasicNco(static_cast<Phase>(2.0 * std::numbers::pi * hz / rate));
    }
    // A phase stepping `turns` / `period` of a turn a sample (period at least 1).
    static BasicNco turning(std::size_t turns, std::size_t period) {
        static_assert(Wrap == NcoWrap::Table);
        const std::size_t n = std::max<std::size_t>(period, 1);
        BasicNco nco(static_cast<Phase>(2.0 * std::numbers::pi * static_cast<double>(turns) / static_cast<double>(n)),
                     0);
        nco.cos_.resize(n);
        nco.sin_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const double phase = 2.0 * std::numbers::pi * static_cast<double>((turns * k) % n) / static_cast<double>(n);
            nco.cos_[k] = static_cast<Out>(std::cos(phase));
            nco.sin_[k] = static_cast<Out>(std::sin(phase));
        }
        return nco;
    }
    // A unit phasor turned by e^(j × step) a sample.
    static BasicNco phasor(double step) {
        static_assert(Wrap == NcoWrap::Phasor);
        BasicNco nco(static_cast<Phase>(step), 0);
        nco.rotation_ = {std::cos(step), std::sin(step)};
        return nco;
    }

    // cos and sin of the phase, then one step on.
    void next(Out& c, Out& s) {
        if constexpr (Wrap == NcoWrap::Table) {
            c = cos_[index_];
            s = sin_[index_];
            index_ = index_ + 1 == cos_.size() ? 0 : index_ + 1;
        } else if constexpr (Wrap == NcoWrap::Phasor) {
            c = static_cast<Out>(phasor_.real());
            s = static_cast<Out>(phasor_.imag());
            phasor_ *= rotation_;
        } else {
            c = static_cast<Out>(std::cos(phase_));
            s = static_cast<Out>(std::sin(phase_));
            phase_ += step_;
            if constexpr (Wrap == NcoWrap::EachSample) {
                // fmod leaves a phase within a turn of 0 as it is, so only these need it.
                if (phase_ >= turn || phase_ <= -turn) phase_ = std::fmod(phase_, turn);
            }
        }
    }
    // The cos and sin of `n` steps into caller-owned spans of at least n values each.
    void process(std::size_t n, std::span<Out> c, std::span<Out> s) {
        for (std::size_t k = 0; k < n; ++k) next(c[k], s[k]);
        end_block();
    }
    void end_block() {
        if constexpr (Wrap == NcoWrap::EachBlock) phase_ = std::fmod(phase_, turn);
        if constexpr (Wrap == NcoWrap::Phasor) phasor_ /= std::abs(phasor_);
    }
    void reset() {
        phase_ = 0;
        index_ = 0;
        phasor_ = {1.0, 0.0};
    }

    Phase phase() const { return phase_; }
    Phase step() const { return step_; }
    // Carries on from a phase an owner kept (a running phase only).
    void set_phase(Phase phase) {
        static_assert(Wrap == NcoWrap::EachBlock || Wrap == NcoWrap::EachSample);
        phase_ = phase;
    }

private:
    static constexpr Phase turn = static_cast<Phase>(2.0 * std::numbers::pi);

    BasicNco(Phase step, int) : step_(step) {}

    Phase phase_ = 0;
    Phase step_;
    std::vector<Out> cos_, sin_;
    std::size_t index_ = 0;
    std::complex<double> phasor_{1.0, 0.0};
    std::complex<double> rotation_{1.0, 0.0};
};

// The radio's oscillator: a double-precision phase, single-precision cos and sin, folded once a
// block.
using Nco = BasicNco<double, float>;

// Mixes 8-bit I/Q at `offset_hz` down to 0 Hz at `rate` pairs a second: pair n becomes
// (i + jq) × e^(-j × 2π × offset × n / rate), that is (i·c - q·s, q·c + i·s) with c and s the
// cos and sin of the phase -2π × offset × n / rate. When the phase repeats after at most 8,192
// pairs (an offset and a rate in whole Hz whose ratio has a small denominator, as 250 kHz at
// 1,152,000 does after 576 pairs), c and s come from a table of that period, each entry computed
// in double precision from n mod the period and rounded to single; otherwise from a running
// phase (`Nco`), folded with fmod after every block. The two agree within single rounding.
class Mixer {
public:
    Mixer(double offset_hz, double rate);

    // Mixes the pairs of `iq` (a trailing odd byte is ignored) and appends them to the outputs.
    void process(std::span<const std::uint8_t> iq, std::vector<float>& i_out, std::vector<float>& q_out);
    // The same into spans of at least iq.size() / 2 floats each.
    void process(std::span<const std::uint8_t> iq, std::span<float> i_out, std::span<float> q_out);
    void reset();

    // The table's period in pairs, 0 when the mixer runs its own phase instead.
    std::size_t period() const { return period_; }
    // Pairs mixed so far, modulo the period.
    std::size_t position() const { return position_; }

private:
    std::size_t period_ = 0;
    // cos and sin of the phase of pair n mod the period, repeated for the first three pairs
    // after the period so that four neighbouring pairs can be read at once from any position.
    std::vector<float> cos_, sin_;
    std::size_t position_ = 0;
    Nco nco_;
};

// Shifts a pair of float streams (i + jq) in frequency by e^(jθ), θ running as an `Nco`.
class FrequencyShift {
public:
    explicit FrequencyShift(double step) : nco_(step) {}
    static FrequencyShift for_frequency(double hz, double rate) {
        return FrequencyShift(Nco::for_frequency(hz, rate).step());
    }

    // Appends (i·c - q·s, i·s + q·c) for the shorter of the two inputs.
    void process(std::span<const float> i, std::span<const float> q, std::vector<float>& i_out,
                 std::vector<float>& q_out);
    // Appends the real part alone, c·i - s·q.
    void process_real(std::span<const float> i, std::span<const float> q, std::vector<float>& out);
    void reset() { nco_.reset(); }

    double phase() const { return nco_.phase(); }

private:
    Nco nco_;
};

}  // namespace bw
