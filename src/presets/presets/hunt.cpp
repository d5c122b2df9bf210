/*
 * Steps a hunt that follows a trunked system from one control channel to the next when the one
 * being played falls silent. Each tick first updates what has been learned, then picks the bank,
 * describes it as a list of candidates and hands that to the step function, whose answer becomes a
 * sentence, a preset to tune to, or neither. The hunt and learning states belong to the caller and
 * must be passed back unchanged on the next tick, since silence and learning are both judged
 * against the counts stored there.
 */
#include "src/presets/presets/hunt.h"

#include <algorithm>

#include "src/presets/presets/texts.h"

namespace bw {
namespace {

bool has_candidate(const HuntBank& bank, std::uint32_t hz) {
    return std::any_of(bank.candidates.begin(), bank.candidates.end(),
                       [&](const HuntCandidate& c) { return c.frequency == hz; });
}

// The candidate after `hz`, the first after the last.
const HuntCandidate& next_candidate(const HuntBank& bank, std::uint32_t hz) {
    // Needs at least one candidate, as front() is taken when the search runs off the end; the
    // hunt's membership test guarantees that.
    const auto at = std::find_if(bank.candidates.begin(), bank.candidates.end(),
                                 [&](const HuntCandidate& c) { return c.frequency == hz; });
    const auto next = at == bank.candidates.end() ? bank.candidates.begin() : std::next(at);
    return next == bank.candidates.end() ? bank.candidates.front() : *next;
}

std::string frequency_text_of(const HuntBank& bank, std::uint32_t hz) {
    for (const HuntCandidate& c : bank.candidates)
        if (c.frequency == hz) return c.frequency_text;
    return {};
}

}  // namespace

HuntDecision hunt_control_channel(ControlChannelHunt& hunt, double now, std::uint32_t tuned, std::uint64_t frames,
                                  std::uint64_t control_data, bool learned, const std::optional<HuntBank>& bank) {
    // Losing the bank or tuning off its candidates wipes the whole state, so a later return starts
    // with fresh counts and a full silence period.
    if (!bank || !has_candidate(*bank, tuned)) {
        hunt = {};
        return {};
    }
    if (hunt.channel == tuned && hunt.bank_name == bank->name) {
        // A channel the hunt moved to may be unlearned and is still watched; without the moved
        // test the hunt would stop at its first unlearned candidate.
        if (!learned && !hunt.moved) {
            hunt = {};
            return {};
        }
    } else {
        if (!learned) {
            hunt = {};
            return {};
        }
        // The totals so far become the baseline, so only data arriving after this step counts.
        hunt = {.bank_name = bank->name,
                .channel = tuned,
                .frames_seen = frames,
                .control_data_seen = control_data,
                .since = now};
        return {};
    }

    if (control_data != hunt.control_data_seen) {
        hunt.frames_seen = frames;
        hunt.control_data_seen = control_data;
        hunt.since = now;
        hunt.misses = 0;
        hunt.said = false;
        if (!hunt.moved) return {};
        hunt.moved = false;
        return {.sentence = now_on_text(frequency_text_of(*bank, tuned), bank->name)};
    }
    // Frames without control data restart the silence period but leave misses, moved and said
    // alone: the channel is alive, yet not confirmed.
    if (frames != hunt.frames_seen) {
        hunt.frames_seen = frames;
        hunt.since = now;
        return {};
    }
    if (now - hunt.since < hunt_silence_seconds) return {};

    if (bank->candidates.size() == 1) {
        if (hunt.said) return {};
        hunt.said = true;
        return {.sentence = no_control_data_text(bank->name)};
    }
    HuntDecision decision;
    ++hunt.misses;
    // With three candidates the sentence comes with the third move, the one that returns to the
    // starting channel; the hunt then keeps circling without repeating it.
    if (hunt.misses >= bank->candidates.size() && !hunt.said) {
        hunt.said = true;
        decision.sentence = no_control_data_text(bank->name);
    }
    const std::uint32_t next = next_candidate(*bank, tuned).frequency;
    // Recorded before the caller tunes, so the next step sees the new frequency as its own move
    // and not as a fresh watch.
    hunt.channel = next;
    hunt.since = now;
    hunt.moved = true;
    decision.tune_to = next;
    return decision;
}

bool hunt_eligible(bool radio_running, std::string_view status_text, bool scan_running, Mode mode) {
    return radio_running && status_text == "playing" && !scan_running && (mode == Mode::Nfm || mode == Mode::P25);
}

std::optional<std::size_t> hunt_bank_for(const Presets& presets, std::uint32_t hz, std::string_view hunt_bank_name,
                                         std::optional<std::size_t> open_bank) {
    const std::vector<std::size_t> banks = presets.banks_with_control_channel(hz);
    if (banks.empty()) return std::nullopt;
    // Staying with the hunt's bank matters when two banks hold the same frequency: a changed bank
    // name would restart the watch.
    if (!hunt_bank_name.empty())
        for (std::size_t b : banks)
            if (presets.banks[b].name == hunt_bank_name) return b;
    if (open_bank && std::find(banks.begin(), banks.end(), *open_bank) != banks.end()) return open_bank;
    return banks.front();
}

HuntBank hunt_bank_of(const Presets& presets, std::size_t bank) {
    HuntBank out;
    if (bank < presets.banks.size()) out.name = presets.banks[bank].name;
    for (const Preset& p : presets.bank_control_channels(bank))
        out.candidates.push_back({p.frequency, preset_frequency_text(p)});
    return out;
}

HuntTickOutcome hunt_on_tick(ControlChannelHunt& hunt, HuntLearning& learning, Presets& presets, double now,
                             const HuntTickReadings& r) {
    HuntTickOutcome out;
    if (r.radio_frequency == r.tuned) {
        // Learning takes two ticks in a row on one frequency with a rising count, say 40 and then
        // 43. A rise seen just after a retune may belong to the previous frequency.
        const bool learns =
            r.tuned != 0 && r.eligible && learning.frequency == r.tuned && r.control_data > learning.control_data;
        learning = {r.tuned, r.control_data};
        if (learns && presets.learn_control_channel(r.tuned)) out.save_presets = true;
    } else {
        // Frequency 0 matches no tuned channel above, so the first tick after the radio catches up
        // only sets a baseline.
        learning = {0, r.control_data};
    }
    // Read after the learning step, so a channel learned in this tick can start the hunt at once.
    const bool learned = presets.is_control_channel(r.tuned);

    std::optional<std::size_t> bank;
    // When not eligible the bank stays empty, which makes the step below reset the hunt.
    if (r.eligible) bank = hunt_bank_for(presets, r.tuned, hunt.bank_name, r.open_bank);
    const std::optional<HuntBank> described =
        bank ? std::optional<HuntBank>(hunt_bank_of(presets, *bank)) : std::nullopt;

    HuntDecision decision = hunt_control_channel(hunt, now, r.tuned, r.frames, r.control_data, learned, described);
    out.sentence = std::move(decision.sentence);
    if (decision.tune_to && bank) {
        for (const Preset& p : presets.bank_control_channels(*bank))
            if (p.frequency == *decision.tune_to) {
                out.move_to = p;
                break;
            }
    }
    return out;
}

}  // namespace bw
