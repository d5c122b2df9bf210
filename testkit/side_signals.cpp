/*
 * Builds test signals as vectors of float samples, each from a pure function of its arguments, so
 * equal arguments give equal samples. RDS text is cut into groups of four blocks, each block
 * becomes 26 checked bits, and the multiplex turns those bits into signed levels on a subcarrier.
 * Morse text becomes a pattern string, then timed key steps, and both the audio and the list of
 * mark times are read from those same steps. The squelch signals lay a tone or a code over a
 * shared voice, and the time station looks up one-second tables. Noise goes through one helper
 * that reads a shared table, filled on first use and constant afterwards.
 */
#include "testkit/side_signals.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <random>

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double audio_rate = 48000.0;
constexpr double rds_bit_rate = 1187.5;  // 57,000 / 48

// Packs two characters into one 16-bit data word, the first in the high byte: "AB" gives 0x4142.
// Positions past the end read as spaces, so "A" gives 0x4120, and callers need not pad their text.
// The cast to an unsigned byte keeps characters above 127 from spreading sign bits into the high
// byte.
std::uint16_t two_chars(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) -> std::uint16_t {
        return i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint16_t{' '};
    };
    return static_cast<std::uint16_t>((byte(at) << 8) | byte(at + 1));
}

std::uint32_t offset_word(RdsOffset offset) {
    switch (offset) {
        case RdsOffset::A:
            return 0x0FC;
        case RdsOffset::B:
            return 0x198;
        case RdsOffset::C:
            return 0x168;
        case RdsOffset::CPrime:
            return 0x350;
        case RdsOffset::D:
            return 0x1B4;
    }
    return 0;
}

// Unit Gaussian noise drawn once; a seed picks where in the table a signal starts reading, so
// long test signals cost no random draws.
const std::vector<float>& noise_table() {
    // Filled on the first call and shared by every later one. The size must stay a power of two,
    // because add_noise wraps its index with size - 1 as a bit mask.
    static const std::vector<float> table = [] {
        std::vector<float> t(1u << 20);
        std::mt19937 generator(12345);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (float& x : t) x = normal(generator);
        return t;
    }();
    return table;
}

// Adds to what is already in the signal, so callers run it over finished samples. A level of zero
// or less returns before the table is even built.
void add_noise(std::vector<float>& signal, float rms, std::uint32_t seed) {
    if (rms <= 0.0f) return;
    const auto& table = noise_table();
    const std::size_t mask = table.size() - 1;
    // An odd stride through the table, different for each seed, keeps repeats far apart.
    std::size_t at = (static_cast<std::size_t>(seed) * 2654435761u) & mask;
    // Setting the lowest bit makes the stride odd, and so free of common factors with the table's
    // power-of-two size. The walk then visits all 1,048,576 entries before it comes back to its
    // start; an even stride would cycle through half of them or fewer.
    const std::size_t stride = ((static_cast<std::size_t>(seed) * 40503u) | 1u) & mask;
    for (float& x : signal) {
        x += rms * table[at];
        at = (at + stride) & mask;
    }
}

// Unix seconds to (year, day of year from 1, hour, minute).
struct UtcMinute {
    unsigned year, day, hour, minute;
};
// Takes whole years off the day count until the rest fits in one year, so it expects times from
// 1970 on. For 1,700,000,000 there are 19,675 days and 80,000 seconds: 19,358 days go to the years
// before 2023, leaving 317, which is day 318, and the seconds give 22:13.
UtcMinute utc_minute(double unix_seconds) {
    auto total = static_cast<long long>(std::floor(unix_seconds));
    long long days = total / 86400;
    const long long in_day = total % 86400;
    unsigned year = 1970;
    for (;;) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const long long length = leap ? 366 : 365;
        if (days < length) break;
        days -= length;
        ++year;
    }
    return {year, static_cast<unsigned>(days + 1), static_cast<unsigned>(in_day / 3600),
            static_cast<unsigned>((in_day % 3600) / 60)};
}

