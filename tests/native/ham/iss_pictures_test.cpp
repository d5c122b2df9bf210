/*
 * Checks how space station picture events turn into status words, sentences and files on disk.
 * Test cards sized for a mode go through save_iss_picture into a scratch folder, and the folder's
 * names and bytes are then compared with freshly encoded PNGs and the expected log. The event
 * tests call picture_event_news with a fake job desk and a save callback that only counts, so they
 * write no files. Local times are handed in as arguments, which keeps the expected names fixed
 * whatever day the tests run.
 */
#include "src/ham/iss_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/sstv_signals.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// The date is fixed, so the expected names all begin with 2025-03-07, and the log is
// 2025-03-07.txt.
LocalTime at(int hour, int minute) {
    LocalTime t;
    t.year = 2025;
    t.month = 3;
    t.day = 7;
    t.hour = hour;
    t.minute = minute;
    return t;
}

// Taking the size from the mode's own table keeps width, height and the pixel data in agreement.
// For PD 120 that size is the 640x496 seen in the log lines.
SstvPicture card(SstvMode mode) {
    const SstvModeInfo& info = sstv_mode_info(mode);
    SstvPicture picture;
    picture.mode = mode;
    picture.width = info.width;
    picture.height = info.height;
    picture.rgb = testkit::sstv_test_card(info.width, info.height);
    return picture;
}

