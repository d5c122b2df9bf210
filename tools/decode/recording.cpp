/*
 * Checks a recording by its size on disk before opening it, and turns a run's totals into its
 * closing line.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "src/base/unicode.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

Result<std::ifstream> open_recording(const std::string& recording) {
    const auto path = path_from_utf8(recording);
    std::error_code ec;
    // With `ec` passed, a missing file comes back as a failure instead of an exception.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return failure("can't read " + recording);
    if (size == 0) return failure(recording + " holds no samples");
    if (size % 2 != 0) return failure(recording + " ends in the middle of a sample pair");
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure("can't read " + recording);
    return in;
}

void print_summary(std::size_t results, double seconds, double busy) {
    // 10 s decoded in 0.5 s prints 20.0; a zero `busy` prints 0.0 rather than dividing.
    std::printf("%zu results, %.1f s of signal, %.1f x real time\n", results, seconds, busy > 0 ? seconds / busy : 0.0);
}

}  // namespace bw::decode
