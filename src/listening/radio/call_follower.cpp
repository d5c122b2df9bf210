/*
 * Decides block by block whether the radio stays on the control channel or sits on a voice
 * channel, and builds the report of a finished call. Before the voice path runs, grants are turned
 * into at most one running call; after it runs, the same block's frame types and voice count
 * decide whether that call goes on. Both halves share the follow state, and a grant can start a
 * call only while that state is on_control. The timers compare against the block's running time,
 * so they act only when a block comes.
 */
#include "src/listening/radio/call_follower.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bw {

std::uint32_t round_to_u32(double value) {
    const double v = std::round(value);
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(v > 0)) return 0;
    // Tested before the cast, because converting a double outside the range of the integer type is
    // undefined.
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(v);
}

bool CallFollower::ignored(const Block& block, std::uint16_t talkgroup) const {
    return std::find(block.ignored.begin(), block.ignored.end(), talkgroup) != block.ignored.end();
}

// The tune request goes first: when it cannot be delivered, no field has changed and no event is
// sent, so the follower is still on the control channel and may try another grant.
bool CallFollower::begin_call(const Block& block, std::uint16_t talkgroup, std::int64_t frequency, bool refollowed,
                              const VoiceReadings& voice, Outputs& out) {
    // Only grants with a known frequency come here, and those lie within 0.1 to 1750 MHz.
    if (!out.tune(TuneRequest{0, static_cast<std::uint32_t>(frequency), block.epoch})) return false;
    // The error count is cumulative, so its value at the start is kept and leave subtracts it.
    start_errors_ = voice.bit_errors;
    out.event(RadioEvent::VoiceChannel{talkgroup});
    call_talkgroup_ = talkgroup;
    refollowed_ = refollowed;
    signal_sum_ = 0;
    signal_blocks_ = 0;
    tune_time_ = block.now;
    // Counting silence from the tune gives a channel that never carries voice the same 1.5 s
    // before it is left.
    last_voice_time_ = block.now;
    voice_frames_ = 0;
    terminator_seen_ = false;
    terminator_time_ = 0;
    speech_heard_ = false;
    speech_after_ = 0;
    locked_ = false;
    locked_after_ = 0;
    follow_state_ = on_voice;
    return true;
}

bool CallFollower::wanted(const Block& block, const Grant& g) const {
    return follow_state_ == on_control && g.encrypted == 0 && !ignored(block, g.talkgroup) &&
           !(staying_now_ && g.talkgroup != stay_talkgroup_);
}

bool CallFollower::too_early(const Block& block, const Grant& g) const {
    return block.following && wanted(block, g) && !(block.enabled && g.frequency_known == 1);
}

bool CallFollower::take_up_late_call(const Block& block, std::span<const Grant> grants_this_update,
                                     const VoiceReadings& voice, Outputs& out) {
    for (const Grant& g : grants_this_update) {
        const auto late =
            std::find_if(late_.begin(), late_.end(), [&](const LateCall& c) { return c.talkgroup == g.talkgroup; });
        if (late == late_.end()) continue;
        if (ignored(block, g.talkgroup)) {
            late_.erase(late);
            continue;
        }
        if (!wanted(block, g) || g.frequency_known != 1) continue;
        // Forgotten before the tune, so a request that fails here is not tried again from later
        // repeats.
        late_.erase(late);
        return begin_call(block, g.talkgroup, g.frequency, false, voice, out);
    }
    return false;
}

