/*
 * Builds SSTV audio as one continuous tone and wraps it into a simulated radio signal for tests,
 * with a test card, noise and a picture comparison beside it. The line senders turn RGB rows into
 * luma and colour-difference levels, which become frequencies handed to SstvSound; its running
 * time and phase join one stretch to the next. sstv_transmission fixes the order of silence,
 * header, lines and silence, then moves the samples out. sstv_on_air renders that sound ahead of
 * time but delays building the emitter until a receiver first asks for samples.
 */
#include "testkit/sstv_signals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double leader_hz = 1'900.0;
constexpr double sync_hz = 1'200.0;
constexpr double one_hz = 1'100.0;
constexpr double zero_hz = 1'300.0;
constexpr double black_hz = 1'500.0;
constexpr double white_hz = 2'300.0;

// Level 128 gives 1,500 + 128 * 800 / 255, about 1,901.6 Hz. The clamp keeps picture tones from
// straying below black towards the sync frequency.
double level_hz(double level) { return black_hz + std::clamp(level, 0.0, 255.0) * (white_hz - black_hz) / 255.0; }

// BT.601 studio range: Y 16-235, the colour differences 16-240 around 128.
struct YCbCr {
    double y, cb, cr;
};

// The Y weights sum to 219.859, so white gives 16 + 219.859 * 255 / 256 = 235. The weights of each
// colour difference sum to zero, so any grey lands on 128.
YCbCr to_ycbcr(const std::uint8_t* p) {
    const double r = p[0], g = p[1], b = p[2];
    return {16.0 + (65.738 * r + 129.057 * g + 25.064 * b) / 256.0,
            128.0 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256.0,
            128.0 + (112.439 * r - 94.154 * g - 18.285 * b) / 256.0};
}

// Levels are sent as whole numbers, as an 8-bit picture holds them.
double whole(double level) { return std::round(std::clamp(level, 0.0, 255.0)); }

void send_levels(SstvSound& sound, std::span<const double> levels, double seconds_each) {
    for (double v : levels) sound.tone(level_hz(v), seconds_each);
}

void robot36_lines(SstvSound& sound, std::span<const std::uint8_t> rgb) {
    constexpr unsigned width = 320, height = 240;
    std::vector<double> luma(width), chroma(width / 2);
    for (unsigned line = 0; line < height; ++line) {
        const unsigned top = line & ~1u;
        const bool blue = (line & 1) != 0;  // even lines carry R-Y, odd lines B-Y
        for (unsigned x = 0; x < width; ++x) luma[x] = whole(to_ycbcr(&rgb[(line * width + x) * 3]).y);
        for (unsigned c = 0; c < width / 2; ++c) {
            double s = 0.0;
            for (unsigned row = top; row < top + 2; ++row) {
                for (unsigned x = 2 * c; x < 2 * c + 2; ++x) {
                    const YCbCr p = to_ycbcr(&rgb[(row * width + x) * 3]);
                    s += blue ? p.cb : p.cr;
                }
            }
            // The mean of a block two pixels wide and two rows high, hence 160 colour values for
            // 320 pixels.
            chroma[c] = whole(s / 4.0);
        }
        // One line takes 9 + 3 + 88 + 4.5 + 1.5 + 44 = 150 ms, so the 240 lines last 36 s.
        sound.tone(sync_hz, 0.009);
        sound.tone(black_hz, 0.003);
        send_levels(sound, luma, 0.088 / width);
        sound.tone(blue ? white_hz : black_hz, 0.0045);  // the separator
        sound.tone(leader_hz, 0.0015);                   // its porch
        send_levels(sound, chroma, 0.044 / (width / 2));
    }
}

