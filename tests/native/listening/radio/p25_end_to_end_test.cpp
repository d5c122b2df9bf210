// Followed P25 calls through the whole radio: the radio thread, the real DSP worker and a paced
// simulated stick hearing a control channel at one frequency and, at another, the voice channel
// it grants, both 20 dB over the noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "src/listening/radio/worker.h"
#include "testkit/analog_emitters.h"
#include "tests/native/listening/radio/p25_calls.h"
#include "tests/native/listening/radio/radio_fixture.h"

namespace bw::radiotest {
namespace {

using namespace std::chrono_literals;
using Kind = RadioEvent::Kind;

constexpr float amplitude = 0.05f;
constexpr double control_centre = call_control_hz - 250'000.0;
constexpr double voice_centre = call_voice_hz - 250'000.0;

// What the worker took, in order, and the centre the stick was tuned to for each block it gave.
struct CallWatch {
    std::atomic<const DspQueue*> queue{nullptr};  // while the worker runs
    std::mutex mutex;
    std::vector<DspMessage::Kind> taken;
    std::vector<double> centres;

    std::vector<DspMessage::Kind> taken_copy() {
        std::lock_guard lock(mutex);
        return taken;
    }
    std::vector<double> centres_copy() {
        std::lock_guard lock(mutex);
        return centres;
    }
};

// Heard by the stick like any transmitter, it renders nothing: it holds each block until the
// worker has taken every block before it, so that a worker slowed by the sanitizers drops none
// however fast the fake clock runs, and notes the block's centre.
class WorkerPace final : public testkit::Emitter {
public:
    explicit WorkerPace(std::shared_ptr<CallWatch> watch) : watch_(std::move(watch)) {}
    void render(std::span<std::complex<float>>, double centre_hz, double, double) override {
        eventually([&] {
            const DspQueue* q = watch_->queue.load();
            return !q || q->waiting_samples() == 0;
        });
        std::lock_guard lock(watch_->mutex);
        watch_->centres.push_back(centre_hz);
    }

private:
    std::shared_ptr<CallWatch> watch_;
};

// The real DSP worker, noting the kind of every message it takes.
WorkerBody watched_worker(std::shared_ptr<CallWatch> watch) {
    return [watch](WorkerStart w) {
        DspWorker worker(w.mode, std::move(w.shared), std::move(w.events), std::move(w.levels),
                         std::move(w.tune_requests), std::move(w.looks));
        watch->queue = w.messages.queue();
        while (true) {
            auto r = w.messages.receive();
            if (r.status != ReceiveStatus::Message) break;
            {
                std::lock_guard lock(watch->mutex);
                watch->taken.push_back(r.message->kind());
            }
            worker.handle(std::move(*r.message));
        }
        watch->queue = nullptr;
    };
}

std::vector<float> ring_left(RadioShared& shared) {
    return shared.sound_ring.with_frames([](const auto& q) {
        std::vector<float> out;
        for (const auto& f : q) out.push_back(f[0]);
        return out;
    });
}

class P25CallsEndToEnd : public RadioThreadTest {
protected:
    // The radio starts on the control channel; `grant_from` 0 starts it in the middle of the
    // grants of a call under way.
    void start_call(Mode mode, std::uint8_t algorithm = 0x80, double grant_from = 0.5, double identifiers_from = 0.0) {
        auto scene = std::make_shared<testkit::Scene>();
        scene->add(std::make_shared<WorkerPace>(watch));
        scene->add(granting_control_channel(grant_from, 2.0, 30.0, amplitude, identifiers_from));
        scene->add(voice_channel_call(0.8, amplitude, algorithm));
        scene->set_noise(testkit::noise_rms_for_snr(amplitude, 20.0, 12'500.0, 1'152'000.0));
        stick = usb->plug(paced_stick("1", scene));
        start(call_control_hz, mode, false, {}, nullptr, watched_worker(watch));
        ASSERT_TRUE(wait_for(Kind::Playing));
    }
    // The sound waiting in the ring is the call at its pitch.
    void expect_call_in_ring() {
        const auto ring = ring_left(*shared);
        ASSERT_GE(ring.size(), 9'600u);
        EXPECT_NEAR(sound_period(ring), call_pitch_period(), 2.0);
        EXPECT_GT(sound_rms(ring), 1e-4);
    }
    double seconds_since(SteadyTime t) { return std::chrono::duration<double>(clock->steady_now() - t).count(); }

    std::shared_ptr<CallWatch> watch = std::make_shared<CallWatch>();
    std::shared_ptr<testkit::SimStick> stick;
};

TEST_F(P25CallsEndToEnd, AFollowedCallIsHeardThenLeftWithAStay) {
    start_call(Mode::P25);
    const auto channel = wait_for(Kind::VoiceChannel);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->as<RadioEvent::VoiceChannel>()->talkgroup, call_talkgroup);
    const auto call = wait_for(Kind::TalkgroupCall);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->as<RadioEvent::TalkgroupCall>()->followed);
    EXPECT_EQ(call->as<RadioEvent::TalkgroupCall>()->talkgroup, call_talkgroup);
    EXPECT_EQ(call->as<RadioEvent::TalkgroupCall>()->frequency, static_cast<std::int64_t>(call_voice_hz));

    let_run(2s);
    expect_call_in_ring();

    const auto ended = wait_for(Kind::CallEnded);
    ASSERT_TRUE(ended);
    const auto& e = *ended->as<RadioEvent::CallEnded>();
    EXPECT_EQ(e.talkgroup, call_talkgroup);
    EXPECT_EQ(e.locked, 1u);
    EXPECT_EQ(e.speech_heard, 1u);
    // 30 LDUs, a few lost to the retune's dropped block and the new sync.
    EXPECT_GE(e.speech_seconds, 0.18f * 26);
    EXPECT_LE(e.speech_seconds, 0.18f * call_ldus + 0.01f);
    EXPECT_LT(e.bit_errors_per_frame, 1.0f);
    EXPECT_EQ(e.encryption.read, 1);
    EXPECT_EQ(e.encryption.algorithm, 0x80);
    const auto left = wait_for(Kind::CallLeft);
    ASSERT_TRUE(left);
    const SteadyTime left_at = clock->steady_now();
    EXPECT_TRUE(left->as<RadioEvent::CallLeft>()->staying);
    EXPECT_EQ(left->as<RadioEvent::CallLeft>()->talkgroup, call_talkgroup);

    // Back on the control channel, silent after the call.
    let_run(1s);
    EXPECT_EQ(sound_rms(ring_left(*shared)), 0.0);
    ASSERT_TRUE(wait_for(Kind::StayEnded));
    EXPECT_NEAR(seconds_since(left_at), 5.0, 0.3);
    stop();

    // The stick went to the voice channel and back, once each (its centres off by the tuner's own
    // error).
    const auto centres = watch->centres_copy();
    std::vector<double> visits;
    for (double c : centres)
        if (visits.empty() || visits.back() != c) visits.push_back(c);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_NEAR(visits[0], control_centre, 1'000.0);
    EXPECT_NEAR(visits[1], voice_centre, 1'000.0);
    EXPECT_EQ(visits[2], visits[0]);
    // The worker had ResetP25 at each retune and every block but the first after the open and the
    // first after each retune.
    const auto taken = watch->taken_copy();
    std::size_t blocks = 0, resets = 0, blocks_between_resets = 0;
    for (const auto k : taken) {
        if (k == DspMessage::Kind::ResetP25) ++resets;
        if (k != DspMessage::Kind::Samples) continue;
        ++blocks;
        if (resets == 1) ++blocks_between_resets;
    }
    EXPECT_EQ(resets, 2u);
    EXPECT_EQ(blocks, centres.size() - 3);
    EXPECT_EQ(blocks_between_resets,
              static_cast<std::size_t>(std::count(centres.begin(), centres.end(), visits[1])) - 1);
}

TEST_F(P25CallsEndToEnd, AnEncryptedCallIsSilent) {
    start_call(Mode::P25, 0x84);
    const auto encrypted = wait_for(Kind::EncryptedCall);
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->as<RadioEvent::EncryptedCall>()->talkgroup, call_talkgroup);
    EXPECT_EQ(encrypted->as<RadioEvent::EncryptedCall>()->encryption.algorithm, 0x84);
    EXPECT_EQ(encrypted->as<RadioEvent::EncryptedCall>()->encryption.key, 0x0A0B);
    const auto left = wait_for(Kind::CallLeft);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->as<RadioEvent::CallLeft>()->staying);
    EXPECT_EQ(count(log, Kind::CallEnded), 0u);
    // Nothing of the call was played, not even the interpolator's tail of the LDU before the
    // first encrypted reading.
    const auto ring = ring_left(*shared);
    EXPECT_EQ(std::count_if(ring.begin(), ring.end(), [](float v) { return v != 0.0f; }), 0);
}

TEST_F(P25CallsEndToEnd, NarrowFmPlaysTheCallOnceTheCodeIsConfirmed) {
    start_call(Mode::Nfm);
    const auto code = wait_for(Kind::P25SystemCode);
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->as<RadioEvent::P25SystemCode>()->adopted);
    ASSERT_TRUE(wait_for(Kind::TalkgroupCall));
    let_run(2s);
    expect_call_in_ring();
    ASSERT_TRUE(wait_for(Kind::CallLeft));
    // Back on the control channel its data is not heard as narrow FM: the voice path plays, and
    // it is silent between calls.
    let_run(1s);
    const auto ring = ring_left(*shared);
    EXPECT_GE(ring.size(), 9'600u);
    EXPECT_EQ(sound_rms(ring), 0.0);
}

// A start on a control channel whose call is already granted: the first grant heard comes before
// the radio can follow it (no identifier update yet, or in narrow FM no confirmed system code),
// and its repeats are not new grants. The call is followed from them as soon as it can be, and
// ends with its figures, so that the main window knows what played.
struct UnderWay {
    const char* name;
    Mode mode;
    double identifiers_from;
};

class CallUnderWayAtTheStart : public P25CallsEndToEnd, public ::testing::WithParamInterface<UnderWay> {};

TEST_P(CallUnderWayAtTheStart, IsFollowedOnceItCanBe) {
    start_call(GetParam().mode, 0x80, 0.0, GetParam().identifiers_from);
    const auto call = wait_for(Kind::TalkgroupCall);
    ASSERT_TRUE(call);
    EXPECT_FALSE(call->as<RadioEvent::TalkgroupCall>()->followed);
    EXPECT_EQ(call->as<RadioEvent::TalkgroupCall>()->talkgroup, call_talkgroup);
    const auto channel = wait_for(Kind::VoiceChannel);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->as<RadioEvent::VoiceChannel>()->talkgroup, call_talkgroup);
    let_run(2s);
    expect_call_in_ring();
    const auto ended = wait_for(Kind::CallEnded);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->as<RadioEvent::CallEnded>()->talkgroup, call_talkgroup);
    EXPECT_GT(ended->as<RadioEvent::CallEnded>()->speech_seconds, 0.18f * 10);
    ASSERT_TRUE(wait_for(Kind::CallLeft));
    // The grant was told once, when it was first heard.
    EXPECT_EQ(count(log, Kind::TalkgroupCall), 1u);
}

const UnderWay under_way[] = {
    {"IdentifierUpdateAfterTheGrant", Mode::P25, 1.0},
    {"NarrowFmBeforeTheSystemCodeIsConfirmed", Mode::Nfm, 0.0},
};
INSTANTIATE_TEST_SUITE_P(P25CallsEndToEnd, CallUnderWayAtTheStart, ::testing::ValuesIn(under_way),
                         [](const ::testing::TestParamInfo<UnderWay>& info) { return info.param.name; });

}  // namespace
}  // namespace bw::radiotest
