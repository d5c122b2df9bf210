#pragma once
// The kinds of the decode program: each runs one decoder on a recording.
#include <fstream>
#include <optional>
#include <string>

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

// The recording opened for reading, or why it can't be decoded (missing, empty, or ending in
// the middle of an I/Q pair).
Result<std::ifstream> open_recording(const std::string& recording);

// Runs the main radio's DSP worker on an 8-bit I/Q recording and writes its sound as a WAV.
int decode_radio(const Options& options);

// Runs the wide FM chain and the RDS decoder on an 8-bit I/Q recording and prints each
// confirmed station name and radio text.
int decode_rds(const Options& options);

}  // namespace bw::decode
