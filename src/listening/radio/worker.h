#pragma once
// The main radio's DSP worker: for every 64 KiB block of the listening stick it demodulates by
// mode, measures the level, answers the radio thread's level measurements and spectrum looks,
// runs the side decoders the mode calls for, gates, adds the signal tone and pushes 48,000
// stereo frames a second into the sound ring.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/listening/audio/radio_shared.h"
#include "src/listening/demod.h"
#include "src/listening/imbe/voice.h"
#include "src/listening/mode.h"
#include "src/listening/p25.h"
#include "src/listening/pagers.h"
#include "src/listening/radio/call_follower.h"
#include "src/listening/radio/messages.h"
#include "src/listening/radio/morse.h"
#include "src/listening/radio/timecheck.h"
#include "src/listening/rds/rds_decoder.h"
#include "src/listening/rds/squelch_tones.h"
#include "src/listening/stereo_frame.h"
#include "src/listening/tsbk.h"

namespace bw {

// What the DSP worker starts with.
struct WorkerStart {
    Mode mode = Mode::Am;
    DspReceiver messages;
    std::shared_ptr<RadioShared> shared;
    Sender<RadioEvent> events;
    Sender<LevelReading> levels;
    Sender<TuneRequest> tune_requests;
    Sender<LookSpectrum> looks;
};

class DspWorker : private CallFollower::Outputs {
public:
    // Pairs a second of the listening stick.
    static constexpr double pair_rate = 1'152'000.0;
    // 16,384 bins of 70.3 Hz over the stick's band; 3 blocks averaged per spectrum, 6 a look.
    static constexpr std::size_t look_bins = 16'384;
    static constexpr int blocks_per_spectrum = 3;
    static constexpr std::size_t spectra_per_look = 6;

    DspWorker(Mode mode, std::shared_ptr<RadioShared> shared, Sender<RadioEvent> events, Sender<LevelReading> levels,
              Sender<TuneRequest> tune_requests, Sender<LookSpectrum> looks);

    // Handles one message to the end.
    void handle(DspMessage message);

    // The frames the last block produced, after the gate and the signal tone (what went into
    // the sound ring); empty for a block that ended early.
    const std::vector<StereoFrame>& output() const { return out_; }
    Mode mode() const { return mode_; }
    // Whether a P25 system code is confirmed (narrow FM then counts as P25).
    bool p25_code_confirmed() const { return system_code_.adopted; }
    // The trunking control's new grants of the last block that ran the P25 path.
    const std::vector<Grant>& new_grants() const { return new_grants_; }
    // The voice path and the call following.
    const P25Voice& voice() const { return *voice_; }
    const CallFollower& follower() const { return follower_; }
    // Whether the last block played P25 voice (mode 3, or narrow FM with a confirmed code).
    bool p25_voice_played() const { return p25_voice_plays_; }

private:
    void samples(const DspMessage::Samples& block);
    void rebuild();
    void send(RadioEvent::Payload payload) { events_.send(RadioEvent{std::move(payload)}); }
    void side_decoders(const DspMessage::Samples& block, float level);
    void p25_path(std::span<const std::uint8_t> bytes, float level);
    CallFollower::VoiceReadings voice_readings() const;
    // The call follower's outputs.
    bool tune(const TuneRequest& request) override { return tune_requests_.send(request); }
    void event(RadioEvent::Payload payload) override { send(std::move(payload)); }
    void add_signal_tone(float level);

    std::shared_ptr<RadioShared> shared_;
    Sender<RadioEvent> events_;
    Sender<LevelReading> levels_;
    Sender<TuneRequest> tune_requests_;
    Sender<LookSpectrum> looks_;

    // Rebuilt by Reset and SetMode.
    Mode mode_;
    Demodulator demod_;
    std::vector<StereoFrame> out_;
    PagerDetector pagers_;
    // The P25 receiver is also rebuilt alone by ResetP25; the system code and the trunking
    // control only by Reset and SetMode.
    P25Receiver p25_;
    P25SystemCodeState system_code_;
    P25Control p25_control_;
    std::vector<P25Frame> p25_frames_;
    std::vector<Tsbk> tsbks_;
    std::vector<Grant> new_grants_;
    std::unique_ptr<P25Voice> voice_;
    CallFollower follower_;
    std::vector<std::uint8_t> duids_;
    std::vector<std::uint16_t> ignored_;
    bool p25_voice_plays_ = false;
    RdsDecoder rds_;
    bool rds_sent_ = false;
    std::vector<RdsItem> rds_items_;
    ToneSquelch tone_squelch_;
    bool squelch_code_shown_ = false;
    MorseDecoder morse_;
    TimeSignalDecoder time_check_;
    std::vector<float> left_;

    // Kept from start to end.
    SquelchGate gate_;
    std::uint32_t wanted_frequency_ = 0;
    std::uint64_t epoch_ = 0;
    double total_ = 0;

    struct Measurement {
        std::uint64_t step = 0;
        int count = 0;
        float sum = 0;
        bool leak = false;
    };
    std::optional<Measurement> measurement_;

    struct Look {
        std::uint64_t id = 0;
        std::vector<float> sum;
        int count = 0;
        std::vector<std::vector<float>> spectra;
    };
    std::optional<Look> look_;

    bool stereo_sent_ = false;
    std::uint32_t level_sent_ = UINT32_MAX;
    SteadyTime level_sent_at_;

    float tone_phase_ = 0;
    std::uint32_t tone_frame_ = 0;
};

// The DSP worker thread's body: handles messages until the radio thread drops its sender.
void dsp_worker(WorkerStart start);

}  // namespace bw
