#include "src/listening/pagers.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/dsp/goertzel.h"

namespace bw {

namespace {

constexpr std::size_t block_samples = 800;  // 0.1 s at 8,000 a second
constexpr float sample_rate = 8000.0f;
constexpr std::uint32_t tone_a_blocks = 8;   // 0.8 s
constexpr std::uint32_t tone_b_blocks = 25;  // 2.5 s
constexpr std::uint32_t window_blocks = 6;   // blocks after tone A in which tone B may start
constexpr float match_tolerance = 0.015f;

float nearest_tenth(float hz) {
    return std::round(hz * 10.0f) / 10.0f;
}

bool usable_tone(float hz) {
    return std::isfinite(hz) && hz > 0.0f;
}

bool near_tone(float stored, float heard) {
    // A stored tone of 0, below 0 or not a number would make every heard tone "near" it.
    if (!usable_tone(stored)) return false;
    return std::fabs(heard - stored) / stored <= match_tolerance;
}

std::optional<float> parse_tone(std::string_view field) {
    field = trim_white_space(field);
    if (field.empty()) return std::nullopt;
    float value = 0.0f;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    if (!usable_tone(value)) return std::nullopt;
    return value;
}

std::string tenth_text(float hz) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(hz));
    return buffer;
}

// A tone as pagers.txt keeps it: one decimal when that reads back as the very same value (every
// tone the detector hears), else the shortest text that does, so that no tone the reader takes
// (a typed .04 among them) is rounded to one it refuses, or moved, by a save.
std::string stored_tone_text(float hz) {
    std::string text = tenth_text(hz);
    float back = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    if (ec == std::errc{} && end == text.data() + text.size() && back == hz) return text;
    char buffer[48];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, hz);
    return std::string(buffer, written.ptr);
}

// A name as pagers.txt keeps it, cleaned as every name is. A name of control characters alone
// (typed into the file by hand) cleans to nothing, and a pager with no name field would be lost
// at the next load: it keeps the words a page of an unnamed pair is spoken with.
std::string stored_name(std::string_view name, float a, float b) {
    std::string cleaned = clean_name(name);
    if (cleaned.empty()) return "tones " + tone_pair_text(a, b);
    return cleaned;
}

}  // namespace

std::optional<PageTones> PagerDetector::process(std::span<const StereoFrame> frames) {
    std::optional<PageTones> page;
    if (block_.capacity() < block_samples) block_.reserve(block_samples);
    for (const auto& frame : frames) {
        average_sum_ += (frame[0] + frame[1]) / 2.0f;
        average_count_ += 1;
        if (average_count_ < 6) continue;
        const float x = average_sum_ / 6.0f;
        average_sum_ = 0.0f;
        average_count_ = 0;
        const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        block_.push_back(y);
        if (block_.size() < block_samples) continue;
        const auto pitch = measure_block();
        block_.clear();
        if (auto found = tone_rules(pitch)) page = found;
    }
    return page;
}

