#pragma once
// The update check: what its worker thread finds and hands to the UI thread through a
// mutex-guarded slot, and the decisions the UI thread takes when a check starts and when its
// outcome arrives.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "src/base/notice.h"
#include "src/shell/updates/download.h"

namespace bw {

struct DownloadNotTried {};
using CheckDownload = std::variant<DownloadNotTried, std::string, DownloadFailed>;

struct CheckOutcome {
    FetchResult fetch;
    CheckDownload download;
    bool announce = false;  // the user asked for this check
};

// Holds at most one outcome: a new one replaces one that was never taken.
template <class T>
class OutcomeSlot {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
};

OutcomeSlot<CheckOutcome>& update_check_slot();
OutcomeSlot<DownloadOutcome>& update_download_slot();

// The check thread's work: update.txt, and the zip when it is wanted and a newer version is out.
CheckOutcome run_update_check(bool download, bool announce, std::string_view base, std::string_view own_version,
                              const WebFetcher& fetch);
// The bodies of the two detached threads: the outcome into its slot, then the notice.
void update_check_thread(bool download, bool announce, WakeSender notice, WebFetcher fetch);
void update_download_thread(UpdateInfo info, WakeSender notice, WebFetcher fetch);

inline constexpr const char* checking_sentence = "Checking for updates";
inline constexpr const char* already_checking_sentence = "Already checking for updates";

struct CheckStart {
    bool start = false;
    bool download = false;
    std::optional<std::string> sentence;
};
// updates_mode 0 downloads in the quiet checks, unless an update already waits for the close.
CheckStart check_start(bool check_running, bool announce, std::uint8_t updates_mode, bool update_parked);

// An update downloaded in automatic mode, waiting for the close.
struct ParkedUpdate {
    std::string version;
    std::string zip;
};

struct ResultContext {
    std::string_view own_version;
    std::optional<std::string> skip_version;
    std::optional<std::string> not_now_version;
};

struct OfferTexts {
    std::string heading;
    std::string body;
};

// An offer made while a dialog window was open, shown by a later tick that finds none.
struct WaitingOffer {
    OfferTexts texts;
    bool asked = false;  // the user's own check
};

struct ResultAction {
    std::optional<std::string> sentence;
    std::optional<ParkedUpdate> park;
    std::optional<UpdateInfo> offer;  // with the window's texts
    OfferTexts texts;
};
ResultAction result_action(CheckOutcome outcome, const ResultContext& context);

// Whether a quiet offer of `version` is held back: skipped for good, or answered "Not now" in this
// run. A version already downloaded for the close is still offered, so that "&Update now" can put
// it in at once.
bool quiet_offer_held_back(std::string_view version, const ResultContext& context);

std::string version_out_heading(std::string_view version);

}  // namespace bw
