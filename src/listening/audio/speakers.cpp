/*
 * Opens an output device and produces each device frame its stream asks for. open_speakers picks
 * the device, builds a SoundMixer for its rate and channel count, prepares the cues, then builds
 * the stream and starts it. From then on the stream's callback runs sound_callback, whose fill
 * loop calls next_sound_frame once per device frame; that blends ring frames and adds whatever
 * beep_sample and cue_sample return. Other threads reach the callback through RadioShared alone:
 * the ring, the settings, and request fields that the callback empties as it reads them. The
 * mixer's own fields carry no lock, so they belong to the callback once the stream exists.
 */
#include "src/listening/audio/speakers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace bw {
namespace {

constexpr float ring_rate = 48'000.0f;
constexpr float two_pi_f = 2.0f * std::numbers::pi_v<float>;
constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr float beep_level = 0.2f;
constexpr double cue_seconds = 3.0;
constexpr double cue_level = 0.22;

struct BeepTones {
    float first;
    float second;
};

BeepTones beep_tones(std::uint32_t kind) {
    switch (kind) {
        case beep_recording_started: return {660.0f, 990.0f};
        case beep_recording_stopped: return {990.0f, 660.0f};
        case beep_scan_stopped: return {880.0f, 880.0f};
        case beep_page_heard: return {1320.0f, 1760.0f};
        // An unknown kind still sounds, like a stopped recording; beep_none doesn't get here
        // because beep_sample returns first.
        default: return {990.0f, 660.0f};
    }
}

struct Note {
    double hz;
    double start;  // seconds
};

constexpr std::array<Note, 4> chime{{{659.3, 0.0}, {523.3, 0.55}, {659.3, 1.35}, {523.3, 1.9}}};
constexpr std::array<Note, 6> rising_bells{
    {{523.3, 0.0}, {659.3, 0.3}, {784.0, 0.6}, {523.3, 1.35}, {659.3, 1.65}, {784.0, 1.95}}};
// Two groups of three. Starts are at least 0.32 s apart and a pulse lasts 0.18 s, so pulses don't
// overlap.
constexpr std::array<double, 6> pulse_starts{0.0, 0.32, 0.64, 1.35, 1.67, 1.99};
constexpr double pulse_seconds = 0.18;
constexpr double pulse_hz = 880.0;

// A bell-like note: 10 ms linear attack, e^(-4t) decay, harmonics 2 and 3 at 0.4 and 0.15.
void add_note(std::vector<float>& out, const Note& note, double rate) {
    const auto first = static_cast<std::size_t>(note.start * rate);
    for (std::size_t i = first; i < out.size(); ++i) {
        const double t = static_cast<double>(i - first) / rate;
        const double attack = std::min(t / 0.01, 1.0);
        const double w = two_pi * note.hz * t;
        // The harmonic weights add up to 1 + 0.4 + 0.15 = 1.55, so the division keeps the tone
        // within -1 to 1.
        const double tone = (std::sin(w) + 0.4 * std::sin(2.0 * w) + 0.15 * std::sin(3.0 * w)) / 1.55;
        // Added to what is there, because notes overlap: when the chime's second note starts at
        // 0.55 s, the first still rings at e^(-2.2), about 0.11 of its level.
        out[i] += static_cast<float>(cue_level * attack * std::exp(-4.0 * t) * tone);
    }
}

// A Hann-shaped 880 Hz pulse of 0.18 s.
void add_pulse(std::vector<float>& out, double start, double rate) {
    const auto first = static_cast<std::size_t>(start * rate);
    const auto length = static_cast<std::size_t>(pulse_seconds * rate);
    for (std::size_t i = 0; i < length && first + i < out.size(); ++i) {
        // The shape is 0 at the first sample, 1 in the middle and close to 0 at the last, so a
        // pulse starts and ends without a click.
        const double shape = 0.5 - 0.5 * std::cos(two_pi * static_cast<double>(i) / static_cast<double>(length));
        out[first + i] += static_cast<float>(shape * cue_level * std::sin(two_pi * pulse_hz * static_cast<double>(i) / rate));
    }
}

float beep_sample(SoundMixer& m) {
    // The exchange takes the request and empties the field in one step, so a request plays once
    // and one stored meanwhile isn't lost. A new request cuts off a running beep and starts from
    // its first tone.
    if (const std::uint32_t request = m.shared->beep_request.exchange(beep_none); request != beep_none) {
        m.beep_kind = request;
        m.beep_count = 0;
    }
    if (m.beep_kind == beep_none) return 0.0f;
    // One twelfth of a second per tone.
    const auto n = static_cast<std::uint32_t>(m.device_rate * 4'000.0f / 48'000.0f);
    const std::uint32_t i = m.beep_count++;
    // At 48,000 a second n is 4,000, so the beep ends after 8,000 frames. The test for 0 also
    // protects the i % n below.
    if (n == 0 || i >= 2 * n) {
        m.beep_kind = beep_none;
        return 0.0f;
    }
    const BeepTones tones = beep_tones(m.beep_kind);
    const float tone = i < n ? tones.first : tones.second;
    // The phase runs on from one tone to the next, and wrapping it at 2π keeps the float small
    // enough to stay precise.
    m.beep_phase = std::fmod(m.beep_phase + two_pi_f * tone / m.device_rate, two_pi_f);
    const std::uint32_t j = i % n;
    // A linear rise and fall of 2.5 ms at each end of each tone.
    const float edge = static_cast<float>(std::min(n - j, j));
    // At 48,000 a second the rise takes 120 frames: j = 0 gives 0, j = 60 gives 0.5, and from j =
    // 120 the tone has its full level until 120 frames before its end.
    const float envelope = std::min(1.0f, edge / (m.device_rate / 400.0f));
    return envelope * beep_level * std::sin(m.beep_phase);
}

// Picks up samples made beforehand only: a request never allocates, synthesises, resamples or
// copies a sound on the sound thread (a mixer whose cues were not prepared makes each once).
float cue_sample(SoundMixer& m) {
    if (const std::uint32_t request = m.shared->cue_request.exchange(cue_none); request != cue_none) {
        AlertClip::Samples own;
        if (request == cue_own_sound) own = m.shared->alert_clip.prepared(m.device_rate);
        if (own) {
            m.cue = *own;
            // The view is moved to the new samples before this assignment lets go of the old clip,
            // so cue doesn't point at released samples. Moving the pointer leaves the samples
            // where they are.
            m.cue_clip = std::move(own);
        } else {
            // The chime and the rising bells have sounds of their own; every other kind plays the soft
            // pulses, and the own sound without a clip the chime.
            const std::uint32_t kind = request == cue_own_sound ? cue_chime : request;
            // The slots follow the order in prepare_cues. An own sound without a clip has become
            // the chime and takes slot 0; kind 3 or an unknown kind such as 9 takes slot 2.
            const std::size_t slot = kind == cue_chime ? 0 : kind == cue_rising_bells ? 1 : 2;
            if (m.prepared_cues[slot].empty()) m.prepared_cues[slot] = make_cue_sound(kind, m.device_rate);
            m.cue = m.prepared_cues[slot];
            m.cue_clip.reset();
        }
        m.cue_position = 0;
    }
    // Past the end, or before any cue was requested, the position is outside the span and the cue
    // is silent.
    const float sample = m.cue_position < m.cue.size() ? m.cue[m.cue_position] : 0.0f;
    ++m.cue_position;
    return sample;
}

std::int16_t to_i16(float value) {
    // std::clamp lets NaN through, and converting NaN to an integer is undefined behaviour.
    if (std::isnan(value)) return 0;
    // The range is symmetric: 1.0 gives 32767, -1.0 gives -32767, and 0.5 is cut to 16383.
    return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
}

template <class Sample, class Convert>
void fill(SoundMixer& mixer, std::span<Sample> buffer, Convert convert) {
    // With 0 channels the loop below would never advance, so at least 1 is used.
    const std::size_t channels = std::max<std::uint32_t>(mixer.channels, 1);
    for (std::size_t start = 0; start < buffer.size(); start += channels) {
        // A buffer that ends inside a device frame gets the channels that fit, and the mixer still
        // moves on by a whole frame.
        const std::size_t size = std::min(channels, buffer.size() - start);
        const StereoFrame frame = next_sound_frame(mixer);
        const Sample left = convert(frame[0]);
        for (std::size_t c = 0; c < size; ++c) buffer[start + c] = left;
        if (size > 1) buffer[start + 1] = convert(frame[1]);
    }
}

}  // namespace

