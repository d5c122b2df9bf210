#pragma once
// P25 Phase 1 frames in the main radio's I/Q: the channel 250 kHz above the stick's centre is
// mixed down, filtered to 48,000 samples a second and turned into its C4FM frequency by a
// one-symbol discriminator (4,800 symbols a second, 10 samples a symbol). The 24-symbol frame sync
// is searched 8,511 samples behind the newest sample, so the whole frame after it is already
// there; the frame is sliced into dibits at the levels its sync shows and its network identifier
// read. Voice transmissions are followed through up to five lost syncs.
//
// Beside it, the confirmation of the system's network access code from the frames of each block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"

namespace bw {

// Data unit identifiers.
enum class P25Duid : std::uint8_t {
    Terminator = 3,
    VoiceLdu1 = 5,
    Trunking = 7,
    VoiceLdu2 = 10,
    TerminatorWithLinkControl = 15,
};

struct P25Frame {
    std::vector<std::uint8_t> body;      // the 794 dibits after the network identifier, status symbols removed
    std::array<std::uint8_t, 32> nid{};  // as sliced; dibits 6 and 7 may hold the predicted data unit
    std::uint64_t position = 0;          // the absolute sample number of the last sync symbol
    float deviation = 0.0f;              // Hz, the symbol deviation the frame was sliced with
    float sync_quality = 0.0f;
    bool positive = true;   // the sync correlated positively
    bool flywheel = false;  // a voice frame taken at its expected place without a sync of its own
    bool voice_ok = false;  // a voice frame the voice path may decode

    std::uint16_t nac() const;
    std::uint8_t duid() const;
};

// The network identifier word: dibit 0 in the highest two bits, dibit 31 in the lowest.
std::uint64_t pack_dibits(std::span<const std::uint8_t, 32> dibits);
inline std::uint16_t nid_nac(std::uint64_t nid) {
    return static_cast<std::uint16_t>(nid >> 52);
}
inline std::uint8_t nid_duid(std::uint64_t nid) {
    return static_cast<std::uint8_t>((nid >> 48) & 0xF);
}

class P25Receiver {
public:
    P25Receiver();

    // One block of interleaved 8-bit I/Q at 1,152,000 pairs a second (an odd last byte is
    // ignored); the frames found are appended to `frames` in order.
    void process(std::span<const std::uint8_t> iq, std::vector<P25Frame>& frames);

    // Samples of frequency at 48,000 a second since the receiver was built.
    std::uint64_t samples_seen() const { return base_ + samples_.size(); }
    bool tracking() const { return state_ != searching; }
    std::optional<std::uint16_t> confirmed_nac() const { return confirmed_nac_; }

    // 48,000 samples a second, 10 a symbol; frames 864 symbols apart in a voice transmission.
    static constexpr std::size_t symbol_samples = 10;
    static constexpr std::size_t frame_samples = 8'640;
    // The sync is looked for this far behind the newest sample, once this many have come.
    static constexpr std::size_t search_lag = 8'511;
    static constexpr std::size_t search_start = 8'760;
    // The sample buffer is trimmed to its newest search_start samples when a sample comes with
    // this many already there.
    static constexpr std::size_t trim_at = 35'040;
    static constexpr std::size_t holdoff_after_frame = 570;

private:
    static constexpr std::uint8_t searching = 2;

    void discriminate(float i, float q, std::vector<P25Frame>& frames);
    void search(std::size_t d, std::vector<P25Frame>& frames);
    void flywheel(std::vector<P25Frame>& frames);
    float correlation(std::size_t h) const;
    struct Levels {
        float centre, deviation;
    };
    Levels sync_levels(std::size_t h, float polarity) const;
    // Slices the 826 dibits after the sync ending at h into the frame's NID and body.
    void slice(P25Frame& frame, std::size_t h, float polarity, Levels levels) const;

    // The channel 250 kHz above the stick's centre, down to 0 Hz.
    Mixer mixer_{250'000.0, 1'152'000.0};
    ComplexFir first_, second_;
    std::vector<float> mixed_i_, mixed_q_, mid_i_, mid_q_, out_i_, out_q_;
    std::array<float, 10> ring_i_{}, ring_q_{};
    std::size_t ring_at_ = 0;
    float dc_ = 0.0f;
    std::vector<float> samples_;
    std::uint64_t base_ = 0;
    std::uint64_t holdoff_ = 0;
    std::uint8_t state_ = searching;  // 0 tracking negative polarity, 1 positive, 2 searching
    std::uint64_t expected_ = 0;
    std::uint32_t flywheel_count_ = 0;
    float centre_ = 0.0f;
    float deviation_ = 1.0f;
    std::uint8_t predicted_duid_ = 5;
    std::optional<std::uint16_t> confirmed_nac_;
    std::optional<std::uint16_t> last_nac_;
};

// What the worker keeps to confirm a system code across blocks.
struct P25SystemCodeState {
    struct Seen {
        std::uint16_t nac;
        double time;
    };
    double clock = 0.0;  // seconds of samples
    std::vector<Seen> recent;
    double last_frame_time = 0.0;  // of the last frame carrying the adopted code
    bool adopted = false;
    std::uint16_t code = 0;
};

struct P25SystemCodeReport {
    std::uint16_t adopted = 0;  // 1 a code was adopted or changed, 0 the adopted code was lost
    std::uint16_t code = 0;
};

// Once a block, also for a block without frames: a code is adopted when its NAC came in 3 frames
// within 1.5 s (replacing another only when it also came more than twice as often), and lost
// after 2 s without a frame carrying it. Reports a change only.
std::optional<P25SystemCodeReport> confirm_system_code(P25SystemCodeState& state, std::size_t block_bytes,
                                                       std::span<const P25Frame> frames);

}  // namespace bw