const std::map<std::string, std::string, std::less<>>& morse_codes() {
    // Single characters are keyed in upper case, while a prosign is keyed with its angle brackets,
    // in the spelling that morse_pattern looks up.
    static const std::map<std::string, std::string, std::less<>> codes = {
        {"A", ".-"},      {"B", "-..."},   {"C", "-.-."},   {"D", "-.."},    {"E", "."},      {"F", "..-."},
        {"G", "--."},     {"H", "...."},   {"I", ".."},     {"J", ".---"},   {"K", "-.-"},    {"L", ".-.."},
        {"M", "--"},      {"N", "-."},     {"O", "---"},    {"P", ".--."},   {"Q", "--.-"},   {"R", ".-."},
        {"S", "..."},     {"T", "-"},      {"U", "..-"},    {"V", "...-"},   {"W", ".--"},    {"X", "-..-"},
        {"Y", "-.--"},    {"Z", "--.."},   {"0", "-----"},  {"1", ".----"},  {"2", "..---"},  {"3", "...--"},
        {"4", "....-"},   {"5", "....."},  {"6", "-...."},  {"7", "--..."},  {"8", "---.."},  {"9", "----."},
        {".", ".-.-.-"},  {",", "--..--"}, {"?", "..--.."}, {"/", "-..-."},  {"=", "-...-"},  {"+", ".-.-."},
        {"-", "-....-"},  {"'", ".----."}, {"(", "-.--."},  {")", "-.--.-"}, {":", "---..."}, {"@", ".--.-."},
        {"\"", ".-..-."}, {"!", "-.-.--"}, {"&", ".-..."},  {";", "-.-.-."}, {"_", "..--.-"}, {"<SK>", "...-.-"},
    };
    return codes;
}

}  // namespace

// ---- RDS ----------------------------------------------------------------------------------

std::uint32_t rds_encode_block(const RdsBlock& block) {
    // The data moves up ten places to make room for the check word. The divisor 0x5B9 has bit 10
    // as its highest, so each XOR clears the bit under test and leaves the remainder in the low
    // ten bits. Data 1 starts as 0x400 and ends as 0x1B9; with offset A the check word is 0x145
    // and the whole block 0x545.
    std::uint32_t value = static_cast<std::uint32_t>(block.data) << 10;
    for (int bit = 25; bit >= 10; --bit)
        if (value & (1u << bit)) value ^= 0x5B9u << (bit - 10);
    std::uint32_t check = (value & 0x3FFu) ^ offset_word(block.offset);
    // The pattern fits in ten bits, so damage touches the check word alone and the data bits still
    // go out unchanged.
    if (block.damaged) check ^= 0x2A5u;
    return (static_cast<std::uint32_t>(block.data) << 10) | check;
}

std::vector<RdsBlock> rds_group_0a(std::uint16_t pi, unsigned segment, std::string_view name8) {
    // Group type 0, version A, traffic programme off, programme type 10, segment in bits 0-1.
    const auto b = static_cast<std::uint16_t>((0u << 12) | (10u << 5) | (segment & 3u));
    return {{pi, RdsOffset::A},
            {b, RdsOffset::B},
            {0xE0CD, RdsOffset::C},
            {two_chars(name8, 2 * (segment & 3u)), RdsOffset::D}};
}

// Sends segments 0 to 3 in order, 16 blocks in all. Characters past the eighth are never read.
std::vector<RdsBlock> rds_station_name(std::uint16_t pi, std::string_view name) {
    std::vector<RdsBlock> blocks;
    for (unsigned s = 0; s < 4; ++s) {
        auto group = rds_group_0a(pi, s, name);
        blocks.insert(blocks.end(), group.begin(), group.end());
    }
    return blocks;
}

std::vector<RdsBlock> rds_group_2a(std::uint16_t pi, unsigned segment, std::string_view text64, bool ab_flag) {
    // Segment 3 with the flag set gives 0x2000 + 0x140 + 0x10 + 3 = 0x2153, and its blocks C and D
    // carry characters 12 to 15.
    const auto b = static_cast<std::uint16_t>((2u << 12) | (10u << 5) | (ab_flag ? 0x10u : 0u) | (segment & 15u));
    const std::size_t at = 4 * (segment & 15u);
    return {{pi, RdsOffset::A},
            {b, RdsOffset::B},
            {two_chars(text64, at), RdsOffset::C},
            {two_chars(text64, at + 2), RdsOffset::D}};
}

