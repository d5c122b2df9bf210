// P25 against the listening stick's 1,152,000 pairs a second, fed 65,536-byte blocks as the radio
// reads them: the receiver alone and with the trunking control (decode_tsdu, P25Control::update)
// on a busy control channel at 20 dB and on noise, the two trunking steps on their own, the DSP
// worker in narrow FM with its P25 path on the control channel, and the sensitivity: the share of
// frames and trunking blocks read at each carrier-to-noise ratio (in 12.5 kHz), the frames a
// false sync hid, and what noise alone gives.
#include "src/listening/p25.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "src/listening/radio/worker.h"
#include "src/listening/tsbk.h"
#include "testkit/fake_clock.h"
#include "testkit/p25_signals.h"
#include "testkit/scene.h"
#include "tests/native/listening/p25_air.h"

namespace {

using namespace bw;

constexpr std::size_t block_bytes = 65'536;
constexpr double pair_rate = 1'152'000.0;
constexpr std::uint16_t nac = 0x293;

// A busy control channel: identifier updates, a grant for each of 20 talkgroups and the status
// blocks, three blocks a frame, back to back.
testkit::P25ControlChannel busy_channel() {
    testkit::P25ControlChannel c;
    c.nac = nac;
    c.identifiers = {{1, 851'006'250, 6'250, -45'000'000, false}, {2, 762'006'250, 12'500, 30'000'000, true}};
    for (std::uint16_t tg = 1; tg <= 20; ++tg) {
        c.grants.push_back({static_cast<std::uint16_t>(1000 + tg), 4000u + tg,
                            static_cast<std::uint16_t>((tg % 2 ? 0x1000 : 0x2000) + tg), tg % 5 == 0, tg % 3 == 0});
    }
    return c;
}

// The channel's rounds as frames, for `seconds`.
p25test::Air control_air(double seconds) {
    p25test::Air air;
    const auto blocks = testkit::control_channel_blocks(busy_channel());
    while (static_cast<double>(air.symbols.size()) < seconds * testkit::p25_symbol_rate) {
        for (std::size_t i = 0; i < blocks.size(); i += 3) {
            std::vector<testkit::TsbkOctets> three(
                blocks.begin() + static_cast<std::ptrdiff_t>(i),
                blocks.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, blocks.size())));
            air.add(nac, 7, testkit::tsdu_frame(nac, std::move(three)));
        }
    }
    return air;
}

const std::vector<std::uint8_t>& control_recording() {
    static const auto iq = testkit::p25_cu8(control_air(10.0).symbols, {.cnr_db = 20.0, .seed = 7});
    return iq;
}

const std::vector<std::uint8_t>& noise_recording() {
    static const auto iq = testkit::p25_noise_cu8(10.0, {.cnr_db = 20.0, .seed = 8});
    return iq;
}

void set_rate(benchmark::State& state, std::int64_t pairs) {
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / pair_rate, benchmark::Counter::kIsRate);
}

// The receiver, and with `trunking` the whole control path as decode p25 runs it.
void run_receiver(benchmark::State& state, const std::vector<std::uint8_t>& iq, bool trunking) {
    P25Receiver receiver;
    P25SystemCodeState code;
    P25Control control;
    std::vector<P25Frame> frames;
    std::vector<Tsbk> tsbks;
    std::vector<Grant> grants;
    std::size_t at = 0;
    std::int64_t pairs = 0, found = 0;
    for (auto _ : state) {
        if (at + block_bytes > iq.size()) {
            at = 0;
            receiver = P25Receiver();
        }
        const auto block = std::span(iq).subspan(at, block_bytes);
        frames.clear();
        receiver.process(block, frames);
        if (trunking) {
            benchmark::DoNotOptimize(confirm_system_code(code, block.size(), frames));
            tsbks.clear();
            for (const auto& f : frames) {
                if (f.duid() == 7) decode_tsdu(f.body, tsbks);
            }
            grants.clear();
            control.update(static_cast<double>(block.size() / 2) / pair_rate, tsbks, grants);
        }
        found += static_cast<std::int64_t>(frames.size());
        at += block_bytes;
        pairs += static_cast<std::int64_t>(block_bytes / 2);
    }
    set_rate(state, pairs);
    state.counters["frames_per_s_of_signal"] =
        benchmark::Counter(static_cast<double>(found) * pair_rate / static_cast<double>(pairs));
}

void p25_receiver_control_channel(benchmark::State& state) {
    run_receiver(state, control_recording(), false);
}
BENCHMARK(p25_receiver_control_channel)->Unit(benchmark::kMillisecond);