// Passing the size keeps zero bytes inside the PNG; building the string from the pointer alone
// would stop at the first one.
std::string png_of(const SstvPicture& picture) {
    const auto png = encode_png(picture);
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

// Directory iteration has no promised order, so the names are sorted before comparing. A space
// sorts before a dot, which puts "PD 120 (2).png" ahead of "PD 120.png" and the log last.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Stands in for the job desk with fixed answers. With planned unset, a missing radio is reported
// as not found; with it set, reason becomes the status instead.
struct FakeDesk final : JobDesk {
    std::optional<std::string> waited, planned;
    std::string reason = "Maker Alpha is busy";
    std::optional<std::string> take_job_from_waiting() override { return waited; }
    std::optional<std::string> plan_job_start_text() override { return planned; }
    std::string job_blocked_reason() override { return reason; }
};

// The 12-hour clock has two special hours: 0:07 becomes 12-07 AM and 12:30 stays 12-30 PM, while
// 21:05 becomes 9-05 PM. Minutes keep two digits and hours aren't padded. A dash joins them
// because Windows file names can't hold a colon.
TEST(IssPictureTexts, FileNamesStatusWordsAndTheDopplerShift) {
    EXPECT_EQ(picture_file_name(at(0, 7), SstvMode::Pd120), "2025-03-07 12-07 AM PD 120.png");
    EXPECT_EQ(picture_file_name(at(21, 5), SstvMode::Robot36), "2025-03-07 9-05 PM Robot 36.png");
    EXPECT_EQ(picture_file_name(at(12, 30), SstvMode::Pd180, 2), "2025-03-07 12-30 PM PD 180 (2).png");
    EXPECT_EQ(picture_file_name(at(11, 59), SstvMode::Robot36, 3), "2025-03-07 11-59 AM Robot 36 (3).png");
    EXPECT_EQ(pictures_starting_text(437'550'000), "starting on 437.55 MHz");
    EXPECT_EQ(pictures_on_text(145'800'000), "Pictures on 145.8 MHz");
    const std::string head = "listening for pictures on 437.55 MHz, following its Doppler shift ";
    // The shift is in hertz and shown in kHz to one decimal with its sign, so -3'400 reads -3.4. A
    // shift of -40 Hz is -0.04 kHz: it rounds to zero but keeps its minus, while an exact 0 gets a
    // plus.
    EXPECT_EQ(doppler_status_text(437'550'000, -3'400), head + "(-3.4 kHz)");
    EXPECT_EQ(doppler_status_text(437'550'000, 1'200), head + "(+1.2 kHz)");
    EXPECT_EQ(doppler_status_text(437'550'000, 0), head + "(+0.0 kHz)");
    EXPECT_EQ(doppler_status_text(437'550'000, -40), head + "(-0.0 kHz)");
}

class IssPictureSaving : public ::testing::Test {
protected:
    // Clearing before the test as well as after it matters: files left by an aborted run would
    // push new pictures to a numbered name and add lines to the log.
    IssPictureSaving() { std::filesystem::remove_all(root_); }
    ~IssPictureSaving() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_ = testkit::test_folder_path("iss-pictures");
    // Must stay declared after root_, because members are initialised in declaration order and
    // this path is built from it. The fixture doesn't create the folder, so a save has to.
    std::filesystem::path folder_ = root_ / "Space station pictures";
};

TEST_F(IssPictureSaving, TwoPicturesInOneMinuteKeepBothFilesAndLogTwoLines) {
    const SstvPicture first = card(SstvMode::Pd120);
    SstvPicture second = first;
    // Flipping one byte makes the two pictures differ, so the byte comparisons below would notice
    // an overwritten or swapped file.
    second.rgb[0] ^= 0xFF;
    const PictureNews a = save_iss_picture(folder_, first, at(0, 7));
    EXPECT_EQ(a.status, "picture saved at 12:07 AM: 2025-03-07 12-07 AM PD 120.png");
    EXPECT_EQ(a.sentence,
              "Picture saved in the Space station pictures folder: 2025-03-07 12-07 AM PD 120.png. Ctrl+Shift+L opens "
              "the folder.");
    const PictureNews b = save_iss_picture(folder_, second, at(0, 7));
    EXPECT_EQ(b.status, "picture saved at 12:07 AM: 2025-03-07 12-07 AM PD 120 (2).png");
    // Only the two pictures and the day's log: no temporary file is left.
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"2025-03-07 12-07 AM PD 120 (2).png",
                                                           "2025-03-07 12-07 AM PD 120.png", "2025-03-07.txt"}));
    EXPECT_EQ(read_file_bytes(folder_ / "2025-03-07 12-07 AM PD 120.png").value_or(""), png_of(first));
    EXPECT_EQ(read_file_bytes(folder_ / "2025-03-07 12-07 AM PD 120 (2).png").value_or(""), png_of(second));
    // Each entry ends in a blank line with Windows line endings, and the second save adds to the
    // log instead of replacing it.
    EXPECT_EQ(read_file_bytes(folder_ / "2025-03-07.txt").value_or(""),
              "12:07 AM: picture saved, PD 120 (640x496): 2025-03-07 12-07 AM PD 120.png\r\n\r\n"
              "12:07 AM: picture saved, PD 120 (640x496): 2025-03-07 12-07 AM PD 120 (2).png\r\n\r\n");
}

TEST_F(IssPictureSaving, AFolderThatCantBeMadeSaysThePictureWasntSaved) {
    std::filesystem::create_directories(root_);
    // A plain file already holding the folder's path stops a directory from being made there. This
    // is an ASSERT because without that file the save could succeed and the checks below would
    // mean nothing.
    ASSERT_TRUE(write_file_whole(folder_, "a file where the folder should be"));
    const PictureNews news = save_iss_picture(folder_, card(SstvMode::Robot36), at(9, 5));
    EXPECT_EQ(news,
              (PictureNews{"a picture came in but couldn't be saved", "A picture came in, but it couldn't be saved."}));
    // The failed save must leave the file that was in its way untouched.
    EXPECT_EQ(read_file_bytes(folder_).value_or(""), "a file where the folder should be");
}

TEST(IssPictureEvents, EachEventsStatusAndSentence) {
    struct Case {
        const char* name;
        PictureEvent event;
        FakeDesk desk;
        PictureNews news;
    };
    FakeDesk waited;
    waited.waited = "Space station pictures started on Maker Alpha.";
    // With both optionals unset, the news must be the plain "radio not found", even though reason
    // still holds its default text.
    FakeDesk none_found;
    FakeDesk busy;
    busy.planned = "Maker Alpha is busy with the radio. Space station pictures start when it's free.";
    FakeDesk told;
    told.planned = "";
    // Started carries its own frequency, so the first case reads 437.55 MHz though the call below
    // passes 145'800'000. Doppler carries only the shift, so its text takes the frequency from
    // that argument.
    const Case cases[] = {
        {"started", listener::Started{437'550'000}, {}, {"listening for pictures on 437.55 MHz", std::nullopt}},
        {"started after waiting",
         listener::Started{145'800'000},
         waited,
         {"listening for pictures on 145.8 MHz", "Space station pictures started on Maker Alpha."}},
        {"no radio at all",
         listener::NoRadio{},
         none_found,
         {"radio not found", "Radio not found. Plug it in, and it starts by itself."}},
        {"waiting for a busy stick", listener::NoRadio{}, busy, {"Maker Alpha is busy", *busy.planned}},
        {"waiting, told before", listener::NoRadio{}, told, {"Maker Alpha is busy", std::nullopt}},
        {"say",
         listener::Say{"Space station pictures moved to Maker Bravo."},
         {},
         {std::nullopt, "Space station pictures moved to Maker Bravo."}},
        {"doppler, from the setting",
         picture::Doppler{-3'400},
         {},
         {"listening for pictures on 145.8 MHz, following its Doppler shift (-3.4 kHz)", std::nullopt}},
        {"incoming robot 36",
         picture::Incoming{SstvMode::Robot36},
         {},
         {"receiving a picture (Robot 36), about 36 seconds",
          "A picture is coming in, Robot 36. It takes about 36 seconds."}},
        {"incoming pd 120",
         picture::Incoming{SstvMode::Pd120},
         {},
         {"receiving a picture (PD 120), about 126 seconds",
          "A picture is coming in, PD 120. It takes about 126 seconds."}},
        {"incoming pd 180",
         picture::Incoming{SstvMode::Pd180},
         {},
         {"receiving a picture (PD 180), about 187 seconds",
          "A picture is coming in, PD 180. It takes about 187 seconds."}},
        {"unplugged",
         listener::Unplugged{"Maker Alpha unplugged. Space station pictures stopped until it's back.", "Maker Alpha"},
         {},
         {"Maker Alpha unplugged", "Maker Alpha unplugged. Space station pictures stopped until it's back."}},
        {"unplugged, told before", listener::Unplugged{"", "Maker Alpha"}, {}, {"Maker Alpha unplugged", std::nullopt}},
    };
    int saves = 0;
    const auto save = [&](const SstvPicture&) {
        ++saves;
        return PictureNews{"saved", "Saved."};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The desk's methods aren't const and the table is, so each case works on its own copy.
        FakeDesk desk = c.desk;
        EXPECT_EQ(picture_event_news(c.event, desk, 145'800'000, save), c.news);
    }
    // No event in the table carries a finished picture, so the callback must not have run yet.
    EXPECT_EQ(saves, 0);
    FakeDesk desk;
    // A picture is itself an event. It is the one that calls save, once, and the news save returns
    // comes back unchanged.
    const PictureEvent finished = card(SstvMode::Robot36);
    EXPECT_EQ(picture_event_news(finished, desk, 437'550'000, save), (PictureNews{"saved", "Saved."}));
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace bw
