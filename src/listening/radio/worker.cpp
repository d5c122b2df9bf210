#include "src/listening/radio/worker.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "src/dsp/fft.h"

namespace bw {

using namespace std::chrono_literals;

DspWorker::DspWorker(Mode mode, std::shared_ptr<RadioShared> shared, Sender<RadioEvent> events,
                     Sender<LevelReading> levels, Sender<TuneRequest> tune_requests, Sender<LookSpectrum> looks)
    : shared_(std::move(shared)),
      events_(std::move(events)),
      levels_(std::move(levels)),
      tune_requests_(std::move(tune_requests)),
      looks_(std::move(looks)),
      mode_(mode),
      demod_(Demodulator::create(mode)),
      voice_(std::make_unique<P25Voice>()),
      level_sent_at_(clock().steady_now()) {
    // 1,366 frames at most a block; the buffer is kept for its capacity.
    out_.reserve(2'048);
}

void DspWorker::handle(DspMessage message) {
    switch (message.kind()) {
        case DspMessage::Kind::Samples:
            samples(std::get<DspMessage::Samples>(message.payload));
            return;
        case DspMessage::Kind::Reset:
            shared_->sound_ring.clear();
            look_.reset();
            rebuild();
            return;
        case DspMessage::Kind::WantedFrequency:
            wanted_frequency_ = std::get<DspMessage::WantedFrequency>(message.payload).frequency;
            shared_->wanted_frequency.store(wanted_frequency_);
            return;
        case DspMessage::Kind::SetMode:
            mode_ = std::get<DspMessage::SetMode>(message.payload).mode;
            rebuild();
            return;
        case DspMessage::Kind::MeasureLevel:
            measurement_ = Measurement{std::get<DspMessage::MeasureLevel>(message.payload).step, 0, 0.0f, false};
            return;
        case DspMessage::Kind::StartLook:
            look_ = Look{std::get<DspMessage::StartLook>(message.payload).look, {}, 0, {}};
            return;
        case DspMessage::Kind::SetLevel:
            demod_.set_level(std::get<DspMessage::SetLevel>(message.payload).level);
            return;
        case DspMessage::Kind::ResetP25:
            // A new frame sync after a retune; the system code and the channel table stay.
            p25_ = P25Receiver();
            return;
        case DspMessage::Kind::TuneEpoch:
            epoch_ = std::get<DspMessage::TuneEpoch>(message.payload).epoch;
            return;
    }
}

void DspWorker::rebuild() {
    demod_ = Demodulator::create(mode_);
    pagers_ = PagerDetector();
    p25_ = P25Receiver();
    if (system_code_.adopted) send(RadioEvent::P25SystemCode{0, 0});
    system_code_ = P25SystemCodeState();
    p25_control_ = P25Control();
    new_grants_.clear();
    voice_ = std::make_unique<P25Voice>();
    follower_.end(*this);
    rds_ = RdsDecoder();
    if (rds_sent_) {
        send(RadioEvent::SongInfoReset{});
        rds_sent_ = false;
    }
    tone_squelch_ = ToneSquelch();
    if (squelch_code_shown_) {
        send(RadioEvent::SquelchCode{static_cast<std::uint8_t>(SquelchKind::None), 0, 0, 0.0f});
        squelch_code_shown_ = false;
    }
    morse_ = MorseDecoder();
    time_check_ = TimeSignalDecoder();
}

void DspWorker::samples(const DspMessage::Samples& block) {
    const std::span<const std::uint8_t> bytes(block.bytes);

    // Demodulate; this level serves the whole block, even after a measurement overwrites it.
    out_.clear();
    demod_.process(bytes, out_);
    const float level = demod_.level();
    shared_->signal_level.store(level);

    // Level measurement: the mean of two blocks.
    if (measurement_) {
        Measurement& m = *measurement_;
        if (m.count == 0 && mode_ == Mode::Wfm) m.leak = offset_energy(bytes);
        m.sum += demod_.block_level();
        ++m.count;
        if (m.count == 2) {
            const float mean = m.sum / 2.0f;
            demod_.set_level(mean);
            levels_.send(LevelReading{m.step, mean, m.leak});
            measurement_.reset();
        }
    }

    // Spectrum look: 6 spectra, each the mean of 3 blocks.
    if (look_) {
        Look& l = *look_;
        std::vector<float> s = power_spectrum(bytes, look_bins);
        if (l.count == 0) {
            l.sum = std::move(s);
        } else {
            const std::size_t n = std::min(l.sum.size(), s.size());
            l.sum.resize(n);
            for (std::size_t i = 0; i < n; ++i) l.sum[i] += s[i];
        }
        if (++l.count == blocks_per_spectrum) {
            for (float& v : l.sum) v /= 3.0f;
            l.spectra.push_back(std::move(l.sum));
            l.sum = {};
            l.count = 0;
            if (l.spectra.size() == spectra_per_look) {
                looks_.send(LookSpectrum{l.id, std::move(l.spectra)});
                look_.reset();
            }
        }
    }

    // Running time.
    total_ += static_cast<double>(bytes.size() / 2) / pair_rate;

    // While a scan moves, the block serves the level and the look only.
    if (shared_->scanning.load()) {
        out_.clear();
        return;
    }

    side_decoders(block, level);

    // Squelch gate (P25 voice is not gated).
    if (!p25_voice_plays_) squelch_gate(gate_, shared_->squelch.load(), level, out_);

    // Recording: a copy of the sound without the signal tone.
    shared_->send_to_recording(out_);

    // Signal tone.
    if (shared_->signal_tone.load()) add_signal_tone(level);

    // Into the sound ring.
    shared_->sound_ring.push(out_);

    // Stereo pilot.
    const bool stereo = demod_.is_wide_fm() && demod_.stereo();
    if (stereo != stereo_sent_) {
        send(RadioEvent::Stereo{stereo});
        stereo_sent_ = stereo;
    }

    // Level, at most every half second.
    const std::uint32_t v = round_to_u32(level);
    const SteadyTime now = clock().steady_now();
    if (v != level_sent_ && now - level_sent_at_ >= 500ms) {
        send(RadioEvent::Level{v});
        level_sent_at_ = now;
        level_sent_ = v;
    }
}

void DspWorker::side_decoders(const DspMessage::Samples& block, float level) {
    // RDS texts from the wide FM multiplex.
    if (demod_.is_wide_fm()) {
        rds_items_.clear();
        rds_.process(demod_.multiplex(), rds_items_);
        for (auto& item : rds_items_) {
            if (item.kind == RdsItem::Kind::StationName) {
                send(RadioEvent::StationName{std::move(item.text)});
            } else {
                send(RadioEvent::SongText{std::move(item.text)});
            }
        }
        if (!rds_items_.empty()) rds_sent_ = true;
    }

    // The P25 frames, the system code, the trunking control, the call following and the voice;
    // while P25 is active its voice replaces the block's sound.
    p25_voice_plays_ = false;
    if (mode_ == Mode::Nfm || mode_ == Mode::P25) {
        p25_path(block.bytes, level);
        p25_voice_plays_ = mode_ == Mode::P25 || system_code_.adopted;
        if (p25_voice_plays_) voice_->play(out_);
    }
    const bool p25_voice_plays = p25_voice_plays_;
    const bool p25_code_confirmed = system_code_.adopted;

    // Side decoders on the sound.
    const bool wants_left = mode_ == Mode::Cw || (mode_ == Mode::Am && is_time_station_frequency(wanted_frequency_));
    if (wants_left) {
        left_.clear();
        for (const auto& f : out_) left_.push_back(f[0]);
    }
    if (mode_ == Mode::Cw) {
        std::string text = morse_.process(left_);
        if (!text.empty()) send(RadioEvent::MorseText{morse_.words_per_minute(), std::move(text)});
    }
    if (mode_ == Mode::Am && is_time_station_frequency(wanted_frequency_)) {
        if (auto check = time_check_.process(left_, block.time)) {
            send(RadioEvent::TimeCheck{std::move(check->station), check->offset, check->year, check->day_of_year,
                                       check->hour, check->minute});
        }
    }
    if (mode_ == Mode::Nfm && !p25_code_confirmed && shared_->pager_tones.load()) {
        if (auto page = pagers_.process(out_)) send(RadioEvent::PagerTones{page->tone_a, page->tone_b});
    }
    if (mode_ == Mode::Nfm && !p25_voice_plays) {
        if (auto code = tone_squelch_.process(demod_.fm_audio())) {
            send(
                RadioEvent::SquelchCode{static_cast<std::uint8_t>(code->kind), code->inverted, code->code, code->tone});
            squelch_code_shown_ = code->kind != SquelchKind::None;
        }
    }
}

CallFollower::VoiceReadings DspWorker::voice_readings() const {
    return {voice_->bit_errors(), voice_->encryption_confirmed(), voice_->encryption()};
}

void DspWorker::p25_path(std::span<const std::uint8_t> bytes, float level) {
    p25_frames_.clear();
    p25_.process(bytes, p25_frames_);
    shared_->p25_frames.fetch_add(p25_frames_.size());
    if (auto report = confirm_system_code(system_code_, bytes.size(), p25_frames_)) {
        send(RadioEvent::P25SystemCode{report->adopted, report->code});
    }

    // The trunking blocks of the block's TSDU frames go to one update, also when there are none.
    // A TSDU frame counts as trunking only when a block of it passed its CRC: noise gives a false
    // sync about once a second, and about one in seven of those reads as a TSDU, which would make a
    // quiet channel look like a control channel.
    tsbks_.clear();
    std::uint64_t trunking = 0;
    for (const P25Frame& f : p25_frames_) {
        if (f.duid() != static_cast<std::uint8_t>(P25Duid::Trunking)) continue;
        const std::size_t before = tsbks_.size();
        decode_tsdu(f.body, tsbks_);
        trunking += tsbks_.size() > before;
    }
    shared_->p25_trunking_frames.fetch_add(trunking);
    new_grants_.clear();
    p25_control_.update(static_cast<double>(bytes.size() / 2) / pair_rate, tsbks_, new_grants_);

    // The call following around the voice path.
    shared_->ignored_talkgroups.with([&](const std::vector<std::uint16_t>& v) { ignored_.assign(v.begin(), v.end()); });
    const bool p25_active = mode_ == Mode::P25 || system_code_.adopted;
    const bool following = shared_->follow_talkgroups.load();
    const CallFollower::Block b{
        total_, p25_active && following, ignored_, shared_->talkgroup_stay_seconds.load(), level, epoch_, following};
    if (follower_.before_voice(b, new_grants_, p25_control_.grants_this_update(), voice_readings(), *this)) {
        voice_->start_call();
    }
    const std::uint32_t v = voice_->p25_voice_to_audio(p25_frames_);
    duids_.clear();
    for (const P25Frame& f : p25_frames_) duids_.push_back(f.duid());
    follower_.after_voice(b, duids_, v, voice_readings(), *this);
}

void DspWorker::add_signal_tone(float level) {
    // 300 Hz at 0 dB up to 1,800 Hz at 60 dB: a beep of 4,000 frames (1/12 s) every 24,000 frames
    // (twice a second) with 120-frame ramps.
    const float clamped = std::min(std::max(level, 0.0f), 60.0f);
    const float frequency = 300.0f + 25.0f * clamped;
    constexpr float two_pi = 6.2831855f;
    const float step = two_pi * frequency / 48'000.0f;
    for (auto& frame : out_) {
        const std::uint32_t k = tone_frame_;
        if (k < 4'000) {
            const float ramp = std::min(static_cast<float>(std::min(k, 4'000 - k)) / 120.0f, 1.0f);
            const float beep = 0.25f * ramp * std::sin(tone_phase_);
            frame[0] += beep;
            frame[1] += beep;
            tone_phase_ = std::fmod(tone_phase_ + step, two_pi);
        }
        tone_frame_ = k + 1 == 24'000 ? 0 : k + 1;
    }
}

void dsp_worker(WorkerStart start) {
    DspWorker worker(start.mode, std::move(start.shared), std::move(start.events), std::move(start.levels),
                     std::move(start.tune_requests), std::move(start.looks));
    while (true) {
        auto r = start.messages.receive();
        if (r.status != ReceiveStatus::Message) return;
        worker.handle(std::move(*r.message));
    }
}

}  // namespace bw
