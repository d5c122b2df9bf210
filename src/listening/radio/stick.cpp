/*
 * Opens a stick for the main radio, moves it between frequencies and decides when the radio should
 * change to another stick. A RadioStick carries the claim on a stick, and the thread keeps it in
 * `stick_info` beside the open device in `stick`. A device closed while its record stays is to be
 * reopened; dropping both lets another stick take over, with `pending_move` naming the one to
 * prefer. stick_bookkeeping settles whether a check is due, stick_check may close the stick, and
 * open_step then opens the next one. A failed open ends in wait_without_stick, which still takes
 * commands.
 */
#include "src/listening/radio/stick.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "src/listening/audio/radio_shared.h"
#include "src/listening/radio/thread.h"
#include "src/base/text.h"

namespace bw {

using namespace std::chrono_literals;

RadioStick::RadioStick(std::string k, std::string n, std::optional<std::string> w, std::uint32_t number,
                       bool not_plugged)
    : key(std::move(k)),
      name(std::move(n)),
      wanted_key(std::move(w)),
      open_number(number),
      wanted_not_plugged(not_plugged),
      holds_claim_(true) {}

// The claim travels with the flag. The source must stop holding it, or its destructor would hand
// back a claim that the new record still relies on.
RadioStick::RadioStick(RadioStick&& o) noexcept
    : key(std::move(o.key)),
      name(std::move(o.name)),
      wanted_key(std::move(o.wanted_key)),
      open_number(o.open_number),
      wanted_not_plugged(o.wanted_not_plugged),
      holds_claim_(o.holds_claim_) {
    o.holds_claim_ = false;
}

RadioStick& RadioStick::operator=(RadioStick&& o) noexcept {
    if (this != &o) {
        // The claim held so far goes back before open_number is overwritten, because release()
        // needs the old number.
        release();
        key = std::move(o.key);
        name = std::move(o.name);
        wanted_key = std::move(o.wanted_key);
        open_number = o.open_number;
        wanted_not_plugged = o.wanted_not_plugged;
        holds_claim_ = o.holds_claim_;
        o.holds_claim_ = false;
    }
    return *this;
}

RadioStick::~RadioStick() { release(); }

void RadioStick::release() {
    if (!holds_claim_) return;
    // Cleared before the hand-back, so the destructor does nothing after an explicit release or a
    // move.
    holds_claim_ = false;
    release_stick(open_number);
}

DirectSampleMode direct_sampling_branch(const char* sdr_direct) {
    if (sdr_direct && (std::strcmp(sdr_direct, "i") == 0 || std::strcmp(sdr_direct, "I") == 0))
        return DirectSampleMode::On;
    return DirectSampleMode::OnSwapped;
}

std::uint32_t centre_frequency(std::uint32_t f, bool direct) {
    // For 100,000,000 Hz the centre is 99,750,000 Hz. The comparison also keeps the unsigned
    // subtraction from wrapping.
    if (f >= radio_offset) return f - radio_offset;
    if (!direct) return 0;
    // 2^22 IF register steps make 28,800,000 Hz.
    constexpr std::uint32_t if_register_wrap = 28'800'000;
    // For 100,000 Hz this gives 28,900,000 - 250,000 = 28,650,000 Hz. Adding the wrap first keeps
    // the running value above zero.
    return f + if_register_wrap - radio_offset;
}

std::string couldnt_tune_text(std::uint32_t f) {
    return "The radio stick couldn't tune to " + mhz_text(f) + " MHz.";
}

std::optional<ListeningStick> open_listening_stick(std::uint32_t f, const std::optional<std::string>& preferred,
                                                   const std::optional<std::string>& only) {
    std::optional<OpenedStick> opened;
    std::optional<std::string> note;
    // With `only` there is no placement note and no fallback: if that one stick can't be opened,
    // the whole open fails.
    if (only) {
        opened = open_stick(Job::Radio, StickChoice::only(*only), std::nullopt);
    } else {
        opened = open_for_job(Job::Radio, preferred);
        if (opened) note = placement_text(Job::Radio, *opened);
    }
    if (!opened) return std::nullopt;

    // From here `info` answers for the claim, so each later way out either passes it on or gives
    // it back. A wanted key is recorded only when the preferred stick was missed.
    RadioStick info(opened->key, opened->name, opened->preferred_missed ? opened->wanted_key : std::nullopt,
                    opened->open_number, opened->state == StickState::not_plugged());
    RtlSdr stick = std::move(opened->stick);

    const bool direct = samples_directly(stick.blog(), f);
    // The steps stop at the first refusal. Direct sampling is switched on before the centre is
    // set, because the centre worked out for `direct` only fits a stick already in that mode.
    auto set_up = [&]() -> bool {
        if (!stick.set_tuner_gain(TunerGain::Auto())) return false;
        if (!stick.set_bias_tee(false)) return false;
        if (direct && !stick.set_direct_sampling(direct_sampling_branch(std::getenv("SDR_DIRECT")))) return false;
        if (!stick.reset_buffer()) return false;
        if (!stick.set_center_freq(centre_frequency(f, direct))) return false;
        if (!stick.set_sample_rate(radio_sample_rate)) return false;
        return true;
    };
    if (!set_up()) {
        return std::nullopt;  // the stick closes and the claim goes back as both are dropped
    }
    return ListeningStick{std::move(info), std::move(stick), std::move(note)};
}

// ---------------------------------------------------------------------------------------------
// The radio thread's side of the stick.

void RadioThread::close_stick() {
    if (!stick) return;
    (void)stick->power_down();
    stick.reset();
}

// `tuned` takes g before the stick is asked, so a later open step uses the new frequency. Only a
// stick with BlogModel::None has to be closed at the 25 MHz line: going from 24 MHz to 26 MHz
// changes its sampling mode, while other models just get a new centre. With no stick open the move
// is only noted, and nothing goes to the worker.
RadioThread::RetuneResult RadioThread::retune(std::uint32_t g) {
    if (!stick || stick->blog() == BlogModel::None) {
        const bool crossing = (g < direct_sampling_below) != (tuned < direct_sampling_below);
        tuned = g;
        if (crossing) {
            close_stick();  // stick_info stays: the open step reopens this stick
            return RetuneResult::Closed;
        }
        if (!stick) return RetuneResult::Retuned;
    } else {
        tuned = g;
    }
    const bool direct = samples_directly(stick->blog(), g);
    // The tuning still goes ahead after this message, with the centre clamped to 0.
    if (!direct && g < radio_offset) send_event(RadioEvent::Say{below_250_khz_text});
    if (!stick->set_center_freq(centre_frequency(g, direct))) {
        send_event(RadioEvent::Say{couldnt_tune_text(g)});
        return RetuneResult::TuneFailed;
    }
    send_to_dsp(dsp, DspMessage{DspMessage::Reset{}});
    send_to_dsp(dsp, DspMessage{DspMessage::WantedFrequency{g}});
    // The next block may still hold samples taken at the old centre, so it must not reach the
    // worker.
    drop_next_block = true;
    return RetuneResult::Retuned;
}

void RadioThread::read_failure() {
    stick.reset();
    // The record is moved out but kept alive until stick_gone has been asked, since its key and
    // name are needed for the lost note.
    std::optional<RadioStick> info = std::move(stick_info);
    stick_info.reset();
    stop_scans();
    shared->sound_ring.clear();
    pending_move.reset();
    busy_told.reset();
    // An unplugged stick is remembered in lost_note, and open_step then prefers it. Otherwise the
    // failure counts as a disconnection, and was_disconnected makes the next successful open
    // report Reconnected instead of Playing.
    if (info && stick_gone(info->key)) {
        lost_note.set_lost(info->key, info->name);
        info.reset();
    } else {
        info.reset();
        was_disconnected = true;
        send_event(RadioEvent::Disconnected{});
    }
    following = false;
    if (scans_) {
        scans_->clear_measure_flags();
        scans_->clear_look_flags();
    }
    saved_seen = radios_saved_count();
}

// The pause between open attempts is spent waiting for a command, so a new frequency is tried at
// once instead of after the full wait. One command at most is handled here; take_commands picks up
// the others in the next pass. A timeout is no error and returns true.
bool RadioThread::wait_without_stick(Duration wait) {
    auto r = commands_.receive_for(wait);
    if (r.status == ReceiveStatus::Closed) {
        quit();
        return false;
    }
    if (r) {
        RadioCommand& c = *r;
        switch (c.kind()) {
            case RadioCommand::Kind::Tune:
                // There is no device to retune, so the frequency is only stored and the next open
                // step uses it.
                tuned = std::get<RadioCommand::Tune>(c.payload).frequency;
                after_scan = false;
                break;
            case RadioCommand::Kind::SetMode:
                mode = std::get<RadioCommand::SetMode>(c.payload).mode;
                send_to_dsp(dsp, DspMessage{DspMessage::SetMode{mode}});
                break;
            case RadioCommand::Kind::StartScan:
            case RadioCommand::Kind::ScanControl:
            case RadioCommand::Kind::StopScan:
                send_event(RadioEvent::ScanNeedsStick{});
                break;
            case RadioCommand::Kind::StartRangeScan: {
                // The scan is refused for lack of a stick, but the mode it asked for is kept and
                // passed to the worker.
                const Mode m = std::get<RadioCommand::StartRangeScan>(c.payload).range.mode;
                if (m != mode) {
                    mode = m;
                    send_to_dsp(dsp, DspMessage{DspMessage::SetMode{mode}});
                }
                send_event(RadioEvent::ScanNeedsStick{});
                break;
            }
            case RadioCommand::Kind::Quit:
                quit();
                return false;
        }
        if (scans_) {
            scans_->clear_measure_flags();
            scans_->clear_look_flags();
        }
    }
    return true;
}

bool RadioThread::open_step() {
    std::optional<std::string> preferred;
    // A move decided by stick_check goes before a lost stick. With neither, the open gets no
    // preferred key and the normal choice applies.
    if (pending_move) {
        preferred = pending_move->key;
    } else if (lost_note.lost) {
        preferred = lost_note.lost->key;
    }
    std::optional<std::string> only;
    // A scan that crosses 25 MHz closes the device but leaves stick_info, and this ties the
    // reopening to the same stick.
    if (scan_running() && stick_info) only = stick_info->key;

    auto opened = open_listening_stick(tuned, preferred, only);
    if (!opened) {
        stop_scans();
        pending_move.reset();
        Duration wait = 2s;
        // Before the start deadline a failure is retried after 500 ms and nothing is said. Later
        // the wait is 2 s and the user is told: the unplugged text goes first, and NoRadio is sent
        // once until an open succeeds. An empty unplugged text sends nothing, yet still holds
        // NoRadio back.
        if (start_deadline && clock().steady_now() < *start_deadline) {
            wait = 500ms;
        } else {
            if (auto told = unplugged_stopped_text(lost_note, Job::Radio)) {
                if (!told->first.empty()) send_event(RadioEvent::StickUnplugged{told->first, told->second});
            } else if (!was_disconnected && !no_radio_told) {
                send_event(RadioEvent::NoRadio{});
                no_radio_told = true;
            }
        }
        return wait_without_stick(wait);
    }

    std::optional<PendingMove> move = std::move(pending_move);
    pending_move.reset();
    RadioStick info = std::move(opened->info);
    // An open with `only` passes no preferred key, so the wish for another stick is copied from
    // the old record or it would be forgotten.
    if (only && stick_info && stick_info->key == info.key) {
        info.wanted_key = stick_info->wanted_key;
        info.wanted_not_plugged = stick_info->wanted_not_plugged;
    }
    stick_info.reset();  // hands the old claim back

    // One note at most is said: the moved-or-back text first, then the return to the stick of a
    // pending move, and the placement note only when no stick is lost.
    std::optional<std::string> note = moved_or_back_text(lost_note, Job::Radio, info.key, info.name);
    if (!note) {
        if (move && move->key == info.key) {
            note = back_on_stick_text(Job::Radio, info.name, move->was_unplugged);
        } else if (!lost_note.lost) {
            note = opened->placement_note;
        }
    }
    // A stick that is still lost becomes the wanted one, so stick_check keeps looking for it while
    // this one plays.
    if (lost_note.lost) {
        info.wanted_key = lost_note.lost->key;
        info.wanted_not_plugged = true;
    }
    // Marks the wanted stick as already spoken of, so stick_check doesn't announce it again.
    if (info.wanted_key && !info.wanted_not_plugged) busy_told = info.wanted_key;

    stick_info = std::move(info);
    stick = std::move(opened->stick);
    send_to_dsp(dsp, DspMessage{DspMessage::Reset{}});
    send_to_dsp(dsp, DspMessage{DspMessage::WantedFrequency{tuned}});
    drop_next_block = true;
    if (!scan_running()) {
        if (was_disconnected) {
            send_event(RadioEvent::Reconnected{tuned});
        } else {
            send_event(RadioEvent::Playing{tuned});
        }
    }
    if (tuned < radio_offset && !samples_directly(stick->blog(), tuned)) send_event(RadioEvent::Say{below_250_khz_text});
    if (note) send_event(RadioEvent::Say{*note});
    was_disconnected = false;
    start_deadline.reset();
    no_radio_told = false;
    return true;
}

void RadioThread::stick_bookkeeping(bool scan_at_start, bool tuned_in_pass) {
    const bool scan_now = scan_running();
    const std::uint32_t saved = radios_saved_count();
    bool due_now = tuned_in_pass;
    // A save noticed during a scan stays pending until a pass without one. If the count goes from
    // 4 to 5 in mid-scan, saved_seen becomes 5 at once, and saved_pending_ alone carries the news
    // to the scan's end.
    if (saved != saved_seen) saved_pending_ = true;
    if (saved_pending_ && !scan_now) {
        due_now = true;
        saved_pending_ = false;
    }
    if (due_now) recheck_due = true;
    // A scan that ended in this pass puts stick_check into its restricted state. A tune or a saved
    // list in the same pass lifts it again, so this line must come before the next.
    if (scan_at_start && !scan_now) after_scan = true;
    if (due_now) after_scan = false;
    saved_seen = saved;

    if (!scan_now && stick && !following) stick_check();
}

void RadioThread::stick_check() {
    const std::uint32_t generation = choices_generation();
    const bool changed = generation != generation_seen;
    const SteadyTime now = clock().steady_now();
    const bool timer = now - last_check >= 2s;

    // After a scan the radio leaves its stick only for a lost one that is free again. Other
    // changes of choice are marked as seen without being acted on, until a tune or a save ends
    // this state.
    if (after_scan) {
        generation_seen = generation;
        if (timer) {
            last_check = now;
            if (lost_note.lost && stick_free_for_job(Job::Radio, lost_note.lost->key) &&
                (!stick_info || lost_note.lost->key != stick_info->key)) {
                pending_move = PendingMove{lost_note.lost->key, true};
                // The device closes before its claim goes back. With `stick` empty, open_step runs
                // in this same pass and prefers the key in pending_move.
                close_stick();
                stick_info.reset();
                was_disconnected = false;
            }
        }
        return;
    }

    if (!changed && !recheck_due && !timer) return;
    // A change of choice or a due re-check may produce a message; a check caused by the 2 s timer
    // alone can move the radio but stays silent about a busy stick.
    const bool by_change = changed || recheck_due;
    generation_seen = generation;
    last_check = now;
    if (!stick_info) {
        recheck_due = false;
        return;
    }

    const StickChoice choice = stick_for_job(Job::Radio);
    const std::optional<std::string> k =
        choice.kind == StickChoice::Kind::Any ? std::nullopt : std::optional<std::string>(choice.key);
    if (by_change) {
        // Choosing the playing stick ends any wish for another, and choosing a different one
        // replaces the wish. With the Any choice, k is empty and an earlier wish stands.
        if (k && *k == stick_info->key) {
            stick_info->wanted_key.reset();
        } else if (k && stick_info->wanted_key != k) {
            stick_info->wanted_key = k;
            stick_info->wanted_not_plugged = false;
        }
    }
    // The mark survives only while it names the wanted stick, so a newly wanted one gets its own
    // message.
    if (!(stick_info->wanted_key && busy_told == stick_info->wanted_key)) busy_told.reset();

    if (stick_info->wanted_key) {
        const std::string w = *stick_info->wanted_key;
        const bool assume_free = choice.kind == StickChoice::Kind::Only && k != stick_info->key;
        const StickState state = who_uses_stick(w, assume_free);
        if (state.is_free()) {
            if (k && w == *k) lost_note.clear_lost();
            // The flag goes along so that open_step can tell a stick that was unplugged from one
            // that was busy when it words its note.
            pending_move = PendingMove{w, stick_info->wanted_not_plugged};
            close_stick();
            stick_info.reset();
            was_disconnected = false;
        } else if (auto holder = state.holder()) {
            // A stick with a holder must be plugged in, so a later move to it counts as the end of
            // a busy spell.
            stick_info->wanted_not_plugged = false;
            if (by_change && busy_told != w) {
                busy_told = w;
                send_event(RadioEvent::Say{radio_staying_text(stick_choice_name(w), *holder, stick_info->name)});
            }
        }
    }
    recheck_due = false;
}

}  // namespace bw
