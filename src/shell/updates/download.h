#pragma once
// The update zip from the program's website, kept only when its length and SHA-256 are the ones
// update.txt lists. Runs on worker threads; nothing is written to disk here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/shell/updates/info.h"

namespace bw {

// One web request: the body, or none when the fetch failed in any way.
using WebFetcher =
    std::function<std::optional<std::string>(const std::string& url, std::uint64_t largest_body, std::uint32_t seconds)>;

// The system's curl.exe through run_curl.
WebFetcher curl_fetcher();

inline constexpr const char* website_unreachable =
    "Couldn't reach the program's website. Check your internet connection and try again.";
inline constexpr const char* update_info_unreadable =
    "The program's website answered, but its update information couldn't be read. Please try again later.";
inline constexpr const char* unusual_zip_name =
    "The website listed an update file with an unusual name, so it wasn't downloaded.";
inline constexpr const char* download_not_whole =
    "The download didn't arrive whole, or isn't the update the website lists, so it wasn't used. Please try again later.";

// update.txt: at most 1,000,000 bytes in 20 seconds; the zip: 100,000,000 bytes in 300 seconds.
inline constexpr std::uint64_t update_info_largest = 1'000'000;
inline constexpr std::uint32_t update_info_seconds = 20;
inline constexpr std::uint64_t update_zip_largest = 100'000'000;
inline constexpr std::uint32_t update_zip_seconds = 300;

struct DownloadFailed {
    std::string sentence;
    bool operator==(const DownloadFailed&) const = default;
};
// The zip's bytes, or a sentence saying why there are none.
using DownloadOutcome = std::variant<std::string, DownloadFailed>;

// "{base}/download.php?f={zip}&from=update" first, "{base}/{zip}" when that gave nothing.
DownloadOutcome download_update_file(const UpdateInfo& info, std::string_view base, const WebFetcher& fetch);

// What a check found on the website.
struct NoNewerVersion {};
struct FetchFailed {
    std::string sentence;
};
struct UpdateAvailable {
    UpdateInfo info;
    std::string whats_new;
};
using FetchResult = std::variant<FetchFailed, NoNewerVersion, UpdateAvailable>;

// update.txt read and compared with `own_version`.
FetchResult fetch_update_info(std::string_view base, std::string_view own_version, const WebFetcher& fetch);

}  // namespace bw
