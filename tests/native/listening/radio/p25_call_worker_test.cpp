// Calls followed through the DSP worker: a control channel granting a talkgroup and the call on
// its voice channel, rendered as the listening stick hears them, with the radio thread's part (a
// retune for each tune request, ResetP25, the first block after it dropped) played here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "src/listening/radio/worker.h"
#include "testkit/scene.h"
#include "tests/native/listening/radio/p25_calls.h"
#include "tests/native/listening/radio/worker_fixture.h"

namespace bw {
namespace {

using Kind = RadioEvent::Kind;
using namespace radiotest;

constexpr std::uint32_t control_hz = call_control_hz;
constexpr std::uint32_t voice_hz = call_voice_hz;
constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_pairs = 32'768;
// 32,768 pairs at 1,152,000 a second last 28.444 ms; the worker's clock must move by the same time
// as the scene.
constexpr auto block_time = std::chrono::nanoseconds(28'444'444);

// The scene, the clock and the worker advance together one block at a time, and what the worker
// emits is kept with the scene time at the end of the block that caused it. The tests then check
// the log and the sound after the run.
class CallsThroughTheWorker : public radiotest::WorkerFixture {
protected:
    // Call once, before run. The default algorithm gives a call that is heard; 0x84 gives one the
    // worker reports as encrypted.
    void start(Mode mode, std::uint8_t algorithm = 0x80) {
        start_worker(mode);
        worker->handle(DspMessage{DspMessage::WantedFrequency{control_hz}});
        scene.set_noise(0.01f);
        scene.add(granting_control_channel(0.5, 2.0, 30.0, 0.3f));
        scene.add(voice_channel_call(0.8, 0.3f, algorithm));
    }
    // Feeds blocks up to `until` seconds, retuning for the worker's tune requests.
    void run(double until) {
        std::vector<std::uint8_t> bytes;
        while (t < until) {
            // The stick sits 250 kHz below the wanted channel, so the channel lies 250 kHz above
            // the middle of what is rendered.
            scene.render_iq(bytes, block_pairs, centre - 250'000.0, pair_rate, t);
            t += static_cast<double>(block_pairs) / pair_rate;
            clock->advance(block_time);
            // A dropped block still takes up scene and clock time but adds nothing to the sound,
            // so after each retune the sound falls about 28 ms behind t.
            if (drop_next) {
                drop_next = false;
            } else {
                worker->handle(DspMessage{DspMessage::Samples{bytes, 1.7e9 + t}});
                for (const auto& f : worker->output()) sound.push_back(f[0]);
            }
            while (auto e = events.try_receive()) log.emplace_back(std::move(*e), t);
            while (auto r = tunes.try_receive()) {
                // Recorded before it is judged, so a repeated or ignored request still shows in
                // the tests' count of requests.
                requests.push_back(*r);
                // Kind 0 moves to the voice channel and kind 1 back to the control channel. A
                // request that doesn't fit the present state changes nothing and causes no reset.
                if (r->kind == 0 && !following) {
                    following = true;
                    centre = r->frequency;
                } else if (r->kind == 1 && following) {
                    following = false;
                    centre = control_hz;
                } else {
                    continue;
                }
                // The reset comes before any block from the new centre, which takes effect at the
                // next render; that block is the one dropped.
                worker->handle(DspMessage{DspMessage::ResetP25{}});
                drop_next = true;
                retunes.push_back(t);
            }
        }
    }
    // Copies of each logged event of type T with its time, in the order they came. Tests take the
    // first with at(0), which throws if there is none and so fails the test.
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
            // Left out so that the tests can compare the whole sequence of call events exactly.
            if (k != Kind::Level && k != Kind::P25SystemCode) out.push_back(k);
        }
        return out;
    }
    int period(double from, double to) const { return sound_period(part(from, to)); }
    double rms(double from, double to) const { return sound_rms(part(from, to)); }
    // Seconds become sample positions at 48,000 a second: 3.0 to 4.0 is samples 144,000 to
    // 192,000. Both ends are held to the sound there is, so a stretch past the end or a reversed
    // one comes back empty.
    std::span<const float> part(double from, double to) const {
        const std::size_t a = std::min(static_cast<std::size_t>(from * 48'000.0), sound.size());
        const std::size_t b = std::min(static_cast<std::size_t>(to * 48'000.0), sound.size());
        return std::span<const float>(sound).subspan(a, b > a ? b - a : 0);
    }

    testkit::Scene scene;
    // Scene time at the end of the last rendered block, shared by the rendering, the sample
    // timestamps and the log.
    double t = 0.0;
    // The channel being listened to, not the stick's own tuning; run takes the 250 kHz offset from
    // it.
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
    // Long enough for the call, 30 LDUs of 0.18 s or 5.4 s, and the 5 s stay after it.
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
    // Between 26 and 30 LDUs, 4.68 to 5.4 s, so up to four may be lost; the 0.01 allows for
    // rounding in the sum.
    EXPECT_LE(ended.speech_seconds, 0.18f * 30 + 0.01f);
    EXPECT_LT(ended.bit_errors_per_frame, 0.05f);
    EXPECT_GE(ended.mean_signal, 10u);
    EXPECT_EQ(ended.encryption.read, 1);
    EXPECT_EQ(ended.encryption.algorithm, 0x80);
    const auto left = all<RadioEvent::CallLeft>().at(0);
    EXPECT_TRUE(left.first.staying);
    EXPECT_EQ(left.first.talkgroup, 1001);
    const double stay_end = all<RadioEvent::StayEnded>().at(0).second;
    // Both times are block ends, 28 ms apart, so the difference can't be exact; 0.1 s covers that.
    EXPECT_NEAR(stay_end - left.second, 5.0, 0.1);

    // The call's pitch in the sound; silence after it.
    EXPECT_NEAR(period(3.0, 4.0), call_pitch_period(), 2.0);
    EXPECT_GT(rms(3.0, 4.0), 1e-4);
    // Exact zero, not merely quiet. The half second after leaving keeps the window clear of the
    // retune, and its end falls inside the 5 s stay.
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
    // No stay follows an encrypted call, which is why StayEnded is missing from the sequence
    // above.
    EXPECT_FALSE(all<RadioEvent::CallLeft>().at(0).first.staying);
    // Muted from the first encrypted reading, the interpolator's tail of the LDU before it too.
    EXPECT_EQ(std::count_if(sound.begin(), sound.end(), [](float v) { return v != 0.0f; }), 0);
}

TEST_F(CallsThroughTheWorker, NarrowFmPlaysTheVoiceOnceTheCodeIsConfirmed) {
    start(Mode::Nfm);
    run(0.1);
    // Four blocks in, nothing may have been played as P25 voice yet; the same flag must be true by
    // 5 s.
    EXPECT_FALSE(worker->p25_voice_played());
    run(5.0);
    EXPECT_TRUE(worker->p25_code_confirmed());
    EXPECT_TRUE(worker->p25_voice_played());
    ASSERT_FALSE(all<RadioEvent::VoiceChannel>().empty());
    EXPECT_NEAR(period(3.0, 4.0), call_pitch_period(), 2.0);
}

}  // namespace
}  // namespace bw