std::optional<float> PagerDetector::measure_block() const {
    const std::size_t n = block_.size();
    float energy = 0.0f;
    for (float q : block_) energy += q * q;
    energy /= static_cast<float>(n);
    if (energy < 0.00001f) return std::nullopt;

    std::uint32_t crossings = 0;
    float first = 0.0f, last = 0.0f;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (block_[i] < 0.0f && block_[i + 1] >= 0.0f) {
            const float at = static_cast<float>(i) + block_[i] / (block_[i] - block_[i + 1]);
            if (crossings == 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 3 || !(last > first)) return std::nullopt;
    const float pitch = static_cast<float>(crossings - 1) * sample_rate / (last - first);
    if (pitch < 270.0f || pitch > 2600.0f) return std::nullopt;

    Goertzel goertzel = Goertzel::for_frequency(pitch, sample_rate);
    goertzel.process(block_);
    const float power = goertzel.power();
    const float nf = static_cast<float>(n);
    if (2.0f * power / (nf * nf) / energy < 0.6f) return std::nullopt;
    return pitch;
}

std::optional<PageTones> PagerDetector::tone_rules(std::optional<float> pitch) {
    if (after_tone_a_) {
        blocks_since_tone_a_ += 1;
        if (blocks_since_tone_a_ > window_blocks) after_tone_a_ = false;
    }
    bool window_open = after_tone_a_;
    bool goes_on = false;
    if (tone_state_ == 0 || tone_state_ == 1) {
        const float mean = pitch_sum_ / static_cast<float>(tone_blocks_);
        if (pitch && std::fabs(*pitch - mean) / mean < 0.02f) {
            pitch_sum_ += *pitch;
            tone_blocks_ += 1;
            missed_ = false;
            goes_on = true;
        } else if (!pitch && !missed_) {
            missed_ = true;
            goes_on = true;
        }
    }
    if (!goes_on) {
        const bool was_tone = tone_state_ != 2;
        tone_state_ = 2;
        if (was_tone && tone_blocks_ >= tone_a_blocks && !reported_) {
            after_tone_a_ = true;
            last_tone_a_ = pitch_sum_ / static_cast<float>(tone_blocks_);
            blocks_since_tone_a_ = 0;
            window_open = true;
        }
        if (pitch) {
            const bool tone_b = window_open && std::fabs(*pitch - last_tone_a_) / last_tone_a_ > 0.03f;
            tone_state_ = tone_b ? 1 : 0;
            if (tone_b) tone_a_ = last_tone_a_;
            pitch_sum_ = *pitch;
            tone_blocks_ = 1;
            missed_ = false;
            reported_ = false;
        }
    }
    if (tone_state_ == 1 && !reported_ && tone_blocks_ >= tone_b_blocks) {
        reported_ = true;
        return PageTones{nearest_tenth(tone_a_), nearest_tenth(pitch_sum_ / static_cast<float>(tone_blocks_))};
    }
    return std::nullopt;
}

std::filesystem::path pagers_file() {
    return program_folder() / "pagers.txt";
}

std::vector<PagerName> load_pagers() {
    return load_pagers(pagers_file());
}

std::vector<PagerName> load_pagers(const std::filesystem::path& file) {
    std::vector<PagerName> pagers;
    // Lines that are not UTF-8 are left out one by one, so one bad byte never costs the others.
    auto lines = read_text_lines(file);
    if (!lines) return pagers;
    for (const auto& line : *lines) {
        const std::string_view text = line;
        const auto tab1 = text.find('\t');
        if (tab1 == std::string_view::npos) continue;
        const auto tab2 = text.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        const auto tab3 = text.find('\t', tab2 + 1);
        const auto a = parse_tone(text.substr(0, tab1));
        const auto b = parse_tone(text.substr(tab1 + 1, tab2 - tab1 - 1));
        const std::string_view name = trim_white_space(
            tab3 == std::string_view::npos ? text.substr(tab2 + 1) : text.substr(tab2 + 1, tab3 - tab2 - 1));
        if (!a || !b || name.empty()) continue;
        pagers.push_back({*a, *b, stored_name(name, *a, *b)});
    }
    return pagers;
}

std::string pagers_text(const std::vector<PagerName>& pagers) {
    std::string out;
    for (const auto& p : pagers) {
        out += stored_tone_text(p.tone_a);
        out += '\t';
        out += stored_tone_text(p.tone_b);
        out += '\t';
        out += stored_name(p.name, p.tone_a, p.tone_b);
        out += "\r\n";
    }
    return out;
}

Status save_pagers(const std::vector<PagerName>& pagers) {
    return save_pagers(pagers_file(), pagers);
}

Status save_pagers(const std::filesystem::path& file, const std::vector<PagerName>& pagers) {
    return write_file_whole(file, pagers_text(pagers));
}

std::optional<std::string> pager_name_for_tones(const std::vector<PagerName>& pagers, float a, float b) {
    for (const auto& p : pagers)
        if (near_tone(p.tone_a, a) && near_tone(p.tone_b, b)) return p.name;
    return std::nullopt;
}

void remove_tone_pair(std::vector<PagerName>& pagers, float a, float b) {
    std::erase_if(pagers, [&](const PagerName& p) { return near_tone(p.tone_a, a) && near_tone(p.tone_b, b); });
}

void set_pager_name(std::vector<PagerName>& pagers, float a, float b, std::string_view name) {
    remove_tone_pair(pagers, a, b);
    // Cleaned as the file keeps it, so that the name kept here is the one pagers.txt gives back;
    // a name of nothing readable is no name.
    std::string cleaned = clean_name(name);
    if (cleaned.empty() || !usable_tone(a) || !usable_tone(b)) return;
    pagers.push_back({a, b, std::move(cleaned)});
}

std::string tone_pair_text(float a, float b) {
    return tenth_text(a) + " and " + tenth_text(b);
}

}  // namespace bw
