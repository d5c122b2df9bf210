// Calls followed through the DSP worker: a control channel granting a talkgroup and the call on
// its voice channel, rendered as the listening stick hears them, with the radio thread's part (a
// retune for each tune request, ResetP25, the first block after it dropped) played here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "src/listening/radio/worker.h"
#include "testkit/imbe_signals.h"
#include "testkit/p25_signals.h"
#include "testkit/scene.h"
#include "tests/native/listening/radio/worker_fixture.h"

namespace bw {
namespace {

using Kind = RadioEvent::Kind;

constexpr std::uint32_t control_hz = 851'012'500;
// Identifier 1, channel 16: 851,006,250 + 16 × 6,250.
constexpr std::uint32_t voice_hz = 851'106'250;
constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_pairs = 32'768;
constexpr auto block_time = std::chrono::nanoseconds(28'444'444);
constexpr std::uint8_t pitch_index = 100;  // 114.7 Hz

// The control channel granting talkgroup 1001 from `grant_from` to `grant_to` seconds, without
// grants before and after: in narrow FM the grant must come after the system code is confirmed.
std::shared_ptr<testkit::P25Emitter> control_channel(double grant_from, double grant_to, double seconds) {
    testkit::P25ControlChannel c;
    c.nac = 0x293;
    c.identifiers = {{1, 851'006'250, 6'250, -45'000'000, false}};
    c.grants = {{1001, 4321, 0x1010, false, false}};
    const auto with = testkit::control_channel_symbols(c);
    c.grants.clear();
    const auto without = testkit::control_channel_symbols(c);
    std::vector<std::uint8_t> symbols;
    while (static_cast<double>(symbols.size()) < seconds * testkit::p25_symbol_rate) {
        const double at = static_cast<double>(symbols.size()) / testkit::p25_symbol_rate;
        const auto& round = at >= grant_from && at < grant_to ? with : without;
        symbols.insert(symbols.end(), round.begin(), round.end());
    }
    return std::make_shared<testkit::P25Emitter>(control_hz, 0.3f, std::move(symbols));
}

class CallsThroughTheWorker : public radiotest::WorkerFixture {
protected:
    void start(Mode mode, std::uint8_t algorithm = 0x80) {
        start_worker(mode);
        worker->handle(DspMessage{DspMessage::WantedFrequency{control_hz}});
        scene.set_noise(0.01f);
        scene.add(control_channel(0.5, 2.0, 30.0));
        testkit::VoiceCall call;
        call.pitch_index = pitch_index;
        call.ldus = 30;  // 5.4 s
        call.algorithm = algorithm;
        call.key_id = 0x0A0B;
        scene.add(std::make_shared<testkit::P25Emitter>(voice_hz, 0.3f, testkit::voice_call_symbols(call),
                                                        testkit::P25EmitterOptions{.start = 0.8}));
    }
    // Feeds blocks up to `until` seconds, retuning for the worker's tune requests.
    void run(double until) {
        std::vector<std::uint8_t> bytes;
        while (t < until) {
            scene.render_iq(bytes, block_pairs, centre - 250'000.0, pair_rate, t);
            t += static_cast<double>(block_pairs) / pair_rate;
            clock->advance(block_time);
            if (drop_next) {
                drop_next = false;
            } else {
                worker->handle(DspMessage{DspMessage::Samples{bytes, 1.7e9 + t}});
                for (const auto& f : worker->output()) sound.push_back(f[0]);
            }
            while (auto e = events.try_receive()) log.emplace_back(std::move(*e), t);
            while (auto r = tunes.try_receive()) {
                requests.push_back(*r);
                if (r->kind == 0 && !following) {
                    following = true;
                    centre = r->frequency;
                } else if (r->kind == 1 && following) {
                    following = false;
                    centre = control_hz;
                } else {
                    continue;
                }
                worker->handle(DspMessage{DspMessage::ResetP25{}});
                drop_next = true;
                retunes.push_back(t);
            }
        }
    }
    template <class T>
    std::vector<std::pair<T, double>> all() const {
        std::vector<std::pair<T, double>> out;
        for (const auto& [e, at] : log) {
            if (const T* p = e.template as<T>()) out.emplace_back(*p, at);
        }
        return out;
    }
    std::vector<Kind> call_kinds() const {
        std::vector<Kind> out;
        for (const auto& [e, at] : log) {
            const Kind k = e.kind();
            if (k != Kind::Level && k != Kind::P25SystemCode) out.push_back(k);
        }
        return out;
    }
    // The period in samples at 48,000 a second that the sound shows between `from` and `to`
    // seconds: the autocorrelation's highest peak over lags of 2 to 20 ms.
    int period(double from, double to) const {
        const auto a = static_cast<std::size_t>(from * 48'000.0), b = static_cast<std::size_t>(to * 48'000.0);
        int best = 0;
        double best_value = 0;
        for (int lag = 96; lag <= 960; ++lag) {
            double r = 0;
            for (std::size_t i = a; i + lag < b && i + lag < sound.size(); ++i) r += sound[i] * sound[i + lag];
            if (r > best_value) {
                best_value = r;
                best = lag;
            }
        }
        return best;
    }
    double rms(double from, double to) const {
        double sum = 0;
        std::size_t n = 0;
        for (auto i = static_cast<std::size_t>(from * 48'000.0);
             i < static_cast<std::size_t>(to * 48'000.0) && i < sound.size(); ++i, ++n) {
            sum += static_cast<double>(sound[i]) * sound[i];
        }
        return n ? std::sqrt(sum / n) : 0.0;
    }

    testkit::Scene scene;
    double t = 0.0;
    double centre = control_hz;
    bool following = false;
    bool drop_next = false;
    std::vector<std::pair<RadioEvent, double>> log;
    std::vector<TuneRequest> requests;
    std::vector<double> retunes;
    std::vector<float> sound;
};

TEST_F(CallsThroughTheWorker, AFollowedCallIsHeardAtItsPitchAndLeftWithAStay) {
    start(Mode::P25);
    run(14.0);
    EXPECT_EQ(call_kinds(), (std::vector<Kind>{Kind::VoiceChannel, Kind::TalkgroupCall, Kind::CallEnded, Kind::CallLeft,
                                               Kind::StayEnded}));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, 0u);
    EXPECT_EQ(requests[0].frequency, voice_hz);
    EXPECT_EQ(requests[1].kind, 1u);
    ASSERT_EQ(retunes.size(), 2u);

    const auto call = all<RadioEvent::TalkgroupCall>().at(0).first;
    EXPECT_TRUE(call.followed);
    EXPECT_EQ(call.talkgroup, 1001);
    const auto [ended, ended_at] = all<RadioEvent::CallEnded>().at(0);
    EXPECT_EQ(ended.talkgroup, 1001);
    EXPECT_EQ(ended.locked, 1u);
    EXPECT_EQ(ended.speech_heard, 1u);
    // 30 LDUs, a few lost to the retune's dropped block and the new sync.
    EXPECT_GE(ended.speech_seconds, 0.18f * 26);
    EXPECT_LE(ended.speech_seconds, 0.18f * 30 + 0.01f);
    EXPECT_LT(ended.bit_errors_per_frame, 0.05f);
    EXPECT_GE(ended.mean_signal, 10u);
    EXPECT_EQ(ended.encryption.read, 1);
    EXPECT_EQ(ended.encryption.algorithm, 0x80);
    const auto left = all<RadioEvent::CallLeft>().at(0);
    EXPECT_TRUE(left.first.staying);
    EXPECT_EQ(left.first.talkgroup, 1001);
    const double stay_end = all<RadioEvent::StayEnded>().at(0).second;
    EXPECT_NEAR(stay_end - left.second, 5.0, 0.1);

    // The call's pitch in the sound, 48,000 / 114.7 Hz = 418.5 samples; silence after it.
    const double pitch_period = 48'000.0 / testkit::imbe_pitch_hz(pitch_index);
    EXPECT_NEAR(period(3.0, 4.0), pitch_period, 2.0);
    EXPECT_GT(rms(3.0, 4.0), 1e-4);
    EXPECT_EQ(rms(left.second + 0.5, left.second + 2.0), 0.0);
}

TEST_F(CallsThroughTheWorker, AnEncryptedCallIsSilentAndLeftAsEncrypted) {
    start(Mode::P25, 0x84);
    run(6.0);
    EXPECT_EQ(call_kinds(),
              (std::vector<Kind>{Kind::VoiceChannel, Kind::TalkgroupCall, Kind::EncryptedCall, Kind::CallLeft}));
    const auto e = all<RadioEvent::EncryptedCall>().at(0).first;
    EXPECT_EQ(e.talkgroup, 1001);
    EXPECT_EQ(e.encryption.algorithm, 0x84);
    EXPECT_EQ(e.encryption.key, 0x0A0B);
    EXPECT_FALSE(all<RadioEvent::CallLeft>().at(0).first.staying);
    // Muted from the first encrypted reading: only the interpolator's tail of the LDU before it,
    // under 97 samples, reaches the sound.
    EXPECT_LT(std::count_if(sound.begin(), sound.end(), [](float v) { return v != 0.0f; }), 97);
}

TEST_F(CallsThroughTheWorker, NarrowFmPlaysTheVoiceOnceTheCodeIsConfirmed) {
    start(Mode::Nfm);
    run(0.1);
    EXPECT_FALSE(worker->p25_voice_played());
    run(5.0);
    EXPECT_TRUE(worker->p25_code_confirmed());
    EXPECT_TRUE(worker->p25_voice_played());
    ASSERT_FALSE(all<RadioEvent::VoiceChannel>().empty());
    const double pitch_period = 48'000.0 / testkit::imbe_pitch_hz(pitch_index);
    EXPECT_NEAR(period(3.0, 4.0), pitch_period, 2.0);
}

}  // namespace
}  // namespace bw