std::vector<RdsBlock> rds_group_2b(std::uint16_t pi, unsigned segment, std::string_view text32, bool ab_flag) {
    // Bit 11 (0x0800) marks version B. Block C then repeats the programme identifier under offset
    // C', which leaves only block D for text, so segment 3 carries characters 6 and 7.
    const auto b =
        static_cast<std::uint16_t>((2u << 12) | 0x0800u | (10u << 5) | (ab_flag ? 0x10u : 0u) | (segment & 15u));
    return {{pi, RdsOffset::A},
            {b, RdsOffset::B},
            {pi, RdsOffset::CPrime},
            {two_chars(text32, 2 * (segment & 15u)), RdsOffset::D}};
}

std::vector<RdsBlock> rds_radiotext(std::uint16_t pi, std::string_view text, bool ab_flag, bool version_b) {
    const std::size_t limit = version_b ? 32 : 64;
    const std::size_t per_group = version_b ? 2 : 4;
    std::string buffer(text.substr(0, limit));
    // The carriage return is added only when there is room, so a text that fills the buffer goes
    // out without one. An empty text still yields one group, holding the return and spaces.
    if (buffer.size() < limit) buffer += '\r';
    // Rounds up so that a partly filled last segment is sent. "HELLO" with its return is 6 bytes:
    // (6 + 3) / 4 = 2 groups in version A, (6 + 1) / 2 = 3 in version B. The spaces after the
    // return come from two_chars.
    const std::size_t groups = std::min<std::size_t>((buffer.size() + per_group - 1) / per_group, 16);
    std::vector<RdsBlock> blocks;
    for (unsigned g = 0; g < groups; ++g) {
        auto group = version_b ? rds_group_2b(pi, g, buffer, ab_flag) : rds_group_2a(pi, g, buffer, ab_flag);
        blocks.insert(blocks.end(), group.begin(), group.end());
    }
    return blocks;
}

std::vector<RdsBlock> rds_repeat(std::span<const RdsBlock> blocks, double seconds) {
    std::vector<RdsBlock> out;
    // An empty list would add no time and the loop below would never end. Otherwise whole copies
    // are appended, so groups are never cut and the result may run past the time asked for.
    if (blocks.empty()) return out;
    while (rds_seconds(out.size()) < seconds) out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

double rds_seconds(std::size_t block_count) {
    return static_cast<double>(block_count) * 26.0 / rds_bit_rate;
}

std::vector<float> rds_multiplex(std::span<const RdsBlock> blocks, const MultiplexOptions& o) {
    // Differential coding: each sent level is the previous one XOR the data bit.
    std::vector<std::int8_t> levels;
    levels.reserve(blocks.size() * 26);
    // The level carries on across blocks and starts at 0, so data bits 1, 0, 1, 1 give levels +1,
    // +1, -1, +1. A data 1 shows as a change and a 0 as no change, which lets a receiver decode
    // without knowing the polarity.
    int level = 0;
    for (const auto& block : blocks) {
        const std::uint32_t bits = rds_encode_block(block);
        for (int k = 25; k >= 0; --k) {
            level ^= static_cast<int>((bits >> k) & 1u);
            levels.push_back(level ? 1 : -1);
        }
    }
    const double bit_seconds = 1.0 / rds_bit_rate;
    // The extra 0.05 seconds keep the multiplex running after the last bit. An empty block list
    // still gives the lead-in and this tail, without RDS.
    const double seconds = o.lead_in_seconds + static_cast<double>(levels.size()) * bit_seconds + 0.05;
    const auto count = static_cast<std::size_t>(seconds * o.rate);
    std::vector<float> out(count);
    // Oscillators as turning phasors, set right every 4,096 samples so no error builds up.
    struct Oscillator {
        double hz, phase0;
        std::complex<double> now, turn;
    };
    // The mixing below picks these by index, so their order matters. Only real parts are used:
    // phase 0 gives a cosine and -pi/2 a sine, and the 38 kHz wave stays locked to twice the
    // pilot.
    Oscillator osc[] = {{19000.0, 0.0, {}, {}},
                        {440.0, -std::numbers::pi / 2, {}, {}},
                        {1250.0, -std::numbers::pi / 2, {}, {}},
                        {700.0, -std::numbers::pi / 2, {}, {}},
                        {38000.0, 0.0, {}, {}},
                        {57000.0, o.carrier_phase, {}, {}}};
    for (auto& v : osc) v.turn = std::polar(1.0, two_pi * v.hz / o.rate);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / o.rate;
        // This also runs at sample 0, which gives the phasors their first value; until then they
        // are zero.
        if (i % 4096 == 0)
            for (auto& v : osc) v.now = std::polar(1.0, two_pi * v.hz * t + v.phase0);
        double x = o.pilot_level * osc[0].now.real();
        x += o.audio_level * 0.5 * (osc[1].now.real() + osc[2].now.real());
        // A 700 Hz tone times 38 kHz leaves no carrier, only sidebands at 37,300 and 38,700 Hz.
        x += o.stereo_level * osc[3].now.real() * osc[4].now.real();
        // A bit lasts 242.5 samples at the default rate, so its index comes from the time and not
        // from a sample count. During the lead-in the value is negative, and the test below must
        // come before the cast to an unsigned index.
        const double bit_time = (t - o.lead_in_seconds) / bit_seconds;
        if (bit_time >= 0.0 && bit_time < static_cast<double>(levels.size())) {
            const auto k = static_cast<std::size_t>(bit_time);
            // Biphase: a full sine over the bit, positive half first for a 1 level.
            const double shape = std::sin(two_pi * (bit_time - static_cast<double>(k)));
            x += o.rds_level * levels[k] * shape * osc[5].now.real();
        }
        out[i] = static_cast<float>(x);
        for (auto& v : osc) v.now *= v.turn;
    }
    add_noise(out, o.noise_rms, o.seed);
    return out;
}

