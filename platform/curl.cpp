/*
 * Turns a request into curl's argument list, runs the system's curl.exe with it and gives back the
 * body. Whatever goes wrong, from a missing program to an HTTP error, reaches the caller as the
 * same empty result.
 */
#include "platform/curl.h"

#include "platform/process.h"

namespace bw {

std::vector<std::string> curl_arguments(const CurlRequest& request) {
    std::vector<std::string> args = {"-s",
                                     "-f",
                                     "-L",
                                     "-m",
                                     std::to_string(request.seconds),
                                     "--max-filesize",
                                     std::to_string(request.largest_body)};
    // With headers present no -A is given, so a caller that wants a particular user agent then has
    // to supply it itself.
    if (request.headers.empty()) {
        args.emplace_back("-A");
        args.push_back(request.user_agent);
    }
    for (const std::string& header : request.headers) {
        args.emplace_back("-H");
        args.push_back(header);
    }
    // Placed before the protocol options, so that the https-only setting comes last and replaces
    // any protocol choice made here.
    args.insert(args.end(), request.extra_args.begin(), request.extra_args.end());
    // Neither the address nor a redirection may leave TLS.
    for (const char* a : {"--proto", "=https", "--proto-redir", "=https"}) args.emplace_back(a);
    args.push_back(request.url);
    return args;
}

std::optional<std::string> run_curl(const CurlRequest& request) {
    // Never the bare name: the system's search tries the program's own and the current folder first.
    const std::filesystem::path curl = system_program("curl.exe");
    if (curl.empty()) return std::nullopt;
    ProcessRun run = run_process(curl, curl_arguments(request), request.largest_body);
    // Because of -f an HTTP error also ends curl with a non-zero code, so an error page isn't
    // taken for a body.
    if (!run.started || run.over_limit || run.exit_code != 0) return std::nullopt;
    return std::move(run.output);
}

}  // namespace bw
