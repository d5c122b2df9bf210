#pragma once
// The P25 tests' air: frames put one after another with what each carried, the receiver run on
// their recording block by block, and the frames found matched to the frames sent by place.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/listening/p25.h"
#include "testkit/p25_signals.h"

namespace bw::p25test {

struct SentFrame {
    std::size_t sync_end = 0;  // symbol index of the last sync symbol on the air
    std::uint16_t nac = 0;
    std::uint8_t duid = 0;
    std::vector<std::uint8_t> data;  // what a receiver's body starts with
};

struct Air {
    std::vector<std::uint8_t> symbols;
    std::vector<SentFrame> frames;

    void add(std::uint16_t nac, std::uint8_t duid, const std::vector<std::uint8_t>& frame) {
        frames.push_back({symbols.size() + 23, nac, duid, testkit::p25_frame_data(frame)});
        symbols.insert(symbols.end(), frame.begin(), frame.end());
    }
};

// The receiver over the recording in blocks of `block` bytes.
inline std::vector<P25Frame> receive(std::span<const std::uint8_t> iq, std::size_t block = 65'536) {
    P25Receiver receiver;
    std::vector<P25Frame> frames;
    for (std::size_t at = 0; at < iq.size(); at += block)
        receiver.process(iq.subspan(at, std::min(block, iq.size() - at)), frames);
    return frames;
}

// Where the receiver puts a sent frame's last sync symbol: its place on the air at 48,000 a
// second, plus the delay of the filters and the discriminator, which the first frames show.
inline double nominal_position(const SentFrame& f, double lead_in) {
    return lead_in * 48'000.0 + 10.0 * static_cast<double>(f.sync_end);
}

struct Match {
    std::vector<std::optional<std::size_t>> found;  // per sent frame, the received frame at its place
    std::size_t strays = 0;                         // received frames at no sent frame's place
};

inline Match match_frames(const Air& air, const std::vector<P25Frame>& got, double lead_in) {
    // The delay: the most common rounded difference between a received and the nearest sent place.
    std::vector<long> delays;
    for (const auto& g : got) {
        for (const auto& s : air.frames) {
            const double d = static_cast<double>(g.position) - nominal_position(s, lead_in);
            if (d > -10 && d < 60) delays.push_back(std::lround(d));
        }
    }
    long delay = 0;
    std::size_t best = 0;
    for (long d : delays) {
        const auto n = static_cast<std::size_t>(
            std::count_if(delays.begin(), delays.end(), [d](long e) { return std::abs(e - d) <= 2; }));
        if (n > best) {
            best = n;
            delay = d;
        }
    }
    Match m;
    m.found.resize(air.frames.size());
    std::vector<bool> used(got.size(), false);
    for (std::size_t i = 0; i < air.frames.size(); ++i) {
        const double want = nominal_position(air.frames[i], lead_in) + static_cast<double>(delay);
        for (std::size_t j = 0; j < got.size(); ++j) {
            if (!used[j] && std::abs(static_cast<double>(got[j].position) - want) <= 5.0) {
                m.found[i] = j;
                used[j] = true;
                break;
            }
        }
    }
    m.strays = static_cast<std::size_t>(std::count(used.begin(), used.end(), false));
    return m;
}

// The frames found while the air carried frames: noise before and after the transmission gives
// false syncs of its own now and then.
inline std::vector<P25Frame> during_air(std::vector<P25Frame> got, const Air& air, double lead_in) {
    if (air.frames.empty()) return got;
    const double first = nominal_position(air.frames.front(), lead_in) - 50.0;
    const double last = nominal_position(air.frames.back(), lead_in) + 50.0;
    std::erase_if(got, [&](const P25Frame& f) {
        return static_cast<double>(f.position) < first || static_cast<double>(f.position) > last;
    });
    return got;
}

// Dibits of the frame's body that differ from what was sent (over what was sent).
inline std::size_t body_errors(const P25Frame& got, const SentFrame& sent) {
    std::size_t errors = 0;
    const std::size_t n = std::min(got.body.size(), sent.data.size());
    for (std::size_t k = 0; k < n; ++k) errors += got.body[k] != sent.data[k];
    return errors;
}

}  // namespace bw::p25test
