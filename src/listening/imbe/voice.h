#pragma once
// The P25 voice path: the nine IMBE frames of each LDU decoded into 8,000 samples a second, their
// bit errors counted, every readable LDU2's encryption sync read, garbled or encrypted voice
// muted, the rate raised six times by zero stuffing and a 97-tap low-pass, and the sound queued
// at 48,000 samples a second for the DSP worker to play while P25 is active.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "src/dsp/fir.h"
#include "src/listening/imbe/decoder.h"
#include "src/listening/p25.h"
#include "src/listening/radio/messages.h"
#include "src/listening/stereo_frame.h"

namespace bw {

using EncryptionSync = RadioEvent::EncryptionSync;

// Dibit offsets of the nine IMBE frames in an LDU body, and the shortest body the path takes.
inline constexpr std::array<std::size_t, 9> ldu_voice_offsets = {0, 72, 164, 256, 348, 440, 532, 624, 712};
inline constexpr std::size_t ldu_voice_body_dibits = 784;

// The encryption sync of an LDU2 body (at least 784 dibits): the algorithm id (hexbits 12, 13)
// and key id (hexbits 13-15) of the 24 hexbits in the gaps before frames 2 … 7.
EncryptionSync read_encryption_sync(std::span<const std::uint8_t> body);

class P25Voice {
public:
    // Samples at 48,000 a second the queue keeps after each block, and what it must hold before
    // it starts to play (0.22 s, just over one LDU).
    static constexpr std::size_t queue_limit = 48'000;
    static constexpr std::size_t start_playing_above = 10'559;
    // More bit errors than this in an LDU's nine frames (5 a frame) mutes it; up to the other
    // number (1 a frame) its encryption sync is trusted.
    static constexpr std::uint64_t mute_above = 45;
    static constexpr std::uint64_t sync_readable_up_to = 9;
    static constexpr std::uint8_t clear_algorithm = 0x80;

    P25Voice();
    explicit P25Voice(std::unique_ptr<ImbeFrameDecoder> decoder);

    // The block's frames: decodes the voice frames the receiver let through, updates the error
    // count and encryption state and queues their sound; gives the number of voice frames taken.
    std::uint32_t p25_voice_to_audio(std::span<const P25Frame> frames);

    // Replaces the block's output frames with queued voice, or silence while the queue fills.
    void play(std::span<StereoFrame> out);

    // A followed call begins: the encryption state is cleared; queue, decoder and count go on.
    void start_call();

    std::uint64_t bit_errors() const { return bit_errors_; }
    bool encrypted() const { return encrypted_; }
    bool encryption_confirmed() const { return encryption_confirmed_; }
    const EncryptionSync& encryption() const { return encryption_; }
    bool playing() const { return playing_; }
    std::size_t queued() const { return queue_.size(); }

    // What the last p25_voice_to_audio saw of each voice frame taken, in order: its DUID, its
    // error sum and, for an LDU2 whose sync was read, that sync.
    struct Taken {
        std::uint8_t duid = 0;
        std::uint64_t errors = 0;
        bool sync_read = false;
        EncryptionSync sync;
    };
    const std::vector<Taken>& taken() const { return taken_; }

private:
    void take_frame(const P25Frame& frame);

    FirFilter interpolator_;
    std::deque<float> queue_;
    std::vector<float> stuffed_, filtered_;
    std::unique_ptr<ImbeFrameDecoder> decoder_;
    std::uint64_t bit_errors_ = 0;
    bool encrypted_ = false;
    std::uint8_t last_algorithm_ = 0;
    std::uint32_t algorithm_repeats_ = 0;
    EncryptionSync encryption_;
    bool encryption_confirmed_ = false;
    bool playing_ = false;
    std::vector<Taken> taken_;
};

}  // namespace bw
