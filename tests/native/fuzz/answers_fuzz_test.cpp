// What comes from outside the user's own files: the website's update.txt and update zip, other
// programs' station lists, the weather service's alerts answer and the orbit service's elements.
#include <cmath>

#include "src/ham/iss.h"
#include "src/presets/presets.h"
#include "src/presets/presets/file.h"
#include "src/presets/presets/station_lists.h"
#include "src/shell/updates/info.h"
#include "src/shell/updates/zip_check.h"
#include "src/weather/weather.h"
#include "testkit/orbit_elements.h"
#include "testkit/stored_zip.h"
#include "tests/native/fuzz/fuzz_harness.h"

namespace bw {
namespace {

using fuzz::Kind;
using fuzz::Reader;

// 64 hexadecimal digits, the length of a SHA-256 written out, so the seeds below have a digest of
// the right form.
const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Puts the checksum of each element line right again, so that a mutated number reaches the
// propagator.
void seal_elements(std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Leaves a carriage return out of the measured length, so lines ending in CRLF are
        // recognised as well as those ending in LF alone.
        std::size_t line_end = end;
        if (line_end > at && text[line_end - 1] == '\r') --line_end;
        // An element line has 69 columns and starts with its number, 1 or 2, and a space. A line
        // whose length or start was mutated away from that is left as it is.
        if (line_end - at == 69 && (text[at] == '1' || text[at] == '2') && text[at + 1] == ' ') {
            int sum = 0;
            // The checksum covers the first 68 columns: digits count their value, a minus sign
            // counts 1 and anything else 0. In the element line written out in the seeds below,
            // the digits make 139 and the two minus signs 2, so 141 % 10 puts a 1 in the last
            // column.
            for (std::size_t i = at; i < at + 68; ++i) {
                if (text[i] >= '0' && text[i] <= '9') sum += text[i] - '0';
                if (text[i] == '-') sum += 1;
            }
            text[at + 68] = static_cast<char>('0' + sum % 10);
        }
        // Only one character was overwritten, so end still marks the line break. For a last line
        // without one this steps past the size and ends the loop.
        at = end + 1;
    }
}

std::vector<Reader> answer_readers() {
    std::vector<Reader> readers;
    // The seeds mix line endings, repeat the Zip key, put a sign on the size and go just past
    // integer limits: 4294967296 is 2^32 and 18446744073709551616 is 2^64. The last is a web page
    // in place of the expected text.
    readers.push_back(Reader{
        "update.txt",
        Kind::Text,
        {"Version: 0.7.2\nZip: sdr-0.7.2.zip\nSize: 1234\nSHA-256: " + digest +
             "\n\nVersion 0.7.3 - June\n- three\r\nVersion 0.7.2 - May\n- two\nVersion 0.7.1 - April\n- one\n",
         "Zip: first.zip\r\nVersion: 0.7.2\r\nSize: +5\r\nSHA-256: " + digest + "\r\nZip:  last.zip \r\n\r\nnotes",
         "Version: 4294967296.0\nZip: a.zip\nSize: 18446744073709551616\nSHA-256: " + digest + "\n\n",
         "<html><body>Not found</body></html>"},
        [](std::string_view text) {
            // The helpers take fields of a parsed answer, so they run only when parsing succeeds.
            // The notes are also asked for with a version that is not one.
            if (const auto info = parse_update_info(text)) {
                (void)whats_new_text(info->notes, "0.7.1");
                (void)whats_new_text(info->notes, "not a version");
                (void)percent_encode(info->zip);
                // A parsed answer does not settle that its version reads as numbers, so that is
                // tried separately before comparing.
                if (const auto v = parse_version(info->version)) (void)version_newer(*v, Version{0, 7, 1});
            }
        },
        {},
        {}});
    // Besides two ordinary archives, the seeds hold names that climb out of the folder or give a
    // drive, an entry with link attributes, and a bare end record: 4 signature bytes and 18 zeros,
    // an archive without entries.
    readers.push_back(
        Reader{"update zip",
               Kind::Bytes,
               {testkit::stored_zip({{"Brindlewick's SDR/", ""},
                                     {"Brindlewick's SDR/BrindlewicksSDR.exe", "MZ program"},
                                     {"Brindlewick's SDR/docs/Change log.txt", "Version 0.7.2 - May\r\n"}}),
                testkit::stored_zip({{"BrindlewicksSDR.exe", "MZ"}, {"docs/manual.html", "<html></html>"}}, true),
                testkit::stored_zip({{"../outside.exe", "MZ"},
                                     {"C:\\Windows\\x.dll", "MZ"},
                                     {"link", "target", 0x0314, testkit::unix_link_attributes}}),
                "PK\x05\x06" + std::string(18, '\0')},
               [](std::string_view zip) {
                   (void)check_update_zip(zip);
                   // The directory is read whatever check_update_zip answered, so the functions
                   // for single entries also meet archives that the check may have refused.
                   if (const auto entries = read_zip_directory(zip))
                       for (const auto& e : *entries) {
                           (void)zip_data_offset(zip, e);
                           (void)safe_zip_name(e.name);
                           (void)e.is_link();
                       }
               },
               {},
               {}});
    // The seeds cover name=frequency lines, tab-separated columns and the program's own preset
    // format with a line appended. The last has awkward values: nan, 1e400, which is beyond a
    // double, an empty name and key, and bytes that are not valid UTF-8.
    readers.push_back(Reader{"station lists",
                             Kind::Text,
                             {"[Favourites]\r\nWXYZ=100.7\r\nMarine 16=156.800\r\n3=101.1 MHz\r\n",
                              "WXYZ\t100.7\tfm\twfm\t3\r\nMarine\t156.8\tnone\tnfm\r\n",
                              format_presets(default_presets()) + "slot\t-\t1\t100.7\tfm\twfm\tWXYZ\r\n",
                              "name=nan\r\n1e400=x\r\n=\r\n\xff\xfe=99.9\r\nquick 99999999999=88.1\r\n"},
                             [](std::string_view text) {
                                 // One parsed list is added twice to the same presets, with
                                 // different modes and flags, so the second call meets whatever
                                 // the first left. Formatting comes last, to put imported names
                                 // and numbers through the writer.
                                 const auto stations = parse_station_list(text);
                                 Presets presets = default_presets();
                                 (void)add_imported_presets(presets, stations, 0, Mode::Nfm, true);
                                 (void)add_imported_presets(presets, stations, 0, Mode::Am, false);
                                 (void)format_presets(presets);
                             },
                             {},
                             {}});
    // The seeds include a number where text belongs, null properties, 1e999 beyond the range of a
    // double, deep nesting of arrays, an escaped NUL, and a server's error page instead of JSON.
    readers.push_back(Reader{
        "weather alerts answer",
        Kind::Text,
        {R"({"type": "FeatureCollection", "features": [{"properties": {"event": "Tornado Warning",
             "status": "Actual", "areaDesc": "Travis, TX", "severity": "Extreme"}},
             {"properties": {"event": "Flood Watch", "status": "Test"}}]})",
         R"({"features": [{"properties": {"event": 7, "status": "Actual"}}, {"properties": null}, 1e999, -0]})",
         R"({"features": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
         R"({"features": [{"properties": {"event": "Heat \ud83d\ude00 Advisory \u0000", "status": "Actual"}}]}  )",
         "<html>503 Service Unavailable</html>"},
        [](std::string_view text) { (void)parse_weather_alerts(text); },
        {},
        {}});
    // This reader passes seal_elements as its last field; without it a changed digit would usually
    // leave a wrong checksum.
    readers.push_back(
        Reader{"orbit elements",
               Kind::Text,
               {testkit::station_elements_text(1'741'348'800.0), testkit::station_elements_text(946'684'800.0),
                "1 25544U 98067A   25066.50000000  .00016717  00000-0  30270-3 0  9990\r\n", "No GP data found"},
               [](std::string_view text) {
                   const auto orbit = parse_orbit_elements(text);
                   if (!orbit) return;
                   // A fixed instant instead of the clock, so that an input gives the same
                   // calculation on each run. The calls use it as it is, 600 seconds later and
                   // 86,400 seconds earlier, for places both north and south of the equator.
                   const double at = 1'741'348'800.0;
                   (void)look_angles(*orbit, 40.7, -74.0, at);
                   (void)doppler_frequency(*orbit, 40.7, -74.0, 145'800'000, at + 600.0);
                   (void)doppler_offset(437'550'000, orbit, HomeLocation{-33.9, 151.2}, at - 86'400.0);
                   (void)find_passes(*orbit, 40.7, -74.0, at, 2.0);
               },
               {},
               seal_elements});
    return readers;
}

BW_FUZZ_READERS(WebAnswers, answer_readers());

}  // namespace
}  // namespace bw
