// decode KIND [--rate HZ] [--freq HZ] [--mode M] [--out FILE] RECORDING
// Runs one of the program's decoders on a recording and prints what it decodes, one result a
// line, then "N results, S s of signal, X.X x real time". A bad command line or a bad or
// truncated recording gives one line on standard error and exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/decode/kinds.h"

namespace {

int usage(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 2;
}

bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("usage: decode KIND [--rate HZ] [--freq HZ] [--mode M] [--out FILE] RECORDING");
    const std::string_view kind = argv[1];
    bw::decode::Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--rate" || a == "--freq") {
            double v = 0;
            if (!has_value || !parse_number(argv[i + 1], v)) return usage(("decode: " + std::string(a) + " needs a number").c_str());
            if (a == "--rate") {
                options.rate = v;
            } else {
                options.freq = v;
            }
            ++i;
        } else if (a == "--mode" || a == "--out") {
            if (!has_value) return usage(("decode: " + std::string(a) + " needs a value").c_str());
            (a == "--mode" ? options.mode : options.out) = argv[++i];
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            return usage(("decode: unknown option " + std::string(a)).c_str());
        } else if (options.recording.empty()) {
            options.recording = std::string(a);
        } else {
            return usage("decode: only one recording at a time");
        }
    }
    if (options.recording.empty()) return usage("decode: no recording given");
    if (kind == "radio") return bw::decode::decode_radio(options);
    if (kind == "rds") return bw::decode::decode_rds(options);
    return usage(("decode: unknown kind " + std::string(kind)).c_str());
}
