// The P25 path of the DSP worker: a control channel on the air, rendered as the listening stick
// hears it, through the worker in narrow FM, which confirms the system code, counts the frames,
// keeps the trunking control, and treats narrow FM as P25 while the code holds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "src/listening/radio/worker.h"
#include "testkit/analog_emitters.h"
#include "testkit/p25_signals.h"
#include "testkit/scene.h"
#include "testkit/side_signals.h"
#include "tests/native/listening/radio/radio_fixture.h"
#include "tests/native/listening/radio/worker_fixture.h"

namespace bw {
namespace {

using Kind = RadioEvent::Kind;

constexpr std::uint32_t control_hz = 851'012'500;
constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_pairs = 32'768;  // one 65,536-byte block, 28.4 ms
constexpr auto block_time = std::chrono::nanoseconds(28'444'444);

testkit::P25ControlChannel control_channel() {
    testkit::P25ControlChannel c;
    c.nac = 0x293;
    c.identifiers = {{1, 851'006'250, 6'250, -45'000'000, false}};
    c.grants = {{1001, 4321, 0x1010, false, false}, {2002, 77, 0x1012, true, false}, {3003, 0, 0x2010, false, true}};
    return c;
}

// The control channel for `seconds` from the scene's start, then silent.
std::shared_ptr<testkit::P25Emitter> control_channel_for(double seconds) {
    const auto round = testkit::control_channel_symbols(control_channel());
    std::vector<std::uint8_t> symbols;
    while (static_cast<double>(symbols.size()) < seconds * testkit::p25_symbol_rate) {
        symbols.insert(symbols.end(), round.begin(), round.end());
    }
    return std::make_shared<testkit::P25Emitter>(control_hz, 0.3f, std::move(symbols));
}

// An emitter on the air only from `from` to `to` seconds.
class Gated final : public testkit::Emitter {
public:
    Gated(std::shared_ptr<testkit::Emitter> inner, double from, double to)
        : inner_(std::move(inner)), from_(from), to_(to) {}
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override {
        scratch_.assign(out.size(), {});
        inner_->render(scratch_, centre_hz, rate, t0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = t0 + static_cast<double>(i) / rate;
            if (t >= from_ && t < to_) out[i] += scratch_[i];
        }
    }

private:
    std::shared_ptr<testkit::Emitter> inner_;
    double from_, to_;
    std::vector<std::complex<float>> scratch_;
};

// A two-tone page (1,000 Hz for 1 s, then 1,500 Hz for 3 s) on the control channel's frequency
// from `start` seconds.
std::shared_ptr<testkit::Emitter> page_at(double start) {
    const std::vector<testkit::ToneStretch> page = {{0.0f, 0.3}, {1000.0f, 1.0}, {1500.0f, 3.0}};
    auto audio = std::make_shared<std::vector<float>>(testkit::tone_sequence_audio(page));
    const double seconds = static_cast<double>(audio->size()) / 48'000.0;
    auto fm = std::make_shared<testkit::FmEmitter>(control_hz, 0.3f, 5'000.0, [audio, start](double t) -> float {
        const double at = (t - start) * 48'000.0;
        if (at < 0.0) return 0.0f;
        const auto i = static_cast<std::size_t>(at);
        return i < audio->size() ? (*audio)[i] : 0.0f;
    });
    return std::make_shared<Gated>(fm, start, start + seconds);
}

class P25ThroughTheWorker : public radiotest::WorkerFixture {
protected:
    void start(Mode mode) {
        start_worker(mode);
        worker->handle(DspMessage{DspMessage::WantedFrequency{control_hz}});
        scene.set_noise(0.01f);
    }
    // Feeds the scene up to `until` seconds; every event is kept with the scene time it came.
    void run(double until) {
        std::vector<std::uint8_t> bytes;
        while (t < until) {
            scene.render_iq(bytes, block_pairs, control_hz - 250'000.0, pair_rate, t);
            t += static_cast<double>(block_pairs) / pair_rate;
            worker->handle(DspMessage{DspMessage::Samples{bytes, 1.7e9 + t}});
            clock->advance(block_time);
            grants += worker->new_grants().size();
            while (auto e = events.try_receive()) log.emplace_back(std::move(*e), t);
        }
    }
    std::vector<std::pair<RadioEvent::P25SystemCode, double>> codes() const {
        std::vector<std::pair<RadioEvent::P25SystemCode, double>> out;
        for (const auto& [e, at] : log) {
            if (const auto* c = e.as<RadioEvent::P25SystemCode>()) out.emplace_back(*c, at);
        }
        return out;
    }
    std::size_t count(Kind kind) const {
        std::size_t n = 0;
        for (const auto& [e, at] : log) n += e.kind() == kind;
        return n;
    }

    testkit::Scene scene;
    double t = 0.0;
    std::vector<std::pair<RadioEvent, double>> log;
    std::size_t grants = 0;
};

TEST_F(P25ThroughTheWorker, AControlChannelConfirmsItsCodeAndCountsItsFrames) {
    start(Mode::Nfm);
    scene.add(control_channel_for(10.0));
    run(1.0);
    const auto c = codes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].first.adopted, 1);
    EXPECT_EQ(c[0].first.code, 0x293);
    EXPECT_TRUE(worker->p25_code_confirmed());
    const auto frames = shared->p25_frames.load();
    const auto trunking = shared->p25_trunking_frames.load();
    // 75 ms a three-block frame: about 10 by now, less the receiver's first 0.18 s.
    EXPECT_GE(frames, 8u);
    EXPECT_LE(trunking, frames);
    EXPECT_GE(trunking, frames - 1);
    run(2.0);
    EXPECT_GT(shared->p25_frames.load(), frames + 10);
    EXPECT_GT(shared->p25_trunking_frames.load(), trunking + 10);
    EXPECT_EQ(codes().size(), 1u);
    // Each talkgroup's grant is new once, however often the channel repeats it.
    EXPECT_EQ(grants, 3u);
}

TEST_F(P25ThroughTheWorker, TheCodeIsLostTwoSecondsAfterTheLastFrameAndOnSetModeAndReset) {
    start(Mode::Nfm);
    scene.add(control_channel_for(2.0));
    run(5.0);
    const auto c = codes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].first.adopted, 0);
    EXPECT_EQ(c[1].first.code, 0x293);
    // The last frame is found 0.18 s after it ends; the code goes 2 s after that.
    EXPECT_GT(c[1].second, 4.1);
    EXPECT_LT(c[1].second, 4.3);
    EXPECT_FALSE(worker->p25_code_confirmed());

