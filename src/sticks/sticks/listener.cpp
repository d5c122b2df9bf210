// The per-listener records through which a decoder thread gets its stick, learns that it must
// move, and gets the sentences about unplugged, moved and returning sticks.
#include "src/sticks/sticks/listener.h"

#include <algorithm>
#include <cstdlib>

#include "src/sticks/sticks/registry.h"
#include "src/sticks/sticks/sentences.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

// Each part goes through std::string_view, so it takes strings, views and C strings but no
// numbers.
template <class... Parts>
std::string concat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

}  // namespace

// Starting the clock at construction puts the first real check in move_due at least two seconds
// away.
JobStick::JobStick(Job j) : last_move_check(clock().steady_now()), job(j) {}

// Asks the registry for a stick, with the target set by move_due ahead of the lost stick, then
// brings the record up to date and picks at most one sentence for the note. The order matters:
// confirm_lost may fill `lost`, which the sentences below read.
std::optional<OpenedStick> JobStick::open() {
    std::optional<std::string> preferred;
    if (target)
        preferred = target;
    else if (lost)
        preferred = lost->key;
    auto opened = stick_registry().open_for_job(job, preferred);
    // The target is spent by this one attempt even when the open fails; a later attempt falls back
    // on the lost stick's key until move_due sets a target again.
    const std::optional<std::string> taken_target = std::exchange(target, std::nullopt);
    const bool taken_unplugged = std::exchange(target_unplugged, false);
    if (!opened) return std::nullopt;
    if (failing) confirm_lost(opened->key);
    current = KeyAndName{opened->key, opened->name};
    pending = opened->preferred_missed ? opened->wanted_key : std::nullopt;
    pending_unplugged = opened->state.is_not_plugged();
    // Cleared before the sentence is chosen, so a moved open yields neither an "unplugged" nor a
    // "plugged back in" sentence from the old loss.
    if (opened->moved) clear_lost();
    std::optional<std::string> note = moved_or_back_text(*this, job, opened->key, opened->name);
    if (!note) {
        // An empty taken_target never equals a key, so this holds only when the open landed on the
        // stick move_due asked for. While a stick is still lost and its move was already told, the
        // note stays empty.
        if (taken_target == opened->key)
            note = back_on_stick_text(job, opened->name, taken_unplugged);
        else if (!lost)
            note = stick_registry().placement_text(job, *opened);
    }
    opened->note = std::move(note);
    return opened;
}

std::optional<std::pair<std::string, std::string>> JobStick::unplugged_notice() {
    if (failing) confirm_lost(std::nullopt);
    return unplugged_stopped_text(*this, job);
}

// Sorts a failed read into lost or merely failing. stick_gone sleeps between scans, so this can
// block the listener for most of a second when the stick is still plugged in. A second call
// without an open in between does nothing, as `current` is already empty.
void JobStick::read_failed() {
    std::optional<KeyAndName> was = std::exchange(current, std::nullopt);
    if (!was) return;
    if (stick_registry().stick_gone(was->key))
        set_lost(std::move(was->key), std::move(was->name));
    else
        failing = std::move(was);
}

// Polled by the listener; on true the caller has to reopen, since open() is what uses the target
// set here. A lost stick is waited for ahead of a pending one.
bool JobStick::move_due() {
    const SteadyTime now = clock().steady_now();
    if (now - last_move_check < 2s) return false;
    // Stamped whatever the outcome, so the registry is asked at most once per two seconds.
    last_move_check = now;
    std::string wanted;
    bool unplugged;
    if (lost) {
        wanted = lost->key;
        unplugged = true;
    } else if (pending) {
        wanted = *pending;
        unplugged = pending_unplugged;
    } else {
        return false;
    }
    if ((!current || current->key != wanted) && stick_registry().stick_free_for_job(job, wanted)) {
        target = wanted;
        target_unplugged = unplugged;
        return true;
    }
    return false;
}

std::string JobStick::stick_key() const {
    return current ? current->key : std::string();
}

void JobStick::set_lost(std::string key, std::string name) {
    lost = KeyAndName{std::move(key), std::move(name)};
    unplug_announced = false;
    move_announced = false;
}

void JobStick::clear_lost() {
    lost.reset();
    unplug_announced = false;
    move_announced = false;
}

// Settles a stick whose reads failed while it still looked plugged in. Reopening the same stick
// drops the suspicion, and absence from a fresh scan makes it lost. If it is still present, it
// stays suspect only when nothing was opened, so the next call tests it again.
void JobStick::confirm_lost(const std::optional<std::string>& opened_key) {
    std::optional<KeyAndName> was = std::exchange(failing, std::nullopt);
    if (!was) return;
    if (opened_key && *opened_key == was->key) return;
    if (!has_stick(stick_registry().scan_sticks(), was->key))
        set_lost(std::move(was->key), std::move(was->name));
    else if (!opened_key)
        failing = std::move(was);
}