void pd_lines(SstvSound& sound, std::span<const std::uint8_t> rgb, double segment_seconds) {
    constexpr unsigned width = 640, height = 496;
    std::vector<double> y_even(width), y_odd(width), r_y(width), b_y(width);
    for (unsigned row = 0; row < height; row += 2) {
        for (unsigned x = 0; x < width; ++x) {
            const YCbCr a = to_ycbcr(&rgb[(row * width + x) * 3]);
            const YCbCr b = to_ycbcr(&rgb[((row + 1) * width + x) * 3]);
            y_even[x] = whole(a.y);
            y_odd[x] = whole(b.y);
            r_y[x] = whole((a.cr + b.cr) / 2.0);
            b_y[x] = whole((a.cb + b.cb) / 2.0);
        }
        sound.tone(sync_hz, 0.020);
        sound.tone(black_hz, 0.00208);
        // The colour segments go between the two luma segments, so the order of this list is the
        // order on the air.
        for (const auto* segment : {&y_even, &r_y, &b_y, &y_odd}) send_levels(sound, *segment, segment_seconds / width);
    }
}

// splitmix64: a small generator whose numbers are the same on every machine.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in (0, 1].
    double uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }
};

}  // namespace

SstvSound::SstvSound(double rate, float amplitude) : rate_(rate), amplitude_(amplitude) {}

// Time is kept in seconds, not in samples, so rounding to samples does not build up over a
// picture. A Robot 36 luma pixel lasts 0.275 ms, or 6.6 samples at 24 kHz: some pixels get 6
// samples and others 7, yet the line keeps its length.
void SstvSound::emit(double hz, double seconds, float amplitude) {
    const double end = time_ + seconds;
    // Every sample that falls before the stretch's end takes the phase of its own instant.
    for (std::size_t n = samples_.size(); static_cast<double>(n) / rate_ < end; ++n) {
        const double t = static_cast<double>(n) / rate_ - time_;
        samples_.push_back(amplitude * static_cast<float>(std::cos(phase_ + two_pi * hz * t)));
    }
    // The phase advances by the stretch's full length, not to its last sample, so the next stretch
    // joins without a jump. The remainder keeps the number small, which preserves its precision in
    // long sounds. Silence has a frequency of 0 and leaves the phase as it was.
    phase_ = std::fmod(phase_ + two_pi * hz * seconds, two_pi);
    time_ = end;
}

void SstvSound::tone(double hz, double seconds) { emit(hz, seconds, amplitude_); }

void SstvSound::silence(double seconds) { emit(0.0, seconds, 0.0f); }

void SstvSound::tone_to_sample(double hz, std::size_t count) {
    if (samples_.size() >= count) return;
    // Measured from time_ and not from the sample count, because the last stretch may have ended
    // between two samples.
    tone(hz, static_cast<double>(count) / rate_ - time_);
}

void sstv_vis(SstvSound& sound, const VisOptions& options) {
    if (options.leader) {
        sound.tone(leader_hz, 0.300);
        sound.tone(sync_hz, 0.010);
        sound.tone(leader_hz, 0.300);
    }
    sound.tone(sync_hz, 0.030);  // start bit
    unsigned parity = 0;
    for (int k = 0; k < 8; ++k) {
        unsigned bit = 0;
        if (k < 7) {
            // Code 8 has only bit 3 set, so it goes out as 0, 0, 0, 1, 0, 0, 0 followed by parity
            // 1. Code bits above the seventh are not sent.
            bit = (options.code >> k) & 1;
            parity ^= bit;
        } else {
            bit = parity ^ (options.wrong_parity ? 1 : 0);
        }
        // An odd bit changes the frequency sent but not the parity, which is still reckoned from
        // the true code. The default of -1 matches no bit.
        const double hz = k == options.odd_bit ? options.odd_bit_hz : bit ? one_hz : zero_hz;
        sound.tone(hz, 0.030);
    }
    sound.tone(sync_hz, 0.030);  // stop bit
}

// The line senders use fixed picture sizes and do not check the span: Robot 36 reads 320 x 240 x 3
// = 230,400 bytes, the PD modes 640 x 496 x 3 = 952,320.
void sstv_lines(SstvSound& sound, SstvMode mode, std::span<const std::uint8_t> rgb) {
    switch (mode) {
        case SstvMode::Robot36:
            robot36_lines(sound, rgb);
            return;
        case SstvMode::Pd120:
            pd_lines(sound, rgb, 0.1216);
            return;
        case SstvMode::Pd180:
            pd_lines(sound, rgb, 0.18304);
            return;
    }
}

