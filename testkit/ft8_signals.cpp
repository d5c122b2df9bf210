/*
 * Makes FT8 test signals: message text is packed into a 77-bit payload, extended by a checksum and
 * parity to 174 bits, mapped to 79 tones and mixed with seeded noise into samples.
 * ft8_pack_message tries the standard layout and then free text, while the nonstandard layout has
 * its own entry point. A packer gives nullopt when its input doesn't fit the layout. Payload bits
 * are numbered from the top bit of byte 0 throughout, and the packers, checksum and symbol mapping
 * must agree on that numbering. No state is kept between calls.
 */
#include "testkit/ft8_signals.h"

#include <cmath>
#include <numbers>
#include <random>

#include "src/ham/ft8/tables.h"

namespace bw::testkit {

namespace {

// A character's position in these sets is its digit value in the packed number, so their order and
// length are part of the message format.
constexpr std::string_view free_text_set = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";
constexpr std::string_view call_set = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/";
constexpr std::string_view letters_with_space = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view digits_and_letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view space_digits_and_letters = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

std::optional<unsigned> index_in(std::string_view set, char c) {
    const auto at = set.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return static_cast<unsigned>(at);
}

// A number written in `set` as `text`, most significant first.
std::optional<unsigned __int128> number_in(std::string_view set, std::string_view text) {
    // 13 characters from a set of 42 need 71 bits, more than a 64-bit integer holds.
    unsigned __int128 n = 0;
    for (char c : text) {
        const auto i = index_in(set, c);
        if (!i) return std::nullopt;
        // With call_set, "A1" gives 11 * 38 + 2 = 420.
        n = n * set.size() + *i;
    }
    return n;
}

std::optional<std::uint32_t> standard_call_number(std::string call) {
    // These two prefixes don't fit the pattern of at most six characters with the digit third, so
    // they are swapped for shorter forms: 3DA0XYZ becomes 3D0XYZ.
    if (call.starts_with("3DA0") && call.size() > 4) call = "3D0" + call.substr(4);
    if (call.starts_with("3X") && call.size() > 2 && is_letter(call[2])) call = "Q" + call.substr(2);
    // The call-area digit goes third: one-letter prefixes get a leading space.
    if (call.size() >= 2 && is_digit(call[1]) && (call.size() < 3 || !is_digit(call[2]))) call = " " + call;
    if (call.size() < 3 || call.size() > 6 || !is_digit(call[2])) return std::nullopt;
    call.resize(6, ' ');
    const auto i1 = index_in(space_digits_and_letters, call[0]);
    const auto i2 = index_in(digits_and_letters, call[1]);
    const auto i4 = index_in(letters_with_space, call[3]);
    const auto i5 = index_in(letters_with_space, call[4]);
    const auto i6 = index_in(letters_with_space, call[5]);
    if (!i1 || !i2 || !i4 || !i5 || !i6) return std::nullopt;
    // Each place has its own base: 37, 36, 10, 27, 27, 27. K1ABC is padded to " K1ABC", so the
    // first three places give 20 * 10 + 1 = 201, and the letters 1, 2, 3 bring it to 3,957,069.
    const std::uint32_t m = ((((*i1 * 36 + *i2) * 10 + static_cast<unsigned>(call[2] - '0')) * 27 + *i4) * 27 + *i5) * 27 + *i6;
    // The offset keeps calls clear of the small codes for DE, QRZ and CQ. K1ABC ends as
    // 10,214,965, and the largest call gives exactly 2^28 - 1, the top of the 28-bit field.
    return 6'257'896 + m;
}

std::optional<std::uint32_t> third_field(std::string_view third, bool& r) {
    r = false;
    // Grids take 0 to 32,399 (18 * 18 * 100), so the fixed words start above them. They must be
    // tested first: RR73 also has the form of a grid.
    if (third.empty()) return 32'401;
    if (third == "RRR") return 32'402;
    if (third == "RR73") return 32'403;
    if (third == "73") return 32'404;
    std::string_view grid = third;
    if (grid.starts_with("R ")) {
        r = true;
        grid.remove_prefix(2);
    }
    if (grid.size() == 4 && grid[0] >= 'A' && grid[0] <= 'R' && grid[1] >= 'A' && grid[1] <= 'R' && is_digit(grid[2]) &&
        is_digit(grid[3])) {
        // FN42 gives 5 * 1,800 + 13 * 100 + 42 = 10,342.
        return static_cast<std::uint32_t>((grid[0] - 'A') * 1'800 + (grid[1] - 'A') * 100 + (grid[2] - '0') * 10 +
                                          (grid[3] - '0'));
    }
    // "R " with a space goes with a grid only; a report has its R attached, as in R-05.
    if (r) return std::nullopt;
    std::string_view report = third;
    if (report.starts_with('R')) {
        r = true;
        report.remove_prefix(1);
    }
    if (report.size() != 3 || (report[0] != '+' && report[0] != '-') || !is_digit(report[1]) || !is_digit(report[2])) {
        return std::nullopt;
    }
    const int d = ((report[1] - '0') * 10 + (report[2] - '0')) * (report[0] == '-' ? -1 : 1);
    // -30 maps to 32,405, the first number after the one for 73; anything lower would collide with
    // the fixed words.
    if (d < -30) return std::nullopt;
    return static_cast<std::uint32_t>(32'435 + d);
}

// The results are views into `text`, which must outlive them. Runs of spaces count as one gap.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const auto end = std::min(text.find(' '), text.size());
        out.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

}  // namespace

// Writes the low `width` bits of value, highest first, and leaves other bits alone. Zeros are
// written too, so a field can be overwritten. There is no range check: first + width must stay
// within the payload. For first 74, width 3 and value 4, only bit 74 is set, which is mask 0x20 in
// byte 9.
void ft8_put_bits(Ft8Payload& payload, unsigned first, unsigned width, unsigned __int128 value) {
    for (unsigned i = 0; i < width; ++i) {
        const unsigned bit = first + i;
        const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
        if ((value >> (width - 1 - i)) & 1u) {
            payload[bit / 8] |= mask;
        } else {
            payload[bit / 8] &= static_cast<std::uint8_t>(~mask);
        }
    }
}

Ft8Payload ft8_payload_from_bits(std::string_view bits) {
    Ft8Payload p{};
    // Bits past the end of a short text stay 0, and characters after the 77th are ignored.
    for (unsigned i = 0; i < 77 && i < bits.size(); ++i) ft8_put_bits(p, i, 1, bits[i] == '1' ? 1 : 0);
    return p;
}

std::string ft8_bits_text(const Ft8Payload& payload) {
    std::string text;
    for (unsigned i = 0; i < 77; ++i) text += ((payload[i / 8] >> (7 - i % 8)) & 1u) ? '1' : '0';
    return text;
}

std::optional<std::uint32_t> ft8_pack_call(std::string_view call) {
    if (call == "DE") return 0;
    if (call == "QRZ") return 1;
    if (call == "CQ") return 2;
    if (call.starts_with("CQ ")) {
        const std::string_view rest = call.substr(3);
        if (rest.size() == 3 && is_digit(rest[0]) && is_digit(rest[1]) && is_digit(rest[2])) {
            // "CQ 123" gives 126; the three digits cover 3 to 1,002, and the letter forms follow
            // from 1,003.
            return 3 + static_cast<std::uint32_t>((rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0'));
        }
        if (rest.empty() || rest.size() > 4) return std::nullopt;
        for (char c : rest) {
            if (!is_letter(c)) return std::nullopt;
        }
        // Letters are right-aligned in four places: "CQ DX" is packed as "  DX", 4 * 27 + 24 =
        // 132, giving 1,135. The check above ensures that n has a value.
        const auto n = number_in(letters_with_space, std::string(4 - rest.size(), ' ') + std::string(rest));
        return 1'003 + static_cast<std::uint32_t>(*n);
    }
    return standard_call_number(std::string(call));
}

std::optional<Ft8Payload> ft8_pack_standard(std::string_view first, std::string_view second, std::string_view third) {
    unsigned i3 = 1;
    bool suffix[2] = {false, false};
    std::string_view calls[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        if (calls[k].ends_with("/R") || calls[k].ends_with("/P")) {
            const unsigned kind = calls[k].ends_with("/R") ? 1 : 2;
            // One i3 value covers both calls, so /R on one and /P on the other can't be packed
            // together.
            if (suffix[1 - k] && kind != i3) return std::nullopt;
            i3 = kind;
            suffix[k] = true;
            // The suffix travels as its own bit and must come off here, because
            // standard_call_number refuses a slash.
            calls[k].remove_suffix(2);
        }
    }
    const auto n1 = ft8_pack_call(calls[0]);
    const auto n2 = ft8_pack_call(calls[1]);
    bool r = false;
    const auto g = third_field(third, r);
    if (!n1 || !n2 || !g) return std::nullopt;
    Ft8Payload p{};
    // The fields fill the payload without gaps: 28 + 1 + 28 + 1 + 1 + 15 + 3 = 77 bits.
    ft8_put_bits(p, 0, 28, *n1);
    ft8_put_bits(p, 28, 1, suffix[0]);
    ft8_put_bits(p, 29, 28, *n2);
    ft8_put_bits(p, 57, 1, suffix[1]);
    ft8_put_bits(p, 58, 1, r);
    ft8_put_bits(p, 59, 15, *g);
    ft8_put_bits(p, 74, 3, i3);
    return p;
}

std::optional<Ft8Payload> ft8_pack_free_text(std::string_view text) {
    if (text.size() > 13) return std::nullopt;
    // Padded on the right, so the text is left-aligned, unlike the call in ft8_pack_nonstandard.
    const auto n = number_in(free_text_set, std::string(text) + std::string(13 - text.size(), ' '));
    if (!n) return std::nullopt;
    Ft8Payload p{};
    ft8_put_bits(p, 0, 71, *n);
    return p;  // subtype 0, i3 = 0
}

std::optional<Ft8Payload> ft8_pack_nonstandard(std::string_view call, std::uint16_t hash, bool flip, unsigned nrpt,
                                               bool cq) {
    if (call.empty() || call.size() > 11 || nrpt > 3 || hash > 0xFFF) return std::nullopt;
    // Padding on the left makes leading spaces zeros, and 11 characters from a set of 38 fit in 58
    // bits.
    const auto n = number_in(call_set, std::string(11 - call.size(), ' ') + std::string(call));
    if (!n) return std::nullopt;
    Ft8Payload p{};
    ft8_put_bits(p, 0, 12, hash);
    ft8_put_bits(p, 12, 58, *n);
    ft8_put_bits(p, 70, 1, flip);
    ft8_put_bits(p, 71, 2, nrpt);
    ft8_put_bits(p, 73, 1, cq);
    ft8_put_bits(p, 74, 3, 4);
    return p;
}

std::optional<Ft8Payload> ft8_pack_message(std::string_view text) {
    std::vector<std::string> parts;
    for (auto w : words(text)) parts.emplace_back(w);
    // "CQ DX" and "CQ 123" are one field; "R FN42" is one field.
    if (parts.size() >= 3 && parts[0] == "CQ" && ft8_pack_call("CQ " + parts[1]) && ft8_pack_call(parts[2])) {
        // "CQ DX K1ABC FN42" drops from four parts to three and so can be tried as a standard
        // message. "CQ K1ABC FN42" is left alone, since K1ABC is no valid CQ addition.
        parts[0] += " " + parts[1];
        parts.erase(parts.begin() + 1);
    }
    if (parts.size() == 4 && parts[2] == "R") {
        parts[2] += " " + parts[3];
        parts.pop_back();
    }
    if (parts.size() == 2 || parts.size() == 3) {
        const auto standard = ft8_pack_standard(parts[0], parts[1], parts.size() == 3 ? parts[2] : "");
        if (standard) return standard;
    }
    // Uses the original text, not the joined parts, so its spacing is kept. "TNX BOB 73 GL" has
    // four words and exactly 13 characters, so it lands here.
    return ft8_pack_free_text(text);
}

std::uint16_t ft8_crc14(const Ft8Payload& payload) {
    constexpr std::uint32_t poly = 0x2757;
    std::uint32_t r = 0;
    // The checksum covers the 77 payload bits and five zeros. Each bit is combined with the
    // register's top bit as it enters, so no further 14 zeros have to be shifted through.
    for (unsigned i = 0; i < 82; ++i) {
        const unsigned bit = i < 77 ? (payload[i / 8] >> (7 - i % 8)) & 1u : 0u;
        const unsigned top = (r >> 13) & 1u;
        r = (r << 1) & 0x3FFF;
        if (top ^ bit) r ^= poly;
    }
    return static_cast<std::uint16_t>(r);
}

std::array<std::uint8_t, 174> ft8_codeword(const Ft8Payload& payload) {
    std::array<std::uint8_t, 174> c{};
    for (unsigned i = 0; i < 77; ++i) c[i] = (payload[i / 8] >> (7 - i % 8)) & 1u;
    const std::uint16_t crc = ft8_crc14(payload);
    for (unsigned i = 0; i < 14; ++i) c[77 + i] = (crc >> (13 - i)) & 1u;
    // Parity comes last because each row covers all 91 bits before it, checksum included: 77 + 14
    // + 83 = 174.
    for (unsigned row = 0; row < 83; ++row) {
        unsigned parity = 0;
        for (unsigned k = 0; k < 91; ++k) parity ^= (ft8_ldpc_generator[row][k] == '1') & c[k];
        c[91 + row] = static_cast<std::uint8_t>(parity);
    }
    return c;
}

std::array<std::uint8_t, 79> ft8_symbols(const Ft8Payload& payload) {
    const auto c = ft8_codeword(payload);
    std::array<std::uint8_t, 79> s{};
    // The same seven sync tones stand at the start, middle and end, at symbols 0, 36 and 72.
    for (unsigned k = 0; k < 7; ++k) s[k] = s[36 + k] = s[72 + k] = ft8_costas[k];
    for (unsigned i = 0; i < 58; ++i) {
        const unsigned value = (c[3 * i] << 2) | (c[3 * i + 1] << 1) | c[3 * i + 2];
        // 174 bits make 58 three-bit values. The first 29 go to symbols 7 to 35 and the rest to 43
        // to 71, around the middle sync block.
        s[i < 29 ? 7 + i : 14 + i] = ft8_gray[value];
    }
    return s;
}

double ft8_amplitude(double snr_db, float noise_rms) {
    // A tone of peak A carries A^2 / 2; white noise puts 2,500 / 6,400 of its power in 2,500 Hz.
    const double noise_in_band = static_cast<double>(noise_rms) * noise_rms * 2'500.0 / (ft8_sample_rate / 2.0);
    // With noise_rms 0.1 and 0 dB, noise_in_band is about 0.0039 and the amplitude about 0.088; 20
    // dB more makes it ten times as large.
    return std::sqrt(2.0 * std::pow(10.0, snr_db / 10.0) * noise_in_band);
}

std::vector<float> ft8_slot(std::span<const Ft8Transmission> transmissions, const Ft8SlotOptions& options) {
    std::vector<double> sum(options.samples, 0.0);
    for (const auto& t : transmissions) {
        const auto tones = ft8_symbols(t.payload);
        // The level depends on noise_rms even when the noise is switched off, so a noise_rms of 0
        // makes the transmission silent.
        const double amplitude = ft8_amplitude(t.snr_db, options.noise_rms);
        const auto start = static_cast<long long>(std::llround(t.start_s * ft8_sample_rate));
        // The phase runs on from one symbol to the next, so a tone change makes no jump in the
        // waveform.
        double phase = 0.0;
        for (std::size_t k = 0; k < tones.size(); ++k) {
            const double step = 2.0 * std::numbers::pi * (t.tone_hz + 6.25 * tones[k]) / ft8_sample_rate;
            for (std::size_t i = 0; i < ft8_symbol_samples; ++i) {
                const long long at = start + static_cast<long long>(k * ft8_symbol_samples + i);
                // A transmission may start before the slot or run past its end. The part outside
                // is dropped, but the phase still advances, so the audible part is the same as in
                // a full one.
                if (at >= 0 && at < static_cast<long long>(sum.size())) sum[static_cast<std::size_t>(at)] += amplitude * std::sin(phase);
                phase += step;
            }
            phase = std::fmod(phase, 2.0 * std::numbers::pi);
        }
    }
    if (options.noise && options.noise_rms > 0.0f) {
        // Box-Muller from a fixed engine, so a seed gives the same noise everywhere.
        std::mt19937_64 engine(options.seed);
        // The top 53 bits plus a half, divided by 2^53, can't be 0, which keeps the logarithm
        // below finite.
        auto uniform = [&] { return (static_cast<double>(engine() >> 11) + 0.5) / 9007199254740992.0; };
        // Each pair of draws gives two independent samples; with an odd count the second of the
        // last pair is dropped.
        for (std::size_t i = 0; i < sum.size(); i += 2) {
            const double radius = std::sqrt(-2.0 * std::log(uniform())) * options.noise_rms;
            const double angle = 2.0 * std::numbers::pi * uniform();
            sum[i] += radius * std::cos(angle);
            if (i + 1 < sum.size()) sum[i + 1] += radius * std::sin(angle);
        }
    }
    return std::vector<float>(sum.begin(), sum.end());
}

}  // namespace bw::testkit
