#pragma once
// The radio thread's scanning: it runs the channel-list scan and the find-signals range scan one
// step a pass, tunes, asks the DSP worker for level readings and spectrum looks, reads the
// answers, reports hits and stops, and prints the scan readings and looks when SDR_SCAN_LOG is
// set (with each look's level profile when SDR_LOOK_DUMP is set too).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/listening/radio/thread.h"
#include "src/listening/scan.h"

namespace bw {

// Where the diagnostic printouts go: standard output unless a test reads them.
using ScanPrinter = std::function<void(std::string_view)>;

// The scanning side that `spawn_radio_thread` gives every radio.
std::unique_ptr<RadioScans> make_radio_scans(ScanPrinter printer = {});

// "  around the middle (dB over the noise further out): -80k:1.2 ..." for a look's spectra.
std::string look_profile_text(std::span<const std::vector<float>> spectra);

}  // namespace bw
