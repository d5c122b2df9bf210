/*
 * Turns voice frames into sound through one queue that p25_voice_to_audio fills and play drains.
 * For each frame, take_frame decodes all nine IMBE frames, then settles the encryption state from
 * their error sum and the sync, and only then filters and queues the sound, so a reading already
 * governs the frame that carried it. The encryption state outlives the frame, until a clear sync
 * or start_call resets it.
 */
#include "src/listening/imbe/voice.h"

#include <algorithm>

namespace bw {

namespace {

// The interpolator: 3,600 Hz low-pass at 48,000 a second, its taps times 6 to make up for the
// five zeros stuffed after every sample.
std::vector<float> interpolator_taps() {
    std::vector<float> taps = lowpass_taps(97, 3'600.0f, 48'000.0f);
    for (float& t : taps) t *= 6.0f;
    return taps;
}

// 2^-13: samples of ±8,192 at full scale.
constexpr float voice_scale = 0.0001220703125f;
constexpr std::size_t stuffing = 6;

}  // namespace

EncryptionSync read_encryption_sync(std::span<const std::uint8_t> body) {
    std::array<std::uint8_t, 24> hexbits{};
    std::size_t h = 0;
    // Each gap is the 20 dibits before a voice frame: four words of 5 dibits, the first 3 making a
    // hexbit and the last 2 skipped. Hexbits 12 to 15 thus all come from the gap at dibit 420,
    // before frame 5.
    for (std::size_t f = 2; f <= 7; ++f) {
        std::size_t at = ldu_voice_offsets[f] - 20;
        for (int word = 0; word < 4; ++word, ++h, at += 5) {
            hexbits[h] =
                static_cast<std::uint8_t>(((body[at] & 3) << 4) | ((body[at + 1] & 3) << 2) | (body[at + 2] & 3));
        }
    }
    EncryptionSync sync;
    sync.read = 1;
    // Six bits of hexbit 12, then the top two of hexbit 13: 32 and 0 give 128, the clear
    // algorithm.
    sync.algorithm = static_cast<std::uint8_t>((hexbits[12] * 4 + (hexbits[13] >> 4)) & 0xFF);
    sync.key = static_cast<std::uint16_t>(((hexbits[13] & 0x0F) << 12) + (hexbits[14] << 6) + hexbits[15]);
    return sync;
}

P25Voice::P25Voice() : P25Voice(std::make_unique<ImbeDecoder>()) {}

P25Voice::P25Voice(std::unique_ptr<ImbeFrameDecoder> decoder)
    : interpolator_(interpolator_taps(), 1), decoder_(std::move(decoder)) {
    stuffed_.reserve(imbe_frame_samples * stuffing);
    filtered_.reserve(imbe_frame_samples * stuffing);
}

std::uint32_t P25Voice::p25_voice_to_audio(std::span<const P25Frame> frames) {
    taken_.clear();
    std::uint32_t v = 0;
    for (const P25Frame& frame : frames) {
        if (!frame.voice_ok || frame.body.size() < ldu_voice_body_dibits) continue;
        take_frame(frame);
        ++v;
    }
    while (queue_.size() > queue_limit) queue_.pop_front();
    return v;
}

void P25Voice::take_frame(const P25Frame& frame) {
    std::array<std::array<float, imbe_frame_samples>, 9> sound;
    std::uint64_t errors = 0;
    for (std::size_t f = 0; f < 9; ++f) {
        const std::span<const std::uint8_t, imbe_frame_dibits> dibits(frame.body.data() + ldu_voice_offsets[f],
                                                                      imbe_frame_dibits);
        const int e = decoder_->decode_frame(imbe_deinterleave(dibits), sound[f]);
        if (e > 0) errors += static_cast<std::uint64_t>(e);
    }
    bit_errors_ += errors;

    Taken taken{frame.duid(), errors, false, {}};
    if (frame.duid() == static_cast<std::uint8_t>(P25Duid::VoiceLdu2) && errors <= sync_readable_up_to) {
        const EncryptionSync sync = read_encryption_sync(frame.body);
        taken.sync_read = true;
        taken.sync = sync;
        if (sync.algorithm == clear_algorithm) {
            encrypted_ = false;
            encryption_confirmed_ = false;
            encryption_ = sync;
        } else {
            // Sound queued before the first encrypted reading is dropped; later readings find only
            // silence queued since then.
            if (!encrypted_) queue_.clear();
            // Two readings in a row with one algorithm confirm it: A, A counts 1, 2, but A, B
            // counts 1, 1. Until then encryption_ keeps its earlier value.
            algorithm_repeats_ = encrypted_ && sync.algorithm == last_algorithm_ ? algorithm_repeats_ + 1 : 1;
            encrypted_ = true;
            last_algorithm_ = sync.algorithm;
            if (algorithm_repeats_ >= 2) {
                encryption_confirmed_ = true;
                encryption_ = sync;
            }
        }
    }
    taken_.push_back(taken);

    const bool secret = encrypted_ || encryption_confirmed_;
    const bool mute = errors > mute_above || secret;
    for (const auto& samples : sound) {
        stuffed_.clear();
        for (float s : samples) {
            // Muted samples still pass as zeros, so the filter's state and the queue's timing run
            // on.
            stuffed_.push_back(mute ? 0.0f : s * voice_scale);
            stuffed_.insert(stuffed_.end(), stuffing - 1, 0.0f);
        }
        filtered_.clear();
        interpolator_.process(stuffed_, filtered_);
        // The filter still rings with the voice before the first encrypted reading for 96
        // samples; of an encrypted call nothing is heard. (Garbled voice keeps that fade.)
        if (secret) std::fill(filtered_.begin(), filtered_.end(), 0.0f);
        queue_.insert(queue_.end(), filtered_.begin(), filtered_.end());
    }
}

void P25Voice::play(std::span<StereoFrame> out) {
    // Starting takes 10,560 queued samples, but playing goes on until the queue is empty; after
    // that it must fill again, which avoids rapid switching between voice and silence.
    if (!playing_ && queue_.size() > start_playing_above) playing_ = true;
    for (StereoFrame& frame : out) {
        if (playing_ && queue_.empty()) playing_ = false;
        if (!playing_) {
            frame = {0.0f, 0.0f};
            continue;
        }
        const float s = queue_.front();
        queue_.pop_front();
        frame = {s, s};
    }
}

// The repeat count needs no reset: with encrypted_ false, the next encrypted reading starts it at
// 1.
void P25Voice::start_call() {
    encrypted_ = false;
    encryption_confirmed_ = false;
    encryption_.read = 0;
}

}  // namespace bw
