#pragma once
// Every reader of outside input is fed a few real and broken examples and thousands of seeded
// mutations of them. Nothing may crash or trip the sanitizers, a file the program writes must
// read back as it was (load, save, load gives the same record), and what a reader gives must be
// of its stated form: places on the globe, texts of valid UTF-8 without control characters,
// numbers finite and within their ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/unicode.h"
#include "testkit/temp_folder.h"

namespace bw::fuzz {

// Mutations made of each reader's examples: over all readers some thousands, seconds under the
// sanitizers. BW_FUZZ_MUTATIONS=N makes a longer run with other seeds.
inline int mutations_per_reader() {
    const char* n = std::getenv("BW_FUZZ_MUTATIONS");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 600;
}

enum class Kind : std::uint8_t { Text, Bytes };

struct Reader {
    const char* name;
    Kind kind;
    std::vector<std::string> corpus;
    // Reads the input as the program would; it must not crash.
    std::function<void(std::string_view)> read;
    // For files the program writes: load, save, load. Nothing when both loads are equal, else what
    // differs.
    std::function<std::optional<std::string>(std::string_view)> round_trip;
    // Puts a mutated example's checks right again (a parity, a checksum), so that half the
    // mutations reach the reader past them.
    std::function<void(std::string&)> seal;
    // How many ordinary inputs one of this reader's takes to read (seconds of samples): it gets
    // that many times fewer mutations, so that the whole run stays at seconds.
    int cost = 1;
    // Examples that take long to make (seconds of samples), made when the reader runs rather than
    // when the program starts, which makes every reader of the program.
    std::function<std::vector<std::string>()> examples = {};
};

inline std::vector<std::string> corpus_of(const Reader& reader) {
    return reader.examples ? reader.examples() : reader.corpus;
}

inline void PrintTo(const Reader& reader, std::ostream* out) {
    *out << reader.name;
}

// ---- Inputs as readers take them ----

template <class Bytes>
std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Byte i of the input, 0 past its end.
inline std::uint8_t byte_at(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

// Samples as their bytes, so that byte mutations make odd numbers of every kind.
inline std::string floats_text(std::span<const float> samples) {
    std::string out(samples.size() * sizeof(float), '\0');
    if (!samples.empty()) std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

inline std::vector<float> floats_of(std::string_view bytes) {
    std::vector<float> out(bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// Readers that take a path get the input as a file of its own.
inline std::filesystem::path file_holding(std::string_view bytes, std::string_view name) {
    const auto folder = testkit::test_folder_path("fuzz");
    std::filesystem::create_directories(folder);
    const auto file = folder / std::string(name);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// A byte string as a C string literal, for a failure message that can go straight into the corpus.
inline std::string escaped(std::string_view bytes) {
    std::string out = "\"";
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            out += "\"\"";  // so that a following hex digit isn't read into the escape
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }

    std::string mutate(std::string input, Kind kind) {
        const std::size_t changes = 1 + below(3);
        for (std::size_t i = 0; i < changes; ++i)
            input = kind == Kind::Text ? text_change(std::move(input)) : byte_change(std::move(input));
        return input;
    }

private:
    std::string text_change(std::string s) {
        static const char* const huge[] = {"99999999999999999999999",
                                           "4294967296",
                                           "4294967295",
                                           "18446744073709551616",
                                           "-2147483649",
                                           "65536",
                                           "1e308",
                                           "1e-400",
                                           "-0",
                                           "340282366920938463463374607431768211456",
                                           "0000000000000000000001",
                                           "-99999999999",
                                           "1.7976931348623157e309"};
        static const char* const not_numbers[] = {"nan",   "NaN", "-nan", "inf", "-inf", "Infinity",
                                                  "1e999", "+",   "-",    ".",   "1..2", "0x10"};
        static const std::string_view odd_bytes[] = {std::string_view("\0", 1),
                                                     "\r",
                                                     "\n",
                                                     "\t",
                                                     "\x1b",
                                                     "\x7f",
                                                     "\x01",
                                                     "\xc2\x85",
                                                     "\xe2\x80\xa8",
                                                     "\xff",
                                                     "\xc3",
                                                     "\xed\xa0\x80",
                                                     "\xf4\x90\x80\x80",
                                                     "\xc0\xaf",
                                                     "\xef\xbb\xbf",
                                                     "#",
                                                     "=",
                                                     "\r\n\r\n"};
        switch (below(9)) {
            case 0:
                return byte_change(std::move(s));
            case 1: {  // a line repeated
                const auto [from, to] = a_line(s);
                const std::string line = s.substr(from, to - from);
                std::string copies;
                for (std::size_t n = 1 + below(40); n > 0; --n) copies += line;
                s.insert(to, copies);
                return s;
            }
            case 2:  // a huge number
                return replace_number(std::move(s), huge[below(std::size(huge))]);
            case 3:  // a number that isn't one
                return replace_number(std::move(s), not_numbers[below(std::size(not_numbers))]);
            case 4: {  // a control character or a broken byte sequence
                s.insert(below(s.size() + 1), odd_bytes[below(std::size(odd_bytes))]);
                return s;
            }
            case 5: {  // a field emptied or cut between its separators
                if (s.empty()) return s;
                const std::size_t at = below(s.size());
                const std::size_t start = s.find_last_of("\t=,\r\n", at);
                const std::size_t from = start == std::string::npos ? 0 : start + 1;
                const std::size_t end = s.find_first_of("\t=,\r\n", at);
                s.erase(from, (end == std::string::npos ? s.size() : end) - from);
                return s;
            }
            case 6: {  // two lines swapped
                const auto [a_from, a_to] = a_line(s);
                const std::string a = s.substr(a_from, a_to - a_from);
                s.erase(a_from, a_to - a_from);
                const auto [b_from, b_to] = a_line(s);
                s.insert(b_to, a);
                (void)b_from;
                return s;
            }
            case 7: {  // a long run of one character
                s.insert(below(s.size() + 1), std::string(1 + below(5000), "a9 \t,;#"[below(7)]));
                return s;
            }
            default: {  // a line cut short
                const auto [from, to] = a_line(s);
                if (to > from) s.erase(from + below(to - from), to - from - below(to - from));
                return s;
            }
        }
    }

    std::string byte_change(std::string s) {
        switch (below(7)) {
            case 0:  // bit flips
                for (std::size_t n = 1 + below(4); n > 0 && !s.empty(); --n)
                    s[below(s.size())] ^= static_cast<char>(1u << below(8));
                return s;
            case 1:  // cut short
                s.resize(below(s.size() + 1));
                return s;
            case 2: {  // bytes put in
                std::string bytes(1 + below(16), '\0');
                for (char& c : bytes) c = static_cast<char>(random_());
                s.insert(below(s.size() + 1), bytes);
                return s;
            }
            case 3: {  // a stretch repeated
                if (s.empty()) return s;
                const std::size_t from = below(s.size());
                const std::size_t length = 1 + below(std::min<std::size_t>(s.size() - from, 64));
                s.insert(from, s.substr(from, length));
                return s;
            }
            case 4: {  // a stretch taken out
                if (s.empty()) return s;
                const std::size_t from = below(s.size());
                s.erase(from, 1 + below(std::min<std::size_t>(s.size() - from, 64)));
                return s;
            }
            case 5:  // an extreme byte
                if (!s.empty()) s[below(s.size())] = "\x00\xff\x7f\x80\x01\xfe"[below(6)];
                return s;
            default:  // a byte at random
                if (!s.empty()) s[below(s.size())] = static_cast<char>(random_());
                return s;
        }
    }

    // A line of the text with its line end: [from, to).
    std::pair<std::size_t, std::size_t> a_line(const std::string& s) {
        if (s.empty()) return {0, 0};
        const std::size_t at = below(s.size());
        const std::size_t before = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = (before == std::string::npos || at == 0) ? 0 : before + 1;
        const std::size_t end = s.find('\n', at);
        return {from, end == std::string::npos ? s.size() : end + 1};
    }

    std::string replace_number(std::string s, std::string_view with) {
        std::vector<std::pair<std::size_t, std::size_t>> numbers;
        for (std::size_t i = 0; i < s.size();) {
            if (s[i] >= '0' && s[i] <= '9') {
                std::size_t j = i;
                while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
                numbers.emplace_back(i, j - i);
                i = j;
            } else {
                ++i;
            }
        }
        if (numbers.empty()) {
            s.insert(below(s.size() + 1), with);
            return s;
        }
        const auto [at, length] = numbers[below(numbers.size())];
        s.replace(at, length, with);
        return s;
    }

    std::mt19937 random_;
};

// ---- Checks of what a reader gives ----

// What the checks found wrong with the output of the input under way.
inline std::vector<std::string>& findings() {
    thread_local std::vector<std::string> list;
    return list;
}

inline void found(std::string what) {
    if (findings().size() < 4) findings().push_back(std::move(what));
}

inline std::string number_text(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

enum class Breaks : std::uint8_t { None, LineFeeds };

// Valid UTF-8 without control characters (C0, DEL and C1); with LineFeeds the text may break its
// lines with "\n" or "\r\n".
inline void check_text(std::string_view what, std::string_view text, Breaks breaks = Breaks::None) {
    if (!bw::is_valid_utf8(text)) {
        found(std::string(what) + " isn't valid UTF-8: " + escaped(text));
        return;
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const char32_t c = bw::next_code_point(text, at);
        if (breaks == Breaks::LineFeeds && (c == U'\n' || (c == U'\r' && at < text.size() && text[at] == '\n')))
            continue;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            found(std::string(what) + " holds a control character at byte " + std::to_string(from) + ": " +
                  escaped(text));
            return;
        }
    }
}

inline void check_finite(std::string_view what, double value) {
    if (!std::isfinite(value)) found(std::string(what) + " is " + number_text(value));
}

// A number within [lowest, highest]; NaN is never within.
template <class T, class U>
void check_within(std::string_view what, T value, U lowest, U highest) {
    if (!(value >= lowest && value <= highest))
        found(std::string(what) + " is " + number_text(static_cast<double>(value)) + ", outside " +
              number_text(static_cast<double>(lowest)) + " to " + number_text(static_cast<double>(highest)));
}

inline void check_place(std::string_view what, double latitude, double longitude) {
    check_within(std::string(what) + "'s latitude", latitude, -90.0, 90.0);
    check_within(std::string(what) + "'s longitude", longitude, -180.0, 180.0);
}

// Every character of the text is one of `allowed`.
inline void check_characters(std::string_view what, std::string_view text, std::string_view allowed) {
    for (char c : text)
        if (allowed.find(c) == std::string_view::npos) {
            found(std::string(what) + " holds " + escaped(std::string_view(&c, 1)) + ": " + escaped(text));
            return;
        }
}

inline void check(bool ok, std::string_view what) {
    if (!ok) found(std::string(what));
}

// The examples, then the mutations of each, every input once.
inline std::vector<std::string> inputs_of(const Reader& reader, const std::vector<std::string>& corpus,
                                          std::uint32_t seed) {
    std::vector<std::string> inputs = corpus;
    if (corpus.empty()) return inputs;
    const int mutations = std::max(mutations_per_reader() / std::max(reader.cost, 1), 8);
    Mutator mutator(seed + static_cast<std::uint32_t>(mutations));
    for (int i = 0; i < mutations; ++i) {
        std::string input = mutator.mutate(corpus[i % corpus.size()], reader.kind);
        // Mutations of mutations now and then reach further from the examples.
        if (i % 5 == 4) input = mutator.mutate(std::move(input), reader.kind);
        if (reader.seal && i % 2 == 0) reader.seal(input);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

inline std::uint32_t seed_of(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

// The input for a failure message: itself when short, else its place in the run.
inline std::string input_text(std::size_t examples, const std::vector<std::string>& inputs, std::size_t index) {
    if (inputs[index].size() <= 400) return escaped(inputs[index]);
    const bool example = index < examples;
    return std::string(example ? "example " : "input ") + std::to_string(index) + " (" +
           std::to_string(inputs[index].size()) + " bytes)";
}

inline void run_reads(const Reader& reader) {
    const std::vector<std::string> corpus = corpus_of(reader);
    const std::vector<std::string> inputs = inputs_of(reader, corpus, seed_of(reader.name));
    int failures = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        findings().clear();
        reader.read(inputs[i]);
        if (findings().empty()) continue;
        std::string all;
        for (const std::string& f : findings()) all += (all.empty() ? "" : "; ") + f;
        ADD_FAILURE() << reader.name << ": " << all << ", after reading " << input_text(corpus.size(), inputs, i);
        if (++failures == 3) return;
    }
}

inline void run_round_trips(const Reader& reader) {
    int failures = 0;
    for (const std::string& input : inputs_of(reader, corpus_of(reader), seed_of(reader.name))) {
        if (const auto differs = reader.round_trip(input)) {
            ADD_FAILURE() << reader.name << " doesn't read back as it was (" << *differs << ") after reading "
                          << escaped(input);
            if (++failures == 3) return;
        }
    }
}

inline std::string reader_name(const ::testing::TestParamInfo<Reader>& info) {
    std::string name;
    for (char c : std::string_view(info.param.name))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
    return name;
}

// What differs between two loads, told by the texts they save as.
template <class Record, class Save>
std::optional<std::string> compare_loads(const Record& first, const Record& second, Save save) {
    if (first == second) return std::nullopt;
    return "first saved as " + escaped(save(first)) + ", then as " + escaped(save(second));
}

inline std::vector<Reader> writers_of(std::vector<Reader> readers) {
    std::erase_if(readers, [](const Reader& r) { return !r.round_trip; });
    return readers;
}

inline void run_round_trip_check(const Reader& reader) { run_round_trips(reader); }

class FuzzedReader : public ::testing::TestWithParam<Reader> {
protected:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(testkit::test_folder_path("fuzz"), ec);
    }
};

}  // namespace bw::fuzz

// Every reader of a group is fed its inputs; those of files the program writes also read back.
#define BW_FUZZ_READERS(Suite, readers)                                                                   \
    class Suite : public ::bw::fuzz::FuzzedReader {};                                                     \
    TEST_P(Suite, NothingCrashes) {                                                                       \
        ::bw::fuzz::run_reads(GetParam());                                                                \
    }                                                                                                     \
    INSTANTIATE_TEST_SUITE_P(Readers, Suite, ::testing::ValuesIn(readers), ::bw::fuzz::reader_name);      \
    class Suite##Saved : public ::bw::fuzz::FuzzedReader {};                                              \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite##Saved);                                          \
    TEST_P(Suite##Saved, ReadsBackEqual) {                                                                \
        ::bw::fuzz::run_round_trip_check(GetParam());                                                     \
    }                                                                                                     \
    INSTANTIATE_TEST_SUITE_P(Writers, Suite##Saved, ::testing::ValuesIn(::bw::fuzz::writers_of(readers)), \
                             ::bw::fuzz::reader_name)