std::optional<std::pair<std::string, std::string>> unplugged_stopped_text(JobStick& record, Job job) {
    if (!record.lost) return std::nullopt;
    // The sentence is given once per loss; later calls return an empty text with the stick's name,
    // so the caller still learns that the stick is out.
    if (record.unplug_announced) return std::pair(std::string(), record.lost->name);
    record.unplug_announced = true;
    return std::pair(concat(record.lost->name, " unplugged. ", job_sentence_name(job), " stopped until it's back."),
                     record.lost->name);
}

// Also changes the record: a return to the lost stick clears the loss, while landing on another
// stick keeps it, so move_due goes on waiting for the first one. The move is told once per loss.
std::optional<std::string> moved_or_back_text(JobStick& record, Job job, std::string_view key, std::string_view name) {
    if (!record.lost) return std::nullopt;
    if (record.lost->key == key) {
        record.clear_lost();
        return concat(name, " plugged back in. ", job_sentence_name(job), " is back on it.");
    }
    if (record.move_announced) return std::nullopt;
    record.move_announced = true;
    return concat(record.lost->name, " unplugged. ", job_sentence_name(job), " moved to ", name, ".");
}

std::string back_on_stick_text(Job job, std::string_view name, bool was_unplugged) {
    if (was_unplugged) return concat(name, " plugged back in. ", job_sentence_name(job), " is back on it.");
    if (job == Job::Radio) return concat("The radio is back on ", name, ".");
    return concat(name, " is back, so ", job_phrase(job), " is on it again.");
}

// Build this once the job's stick is open: with no open key, changed() returns false for good.
ChoiceWatch::ChoiceWatch(Job j) : job(j) {
    StickRegistry& sticks = stick_registry();
    current = sticks.open_key_of_job(j);
    // Read before the choice itself. A change landing between the two reads then leaves an old
    // generation here, and changed() looks again instead of missing it.
    seen_generation = sticks.choices_generation();
    choice = sticks.stick_for_job(j);
    last_check = clock().steady_now();
}

bool ChoiceWatch::changed() {
    using Kind = StickChoice::Kind;
    if (!current) return false;
    StickRegistry& sticks = stick_registry();
    const std::uint32_t generation = sticks.choices_generation();
    if (generation != seen_generation) {
        seen_generation = generation;
        StickChoice now = sticks.stick_for_job(job);
        // The generation can rise without this job's choice changing, so only a real difference
        // goes further.
        if (now != choice) {
            choice = std::move(now);
            // A target belonged to the previous choice and must not pull the job there any more.
            target.reset();
            bool move_now = false;
            // A preferred stick that is absent or held by another job isn't worth stopping for, so
            // it becomes a target to poll. A choice of only one other stick moves the job at once,
            // without looking whether that stick can be had.
            if (choice.kind == Kind::Prefer && choice.key != *current) {
                const bool plugged = has_stick(sticks.list_sticks(), choice.key);
                const bool busy = sticks.stick_held_by_other_job(job, choice.key);
                if (plugged && !busy)
                    move_now = true;
                else
                    target = choice.key;
            } else if (choice.kind == Kind::Only && choice.key != *current) {
                move_now = true;
            }
            if (move_now) {
                sticks.add_move(job, *current);
                return true;
            }
        }
    }
    const SteadyTime now = clock().steady_now();
    // Waits for the preferred stick to come free, asking at most every two seconds. The move is
    // registered before true is returned, as above.
    if (target && now - last_check >= 2s) {
        last_check = now;
        if (sticks.stick_free_for_job(job, *target)) {
            sticks.add_move(job, *current);
            return true;
        }
    }
    return false;
}

bool stop_requested(Receiver<StopRequest>& stop) {
    return stop.try_receive().status != ReceiveStatus::TimedOut;
}

std::int32_t gain_nearest(std::span<const std::int32_t> gains, std::int32_t wanted) {
    if (gains.empty()) return wanted;
    std::int32_t best = gains.front();
    for (const std::int32_t g : gains) {
        // Widened to 64 bits because the difference of two 32-bit values can overflow. The strict
        // comparison keeps the earlier gain on a tie: for 90 and 140 with 115 wanted, both are 25
        // away and 90 stays.
        if (std::llabs(static_cast<std::int64_t>(g) - wanted) < std::llabs(static_cast<std::int64_t>(best) - wanted))
            best = g;
    }
    return best;
}

}  // namespace bw