    // A new control channel, confirmed, then lost by a mode change and by a reset.
    for (auto message : {DspMessage{DspMessage::SetMode{Mode::Nfm}}, DspMessage{DspMessage::Reset{}}}) {
        log.clear();
        scene.clear();
        scene.add(std::make_shared<Gated>(control_channel_for(100.0), t, t + 100.0));
        run(t + 1.0);
        ASSERT_EQ(codes().size(), 1u);
        worker->handle(message);
        while (auto e = events.try_receive()) log.emplace_back(std::move(*e), t);
        const auto lost = codes();
        ASSERT_EQ(lost.size(), 2u);
        EXPECT_EQ(lost[1].first.adopted, 0);
        EXPECT_FALSE(worker->p25_code_confirmed());
    }
}

TEST_F(P25ThroughTheWorker, ResetP25KeepsTheCodeAndTheChannelTable) {
    start(Mode::Nfm);
    scene.add(control_channel_for(10.0));
    run(1.0);
    ASSERT_EQ(codes().size(), 1u);
    worker->handle(DspMessage{DspMessage::ResetP25{}});
    run(3.0);
    EXPECT_EQ(codes().size(), 1u);
    EXPECT_TRUE(worker->p25_code_confirmed());
    // The grants heard before the new sync are not new after it.
    EXPECT_EQ(grants, 3u);
}

