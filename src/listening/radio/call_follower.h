#pragma once
// P25 call following inside the DSP worker: a new grant of a followed talkgroup sends the radio to
// its voice channel, the voice there is watched through the voice path, and the radio is sent
// back when the call is over, proves encrypted or its talkgroup becomes ignored; after a call it
// can stay with that talkgroup for a few seconds so that a reply is followed too. A call whose
// first grant came before the radio could follow it (its channel's frequency not known yet, or
// P25 not confirmed yet, as right after a start) is followed from its repeated grants once it can.
#include <cstdint>
#include <span>
#include <vector>

#include "src/listening/p25.h"
#include "src/listening/radio/messages.h"
#include "src/listening/tsbk.h"

namespace bw {

// Rounded to the nearest whole number, halves away from zero, and saturated to u32 (a negative
// value gives 0).
std::uint32_t round_to_u32(double value);

class CallFollower {
public:
    // Where the follower's requests and events go; a tune request that cannot be delivered gives
    // false.
    class Outputs {
    public:
        virtual ~Outputs() = default;
        virtual bool tune(const TuneRequest& request) = 0;
        virtual void event(RadioEvent::Payload payload) = 0;
    };

    // What the follower reads of each block.
    struct Block {
        double now = 0;        // the worker's running time, seconds
        bool enabled = false;  // P25 is active and talkgroups are followed
        std::span<const std::uint16_t> ignored;
        std::uint32_t stay_seconds = 0;
        float level = 0;  // the block's level in dB, right after its demodulation
        std::uint64_t epoch = 0;
        bool following = true;  // talkgroups are followed, whether or not P25 is active yet
    };

    // What it reads of the voice path.
    struct VoiceReadings {
        std::uint64_t bit_errors = 0;  // cumulative
        bool encryption_confirmed = false;
        RadioEvent::EncryptionSync encryption;
    };

    static constexpr std::uint8_t on_control = 2;
    static constexpr std::uint8_t on_voice = 0;
    static constexpr std::uint8_t terminated_before_voice = 1;
    // Seconds: a voice channel is left this long after its last voice (or the tune, when none
    // came), 0.3 after a terminator before any voice; voice counts as active for 0.6 after it.
    static constexpr double leave_after_silence = 1.5;
    static constexpr double leave_after_terminator = 0.3;
    static constexpr double voice_active_for = 0.6;
    // Seconds of speech a voice frame: nine IMBE frames of 20 ms.
    static constexpr double seconds_per_voice_frame = 0.18;

    // Before the voice path runs: the stay check, the block's new grants, the stay taken up again
    // from a grant update. True when a call began, so that the voice path's encryption state is
    // cleared.
    bool before_voice(const Block& block, std::span<const Grant> new_grants, std::span<const Grant> grants_this_update,
                      const VoiceReadings& voice, Outputs& out);
    // After it, with the DUIDs of the block's frames and v, the voice frames it took: the voice
    // channel watched and left, and the stay's end.
    void after_voice(const Block& block, std::span<const std::uint8_t> duids, std::uint32_t v,
                     const VoiceReadings& voice, Outputs& out);
    // A rebuild: a followed call or a stay ends without a tune request.
    void end(Outputs& out);

    std::uint8_t follow_state() const { return follow_state_; }
    std::uint16_t call_talkgroup() const { return call_talkgroup_; }
    bool staying() const { return staying_; }
    double stay_until() const { return stay_until_; }

private:
    bool ignored(const Block& block, std::uint16_t talkgroup) const;
    bool begin_call(const Block& block, std::uint16_t talkgroup, std::int64_t frequency, bool refollowed,
                    const VoiceReadings& voice, Outputs& out);
    void leave(const Block& block, double on_channel, const VoiceReadings& voice, Outputs& out);
    // A grant of a talkgroup the follower would go to now: on the control channel, not encrypted,
    // not ignored, and the stay's talkgroup while a stay runs.
    bool wanted(const Block& block, const Grant& g) const;
    // A new grant that would have been followed had the radio been ready for it.
    bool too_early(const Block& block, const Grant& g) const;
    bool take_up_late_call(const Block& block, std::span<const Grant> grants_this_update, const VoiceReadings& voice,
                           Outputs& out);

    // A talkgroup whose grant came too early, and when its grant was last heard.
    struct LateCall {
        std::uint16_t talkgroup;
        double heard;
    };

    std::uint8_t follow_state_ = on_control;
    std::uint16_t call_talkgroup_ = 0;
    double tune_time_ = 0;
    double last_voice_time_ = 0;
    std::uint64_t voice_frames_ = 0;
    bool terminator_seen_ = false;
    double terminator_time_ = 0;
    bool speech_heard_ = false;
    float speech_after_ = 0;
    bool locked_ = false;
    float locked_after_ = 0;
    float signal_sum_ = 0;
    std::uint32_t signal_blocks_ = 0;
    std::uint64_t start_errors_ = 0;
    bool refollowed_ = false;
    bool staying_ = false;
    std::uint16_t stay_talkgroup_ = 0;
    double stay_until_ = 0;
    bool staying_now_ = false;  // of the current block, from the stay check
    std::vector<LateCall> late_;
};

}  // namespace bw