// ---- Squelch codes ------------------------------------------------------------------------

namespace {

std::vector<float> voice_audio(double seconds, const VoiceOptions& o) {
    const auto count = static_cast<std::size_t>(seconds * audio_rate);
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / audio_rate;
        // A syllable rhythm of 3 a second so the voice comes and goes as speech does.
        const double envelope = 0.6 + 0.4 * std::sin(two_pi * 3.0 * t);
        const double v = std::sin(two_pi * 450.0 * t) + 0.7 * std::sin(two_pi * 1100.0 * t + 1.0) +
                         0.4 * std::sin(two_pi * 2300.0 * t + 2.0);
        // The three sines can reach 1 + 0.7 + 0.4 = 2.1 together, and the envelope runs from 0.2
        // to 1, so the division keeps the voice within voice_level before noise.
        out[i] = static_cast<float>(o.voice_level / 2.1 * envelope * v);
    }
    add_noise(out, o.noise_rms, o.seed);
    return out;
}

}  // namespace

// The tone goes on top of audio that already holds the noise, so noise_rms is applied once.
std::vector<float> ctcss_audio(float tone_hz, double seconds, const VoiceOptions& options) {
    auto out = voice_audio(seconds, options);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] += static_cast<float>(0.1 * std::sin(two_pi * tone_hz * static_cast<double>(i) / audio_rate));
    return out;
}

