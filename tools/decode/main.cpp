// decode KIND [--rate HZ] [--freq HZ] [--mode M] [--out FILE] RECORDING
// Runs one of the program's decoders on a recording and prints what it decodes, one result a
// line, then "N results, S s of signal, X.X x real time". A bad command line, an option the
// kind has no use for, or a bad or truncated recording gives one line on standard error and
// exit code 2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {
std::vector<Kind>& kind_table() {
    static std::vector<Kind> table;
    return table;
}
}  // namespace

KindRegistration::KindRegistration(Kind kind) { kind_table().push_back(kind); }

const std::vector<Kind>& kinds() { return kind_table(); }

}  // namespace bw::decode

namespace {

int usage(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
}

bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

std::string kind_names() {
    std::string names;
    for (const auto& k : bw::decode::kinds()) {
        if (!names.empty()) names += ", ";
        names += k.name;
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bw::decode;
    if (argc < 2) {
        return usage("usage: decode KIND [--rate HZ] [--freq HZ] [--mode M] [--out FILE] RECORDING (kinds: " +
                     kind_names() + ")");
    }
    const std::string_view kind_name = argv[1];
    const auto& table = kinds();
    const auto kind = std::find_if(table.begin(), table.end(), [&](const Kind& k) { return k.name == kind_name; });
    if (kind == table.end()) return usage("decode: unknown kind " + std::string(kind_name) + " (kinds: " + kind_names() + ")");

    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        unsigned bit = 0;
        if (a == "--rate") bit = takes_rate;
        if (a == "--freq") bit = takes_freq;
        if (a == "--mode") bit = takes_mode;
        if (a == "--out") bit = takes_out;
        if (bit != 0 && (kind->options & bit) == 0) {
            return usage("decode: " + std::string(kind_name) + " takes no " + std::string(a));
        }
        if (a == "--rate" || a == "--freq") {
            double v = 0;
            if (!has_value || !parse_number(argv[i + 1], v)) return usage("decode: " + std::string(a) + " needs a number");
            if (a == "--rate") {
                options.rate = v;
            } else {
                options.freq = v;
            }
            ++i;
        } else if (a == "--mode" || a == "--out") {
            if (!has_value) return usage("decode: " + std::string(a) + " needs a value");
            (a == "--mode" ? options.mode : options.out) = argv[++i];
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            return usage("decode: unknown option " + std::string(a));
        } else if (options.recording.empty()) {
            options.recording = std::string(a);
        } else {
            return usage("decode: only one recording at a time");
        }
    }
    if (options.recording.empty()) return usage("decode: no recording given");
    return kind->run(options);
}