// While the code holds narrow FM counts as P25 and the pager detector rests: a page coming right
// after the control channel goes is not heard; a page after the code is lost is.
TEST_F(P25ThroughTheWorker, NoPageIsHeardWhileTheCodeHolds) {
    start(Mode::Nfm);
    shared->pager_tones.store(true);
    scene.add(control_channel_for(2.0));
    scene.add(page_at(2.0));
    scene.add(page_at(7.0));
    run(11.5);
    std::vector<double> pages;
    for (const auto& [e, at] : log) {
        if (e.kind() == Kind::PagerTones) pages.push_back(at);
    }
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(pages[0], 9.0);
    const auto c = codes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_LT(c[1].second, 7.0);
}

TEST_F(P25ThroughTheWorker, ThePathRunsInNarrowFmAndP25OnlyAndNotWhileAScanMoves) {
    struct Case {
        const char* name;
        Mode mode;
        bool scanning;
        bool runs;
    };
    const Case cases[] = {
        {"P25", Mode::P25, false, true},
        {"AM", Mode::Am, false, false},
        {"wide FM", Mode::Wfm, false, false},
        {"narrow FM while a scan moves", Mode::Nfm, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared = std::make_shared<RadioShared>(100);
        shared->scanning.store(c.scanning);
        log.clear();
        scene.clear();
        t = 0.0;
        start(c.mode);
        scene.add(control_channel_for(10.0));
        run(1.0);
        EXPECT_EQ(shared->p25_frames.load() > 0, c.runs);
        EXPECT_EQ(codes().size(), c.runs ? 1u : 0u);
    }
}

// Noise gives a false sync about once a second; none of them counts as a trunking frame, so a
// quiet channel is never taken for a control channel, and none confirms a code.
TEST_F(P25ThroughTheWorker, NoiseCountsNoTrunkingFrames) {
    start(Mode::Nfm);
    const auto noise = testkit::p25_noise_cu8(20.0, {.cnr_db = 10.0, .seed = 5});
    for (std::size_t at = 0; at < noise.size(); at += 65'536) {
        const auto n = std::min<std::size_t>(65'536, noise.size() - at);
        worker->handle(DspMessage{
            DspMessage::Samples{std::vector<std::uint8_t>(noise.begin() + static_cast<std::ptrdiff_t>(at),
                                                          noise.begin() + static_cast<std::ptrdiff_t>(at + n)),
                                1.7e9}});
        clock->advance(block_time);
    }
    EXPECT_GT(shared->p25_frames.load(), 5u);
    EXPECT_EQ(shared->p25_trunking_frames.load(), 0u);
    while (auto e = events.try_receive()) EXPECT_NE(e->kind(), Kind::P25SystemCode);
}

// The radio thread with the real worker on a simulated stick hearing the control channel.
class P25OnTheStick : public radiotest::RadioThreadTest {};

TEST_F(P25OnTheStick, TheSystemCodeComesThroughTheRadioAndGoesOnAModeChange) {
    using namespace std::chrono_literals;
    auto scene = std::make_shared<testkit::Scene>();
    auto channel = testkit::control_channel_symbols(control_channel());
    scene->add(
        std::make_shared<testkit::P25Emitter>(control_hz, 0.3f, channel, testkit::P25EmitterOptions{.repeat = true}));
    scene->set_noise(0.01f);
    usb->plug(radiotest::paced_stick("1", scene));
    start(control_hz, Mode::Nfm, true);
    ASSERT_TRUE(wait_for(Kind::Playing));
    const auto adopted = wait_for(Kind::P25SystemCode);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->as<RadioEvent::P25SystemCode>()->adopted, 1);
    EXPECT_EQ(adopted->as<RadioEvent::P25SystemCode>()->code, 0x293);
    const auto frames = shared->p25_frames.load();
    const auto trunking = shared->p25_trunking_frames.load();
    let_run(1s);
    EXPECT_GT(shared->p25_frames.load(), frames);
    EXPECT_GT(shared->p25_trunking_frames.load(), trunking);
    send(RadioCommand::SetMode{Mode::Nfm});
    const auto lost = wait_for(Kind::P25SystemCode);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->as<RadioEvent::P25SystemCode>()->adopted, 0);
    stop();
}

}  // namespace
}  // namespace bw
