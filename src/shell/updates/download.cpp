/*
 * Fetches the update information and the zip through a WebFetcher passed in, and reports each
 * result as a variant. fetch_update_info yields the UpdateInfo whose size and hash
 * download_update_file later holds the zip to.
 */
#include "src/shell/updates/download.h"

#include "platform/curl.h"
#include "src/base/sha256.h"

namespace bw {

WebFetcher curl_fetcher() {
    return [](const std::string& url, std::uint64_t largest_body, std::uint32_t seconds) {
        return run_curl(CurlRequest{url, largest_body, seconds, {}});
    };
}

DownloadOutcome download_update_file(const UpdateInfo& info, std::string_view base, const WebFetcher& fetch) {
    const std::string& zip = info.zip;
    // The raw name is tested before percent_encode, while separators are still plain characters.
    if (zip.find('/') != std::string::npos || zip.find('\\') != std::string::npos ||
        zip.find("..") != std::string::npos)
        return DownloadFailed{unusual_zip_name};
    const std::string name = percent_encode(zip);
    std::optional<std::string> body =
        fetch(std::string(base) + "/download.php?f=" + name + "&from=update", update_zip_largest, update_zip_seconds);
    // A body from the first address stands, even a wrong one.
    if (!body) body = fetch(std::string(base) + "/" + name, update_zip_largest, update_zip_seconds);
    if (!body) return DownloadFailed{website_unreachable};
    // The size is compared first, so a body of the wrong length is refused without being hashed.
    if (body->size() != info.size || sha256_hex(sha256(*body)) != info.sha256_text)
        return DownloadFailed{download_not_whole};
    return std::move(*body);
}

FetchResult fetch_update_info(std::string_view base, std::string_view own_version, const WebFetcher& fetch) {
    const auto body = fetch(std::string(base) + "/update.txt", update_info_largest, update_info_seconds);
    if (!body) return FetchFailed{website_unreachable};
    auto info = parse_update_info(decode_utf8_lossy(*body));
    if (!info) return FetchFailed{update_info_unreadable};
    const auto theirs = parse_version(info->version);
    // An unreadable version of our own counts as a default Version, while an unreadable one from
    // the website ends as no newer version.
    const Version ours = parse_version(own_version).value_or(Version{});
    if (!theirs || !version_newer(*theirs, ours)) return NoNewerVersion{};
    // The notes are read here because the next line moves info away.
    std::string news = whats_new_text(info->notes, own_version);
    return UpdateAvailable{std::move(*info), std::move(news)};
}

}  // namespace bw