std::vector<float> dcs_audio(std::uint16_t code, bool inverted, double seconds, const VoiceOptions& options,
                             float tone_hz) {
    // The 23-bit word: the code in bits 0-8, the marker in 9-11, Golay check bits in 12-22.
    std::uint32_t data = (code & 0x1FFu) | 0x800u;
    // The same division as for RDS, with a 12-bit divisor and an 11-bit remainder. Code 023 octal
    // (0x13) gives data 0x813 and check bits 0x763, so the word is 0x763813.
    std::uint32_t value = data << 11;
    for (int bit = 22; bit >= 11; --bit)
        if (value & (1u << bit)) value ^= 0xC75u << (bit - 11);
    std::uint32_t word = data | ((value & 0x7FFu) << 12);
    if (inverted) word = ~word & 0x7FFFFFu;

    auto out = voice_audio(seconds, options);
    const double bit_rate = 134.4;
    // The radios' own low-pass keeps the code below about 300 Hz.
    const double a = 1.0 - std::exp(-two_pi * 300.0 / audio_rate);
    // State of a one-pole filter that moves about 3.9 percent of the way to the target level on
    // each sample. It must live outside the loop, since it rounds the edges between bits.
    double smoothed = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / audio_rate;
        // A bit lasts about 357.1 samples, so its index is worked out afresh from the time and
        // rounding does not add up. The remainder by 23 starts the word again with no gap, about
        // every 0.171 seconds.
        const auto bit_index = static_cast<std::uint64_t>(t * bit_rate);
        const bool bit = (word >> (bit_index % 23)) & 1u;
        smoothed += a * ((bit ? 0.1 : -0.1) - smoothed);
        double x = smoothed;
        // Added after the filter, so the tone keeps its full 0.1 amplitude.
        if (tone_hz > 0.0f) x += 0.1 * std::sin(two_pi * tone_hz * t);
        out[i] += static_cast<float>(x);
    }
    return out;
}

// ---- Morse --------------------------------------------------------------------------------

namespace {

// (key down, seconds) in order, lead-in and tail included.
std::vector<std::pair<bool, double>> keying_steps(std::string_view pattern, const MorseOptions& o) {
    // A generator made anew from the seed on each call gives the same draws in the same order,
    // which is why morse_keying and morse_pattern_audio agree on the jitter.
    std::mt19937 generator(o.seed);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    // At 20 words a minute a unit is 0.06 seconds. The speed must be above zero.
    const double unit = 1.2 / o.words_per_minute;  // seconds
    auto jittered = [&](double units) { return units * unit * (1.0 + o.jitter * spread(generator)); };
    std::vector<std::pair<bool, double>> keying;
    keying.emplace_back(false, o.lead_in_seconds);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '.' || c == '-') {
            keying.emplace_back(true, jittered(c == '.' ? 1.0 : 3.0));
            // The one-unit gap is added only between marks of the same character. Before ' ' or
            // '/' it is left out, because those stand for the whole gap of 3 or 7 units: ".- -"
            // keys down 1, up 1, down 3, up 3, down 3.
            const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
            if (next == '.' || next == '-') keying.emplace_back(false, jittered(1.0));
        } else if (c == ' ') {
            keying.emplace_back(false, jittered(3.0));
        } else if (c == '/') {
            keying.emplace_back(false, jittered(7.0));
        }
    }
    keying.emplace_back(false, o.tail_seconds);
    return keying;
}

}  // namespace

MorseKeying morse_keying(std::string_view pattern, const MorseOptions& options) {
    MorseKeying out;
    for (const auto& [down, seconds] : keying_steps(pattern, options)) {
        // Jitter above 1 can make a step negative; it then counts as zero, so time never runs
        // backwards. With the defaults ".-" gives marks at 0.50 to 0.56 and 0.62 to 0.80, and a
        // total of 1.80 seconds.
        const double length = std::max(seconds, 0.0);
        if (down) out.marks.emplace_back(out.seconds, out.seconds + length);
        out.seconds += length;
    }
    return out;
}

std::vector<float> morse_pattern_audio(std::string_view pattern, const MorseOptions& o) {
    std::vector<float> out;
    double t = 0.0;
    const double ramp = 0.004;  // raised-cosine key edges, as a transmitter shapes them
    for (const auto& [down, seconds] : keying_steps(pattern, o)) {
        // Each step is cut to whole samples, so the audio can fall behind the times of
        // morse_keying by up to a sample a step.
        const auto n = static_cast<std::size_t>(std::max(seconds, 0.0) * audio_rate);
        for (std::size_t i = 0; i < n; ++i) {
            double x = 0.0;
            if (down) {
                const double into = static_cast<double>(i) / audio_rate;
                const double left = seconds - into;
                // Rises from 0 to 1 over the first 4 ms and falls over the last 4 ms. A mark
                // shorter than 8 ms never reaches full level.
                const double edge = std::min({into / ramp, left / ramp, 1.0});
                const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
                x = o.level * gain * std::sin(two_pi * o.tone_hz * t);
            }
            out.push_back(static_cast<float>(x));
            // Time moves on through silence too, so all marks are cut from one unbroken tone.
            t += 1.0 / audio_rate;
        }
    }
    add_noise(out, o.noise_rms, o.seed + 1000);
    return out;
}

