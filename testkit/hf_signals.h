#pragma once
// An HF transmitter for the scene: frequency-shift keyed tones sent as upper sideband at a dial
// frequency plus the audio tone, repeated in every period of the wall clock (15 s for FT8), so a
// listener that cuts its sound by the wall clock hears each one at the same place in its slot.
// A stick hears it like any other emitter; below 25 MHz through direct sampling, as the simulated
// stick models it.
//
//     auto hf = std::make_shared<testkit::HfEmitter>(14'074'000.0, 15.0);
//     hf->send(testkit::ft8_hf_transmission(*testkit::ft8_pack_message("CQ K1ABC FN42"), 1'000.0, 0.5, 0.02f));
//     scene->add(hf);
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "src/ham/ft8/decode.h"
#include "testkit/scene.h"

namespace bw::testkit {

// One keyed transmission: its tones in turn, continuous in phase.
struct HfTransmission {
    std::vector<std::uint8_t> symbols;  // tone numbers
    double base_hz = 1'000.0;           // tone 0, above the dial
    double spacing_hz = 6.25;           // between neighbouring tones
    double symbol_seconds = 0.16;
    double start_s = 0.5;     // its first symbol, from the period's beginning
    float amplitude = 0.02f;  // full scale 1
};

class HfEmitter final : public Emitter {
public:
    HfEmitter(double dial_hz, double period_s);

    void send(HfTransmission transmission);
    // Where scene time 0 lies on the wall clock, in seconds since 1970. Without it each receiver's
    // stream is placed on the wall clock when its first block is rendered (by bw::clock(), which
    // a paced stick follows), and placed again when a block comes more than 50 ms off that.
    void set_wall_start(double unix_seconds);

    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    struct Keyed {
        HfTransmission sent;
        std::vector<double> turns_before;  // tone steps summed over the symbols before each one
    };
    // One receiver's stream of calls: its wall-clock start, and where its last call began and ended.
    struct Stream {
        double wall_offset = 0.0;
        double last_t0 = 0.0;
        double next_t0 = 0.0;
    };
    double wall_offset(double t0, double seconds);

    double dial_hz_;
    double period_s_;
    std::vector<Keyed> keyed_;
    std::optional<double> wall_start_;
    std::vector<Stream> streams_;
    std::mutex mutex_;
};

// An FT8 transmission: the 79 tones of the payload at 6.25 Hz spacing, 0.16 s each, tone 0 at
// `tone_hz` above the dial.
HfTransmission ft8_hf_transmission(const Ft8Payload& payload, double tone_hz, double start_s, float amplitude);

// The amplitude of a tone at `snr_db` in 2,500 Hz against the scene's noise of `noise_rms` per
// component at `rate` pairs a second.
float hf_amplitude_for_snr(double snr_db, float noise_rms, double rate);

}  // namespace bw::testkit
