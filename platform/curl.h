#pragma once
// Every web request of the program goes through the system's curl.exe: https only, also after a
// redirection, silent, failing on HTTP errors, with a time limit and a size cap.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw {

struct CurlRequest {
    std::string url;
    std::uint64_t largest_body = 0;
    std::uint32_t seconds = 0;
    // Given after the fixed arguments: headers, another user agent.
    std::vector<std::string> extra_args;
    // Sent with -H each, in place of the update check's user agent, when there are any.
    std::vector<std::string> headers = {};
    // Sent with -A while there are no headers.
    std::string user_agent = "Brindlewick's SDR (update check)";
};

// The whole argument list curl.exe is given.
std::vector<std::string> curl_arguments(const CurlRequest& request);

// The body of the answer, or none when curl didn't start, ended with another code than 0, or the
// body passed the size cap (also an answer without a stated size, which curl's own cap misses).
std::optional<std::string> run_curl(const CurlRequest& request);

}  // namespace bw