void p25_control_path(benchmark::State& state) {
    run_receiver(state, control_recording(), true);
}
BENCHMARK(p25_control_path)->Unit(benchmark::kMillisecond);

void p25_receiver_noise(benchmark::State& state) {
    run_receiver(state, noise_recording(), true);
}
BENCHMARK(p25_receiver_noise)->Unit(benchmark::kMillisecond);

// decode_tsdu alone on the channel's frames: a three-block frame is 75 ms on the air.
void p25_decode_tsdu(benchmark::State& state) {
    const auto air = control_air(1.0);
    std::vector<Tsbk> tsbks;
    std::size_t i = 0;
    double air_seconds = 0;
    for (auto _ : state) {
        const auto& f = air.frames[i];
        tsbks.clear();
        decode_tsdu(f.data, tsbks);
        benchmark::DoNotOptimize(tsbks.data());
        air_seconds += static_cast<double>(f.data.size() + 56) * 36.0 / 35.0 / testkit::p25_symbol_rate;
        i = (i + 1) % air.frames.size();
    }
    state.counters["x_realtime"] = benchmark::Counter(air_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(p25_decode_tsdu);

// P25Control::update once a block with the blocks a busy channel gives in 28.4 ms (about one
// frame of three).
void p25_control_update(benchmark::State& state) {
    const auto air = control_air(1.0);
    std::vector<std::vector<Tsbk>> per_frame;
    for (const auto& f : air.frames) {
        per_frame.emplace_back();
        decode_tsdu(f.data, per_frame.back());
    }
    P25Control control;
    std::vector<Grant> grants;
    std::size_t i = 0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        grants.clear();
        control.update(32'768 / pair_rate, per_frame[i], grants);
        benchmark::DoNotOptimize(grants.data());
        i = (i + 1) % per_frame.size();
        ++blocks;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * 32'768 / pair_rate, benchmark::Counter::kIsRate);
}
BENCHMARK(p25_control_update);

// The DSP worker in narrow FM with its P25 path, on the control channel.
void p25_worker_narrow_fm(benchmark::State& state) {
    testkit::ScopedFakeClock clock;
    const auto& iq = control_recording();
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t at = 0; at + block_bytes <= iq.size() && blocks.size() < 128; at += block_bytes) {
        blocks.emplace_back(iq.begin() + static_cast<std::ptrdiff_t>(at),
                            iq.begin() + static_cast<std::ptrdiff_t>(at + block_bytes));
    }
    auto shared = std::make_shared<RadioShared>(100);
    shared->pager_tones.store(true);
    auto [e, events] = make_channel<RadioEvent>();
    auto [l, levels] = make_channel<LevelReading>();
    auto [t, tunes] = make_channel<TuneRequest>();
    auto [k, looks] = make_channel<LookSpectrum>();
    DspWorker worker(Mode::Nfm, shared, std::move(e), std::move(l), std::move(t), std::move(k));
    worker.handle(DspMessage{DspMessage::WantedFrequency{851'012'500}});
    std::size_t next = 0;
    std::int64_t pairs = 0;
    for (auto _ : state) {
        worker.handle(DspMessage{DspMessage::Samples{blocks[next], 1.7e9}});
        clock->advance(std::chrono::nanoseconds(28'444'444));
        pairs += static_cast<std::int64_t>(block_bytes / 2);
        next = (next + 1) % blocks.size();
        while (events.try_receive()) {
        }
    }
    set_rate(state, pairs);
    state.counters["code_confirmed"] = worker.p25_code_confirmed() ? 1 : 0;
}
BENCHMARK(p25_worker_narrow_fm)->Unit(benchmark::kMillisecond);

// A mixed air of the control channel's frames (of one, two and three blocks) and voice
// transmissions.
p25test::Air mixed_air(int rounds) {
    p25test::Air air;
    std::uint32_t seed = 1;
    const auto blocks = testkit::control_channel_blocks(busy_channel());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0, n = 1; i + n <= blocks.size(); i += n, n = n % 3 + 1) {
            air.add(nac, 7,
                    testkit::tsdu_frame(nac, {blocks.begin() + static_cast<std::ptrdiff_t>(i),
                                              blocks.begin() + static_cast<std::ptrdiff_t>(i + n)}));
        }
        air.add(nac, 0, testkit::hdu_frame(nac, testkit::random_dibits(testkit::hdu_body_dibits, seed++)));
        for (int v = 0; v < 6; ++v) {
            const auto body = testkit::random_dibits(testkit::ldu_body_dibits, seed++);
            air.add(nac, v % 2 ? 10 : 5, v % 2 ? testkit::ldu2_frame(nac, body) : testkit::ldu1_frame(nac, body));
        }
        air.add(nac, 3, testkit::tdu_frame(nac));
    }
    return air;
}