// Spaces only set a flag, and the separator is written when the next known character arrives. Runs
// of spaces therefore give one '/', and leading or trailing ones give none: "a  b" becomes
// ".-/-...". An unknown character is skipped and leaves a pending word gap in place.
std::string morse_pattern(std::string_view text) {
    std::string pattern;
    const auto& codes = morse_codes();
    bool word_gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            word_gap = true;
            continue;
        }
        std::string key(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
        if (text[i] == '<') {
            const auto end = text.find('>', i);
            // A '<' that is never closed ends the text here, keeping what was keyed before it.
            if (end == std::string_view::npos) break;
            key = std::string(text.substr(i, end - i + 1));
            // Leaves the index on the '>' so the loop goes on after it. The prosign is looked up
            // as written, without the change to upper case that letters get.
            i = end;
        }
        const auto found = codes.find(key);
        if (found == codes.end()) continue;
        if (!pattern.empty()) pattern += word_gap ? '/' : ' ';
        word_gap = false;
        pattern += found->second;
    }
    return pattern;
}

std::vector<float> morse_audio(std::string_view text, const MorseOptions& options) {
    return morse_pattern_audio(morse_pattern(text), options);
}

// ---- WWV / WWVH ---------------------------------------------------------------------------

std::string time_code_symbols(double minute_utc) {
    const UtcMinute m = utc_minute(minute_utc);
    std::string s(60, '0');
    s[0] = 'N';
    for (int k = 9; k < 60; k += 10) s[static_cast<std::size_t>(k)] = 'M';
    // Writes a number with its lowest bit first, so 3 in four bits reads "1100". The ranges used
    // below stay clear of the markers at 9, 19 and so on up to 59, which are already in place.
    auto put = [&](int first, int bits, unsigned value) {
        for (int b = 0; b < bits; ++b) s[static_cast<std::size_t>(first + b)] = ((value >> b) & 1u) ? '1' : '0';
    };
    // Each decimal digit has its own field. For day 318 of 2023 at 22:13 the year puts 3 at 4 and
    // 2 at 51, the minute 3 at 10 and 1 at 15, the hour 2 at 20 and 2 at 25, and the day 8, 1 and
    // 3 at 30, 35 and 40.
    const unsigned year = m.year % 100;
    put(4, 4, year % 10);
    put(51, 4, year / 10);
    put(10, 4, m.minute % 10);
    put(15, 3, m.minute / 10);
    put(20, 4, m.hour % 10);
    put(25, 2, m.hour / 10);
    put(30, 4, m.day % 10);
    put(35, 4, (m.day / 10) % 10);
    put(40, 2, m.day / 100);
    // Daylight-time and leap-second flags that a clock check does not read.
    s[2] = '1';
    s[55] = '1';
    return s;
}

