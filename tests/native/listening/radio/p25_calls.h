#pragma once
// The air of the call-following tests: a P25 control channel granting talkgroup 1001 a voice
// channel, the call on that voice channel, and measurements of the sound the call gives.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "testkit/imbe_signals.h"
#include "testkit/p25_signals.h"

namespace bw::radiotest {

inline constexpr std::uint32_t call_control_hz = 851'012'500;
// Identifier 1, channel 16: 851,006,250 + 16 × 6,250.
inline constexpr std::uint32_t call_voice_hz = 851'106'250;
inline constexpr std::uint16_t call_talkgroup = 1001;
inline constexpr std::uint8_t call_pitch_index = 100;  // 114.7 Hz
inline constexpr int call_ldus = 30;                   // 5.4 s

// The control channel granting talkgroup 1001 from `grant_from` to `grant_to` seconds, without
// grants before and after: in narrow FM the grant must come after the system code is confirmed
// to be followed as a new grant. Before `identifiers_from` seconds its rounds leave out the
// identifier update, as a busy channel does between its rare ones, so that a grant heard then
// has no frequency yet.
inline std::shared_ptr<testkit::P25Emitter> granting_control_channel(double grant_from, double grant_to, double seconds,
                                                                     float amplitude, double identifiers_from = 0.0) {
    testkit::P25ControlChannel c;
    c.nac = 0x293;
    c.grants = {{call_talkgroup, 4321, 0x1010, false, false}};
    const auto bare_with = testkit::control_channel_symbols(c);
    c.identifiers = {{1, 851'006'250, 6'250, -45'000'000, false}};
    const auto with = testkit::control_channel_symbols(c);
    c.grants.clear();
    const auto without = testkit::control_channel_symbols(c);
    c.identifiers.clear();
    const auto bare_without = testkit::control_channel_symbols(c);
    std::vector<std::uint8_t> symbols;
    while (static_cast<double>(symbols.size()) < seconds * testkit::p25_symbol_rate) {
        const double at = static_cast<double>(symbols.size()) / testkit::p25_symbol_rate;
        const bool granting = at >= grant_from && at < grant_to;
        const bool identified = at >= identifiers_from;
        const auto& round = granting ? (identified ? with : bare_with) : (identified ? without : bare_without);
        symbols.insert(symbols.end(), round.begin(), round.end());
    }
    return std::make_shared<testkit::P25Emitter>(call_control_hz, amplitude, std::move(symbols));
}

// The granted call on its voice channel from `start` seconds: 30 LDUs at pitch index 100 whose
// LDU2s carry `algorithm` and key id 0x0A0B.
inline std::shared_ptr<testkit::P25Emitter> voice_channel_call(double start, float amplitude,
                                                               std::uint8_t algorithm = 0x80) {
    testkit::VoiceCall call;
    call.pitch_index = call_pitch_index;
    call.ldus = call_ldus;
    call.algorithm = algorithm;
    call.key_id = 0x0A0B;
    return std::make_shared<testkit::P25Emitter>(call_voice_hz, amplitude, testkit::voice_call_symbols(call),
                                                 testkit::P25EmitterOptions{.start = start});
}

// The period in samples at 48,000 a second that the sound shows: the autocorrelation's highest
// peak over lags of 2 to 20 ms.
inline int sound_period(std::span<const float> sound) {
    int best = 0;
    double best_value = 0;
    for (std::size_t lag = 96; lag <= 960; ++lag) {
        double r = 0;
        for (std::size_t i = 0; i + lag < sound.size(); ++i) r += sound[i] * sound[i + lag];
        if (r > best_value) {
            best_value = r;
            best = static_cast<int>(lag);
        }
    }
    return best;
}

inline double sound_rms(std::span<const float> sound) {
    double sum = 0;
    for (float v : sound) sum += static_cast<double>(v) * v;
    return sound.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(sound.size()));
}

// 48,000 / 114.7 Hz = 418.5 samples.
inline double call_pitch_period() {
    return 48'000.0 / testkit::imbe_pitch_hz(call_pitch_index);
}

}  // namespace bw::radiotest