// The step is 0.5 for a 96,000 device and about 1.088 for a 44,100 one. The use_rate call is
// paired with release_rate in the destructor, which is one reason the mixer can't be copied.
SoundMixer::SoundMixer(std::shared_ptr<RadioShared> shared_state, float rate, std::uint32_t channel_count)
    : shared(std::move(shared_state)), step(ring_rate / rate), device_rate(rate), channels(channel_count) {
    shared->alert_clip.use_rate(device_rate);
}

SoundMixer::~SoundMixer() {
    // The view and the clip pointer go first, so this mixer holds no samples when it gives up its
    // rate.
    cue = {};
    cue_clip.reset();
    shared->alert_clip.release_rate(device_rate);
}

// Must run before the callback does: cue may be a view into one of these vectors, and replacing
// them would leave it dangling.
void SoundMixer::prepare_cues() {
    prepared_cues = {make_cue_sound(cue_chime, device_rate), make_cue_sound(cue_rising_bells, device_rate),
                     make_cue_sound(cue_soft_pulses, device_rate)};
}

StereoFrame next_sound_frame(SoundMixer& m) {
    RadioShared& shared = *m.shared;
    // Below 1 the output still lies between the two frames at hand, and the ring's lock isn't
    // taken. With step 0.5 that holds for every second device frame.
    if (m.position >= 1.0f) {
        shared.sound_ring.with_frames([&](std::deque<StereoFrame>& ring) {
            // After running dry the ring must reach refill_frames again before it is drained, so a
            // slow supply gives one longer gap instead of many short ones.
            if (m.refilling && ring.size() >= refill_frames) m.refilling = false;
            StereoFrame candidate = m.current;
            StereoFrame frame{0.0f, 0.0f};
            for (;;) {
                if (m.refilling) {
                    frame = {0.0f, 0.0f};
                } else if (ring.empty()) {
                    frame = {0.0f, 0.0f};
                    // Setting refilling below makes the following silent frames take the first
                    // branch, so one gap counts as one underrun.
                    shared.underruns.fetch_add(1, std::memory_order_relaxed);
                    m.refilling = true;
                } else {
                    frame = ring.front();
                    ring.pop_front();
                }
                m.position -= 1.0f;
                if (m.position < 1.0f) break;
                // Reached when the step skips frames. With step 2 the position is 2: the first
                // frame taken becomes the candidate, the second ends the loop at position 0, and
                // they end up as previous and current.
                candidate = frame;
            }
            m.previous = candidate;
            m.current = frame;
        });
    }
    const StereoFrame radio{m.previous[0] + (m.current[0] - m.previous[0]) * m.position,
                            m.previous[1] + (m.current[1] - m.previous[1]) * m.position};
    shared.played_frames.fetch_add(1, std::memory_order_relaxed);
    m.position += m.step;

    // Worked out before the mute test, so beeps and cues are heard while the radio is muted and
    // don't depend on the volume. The ring was also drained above, so unmuting doesn't bring back
    // old sound.
    const float mix = beep_sample(m) + cue_sample(m);
    if (shared.mute.load(std::memory_order_relaxed)) return {mix, mix};
    const float w = static_cast<float>(shared.volume.load(std::memory_order_relaxed)) / 100.0f;
    // Volume 50 gives a gain of 0.25.
    const float gain = w * w;
    return {radio[0] * gain + mix, radio[1] * gain + mix};
}

