#pragma once
// The kinds of the decode program: each runs one decoder on a recording. A kind's file
// registers it with one `KindRegistration` at namespace scope, naming the options it takes.
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"

namespace bw::decode {

// The command line after the kind.
struct Options {
    std::optional<double> rate;  // --rate HZ
    double freq = 0;             // --freq HZ
    std::string mode;            // --mode M
    std::string out;             // --out FILE
    std::string recording;
};

// The options a kind takes, as bits.
enum OptionBit : unsigned {
    takes_rate = 1,
    takes_freq = 2,
    takes_mode = 4,
    takes_out = 8,
};

struct Kind {
    std::string_view name;
    unsigned options = 0;  // OptionBit values
    int (*run)(const Options&) = nullptr;
};

struct KindRegistration {
    explicit KindRegistration(Kind kind);
};

// Every registered kind, in the order the program met them.
const std::vector<Kind>& kinds();

// The recording opened for reading, or why it can't be decoded (missing, empty, or ending in
// the middle of an I/Q pair).
Result<std::ifstream> open_recording(const std::string& recording);

}  // namespace bw::decode
