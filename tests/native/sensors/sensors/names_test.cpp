#include "src/sensors/sensors/names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "src/base/files.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

TEST(SensorNames, ReadingTheFile) {
    struct Case {
        const char* name;
        std::string text;
        SensorNames expected;
    };
    const Case cases[] = {
        {"a later line wins; lines without a key, a name or an equals sign are skipped",
         "A|1|B = Garden\r\nno equals sign\r\n=Nameless\r\nA|1|B=Shed",
         {{"A|1|B", "Shed"}}},
        {"the later line also takes the later place",
         "K|1|A=One\nK|2|A=Two\nK|1|A=Three\n",
         {{"K|2|A", "Two"}, {"K|1|A", "Three"}}},
        {"the first equals sign ends the key", "K|1|A=a=b\r\n", {{"K|1|A", "a=b"}}},
        {"an empty name", "K|1|A=  \r\n", {}},
        {"empty", "", {}},
        {"only a bad line is skipped",
         "K|1|A=Loft\r\nK|2|A=Bad \xff\xfe\r\nK|3|A=Porch\r\n",
         {{"K|1|A", "Loft"}, {"K|3|A", "Porch"}}},
        {"names in any script", "K|1|A=Caf\xc3\xa9 \xe2\x98\x80\r\n", {{"K|1|A", "Caf\xc3\xa9 \xe2\x98\x80"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_sensor_names(c.text), c.expected) << c.name;
}

TEST(SensorNames, SettingAName) {
    SensorNames names{{"A", "One"}, {"B", "Two"}};
    set_sensor_name(names, "A", "  Kitchen=Window\r\n ");
    EXPECT_EQ(names, (SensorNames{{"B", "Two"}, {"A", "Kitchen Window"}}));
    EXPECT_EQ(sensor_name(names, "A"), "Kitchen Window");
    set_sensor_name(names, "B", " \t\xe2\x80\x83 ");  // blanks only, an em space among them
    EXPECT_EQ(names, (SensorNames{{"A", "Kitchen Window"}}));
    EXPECT_EQ(sensor_name(names, "B"), std::nullopt);
    set_sensor_name(names, "C", "Line\nbreak");
    EXPECT_EQ(sensor_name(names, "C"), "Line break");
    EXPECT_EQ(format_sensor_names(names), "A=Kitchen Window\r\nC=Line break\r\n");
    EXPECT_EQ(format_sensor_names({}), "");
}

// Each name as it is typed or as a file holds it: what is kept saves and reads back the same.
TEST(SensorNames, EveryNameSavesAndReadsBackEqual) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> kept;  // none: the sensor has no name
    };
    const Case cases[] = {
        {"ordinary", "Garden", "Garden"},
        {"an equals sign alone", "=", std::nullopt},
        {"equals signs around", "= Shed =", "Shed"},
        {"control characters", "\x1B[1mLoft\x07", "[1mLoft"},
        {"control characters alone", "\x01\x02", std::nullopt},
        {"a tab and a lone CR", "Back\tporch\rnorth", "Back porch north"},
        {"C1 next-line control",
         "Loft\xC2\x85"
         "2",
         "Loft 2"},
        {"bad UTF-8", "Caf\xE9", "Caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SensorNames names{{"K|1|A", "Before"}};
        set_sensor_name(names, "K|2|A", c.typed);
        EXPECT_EQ(sensor_name(names, "K|2|A"), c.kept) << c.name;
        names.emplace_back("K|3|A", "After");
        EXPECT_EQ(parse_sensor_names(format_sensor_names(names)), names) << c.name;
    }
    // Lines as hand editing leaves them.
    const SensorNames read = parse_sensor_names("K|1|A=\x01\r\nK|2|A= a\rb=c \r\nK|3|A=\xC2\x9F\r\n");
    EXPECT_EQ(read, (SensorNames{{"K|2|A", "a b=c"}}));
    EXPECT_EQ(parse_sensor_names(format_sensor_names(read)), read);
    // A list made some other way writes no blank name and no broken line.
    EXPECT_EQ(format_sensor_names({{"K|1|A", "\x01"}, {"K|2|A", "a\r\nb"}}), "K|2|A=a  b\r\n");
}

TEST(SensorNames, TheFileWrittenWholeAndReadBack) {
    const auto dir = testkit::test_folder_path("sensor-names");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "sensor names.txt";
    EXPECT_TRUE(load_sensor_names(file).empty());  // missing

    const SensorNames names{{"AcuRite tower sensor|4660|A", "Garden"}, {"La Crosse sensor|90|1", "Greenhouse"}};
    ASSERT_TRUE(save_sensor_names(names, file));
    EXPECT_EQ(read_file_bytes(file).value_or(""),
              "AcuRite tower sensor|4660|A=Garden\r\nLa Crosse sensor|90|1=Greenhouse\r\n");
    EXPECT_EQ(load_sensor_names(file), names);
    ASSERT_TRUE(save_sensor_names({}, file));
    EXPECT_EQ(read_file_bytes(file).value_or("x"), "");

    // One damaged line costs that line, not every other name (the next save would lose them).
    ASSERT_TRUE(write_file_whole(file, "\xef\xbb\xbfK|1|A=Loft\r\nK|2|A=\xc3(\r\nK|3|A=Porch\r\n"));
    EXPECT_EQ(load_sensor_names(file), (SensorNames{{"K|1|A", "Loft"}, {"K|3|A", "Porch"}}));

    // A folder that isn't there: not written, and the names are as they were.
    EXPECT_FALSE(save_sensor_names(names, dir / "missing" / "sensor names.txt"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
