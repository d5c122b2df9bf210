/*
 * Fetches update information, and the zip when wanted, on a worker thread, then turns the outcome
 * into something to say, keep or offer. A thread body puts its outcome in a slot and signals
 * afterwards, so the slots are the state shared between threads. check_start settles beforehand
 * whether a check runs and whether it downloads; result_action settles afterwards what comes of
 * it. Both work from their arguments alone.
 */
#include "src/shell/updates/check.h"

namespace bw {

// Never destroyed: a detached check or download may still hand over its outcome while the
// process ends.
OutcomeSlot<CheckOutcome>& update_check_slot() {
    static auto* slot = new OutcomeSlot<CheckOutcome>;
    return *slot;
}

OutcomeSlot<DownloadOutcome>& update_download_slot() {
    static auto* slot = new OutcomeSlot<DownloadOutcome>;
    return *slot;
}

CheckOutcome run_update_check(bool download, bool announce, std::string_view base, std::string_view own_version,
                              const WebFetcher& fetch) {
    CheckOutcome outcome{fetch_update_info(base, own_version, fetch), DownloadNotTried{}, announce};
    if (const auto* available = std::get_if<UpdateAvailable>(&outcome.fetch); available && download) {
        DownloadOutcome got = download_update_file(available->info, base, fetch);
        // DownloadOutcome has no "not tried" state and CheckDownload does, so the zip or the
        // failure is moved across by hand.
        if (auto* bytes = std::get_if<std::string>(&got))
            outcome.download = std::move(*bytes);
        else
            outcome.download = std::get<DownloadFailed>(std::move(got));
    }
    return outcome;
}

void update_check_thread(bool download, bool announce, WakeSender notice, WebFetcher fetch) {
    // Nothing escapes a thread: a failure of any kind is a website that couldn't be reached.
    CheckOutcome outcome{FetchFailed{website_unreachable}, DownloadNotTried{}, announce};
    try {
        outcome = run_update_check(download, announce, update_base_address(), program_version(), fetch);
    } catch (...) {
    }
    // The outcome goes in before the signal, so whoever the notice wakes finds it in the slot.
    update_check_slot().put(std::move(outcome));
    notice.signal();
}

void update_download_thread(UpdateInfo info, WakeSender notice, WebFetcher fetch) {
    // This failure stands if the download throws, so a result is handed over either way.
    DownloadOutcome outcome = DownloadFailed{website_unreachable};
    try {
        outcome = download_update_file(info, update_base_address(), fetch);
    } catch (...) {
    }
    update_download_slot().put(std::move(outcome));
    notice.signal();
}

CheckStart check_start(bool check_running, bool announce, std::uint8_t updates_mode, bool update_parked) {
    CheckStart start;
    if (check_running) {
        if (announce) start.sentence = already_checking_sentence;
        return start;
    }
    start.start = true;
    // An announced check leaves download false even in mode 0, so a newer version is offered
    // instead of fetched; only a quiet check can download.
    if (announce)
        start.sentence = checking_sentence;
    else
        start.download = updates_mode == 0 && !update_parked;
    return start;
}

std::string version_out_heading(std::string_view version) {
    return "&Version " + std::string(version) + " is out. What's new:";
}

bool quiet_offer_held_back(std::string_view version, const ResultContext& context) {
    // An empty optional never equals a version, so with neither choice recorded nothing is held
    // back.
    return version == context.skip_version || version == context.not_now_version;
}

ResultAction result_action(CheckOutcome outcome, const ResultContext& context) {
    ResultAction action;
    if (std::holds_alternative<NoNewerVersion>(outcome.fetch)) {
        if (outcome.announce) action.sentence = "You have the newest version, " + std::string(context.own_version) + ".";
        return action;
    }
    if (auto* failed = std::get_if<FetchFailed>(&outcome.fetch)) {
        if (outcome.announce) action.sentence = std::move(failed->sentence);
        return action;
    }
    auto& available = std::get<UpdateAvailable>(outcome.fetch);
    // This comes before the hold-back test: a version whose zip has arrived is parked and
    // announced even after a quiet check.
    if (auto* zip = std::get_if<std::string>(&outcome.download)) {
        action.sentence = "Version " + available.info.version + " is downloaded. It goes in when you close the program.";
        action.park = ParkedUpdate{available.info.version, std::move(*zip)};
        return action;
    }
    // A failed download is not told: the version is offered instead.
    if (!outcome.announce && quiet_offer_held_back(available.info.version, context)) return action;
    // The heading reads the version, so the texts are built before info is moved into the offer.
    action.texts = OfferTexts{version_out_heading(available.info.version), std::move(available.whats_new)};
    action.offer = std::move(available.info);
    return action;
}

}  // namespace bw