bool CallFollower::before_voice(const Block& block, std::span<const Grant> new_grants,
                                std::span<const Grant> grants_this_update, const VoiceReadings& voice, Outputs& out) {
    // The stay ends when its talkgroup becomes ignored.
    if (follow_state_ == on_control && staying_ && ignored(block, stay_talkgroup_)) {
        out.event(RadioEvent::StayEnded{});
        staying_ = false;
    }
    // Worked out once, ahead of the grants, because wanted reads it for each of them. staying_
    // itself can still be true for a stay that has run out, until after_voice ends it.
    staying_now_ = staying_ && stay_until_ >= block.now;

    // A late call is remembered while its grants keep coming, as long as they stay one call.
    std::erase_if(late_, [&](const LateCall& c) { return block.now - c.heard > grant_memory; });
    for (LateCall& c : late_) {
        if (std::any_of(grants_this_update.begin(), grants_this_update.end(),
                        [&](const Grant& g) { return g.talkgroup == c.talkgroup; }))
            c.heard = block.now;
    }

    // Every new grant is reported; the first followable one is followed.
    bool began = false;
    for (const Grant& g : new_grants) {
        // A new grant replaces the talkgroup's remembered entry, so the list holds a talkgroup at
        // most once.
        std::erase_if(late_, [&](const LateCall& c) { return c.talkgroup == g.talkgroup; });
        // Once begin_call succeeds the state is no longer on_control, so later grants in this loop
        // are reported as not followed. With two followable grants, the second is tried only if
        // the first one's tune fails.
        bool followed = wanted(block, g) && block.enabled && g.frequency_known == 1;
        if (followed) {
            followed = begin_call(block, g.talkgroup, g.frequency, false, voice, out);
            began = began || followed;
        } else if (too_early(block, g)) {
            late_.push_back({g.talkgroup, block.now});
        }
        out.event(RadioEvent::TalkgroupCall{followed, g.frequency_known, g.frequency, g.kind, g.source, g.talkgroup,
                                            g.encrypted});
    }

    // A stay's talkgroup taken up again from its repeated grants.
    if (follow_state_ == on_control && staying_now_ && block.enabled) {
        const auto g = std::find_if(grants_this_update.begin(), grants_this_update.end(),
                                    [&](const Grant& x) { return x.talkgroup == stay_talkgroup_ && x.encrypted == 0; });
        if (g != grants_this_update.end() && g->frequency_known == 1 && !ignored(block, stay_talkgroup_)) {
            began = begin_call(block, stay_talkgroup_, g->frequency, true, voice, out) || began;
        }
    }

    // A call whose grant came too early, taken up from its repeats: no TalkgroupCall, it was
    // told when it came.
    if (follow_state_ == on_control && block.enabled && !late_.empty()) {
        began = take_up_late_call(block, grants_this_update, voice, out) || began;
    }
    return began;
}

void CallFollower::after_voice(const Block& block, std::span<const std::uint8_t> duids, std::uint32_t v,
                               const VoiceReadings& voice, Outputs& out) {
    const double now = block.now;
    // On a voice channel.
    if (follow_state_ != on_control) {
        const double on_channel = now - tune_time_;
        auto any = [&](auto pred) { return std::any_of(duids.begin(), duids.end(), pred); };
        // The first frame that is not trunking signalling marks the voice channel as received; the
        // time since the tune is kept for the report.
        if (!locked_ && any([](std::uint8_t d) { return d != static_cast<std::uint8_t>(P25Duid::Trunking); })) {
            locked_ = true;
            locked_after_ = static_cast<float>(on_channel);
        }
        if (!speech_heard_) {
            // Voice is tested first: a block with both voice and a terminator counts as speech
            // heard, and later terminators are then ignored.
            if (v > 0) {
                speech_heard_ = true;
                speech_after_ = static_cast<float>(on_channel);
            } else if (any([](std::uint8_t d) {
                           return d == static_cast<std::uint8_t>(P25Duid::Terminator) ||
                                  d == static_cast<std::uint8_t>(P25Duid::TerminatorWithLinkControl);
                       })) {
                terminator_seen_ = true;
                // Only the first terminator sets the time, so repeated ones do not put off
                // leaving.
                if (follow_state_ == on_voice) terminator_time_ = now;
                follow_state_ = terminated_before_voice;
            }
        }
        if (v > 0) {
            voice_frames_ += v;
            last_voice_time_ = now;
        }
        const double silence = now - last_voice_time_;
        // Short gaps between voice frames still count towards the mean level, but the long silence
        // before leaving does not.
        if (voice_frames_ > 0 && silence < voice_active_for) {
            signal_sum_ += block.level;
            ++signal_blocks_;
        }
        const bool must_leave = ignored(block, call_talkgroup_) || voice.encryption_confirmed;
        bool go = silence > leave_after_silence || must_leave;
        // Tuned at 10.0 s with a terminator at 10.2 s, the channel is left at about 10.5 s instead
        // of after 11.5 s. Voice arriving in between cancels this, and a refollowed call waits out
        // the full silence.
        if (!refollowed_ && voice_frames_ == 0 && follow_state_ == terminated_before_voice) {
            go = go || now - terminator_time_ >= leave_after_terminator;
        }
        if (go) leave(block, on_channel, voice, out);
    }

    // The stay's time runs out on the control channel.
    if (follow_state_ == on_control && staying_ && now > stay_until_) {
        out.event(RadioEvent::StayEnded{});
        staying_ = false;
    }
}

