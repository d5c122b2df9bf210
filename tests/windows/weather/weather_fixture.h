#pragma once
// The running main window on one simulated stick (a wide FM station on 100.7 MHz and a quiet
// carrier on the 162.55 MHz weather channel) with a pull-driven sound card, the speech recorded,
// and the internet alert poller's channel in the test's hands.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/weather/weather.h"
#include "testkit/analog_emitters.h"
#include "testkit/fake_audio_out.h"
#include "testkit/scene.h"
#include "testkit/stick_sim.h"
#include "tests/windows/shell/recording_speech.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing {

// The power of one frequency in a block of mono samples, against the block's whole power.
inline double tone_share(const std::vector<float>& mono, double hz, double rate) {
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (float x : mono) {
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += static_cast<double>(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return total > 0 ? 2.0 * power / (static_cast<double>(mono.size()) * total) : 0.0;
}

class WeatherTest : public ShellTest {
protected:
    WeatherTest() {
        scene->add(::bw::testkit::wide_fm_tone(100'700'000.0, 0.5f, 1'000.0));
        scene->add(::bw::testkit::narrow_fm_tone(162'550'000.0, 0.5f, 1'000.0, 0.0));
        ::bw::testkit::StickConfig config;
        config.paced = true;
        config.scene = scene;
        stick = usb->plug(config);
        ::testkit::FakeDeviceSetup speakers;
        speakers.name = "Desk speakers";
        speakers.config = audio::OutputConfig{48'000, 2, audio::SampleFormat::F32};
        sound.devices.push_back(speakers);
        sound.default_device = 0;
        audio::set_audio_host(&sound);
        settings.volume = 20;
        SetEnvironmentVariableW(L"SDR_NO_ALERT_SOUND", nullptr);
    }
    ~WeatherTest() override {
        audio::set_audio_host(nullptr);
        SetEnvironmentVariableW(L"SDR_NO_ALERT_SOUND", nullptr);
    }
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        previous_speech_ = set_speech_platform(&speech);
        auto [sender, receiver] = make_channel<WeatherAlertsUpdate>();
        poller = std::move(sender);
        app->weather_alerts_receiver.set(std::move(receiver));
    }
    void TearDown() override {
        set_speech_platform(previous_speech_);
        ShellTest::TearDown();
    }

    // A message of the poller, handled as its notice makes the main window handle it.
    void report(WeatherAlertsUpdate update) {
        poller.send(std::move(update));
        app->notices.weather_alerts_notice.sender().signal();
        pump();
    }
    void report_alerts(std::vector<std::string> events, bool first) {
        std::vector<WeatherAlert> alerts;
        for (auto& e : events) alerts.push_back(WeatherAlert{std::move(e)});
        report({WeatherAlertsUpdate::Alerts{std::move(alerts), first}});
    }
    void wait_for_status(const std::string& words) {
        for (int i = 0; i < 1000 && app->status_text.get() != words; ++i) {
            Sleep(10);
            pump();
        }
    }
    void play() {
        start_radio(*app);
        wait_for_status("playing");
        ASSERT_EQ(app->status_text.get(), "playing");
        speech.said.clear();
    }
    // The share of `hz` in the next half second of the sound card's left channel.
    double next_half_second_share(double hz) {
        const auto stream = sound.last_stream;
        if (!stream) return 0;
        stream->f32_out.clear();
        stream->pull(24'000);
        std::vector<float> left;
        for (std::size_t j = 0; j < stream->f32_out.size(); j += 2) left.push_back(stream->f32_out[j]);
        return tone_share(left, hz, 48'000.0);
    }
    std::vector<std::string> said() const { return speech.said; }

    std::shared_ptr<::bw::testkit::Scene> scene = std::make_shared<::bw::testkit::Scene>();
    ::bw::testkit::ScopedSimUsb usb;
    std::shared_ptr<::bw::testkit::SimStick> stick;
    ::testkit::FakeAudioHost sound;
    RecordingSpeech speech;
    Sender<WeatherAlertsUpdate> poller;

private:
    SpeechPlatform* previous_speech_ = nullptr;
};

}  // namespace bw::testing