std::vector<float> sstv_transmission(SstvMode mode, std::span<const std::uint8_t> rgb,
                                     const TransmissionOptions& options) {
    SstvSound sound(options.rate, options.amplitude);
    sound.silence(options.lead_in_seconds);
    sstv_vis(sound, {.code = sstv_mode_info(mode).vis_code});
    sstv_lines(sound, mode, rgb);
    sound.silence(options.tail_seconds);
    return sound.take();
}

std::vector<std::uint8_t> sstv_test_card(unsigned width, unsigned height) {
    static constexpr std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                                {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    // Detail is measured in units of a 320-pixel-wide picture's pixels.
    const unsigned unit = std::max(1u, width / 320);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const double fy = static_cast<double>(y) / height;
            if (fy < 0.45) {
                const std::uint8_t* bar = bars[x * 8 / width];
                std::copy(bar, bar + 3, p);
            } else if (fy < 0.6) {
                const auto grey = static_cast<std::uint8_t>(std::lround(255.0 * x / (width - 1)));
                p[0] = p[1] = p[2] = grey;
            } else if (fy < 0.7) {
                // Black and white stripes 8, 4, 3 and 2 units wide, a quarter of the width each.
                static constexpr unsigned widths[4] = {8, 4, 3, 2};
                const unsigned quarter = x * 4 / width;
                // The stripes count from the start of their own quarter. At width 320, x = 100 is
                // in quarter 1, which starts at 80 with stripes 4 wide: 20 / 4 = 5 is odd, so the
                // pixel is white.
                const unsigned stripe = (x - quarter * width / 4) / (widths[quarter] * unit);
                p[0] = p[1] = p[2] = stripe % 2 != 0 ? 255 : 0;
            } else if (x < width / 2) {
                // A checkerboard of 16-unit squares, dark blue and light yellow.
                const bool light = ((x / (16 * unit)) + (y / (16 * unit))) % 2 != 0;
                p[0] = light ? 230 : 20;
                p[1] = light ? 220 : 30;
                p[2] = light ? 60 : 140;
            } else {
                // Red rising to the right, blue rising downwards, green in between.
                const double u = static_cast<double>(x - width / 2) / (width / 2 - 1);
                const double v = (fy - 0.7) / 0.3;
                p[0] = static_cast<std::uint8_t>(std::lround(255.0 * u));
                p[1] = 128;
                p[2] = static_cast<std::uint8_t>(std::lround(255.0 * std::min(v, 1.0)));
            }
        }
    }
    return rgb;
}

std::vector<float> sstv_white_noise(std::size_t count, float rms, std::uint64_t seed) {
    // Multiplying by an odd number is one-to-one in 64 bits, so different seeds give different
    // starting states.
    Random random{seed * 0x2545F4914F6CDD1Dull + 1};
    std::vector<float> noise(count);
    // Values are made in pairs. An odd count drops the last sine value, so a shorter run is the
    // beginning of a longer one with the same seed.
    for (std::size_t k = 0; k < count; k += 2) {
        // Box-Muller: two independent normal values from two uniform ones.
        const double r = std::sqrt(-2.0 * std::log(random.uniform()));
        const double a = two_pi * random.uniform();
        noise[k] = rms * static_cast<float>(r * std::cos(a));
        if (k + 1 < count) noise[k + 1] = rms * static_cast<float>(r * std::sin(a));
    }
    return noise;
}