void CallFollower::leave(const Block& block, double on_channel, const VoiceReadings& voice, Outputs& out) {
    // A failed send still ends the call here.
    (void)out.tune(TuneRequest{1, 0, 0});
    if (voice.encryption_confirmed) {
        out.event(RadioEvent::EncryptedCall{call_talkgroup_, voice.encryption});
        staying_ = false;
    } else {
        // A refollowed channel that carried no voice is not reported as another call.
        if (!(refollowed_ && voice_frames_ == 0)) {
            RadioEvent::CallEnded e;
            e.talkgroup = call_talkgroup_;
            e.encryption = voice.encryption;
            e.mean_signal = signal_blocks_ > 0 ? round_to_u32(signal_sum_ / static_cast<float>(signal_blocks_)) : 0;
            e.speech_seconds = static_cast<float>(static_cast<double>(voice_frames_) * seconds_per_voice_frame);
            // Nine IMBE frames a voice frame: 10 voice frames are 90, so 45 new bit errors give
            // 0.5. The minimum of 1 avoids dividing by zero when no voice came.
            const double frames = static_cast<double>(std::max<std::uint64_t>(voice_frames_ * 9, 1));
            e.bit_errors_per_frame = static_cast<float>(static_cast<double>(voice.bit_errors - start_errors_) / frames);
            e.locked = locked_ ? 1 : 0;
            e.locked_after = locked_after_;
            e.speech_heard = speech_heard_ ? 1 : 0;
            e.speech_after = speech_after_;
            e.time_on_channel = static_cast<float>(on_channel);
            e.terminator_seen = terminator_seen_ ? 1 : 0;
            out.event(e);
        }
        if (ignored(block, call_talkgroup_)) {
            staying_ = false;
        } else if (block.stay_seconds > 0 && voice_frames_ > 0) {
            staying_ = true;
            stay_talkgroup_ = call_talkgroup_;
            stay_until_ = block.now + block.stay_seconds;
        }
    }
    // The talkgroup is compared because staying_ may still belong to an earlier stay with another
    // talkgroup.
    const bool staying = staying_ && stay_talkgroup_ == call_talkgroup_ && stay_until_ >= block.now;
    out.event(RadioEvent::CallLeft{staying, call_talkgroup_});
    follow_state_ = on_control;
}

// One event at most: leaving a call with staying false also covers a stay running beneath it.
// Everything is then reset, remembered late calls included.
void CallFollower::end(Outputs& out) {
    if (follow_state_ != on_control) {
        out.event(RadioEvent::CallLeft{false, call_talkgroup_});
    } else if (staying_) {
        out.event(RadioEvent::StayEnded{});
    }
    *this = CallFollower();
}

}  // namespace bw
