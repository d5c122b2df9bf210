#pragma once
// Oscillators and mixers: a phase in double precision stepping by a fixed angle, the mixer that
// takes raw 8-bit I/Q and moves a signal at an offset down to 0 Hz, and the frequency shift of
// a pair of float streams.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bw {

// An unsigned I/Q byte as a float: (x - 127.5) / 127.5.
float iq_byte_value(std::uint8_t x);

// A phase starting at 0 and stepping by `step` radians a sample, in double precision; cos and
// sin are taken in double and rounded to single. At the end of each block the phase is folded
// back with fmod(phase, 2π) so that a long run keeps its precision.
class Nco {
public:
    explicit Nco(double step) : step_(step) {}
    // step = 2π × hz / rate: positive hz turns counter-clockwise.
    static Nco for_frequency(double hz, double rate);

    // cos and sin of the phase, then one step on.
    void next(float& c, float& s);
    void end_block();
    void reset() { phase_ = 0.0; }

    double phase() const { return phase_; }
    double step() const { return step_; }

private:
    double phase_ = 0.0;
    double step_;
};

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
