// The user's data files: hand-edited, cut short by a full disk, or from another version. Each is
// read as the program reads it at start-up, and each file the program writes reads back as it was.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "src/listening/pagers.h"
#include "src/listening/talkgroups.h"
#include "src/presets/presets.h"
#include "src/presets/presets/file.h"
#include "src/presets/ranges.h"
#include "src/sensors/sensors/names.h"
#include "src/shell/listening_log.h"
#include "src/shell/settings.h"
#include "src/sky/skysession/records.h"
#include "src/sticks/sticks/choices.h"
#include "testkit/temp_folder.h"
#include "tests/native/fuzz/fuzz_harness.h"

namespace bw {
namespace {

using fuzz::compare_loads;
using fuzz::file_holding;
using fuzz::Kind;
using fuzz::Reader;

// The presets here use the cases a plain list would miss: a slot with no band, a bank with an
// empty slot between two filled ones, and a name with two-byte and three-byte UTF-8 characters.
// Slots 0 and 3 are overwritten in place, so the first default bank must have at least four slots.
Presets some_presets() {
    Presets p = default_presets();
    p.banks[0].slots[0] = Preset{Band::FmBroadcast, "WXYZ", 100'700'000, Mode::Wfm};
    p.banks[0].slots[3] = Preset{std::nullopt, "Marine 16", 156'800'000, Mode::Nfm};
    // The gap in the middle matters: the third preset has to come back as slot 2, so the text must
    // carry slot positions and not just the order of the presets.
    p.banks.push_back(Bank{"Police",
                           {Preset{std::nullopt, "Dispatch", 460'125'000, Mode::Nfm}, std::nullopt,
                            Preset{std::nullopt, "Caf\xc3\xa9 \xe2\x98\x80", 7'074'000, Mode::Usb}},
                           true,
                           true});
    p.control_channels = {851'012'500, 770'000'000};
    return p;
}

std::string pagers_of(const std::vector<PagerName>& list) {
    return pagers_text(list);
}

// Compares two loads entry by entry, order included. The tones are compared as stored bytes, so a
// value that comes back one rounding step away is a difference, while a NaN matches a NaN with the
// same bits, which == would refuse.
bool same_pagers(const std::vector<PagerName>& a, const std::vector<PagerName>& b) {
    // Must come before the loop, which indexes b with a's positions.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Bit for bit, so that -0 and 0 differ and NaN is never equal.
        if (std::memcmp(&a[i].tone_a, &b[i].tone_a, sizeof(float)) != 0 ||
            std::memcmp(&a[i].tone_b, &b[i].tone_b, sizeof(float)) != 0 || a[i].name != b[i].name)
            return false;
    }
    return true;
}

// Fills the optional fields and the lists, so that their lines are in the seed text for mutations
// to work on; a default Settings is the other seed and covers the unset side. The values hold
// characters that a line format could trip over: spaces, parentheses, backslashes and a colon.
Settings some_settings() {
    Settings s;
    s.home = HomeLocation{40.7128, -74.006};
    s.home_zip = "10001";
    s.sound_card = "Speakers (High Definition Audio)";
    s.band_last_frequencies = {{Band::FmBroadcast, 101'100'000}};
    // Deliberately not in ascending order, so the seed text also shows the reader a list that is
    // unsorted.
    s.skip_list = {162'550'000, 146'520'000};
    s.weather_watch_counties = std::vector<std::string>{"036061", "036047"};
    s.alert_checklist = std::vector<std::string>{"Tornado Warning", "Flood Watch"};
    s.scan_level = 12;
    s.plane_logs = true;
    s.alert_file = "C:\\Users\\Pat\\Music\\alert.wav";
    s.skip_version = "2.1.0";
    return s;
}

// One radio id appears as the main choice, a band's choice, a named radio and a seen radio, while
// the second seen id has no name. The ids contain "|", which the file's format has to let through
// in keys as well as values.
RadioChoices some_choices() {
    RadioChoices c;
    c.radio = "Maker|Alpha|1";
    c.planes = "any";
    c.band_choices = {{"fm", "Maker|Alpha|1"}};
    c.names = {{"Maker|Alpha|1", "Kitchen stick"}};
    c.seen = {"Maker|Alpha|1", "Maker|Beta|2"};
    return c;
}

// Builds one Reader per file: its name, its kind, the seed inputs, a function that reads an input
// through to its later uses, a function that checks the save and reload, and a last slot that
// stays empty here because none of these files needs a check made again after a mutation. The
// check returns nullopt when both loads agree and a description when they differ. A new file is
// covered by pushing its Reader here.
std::vector<Reader> file_readers() {
    std::vector<Reader> readers;
    readers.push_back(Reader{
        "presets.txt",
        Kind::Text,
        {format_presets(some_presets()), format_presets(default_presets()),
         // The old one-list format.
         "WXYZ\t100.7\tfm\twfm\t3\r\nMarine\t156.8\tnone\tnfm\r\n",
         // A bank of four billion slots, a slot past its bank's end, names with "#" and tabs.
         "# Brindlewick's SDR preset banks\r\nbank\t-\t4294967295\t-\tHuge\r\nslot\t-\t7\t146.52\tnone\tnfm\t#1\r\n"
         "cc\t-\t851.0125\r\nbank\t-\t2\tcl\tTwo\r\nslot\t-\t1\t-0\tnone\tam\tZero\r\nslot\t-"
         "\t2\tinf\tnone\tam\tx\r\n"},
        [](std::string_view text) { (void)format_presets(parse_presets(text).presets); },
        [](std::string_view text) {
            // The comparison starts from what the first load kept, not from the input text. A
            // damaged line may be dropped or corrected on that load; what is required is that
            // everything kept survives one save and one more load unchanged. The other readers
            // below follow the same rule.
            const Presets first = parse_presets(text).presets;
            return compare_loads(first, parse_presets(format_presets(first)).presets, format_presets);
        },
        {}});
    // The second seed has a range of 180,000 with a step of 20,000, nine whole steps. The third
    // has signs, a surplus field, a missing name and 4294967296, which is 2^32 and so one more
    // than an unsigned 32-bit number can hold.
    readers.push_back(
        Reader{"scan ranges.txt",
               Kind::Text,
               {format_scan_ranges(ham_band_ranges()),
                "2 meter simplex\t146400000\t146580000\t20000\tnfm\r\nAir band\t118000000\t137000000\t25000\tam\r\n",
                "Minus\t-146000000\t147000000\t1000\tnfm\nPlus\t+146000000\t147000000\t1000\tnfm\textra field\n"
                "Too big\t146000000\t4294967296\t1000\tnfm\n# comment\t1\t2\t3\tam\n\tNameless\t1\t2\tcw\n"},
               [](std::string_view text) {
                   // A mutation can turn an end or a step into any number the parser accepts, so
                   // every parsed range goes through the check and the label, whether or not it is
                   // usable.
                   for (const ScanRange& r : parse_scan_ranges(text)) {
                       (void)check_range(r);
                       (void)range_label(r);
                       // check_range gives back something only when it objects to the range. The
                       // tuning test and the frequency list run just for ranges it accepts, so
                       // keep this condition: the list is built in memory from the ends and the
                       // step, and must not be asked for on a refused range.
                       if (!check_range(r)) {
                           (void)fits_one_tuning(r);
                           (void)range_frequencies(r).size();
                       }
                   }
               },
               [](std::string_view text) {
                   const auto first = parse_scan_ranges(text);
                   return compare_loads(first, parse_scan_ranges(format_scan_ranges(first)), format_scan_ranges);
               },
               {}});
    // The tones are floats written as decimals, so the seeds include 433.7 and 0.1, which have no
    // exact binary form, 3e38, close to the largest float of about 3.4e38, and nan and inf as
    // words. The pair 1000 and 1500 occurs twice in the second seed, once with an empty name.
    readers.push_back(Reader{
        "pagers.txt",
        Kind::Text,
        {pagers_text({{1000.0f, 1500.0f, "Fire station 3"}, {349.0f, 433.7f, "Caf\xc3\xa9"}}),
         "1000.0\t1500.0\tFire\r\n0.1\t3e38\tTiny and huge\r\n-5\t100\tNegative\r\n1000\t1500\t\r\nnan\tinf\tOdd\r\n"},
        [](std::string_view text) {
            // load_pagers works on a file, not on text, so the input is first put in a file of the
            // right name.
            const auto list = load_pagers(file_holding(text, "pagers.txt"));
            for (const auto& p : list) (void)tone_pair_text(p.tone_a, p.tone_b);
            (void)pager_name_for_tones(list, 1000.0f, 1500.0f);
        },
        [](std::string_view text) -> std::optional<std::string> {
            // The first list is complete in memory before the second file is made, so it does not
            // matter that both files have the same name.
            const auto first = load_pagers(file_holding(text, "pagers.txt"));
            const auto second = load_pagers(file_holding(pagers_text(first), "pagers.txt"));
            // Uses same_pagers and not compare_loads, since the tones have to be compared by their
            // bits.
            if (same_pagers(first, second)) return std::nullopt;
            return "first saved as " + fuzz::escaped(pagers_of(first)) + ", then as " +
                   fuzz::escaped(pagers_of(second));
        },
        {}});
    // The seeds sit on both sides of the 16-bit limit, 65535 and 65536, and include a name that
    // starts with "#", a signed number, padding around both fields and an empty name.
    readers.push_back(Reader{
        "talkgroups.txt",
        Kind::Text,
        {talkgroups_line({101, "Fire dispatch"}) + talkgroups_line({65535, "Top"}) + talkgroups_line({1, "#1 unit"}),
         "+7\tSeven\r\n65536\tToo big\r\n 12 \t  Spaced  \r\n-1\tNegative\r\n99\t\r\n"},
        [](std::string_view text) {
            const auto names = load_talkgroups(file_holding(text, "talkgroups.txt"));
            TalkgroupChoices choices;
            // Marks each named talkgroup as heard, in file order and with any repeats, so that the
            // row list is built from numbers the mutated file supplied.
            for (const auto& n : names) choices.heard.push_back(n.talkgroup);
            for (auto tg : talkgroup_rows(choices, names)) (void)talkgroup_row_text(names, choices, tg);
        },
        [](std::string_view text) {
            const auto first = load_talkgroups(file_holding(text, "talkgroups.txt"));
            std::string saved;
            // The saved file is simply the lines joined together. talkgroups_line has to bring its
            // own line end, as the first seed also relies on.
            for (const auto& n : first) saved += talkgroups_line(n);
            const auto second = load_talkgroups(file_holding(saved, "talkgroups.txt"));
            return compare_loads(first, second, [](const std::vector<NamedTalkgroup>& list) {
                std::string t;
                for (const auto& n : list) t += talkgroups_line(n);
                return t;
            });
        },
        {}});
    // Talkgroup 3 is in both lists of the first seed, so a number that is heard and ignored has to
    // survive the round trip. The others repeat a line, misspell a key, leave a key empty and go
    // outside 16 bits with 70000 and -1.
    readers.push_back(Reader{"talkgroup choices.txt",
                             Kind::Text,
                             {talkgroup_choices_text({{5, 3, 65535}, {3}}),
                              "heard=5\r\nheard=5\r\nignore = 7\r\nignored=9\r\nheard=x\r\n=3\n",
                              "encrypted=5\r\nheard=70000\r\nignore=-1\r\n"},
                             [](std::string_view text) {
                                 const auto choices = parse_talkgroup_choices(text);
                                 (void)ignored_talkgroups(choices);
                             },
                             [](std::string_view text) {
                                 const auto first = parse_talkgroup_choices(text);
                                 return compare_loads(first, parse_talkgroup_choices(talkgroup_choices_text(first)),
                                                      talkgroup_choices_text);
                             },
                             {}});
    // A record's place in the list decides its label, so the empty entries must stay where they
    // are: the fourth one, with the value 12, is the most planes in a session. In the text seed,
    // 1e400 is beyond the largest double, about 1.8e308.
    readers.push_back(Reader{
        "Plane records.txt",
        Kind::Text,
        {write_plane_records(
             {PlaneRecord{"Plane A1B2C3, 182 miles northwest, 37,000 feet", "December 18, 2026, 3:07 PM", 182.3},
              PlaneRecord{"Plane A1B2C3", "December 18, 2026, 3:07 PM", 37000}, std::nullopt,
              PlaneRecord{"12 planes", "December 18, 2026", 12}, std::nullopt}),
         "Farthest plane: 182.3 | Plane A1B2C3, 182 miles northwest | December 18, 2026, 3:07 PM\r\n"
         "Highest plane: nan | x | y\r\nFastest plane: -0 | x | y\r\nMost planes in a session: 1e400 | a | b\r\n"},
        [](std::string_view text) { (void)write_plane_records(parse_plane_records(text)); },
        [](std::string_view text) {
            const auto first = parse_plane_records(text);
            return compare_loads(first, parse_plane_records(write_plane_records(first)), write_plane_records);
        },
        {}});
    readers.push_back(Reader{
        "settings.txt",
        Kind::Text,
        {format_settings(some_settings()), format_settings(Settings{}),
         "frequency=4294967296\r\nvolume=101\r\nsquelch=-1\r\nhome=nan,inf\r\nskip=1,1,1\r\nscan level=0\r\n"
         "last fm=99999999999999\r\nweather watch counties=1234567,abc\r\nupdates=7\r\n",
         // A carriage return alone inside a value.
         "home zip=10001\r\x1a"
         "announce planes=on\r\nsound card=Left\rRight\r\n",
         // More decimals than the file keeps.
         "home=40.71284999,-74.00600600\r\n"},
        [](std::string_view text) { (void)format_settings(parse_settings(text)); },
        [](std::string_view text) {
            // Not const, because the home place may be replaced below before the two loads are
            // compared.
            Settings first = parse_settings(text);
            const Settings second = parse_settings(format_settings(first));
            // The file keeps the place to four decimals.
            if (first.home && second.home && std::fabs(first.home->latitude - second.home->latitude) <= 0.00005 &&
                std::fabs(first.home->longitude - second.home->longitude) <= 0.00005)
                first.home = second.home;
            // For example, 40.71284999 is saved as 40.7128, a shift of 0.00004999, which is within
            // half of the last decimal, so the rounded place is taken over. A larger shift, a lost
            // home or a NaN, for which the comparison is false, leaves the first home alone and
            // still shows up here. Every other field gets no such allowance.
            return compare_loads(first, second, format_settings);
        },
        {}});
    // The second seed repeats a key, leaves values empty or made only of blanks, and gives a radio
    // an empty name.
    readers.push_back(Reader{
        "radios.txt",
        Kind::Text,
        {format_radios_file(some_choices()), "radio=A\r\nradio=B\r\nplanes=\r\nplanes=   \r\nacars= \t\r\nname x=\r\n"},
        [](std::string_view text) { (void)format_radios_file(parse_radios_file(text)); },
        [](std::string_view text) {
            const auto first = parse_radios_file(text);
            return compare_loads(first, parse_radios_file(format_radios_file(first)), format_radios_file);
        },
        {}});
    // The second seed names one sensor twice, once with spaces around the sign, has an equals sign
    // inside a name, and ends with the bytes FF FE, which cannot occur in valid UTF-8.
    readers.push_back(
        Reader{"sensor names.txt",
               Kind::Text,
               {format_sensor_names({{"A|1|B", "Garden"}, {"K|2|A", "Caf\xc3\xa9 \xe2\x98\x80"}}),
                "A|1|B = Garden\r\nno equals sign\r\n=Nameless\r\nA|1|B=Shed\r\nK|1|A=a=b\r\nK|2|A=Bad \xff\xfe\r\n"},
               [](std::string_view text) { (void)format_sensor_names(parse_sensor_names(text)); },
               [](std::string_view text) {
                   const auto first = parse_sensor_names(text);
                   return compare_loads(first, parse_sensor_names(format_sensor_names(first)), format_sensor_names);
               },
               {}});
    // The log is read both as text in memory and from a file, the way the window function takes
    // it. Both give text and not a parsed value, so there is no second load to compare and that
    // slot is empty. The last seed ends without a line end, as a file cut short would.
    readers.push_back(
        Reader{"listening log.txt",
               Kind::Text,
               {listening_log_entry("3:07 PM 12/18/2026", "100.7", "FM 100.7", std::string("WXYZ"), "Good signal") +
                    "\r\n" + listening_log_entry("3:08 PM 12/18/2026", "162.55", "", std::nullopt, "") + "\r\n",
                "\r\n\r\n   \r\nonly line"},
               [](std::string_view text) {
                   (void)listening_log_text(text);
                   (void)listening_log_window_text(file_holding(text, "listening log.txt"));
               },
               {},
               {}});
    return readers;
}

BW_FUZZ_READERS(DataFiles, file_readers());

}  // namespace
}  // namespace bw