void add_sstv_noise(std::vector<float>& sound, double rate, float amplitude, double snr_db, std::uint64_t seed) {
    // The tone's power A²/2 against the noise's σ² spread evenly over rate / 2, of which 3 kHz.
    const double sigma = amplitude * std::sqrt(rate / (12'000.0 * std::pow(10.0, snr_db / 10.0)));
    const auto noise = sstv_white_noise(sound.size(), static_cast<float>(sigma), seed);
    for (std::size_t k = 0; k < sound.size(); ++k) sound[k] += noise[k];
}

double sstv_picture_error(const SstvPicture& picture, std::span<const std::uint8_t> card, int max_shift) {
    const auto width = static_cast<int>(picture.width);
    const auto height = static_cast<int>(picture.height);
    // A picture shorter than its stated size, or a card shorter than the picture, counts as
    // infinitely wrong, so a test's upper limit on the error fails and nothing is read past the
    // end.
    if (picture.rgb.size() < static_cast<std::size_t>(width) * height * 3 || card.size() < picture.rgb.size())
        return std::numeric_limits<double>::infinity();
    double best = std::numeric_limits<double>::infinity();
    for (int shift = -max_shift; shift <= max_shift; ++shift) {
        // Received pixel x against card pixel x - shift, where both exist.
        double total = 0.0;
        std::size_t values = 0;
        for (int y = 0; y < height; ++y) {
            // With a shift of 3 and a width of 320, x runs from 3 to 319 against card pixels 0 to
            // 316. The mean is taken over the compared values alone, so the lost edge costs
            // nothing.
            for (int x = std::max(0, shift); x < std::min(width, width + shift); ++x) {
                const std::size_t got = (static_cast<std::size_t>(y) * width + x) * 3;
                const std::size_t want = (static_cast<std::size_t>(y) * width + (x - shift)) * 3;
                for (int c = 0; c < 3; ++c) total += std::abs(int{picture.rgb[got + c]} - int{card[want + c]});
                values += 3;
            }
        }
        if (values > 0) best = std::min(best, total / static_cast<double>(values));
    }
    return best;
}

// ---- On the air ----

namespace {

// Shifts an emitter's time to start when it is first rendered, and reads the wall clock then.
class FirstHeard final : public Emitter {
public:
    using Make = std::function<std::shared_ptr<Emitter>(double wall_start)>;
    FirstHeard(Make make, double hz) : make_(std::move(make)), hz_(hz) {}

    // The first call fixes the origin: if it comes at t0 = 12.5, the inner emitter sees 0 then,
    // and its start delay counts from there. Later calls reuse both the emitter and the origin.
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override {
        if (!inner_) {
            first_ = t0;
            inner_ = make_(unix_now_seconds());
        }
        inner_->render(out, centre_hz, rate, t0 - first_);
    }
    bool heard(double centre_hz, double rate) const override {
        // As the drifting carrier's reach: the widest Doppler shift is under 20 kHz.
        return std::fabs(hz_ - centre_hz) < rate / 2.0 + 20'000.0;
    }

private:
    Make make_;
    double hz_;
    std::shared_ptr<Emitter> inner_;
    double first_ = 0.0;
};

}  // namespace

Drift sstv_doppler_drift(double hz, const OrbitElements& orbit, const HomeLocation& place, double wall_start) {
    const auto sent = static_cast<std::uint32_t>(hz);
    // The orbit and the place are captured by copy, because the returned function outlives the
    // caller's references.
    return [sent, orbit, place, wall_start](double t) {
        return static_cast<double>(doppler_offset(sent, orbit, place, wall_start + t));
    };
}

std::shared_ptr<Emitter> sstv_on_air(double hz, SstvMode mode, const SstvAirOptions& options,
                                     std::span<const std::uint8_t> rgb) {
    const SstvModeInfo& info = sstv_mode_info(mode);
    std::vector<std::uint8_t> card;
    if (rgb.empty()) {
        card = sstv_test_card(info.width, info.height);
        // The span now looks into `card`, which lives until this function returns. That is long
        // enough, as the sound is rendered from it below and the emitter keeps the sound, not the
        // picture.
        rgb = card;
    }
    std::vector<float> sound = sstv_transmission(mode, rgb, {.rate = 48'000.0, .amplitude = 0.5f});
    auto make = [hz, options, sound = std::move(sound)](double wall_start) -> std::shared_ptr<Emitter> {
        // The drift needs the wall clock of the first render, which is why the emitter is built
        // inside this function object and not at once. Without both orbit and place the carrier
        // stays on `hz`.
        if (options.orbit && options.place)
            return drifting_fm_sound(hz, options.level, sound,
                                     sstv_doppler_drift(hz, *options.orbit, *options.place, wall_start),
                                     options.start_s, options.every_s);
        return narrow_fm_sound(hz, options.level, sound, options.start_s, options.every_s);
    };
    return std::make_shared<FirstHeard>(std::move(make), hz);
}

}  // namespace bw::testkit