std::vector<float> time_station_audio(double start_utc, double seconds, const TimeStationOptions& o) {
    const auto count = static_cast<std::size_t>(seconds * audio_rate);
    std::vector<float> out(count);
    const double whole_start = std::floor(start_utc);
    const double part_start = start_utc - whole_start;
    // Every tone is a whole number of hertz, so each repeats every second, that is every 48,000
    // samples: one table a tone over one second's samples, indexed by the sample within it.
    constexpr std::size_t per_second = 48000;
    std::vector<double> frac(per_second), t100(per_second), t600(per_second), t1000(per_second), t1200(per_second);
    for (std::size_t j = 0; j < per_second; ++j) {
        const double since = part_start + static_cast<double>(j) / audio_rate;
        // Position within the true second, not within the table, so a start at a quarter past a
        // second begins at 0.25 and wraps to 0 at entry 36,000. Every tone thus begins at phase
        // zero on the second.
        frac[j] = since - std::floor(since);
        t100[j] = std::sin(two_pi * 100.0 * frac[j]);
        t600[j] = std::sin(two_pi * 600.0 * frac[j]);
        t1000[j] = std::sin(two_pi * 1000.0 * frac[j]);
        t1200[j] = std::sin(two_pi * 1200.0 * frac[j]);
    }
    double cached_minute = -1.0;
    std::string symbols;
    double whole = whole_start - 1.0;  // the second the current sample lies in
    int second = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = i % per_second;
        const double f = frac[j];
        // A fall in the fraction means a new second has begun. Entry 0 compares with the last
        // entry because the table repeats, and sample 0 is forced so that whole, second and
        // symbols are set before use.
        if (i == 0 || f < frac[j == 0 ? per_second - 1 : j - 1]) {
            whole = whole_start + std::floor(part_start + static_cast<double>(i) / audio_rate);
            second = static_cast<int>(std::fmod(whole, 60.0));
            const double minute_start = whole - second;
            // The symbols hold for a whole minute and are built again only when it changes.
            if (minute_start != cached_minute) {
                cached_minute = minute_start;
                symbols = o.forced_symbols.size() == 60 ? o.forced_symbols : time_code_symbols(minute_start);
            }
        }
        const double station_tone = o.both_tones ? 0.5 * (t1000[j] + t1200[j]) : (o.wwvh ? t1200[j] : t1000[j]);
        double x = 0.0;
        if (second == 0 && f < 0.8)
            x += 0.5 * station_tone;  // the minute tone
        else if (f < 0.005 && second != 29 && second != 59)
            x += 0.9 * station_tone;  // the second tick
        // Silent in second 0 and from 45 on; the start at 0.03 leaves quiet around the tick.
        if (second >= 1 && second <= 44 && f >= 0.03 && f < 0.99) x += 0.25 * t600[j];
        if (second != 0) {
            const char symbol = symbols[static_cast<std::size_t>(second)];
            // End times count from the start of the second, so with the start at 0.03 the bursts
            // last 0.77, 0.47 and 0.17 seconds. Forced symbols other than 'M' and '1' are sent as
            // '0'.
            const double end = symbol == 'M' ? 0.8 : symbol == '1' ? 0.5 : 0.2;
            if (f >= 0.03 && f < end) x += o.subcarrier_level * t100[j];
        }
        out[i] = static_cast<float>(x);
    }
    add_noise(out, o.noise_rms, o.seed);
    return out;
}

// ---- Tones --------------------------------------------------------------------------------

std::vector<float> tone_sequence_audio(std::span<const ToneStretch> stretches, float noise_rms, std::uint32_t seed) {
    std::vector<float> out;
    // One running phase, as a tone encoder switches frequency without a jump; 3 ms edges only
    // where a tone starts from or stops into silence.
    double phase = 0.0;
    const double ramp = 0.003;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const auto& s = stretches[k];
        const auto n = static_cast<std::size_t>(s.seconds * audio_rate);
        // The ends of the list count as silence. Two tones back to back get no edge between them,
        // only the change of frequency.
        const bool quiet_before = k == 0 || stretches[k - 1].hz <= 0.0f;
        const bool quiet_after = k + 1 == stretches.size() || stretches[k + 1].hz <= 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            if (s.hz <= 0.0f) {
                out.push_back(0.0f);
                continue;
            }
            const double t = static_cast<double>(i) / audio_rate;
            double edge = 1.0;
            if (quiet_before) edge = std::min(edge, t / ramp);
            if (quiet_after) edge = std::min(edge, (s.seconds - t) / ramp);
            out.push_back(static_cast<float>(s.level * edge * std::sin(phase)));
            // The wrap keeps the phase small over long signals. Silence leaves it alone, so the
            // next tone picks it up where the last one stopped.
            phase = std::fmod(phase + two_pi * s.hz / audio_rate, two_pi);
        }
    }
    add_noise(out, noise_rms, seed);
    return out;
}

std::vector<StereoFrame> to_stereo(std::span<const float> mono) {
    std::vector<StereoFrame> frames;
    frames.reserve(mono.size());
    for (float x : mono) frames.push_back({x, x});
    return frames;
}

std::vector<float> gaussian_noise(std::size_t count, float rms, std::uint32_t seed) {
    std::vector<float> out(count, 0.0f);
    add_noise(out, rms, seed);
    return out;
}

}  // namespace bw::testkit