void sound_callback(SoundMixer& mixer, std::span<float> buffer) {
    fill(mixer, buffer, [](float v) { return v; });
}

void sound_callback(SoundMixer& mixer, std::span<std::int16_t> buffer) { fill(mixer, buffer, to_i16); }

void set_sound_lost(RadioShared& shared) { shared.sound_lost.store(true); }

std::vector<float> make_cue_sound(std::uint32_t kind, float device_rate) {
    const double rate = device_rate;
    // At 48,000 a second this is 144,000 samples. add_note lets a note ring to the end of this
    // buffer, where the chime's last one, begun at 1.9 s, has faded to about 0.012.
    std::vector<float> out(static_cast<std::size_t>(cue_seconds * rate), 0.0f);
    if (kind == cue_chime) {
        for (const Note& note : chime) add_note(out, note, rate);
    } else if (kind == cue_rising_bells) {
        for (const Note& note : rising_bells) add_note(out, note, rate);
    } else {
        for (double start : pulse_starts) add_pulse(out, start, rate);
    }
    return out;
}

Result<Speakers> open_speakers(audio::AudioHost& host, std::shared_ptr<RadioShared> shared,
                               const std::optional<std::string>& wanted_device) {
    std::unique_ptr<audio::OutputDevice> device;
    std::optional<std::string> found_name;
    if (wanted_device) {
        // If listing fails or no name matches, the default device is used and found_name stays
        // empty, which tells the caller of the fallback.
        if (auto devices = host.output_devices()) {
            for (auto& candidate : *devices) {
                auto name = candidate->name();
                if (name && *name == *wanted_device) {
                    device = std::move(candidate);
                    found_name = *name;
                    break;
                }
            }
        }
    }
    if (!device) device = host.default_output_device();
    if (!device) return failure("No speakers or headphones were found.");

    auto config = device->default_config();
    if (!config) return failure("The speakers couldn't be set up: " + config.error());
    if (config->channels == 0) return failure("The speakers couldn't be set up: the device reports no sound channels");
    // The mixer divides by the rate to get its step, so 0 must not reach it.
    if (config->sample_rate == 0) return failure("The speakers couldn't be set up: the device reports no sample rate");

    if (std::getenv("SDR_SOUND_CHECK")) {
        auto name = device->name();
        const std::string shown = name ? *name : std::string("(name unreadable)");
        std::printf("speakers: %s, format %s, %u channels, %u per second\n", shown.c_str(),
                    std::string(audio::sample_format_name(config->format)).c_str(),
                    static_cast<unsigned>(config->channels), static_cast<unsigned>(config->sample_rate));
        std::fflush(stdout);
    }

    // The stream's callback holds a share of the mixer, which keeps it alive after this function
    // returns. shared is copied here because the error callback and the code below need it too.
    auto mixer = std::make_shared<SoundMixer>(shared, static_cast<float>(config->sample_rate), config->channels);
    mixer->prepare_cues();
    audio::ErrorCallback on_error = [shared](const std::string&) { set_sound_lost(*shared); };
    // A placeholder: each branch below either replaces it or returns.
    Result<std::unique_ptr<audio::OutputStream>> stream = failure("");
    if (config->format == audio::SampleFormat::I16) {
        stream = device->build_i16_stream(
            *config, [mixer](std::span<std::int16_t> buffer) { sound_callback(*mixer, buffer); }, on_error);
    } else if (config->format == audio::SampleFormat::F32) {
        stream = device->build_f32_stream(
            *config, [mixer](std::span<float> buffer) { sound_callback(*mixer, buffer); }, on_error);
    } else {
        return failure("The speakers use a sound format this program doesn't know yet (" +
                       std::string(audio::sample_format_name(config->format)) + ").");
    }
    if (!stream) return failure("The speakers couldn't be started: " + stream.error());

    // Cleared only now, so that a reopening that fails earlier leaves the loss marked and is tried
    // again; an error from the new stream after this point marks it afresh.
    const bool was_lost = shared->sound_lost.exchange(false);
    if (auto played = (*stream)->play(); !played) {
        // The stream is destroyed before the mark is put back. Without the mark, a loss from
        // before this attempt would be forgotten and the reopening not tried again.
        stream->reset();
        if (was_lost) shared->sound_lost.store(true);
        return failure("The speakers couldn't be started: " + played.error());
    }
    return Speakers{std::move(*stream), found_name};
}

Result<Speakers> open_speakers(std::shared_ptr<RadioShared> shared, const std::optional<std::string>& wanted_device) {
    return open_speakers(audio::audio_host(), std::move(shared), wanted_device);
}

// Unreadable names are skipped, so a position in the result needn't match the host's list;
// open_speakers finds a device by name for that reason.
std::vector<std::string> output_device_names(audio::AudioHost& host) {
    std::vector<std::string> names;
    auto devices = host.output_devices();
    if (!devices) return names;
    for (auto& device : *devices) {
        if (auto name = device->name()) names.push_back(std::move(*name));
    }
    return names;
}

std::vector<std::string> output_device_names() { return output_device_names(audio::audio_host()); }

}  // namespace bw