// At one carrier-to-noise ratio (the argument in tenths of a dB): the share of frames found with
// their NAC and DUID right, the frames a false sync just before hid, the share of trunking
// blocks that passed their CRC and how many of those the trellis mended.
void p25_sensitivity(benchmark::State& state) {
    const double cnr = static_cast<double>(state.range(0)) / 10.0;
    static const p25test::Air air = mixed_air(25);
    const double lead = 0.25;
    std::size_t sent = 0, right = 0, hidden = 0, missed = 0, blocks = 0, passed = 0, mended = 0;
    for (auto _ : state) {
        for (std::uint32_t seed : {11u, 12u}) {
            const auto got =
                p25test::receive(testkit::p25_cu8(air.symbols, {.cnr_db = cnr, .lead_in = lead, .seed = seed}));
            const auto m = p25test::match_frames(air, got, lead);
            for (std::size_t i = 0; i < air.frames.size(); ++i) {
                const auto& s = air.frames[i];
                ++sent;
                std::vector<Tsbk> want;
                if (s.duid == 7) decode_tsdu(s.data, want);
                blocks += want.size();
                if (!m.found[i]) {
                    const double at = p25test::nominal_position(s, lead) - 6.0;
                    const bool false_sync = std::any_of(got.begin(), got.end(), [&](const P25Frame& f) {
                        const double d = at - static_cast<double>(f.position);
                        return d > 0 && d <= 580;
                    });
                    (false_sync ? hidden : missed) += 1;
                    continue;
                }
                const P25Frame& f = got[*m.found[i]];
                right += f.nac() == s.nac && f.duid() == s.duid;
                std::vector<Tsbk> t;
                if (s.duid == 7) decode_tsdu(f.body, t);
                for (std::size_t b = 0; b < t.size() && b < want.size(); ++b) {
                    if (t[b].octets != want[b].octets) continue;
                    ++passed;
                    bool damaged = false;
                    for (std::size_t k = b * 98; k < (b + 1) * 98; ++k) damaged |= f.body[k] != s.data[k];
                    mended += damaged;
                }
            }
        }
    }
    state.counters["cnr_dB"] = cnr;
    state.counters["frames_right"] = static_cast<double>(right) / static_cast<double>(sent);
    state.counters["hidden_by_false_sync"] = static_cast<double>(hidden);
    state.counters["missed_otherwise"] = static_cast<double>(missed);
    state.counters["frames_sent"] = static_cast<double>(sent);
    state.counters["tsbk_passed"] = static_cast<double>(passed) / static_cast<double>(blocks);
    state.counters["tsbk_mended"] = static_cast<double>(mended);
    state.counters["tsbk_sent"] = static_cast<double>(blocks);
}
BENCHMARK(p25_sensitivity)->DenseRange(40, 200, 20)->Iterations(1)->Unit(benchmark::kSecond);

// Noise alone: false syncs, those reading as TSDUs, and trunking blocks that passed their CRC.
void p25_noise_false_decodes(benchmark::State& state) {
    std::size_t frames_seen = 0, trunking = 0, blocks = 0, codes = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (std::uint32_t seed : {21u, 22u, 23u, 24u, 25u}) {
            const auto iq = testkit::p25_noise_cu8(60.0, {.cnr_db = 10.0, .seed = seed});
            P25Receiver receiver;
            P25SystemCodeState code;
            std::vector<P25Frame> frames;
            for (std::size_t at = 0; at < iq.size(); at += block_bytes) {
                frames.clear();
                const auto block = std::span(iq).subspan(at, std::min(block_bytes, iq.size() - at));
                receiver.process(block, frames);
                codes += confirm_system_code(code, block.size(), frames).has_value();
                for (const auto& f : frames) {
                    ++frames_seen;
                    if (f.duid() != 7) continue;
                    ++trunking;
                    std::vector<Tsbk> t;
                    decode_tsdu(f.body, t);
                    blocks += t.size();
                }
            }
            seconds += 60.0;
        }
    }
    state.counters["seconds"] = seconds;
    state.counters["false_frames"] = static_cast<double>(frames_seen);
    state.counters["false_tsdu_frames"] = static_cast<double>(trunking);
    state.counters["false_tsbks"] = static_cast<double>(blocks);
    state.counters["system_codes"] = static_cast<double>(codes);
}
BENCHMARK(p25_noise_false_decodes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
