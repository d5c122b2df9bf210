// The decode program run as a user runs it: its command line, its refusals and what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/analog_emitters.h"
#include "testkit/aprs_signals.h"
#include "testkit/ft8_signals.h"
#include "testkit/hf_signals.h"
#include "testkit/same_signals.h"
#include "testkit/scene.h"
#include "testkit/spoilt_sound.h"
#include "testkit/temp_folder.h"
#include "testkit/wav_file.h"

// Starts the real decode program as a separate process, on recordings made by the test
// transmitters or spoilt on purpose, and checks its exit code, both output streams and the files
// it leaves. Exit code 0 goes with decoded output; 2 goes with a refusal, which most tests also
// hold to one line on standard error. Each test works in an emptied folder that holds the
// recordings and the caught streams alike. Sound and I/Q versions of one signal are often run side
// by side, so that both ways into a decoder are held to the same text.
extern char** environ;

namespace bw {
namespace {

// `exit_code` stays -1 when the program couldn't be started or was ended by a signal, so it
// matches neither the 0 nor the 2 that the tests expect.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Lowest byte first, as WAV headers store numbers: 80 BB 00 00 gives 0xBB80, 48,000. Each byte
// goes through unsigned char first, because a plain char of 0x80 may be negative and would fill
// the upper bits with ones. The caller makes sure that four bytes are there.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

class DecodeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the decode program with `args`, its output and errors caught in files.
    Outcome decode(const std::vector<std::string>& args) {
        // Files and not pipes: the parent reads only after the program has ended, and a full pipe
        // would leave the two waiting for each other.
        const std::string out_file = (dir / "stdout.txt").string();
        const std::string err_file = (dir / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC matters because a test may call this several times: a shorter output must not
        // keep the tail of the one before.
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{BW_DECODE_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of `all`, so `all` must not grow or go away between here
        // and the spawn. The null at the end marks where the list stops.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        Outcome run;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, BW_DECODE_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "can't start " << BW_DECODE_PROGRAM;
        // No process was started, so there is none to wait for.
        if (spawned != 0) return run;
        int status = 0;
        // Waiting comes before reading: only once the program has ended are both files complete.
        waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = read_file_bytes(out_file).value_or("");
        run.err = read_file_bytes(err_file).value_or("");
        return run;
    }

    std::string path(const char* name) const { return (dir / name).string(); }
    // ASSERT here leaves only this helper. The test is marked as failed but carries on with its
    // next line.
    void write(const char* name, std::string_view bytes) const { ASSERT_TRUE(write_file_whole(dir / name, bytes)); }

    std::filesystem::path dir;
};

// Counts line ends, so a last line without its newline isn't counted; a result of 1 also says that
// the message was ended properly.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(DecodeProgram, ABadCommandLineIsOneLineAndExitCodeTwo) {
    // 1,000 whole pairs, so nothing in the recording itself gives a reason for refusal and each
    // message comes from the command line.
    write("signal.cu8", std::string(2'000, '\x80'));
    const std::string rec = path("signal.cu8");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;  // the whole of standard error
    };
    const Case cases[] = {
        {"rds takes no --out", {"rds", "--out", path("x.wav"), rec}, "decode: rds takes no --out\n"},
        {"rds takes no --mode", {"rds", "--mode", "wfm", rec}, "decode: rds takes no --mode\n"},
        {"rds takes no --freq", {"rds", "--freq", "100", rec}, "decode: rds takes no --freq\n"},
        {"refused before its value is looked at", {"rds", "--out"}, "decode: rds takes no --out\n"},
        {"an unknown option", {"radio", "--loud", rec}, "decode: unknown option --loud\n"},
        {"a rate that is no number", {"radio", "--rate", "fast", rec}, "decode: --rate needs a number\n"},
        {"no recording", {"radio", "--mode", "nfm"}, "decode: no recording given\n"},
        {"two recordings", {"rds", rec, rec}, "decode: only one recording at a time\n"},
        {"another rate",
         {"radio", "--rate", "2400000", rec},
         "decode radio: the radio runs at 1,152,000 pairs a second only\n"},
        {"a mode the radio doesn't have",
         {"radio", "--mode", "fm", rec},
         "decode radio: --mode must be am, nfm, wfm, p25, usb, lsb or cw\n"},
    };
    // Standard error is compared whole, which also rules out a second message or a usage text
    // after the first.
    for (const auto& c : cases) {
        const Outcome run = decode(c.args);
        EXPECT_EQ(run.exit_code, 2) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
    const Outcome unknown = decode({"planes", rec});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(lines(unknown.err), 1u) << unknown.err;
    // Only the start is fixed, so the list of kinds can grow without a change here.
    EXPECT_EQ(unknown.err.rfind("decode: unknown kind planes (kinds: ", 0), 0u) << unknown.err;
    // Several cases above named x.wav as their output; a refused command must not have made it.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

TEST_F(DecodeProgram, ATruncatedOrMissingRecordingIsOneLineAndExitCodeTwo) {
    write("odd.cu8", std::string(65'537, '\x80'));  // a block and the I of a pair
    write("empty.cu8", "");
    struct Case {
        const char* name;
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"ends in a pair", "odd.cu8", " ends in the middle of a sample pair\n"},
        {"empty", "empty.cu8", " holds no samples\n"},
        {"missing", "missing.cu8", ""},
    };
    // Each spoilt recording goes through both kinds, and the message must begin with the name of
    // the kind that was run.
    for (const char* kind : {"radio", "rds"}) {
        for (const auto& c : cases) {
            std::vector<std::string> args{kind, path(c.file)};
            // Gives {radio, --out, sound.wav, recording}. rds is left without it because it
            // refuses --out, and that message would hide the one tested here.
            if (std::string_view(kind) == "radio") args.insert(args.begin() + 1, {"--out", path("sound.wav")});
            const Outcome run = decode(args);
            EXPECT_EQ(run.exit_code, 2) << kind << ", " << c.name;
            EXPECT_EQ(run.out, "") << kind << ", " << c.name;
            EXPECT_EQ(lines(run.err), 1u) << kind << ", " << c.name << ": " << run.err;
            const std::string start = "decode " + std::string(kind) + ": ";
            EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
            // An empty `says` marks the missing file, whose message has another shape: the path
            // comes at the end and not before the complaint.
            if (*c.says) {
                EXPECT_EQ(run.err, start + path(c.file) + c.says);
            } else {
                EXPECT_EQ(run.err, start + "can't read " + path(c.file) + "\n");
            }
            // This covers odd.cu8 too, where 65,536 good bytes come before the half pair: the bad
            // end must leave neither output nor a sound file.
            EXPECT_FALSE(std::filesystem::exists(dir / "sound.wav")) << kind << ", " << c.name;
        }
    }
}

TEST_F(DecodeProgram, TheRadioWritesItsSoundAsAWavWhoseSizesMatchItsData) {
    // 1.5 s of wide FM carrying 1 kHz, 250 kHz above the centre, as the radio's recordings are.
    constexpr double rate = 1'152'000.0;
    constexpr double centre = 100'000'000.0;
    testkit::Scene scene;
    scene.add(testkit::wide_fm_tone(centre + 250'000.0, 0.5f, 1'000.0, 0.5f));
    scene.set_noise(0.01f);
    std::vector<std::uint8_t> iq;
    // 1.5 s at this rate is 1,728,000 pairs, the length that the summary line must report as 1.5
    // s.
    scene.render_iq(iq, static_cast<std::size_t>(1.5 * rate), centre, rate, 0.0);
    write("fm.cu8", std::string(iq.begin(), iq.end()));

    const Outcome run = decode({"radio", "--mode", "wfm", "--out", path("fm.wav"), path("fm.cu8")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_GE(lines(run.out), 1u);
    // Cuts out the last line. The search starts at size - 2 to step over the final newline; when
    // there is no earlier one, npos + 1 wraps to 0 and the whole text is taken.
    const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    EXPECT_NE(last.find(" results, 1.5 s of signal, "), std::string::npos) << run.out;
    EXPECT_NE(last.find(" x real time\n"), std::string::npos) << run.out;

    const auto wav = read_file_bytes(dir / "fm.wav");
    ASSERT_TRUE(wav);
    // The fixed offsets below belong to a plain 44-byte WAV header, so nothing is read before the
    // file is known to be that long.
    ASSERT_GE(wav->size(), 44u);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of its own name and size field; the data size below
    // leaves out the whole header of 44.
    EXPECT_EQ(u32_at(*wav, 4), wav->size() - 8);
    EXPECT_EQ(wav->substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(*wav, 24), 48'000u);
    EXPECT_EQ(wav->substr(36, 4), "data");
    const std::uint32_t data = u32_at(*wav, 40);
    EXPECT_EQ(data, wav->size() - 44);
    // A frame is two channels of 16 bits, 4 bytes, and the data must end on a whole one.
    EXPECT_EQ(data % 4, 0u);
    // Every frame the worker made: 1.5 s at 48,000 frames a second, less what its filters hold.
    const std::size_t frames = data / 4;
    EXPECT_GT(frames, 70'000u);
    EXPECT_LE(frames, 72'000u);
    // The sound is the tone: about 2,000 zero crossings a second in the left channel of the last second.
    std::size_t crossings = 0;
    std::int16_t previous = 0;
    // Only the last second is counted, so what the filters do at the start doesn't matter. The
    // lower bound on `frames` above keeps this subtraction from wrapping.
    for (std::size_t f = frames - 48'000; f < frames; ++f) {
        const auto v = static_cast<std::int16_t>(static_cast<unsigned char>((*wav)[44 + 4 * f]) |
                                                 static_cast<unsigned char>((*wav)[45 + 4 * f]) << 8);
        // The first sample has none before it to compare with and is skipped. Zero counts as
        // positive, so a step from -3 to 0 is a crossing and one from 0 to 5 isn't. A 1 kHz tone
        // gives two in each cycle.
        if (f > frames - 48'000) crossings += (previous < 0) != (v < 0);
        previous = v;
    }
    EXPECT_NEAR(static_cast<double>(crossings), 2'000.0, 20.0) << frames;
    // Nothing under the name with .part added may be left beside the finished file.
    EXPECT_FALSE(std::filesystem::exists(dir / "fm.wav.part"));
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// Sent by the transmitter and expected back letter for letter, so a change here alters both sides
// of the tests together.
constexpr const char* warning = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";

// The scene as a stick at 1,152,000 pairs a second centred on `centre` records it.
std::string narrow_fm_iq(testkit::Scene& scene, double centre, double seconds) {
    std::string iq;
    std::vector<std::uint8_t> block;
    // Works in blocks of 32,768 pairs, about 28.4 ms each, and passes on the time so that each
    // block goes on where the last one stopped. The length is rounded up to a whole block: the
    // recording is never shorter than `seconds`.
    for (double t = 0.0; t < seconds; t += 32'768.0 / 1'152'000.0) {
        scene.render_iq(block, 32'768, centre, 1'152'000.0, t);
        iq.append(reinterpret_cast<const char*>(block.data()), block.size());
    }
    return iq;
}

TEST_F(DecodeProgram, SameReadsAlertsFromSoundAndFromIq) {
    testkit::SameSound sound;
    sound.alert(warning, 2.5);
    sound.add_noise(15.0, 2);
    ASSERT_TRUE(::testkit::write_wav(dir / "alert.wav", 1, 48'000, sound.samples()));
    const Outcome wav = decode({"same", path("alert.wav")});
    EXPECT_EQ(wav.exit_code, 0) << wav.err;
    // The text is cut at the word "results". What stays is every decoded line and the count, 3 for
    // the header, the tone and the end mark; the length and speed that follow aren't compared.
    EXPECT_EQ(wav.out.substr(0, wav.out.find("results")), std::string(warning) + "\ntone\nNNNN\n3 ");

    // The same alert on a narrow FM channel as the weather watch's stick hears it.
    testkit::Scene scene;
    // 162.55 MHz lies 250 kHz above the centre of 162.3 MHz given to the recording below.
    scene.add(testkit::same_fm_emitter(162'550'000, 0.5f, sound.samples()));
    scene.set_noise(0.02f);
    write("alert.cu8", narrow_fm_iq(scene, 162'300'000.0, static_cast<double>(sound.samples().size()) / 48'000.0));
    const Outcome cu8 = decode({"same", path("alert.cu8")});
    EXPECT_EQ(cu8.exit_code, 0) << cu8.err;
    EXPECT_NE(cu8.out.find(std::string(warning) + "\n"), std::string::npos) << cu8.out;
    EXPECT_NE(cu8.out.find("tone\n"), std::string::npos) << cu8.out;

    // Two refusals of --rate: a rate the I/Q can't have, and any rate for a WAV, even the 48,000
    // that its own header states.
    EXPECT_EQ(decode({"same", "--rate", "2000000", path("alert.cu8")}).exit_code, 2);
    EXPECT_EQ(decode({"same", "--rate", "48000", path("alert.wav")}).exit_code, 2);
    // 16 bytes that begin like a WAV but stop right after the name of the format chunk, before its
    // size.
    write("broken.wav", "RIFF....WAVEfmt ");
    const Outcome broken = decode({"same", path("broken.wav")});
    EXPECT_EQ(broken.exit_code, 2);
    EXPECT_EQ(lines(broken.err), 1u);
}

// The receiver works from 8,000 to 96,000 samples a second; at other rates it heard a tone in
// noise (1 a second) or took hundreds of megabytes for a small file (4,294,967,295).
TEST_F(DecodeProgram, SameTakesTheSoundRatesItCanUse) {
    // Exactly the lowest rate allowed. The sound is made at 8,000 as well as labelled so, and the
    // full alert must still come out.
    testkit::SameSound low({.rate = 8'000.0});
    low.alert(warning, 2.5);
    ASSERT_TRUE(::testkit::write_wav(dir / "low.wav", 1, 8'000, low.samples()));
    const Outcome heard = decode({"same", path("low.wav")});
    EXPECT_EQ(heard.exit_code, 0) << heard.err;
    EXPECT_EQ(heard.out.substr(0, heard.out.find("results")), std::string(warning) + "\ntone\nNNNN\n3 ");

    // The same samples are written under each rate below. What they hold doesn't matter, because
    // the refusal depends on the rate in the header.
    const std::vector<float> noise(50'000, 0.25f);
    struct Case {
        std::uint32_t rate;
        const char* err;
    };
    // 7,999 and 96,001 are each one step outside the range, and 4,294,967,295 is the largest value
    // the header's 32-bit field can hold. The message repeats the rate with its thousands set
    // apart.
    const Case cases[] = {
        {1, "decode same: the sound must run at 8,000 to 96,000 samples a second, not 1\n"},
        {7'999, "decode same: the sound must run at 8,000 to 96,000 samples a second, not 7,999\n"},
        {96'001, "decode same: the sound must run at 8,000 to 96,000 samples a second, not 96,001\n"},
        {4'294'967'295u, "decode same: the sound must run at 8,000 to 96,000 samples a second, not 4,294,967,295\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(::testkit::write_wav(dir / "odd.wav", 1, c.rate, noise));
        const Outcome run = decode({"same", path("odd.wav")});
        EXPECT_EQ(run.exit_code, 2) << c.rate;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.rate;
    }
}

// A float WAV's samples that are not finite are read as silence: the alert comes out as from
// the same file with zeros in their places.
TEST_F(DecodeProgram, SoundSamplesThatAreNotFiniteAreSilence) {
    testkit::SameSound sound;
    sound.silence(0.5);
    sound.alert(warning, 2.5);
    const auto s = testkit::spoil_sound(sound.samples(), 100, 30'011, 20);
    // The final `true` asks for float samples. It is needed here because 16-bit samples have no
    // way to store a value that isn't finite.
    ASSERT_TRUE(::testkit::write_wav(dir / "spoilt.wav", 1, 48'000, s.spoilt, true));
    ASSERT_TRUE(::testkit::write_wav(dir / "silenced.wav", 1, 48'000, s.silenced, true));
    const Outcome spoilt = decode({"same", path("spoilt.wav")});
    EXPECT_EQ(spoilt.exit_code, 0) << spoilt.err;
    EXPECT_EQ(spoilt.out.substr(0, spoilt.out.find("results")), std::string(warning) + "\ntone\nNNNN\n3 ");
    const Outcome silenced = decode({"same", path("silenced.wav")});
    // The check above fixes the text itself; this one ties it to the silenced file, so the two
    // must agree in the count as well.
    EXPECT_EQ(spoilt.out.substr(0, spoilt.out.find("results")), silenced.out.substr(0, silenced.out.find("results")));
}

// A recording of two header copies that ends 2 s after the second: the header the receiver would
// give after its 7 s wait comes at the end, as from the same recording with that silence in it.
TEST_F(DecodeProgram, SameGivesTheHeaderOfABurstTheRecordingEndsBeforeItsTimeOut) {
    testkit::SameSound two;
    two.silence(0.5);
    two.burst(warning);
    two.silence(1);
    two.burst(warning);
    two.silence(2);
    struct Case {
        const char* name;
        double more_silence;
        bool iq;
    };
    // With 5.5 s added the silence is 7.5 s, longer than the 7 s wait, so the header comes from
    // the time-out. With 2 s it can come only from the end of the recording. All three cases must
    // print the same.
    const Case cases[] = {
        {"sound that ends 2 s after the second copy", 0.0, false},
        {"the same with 5.5 s more silence", 5.5, false},
        {"I/Q that ends 2 s after the second copy", 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = two.samples();
        // Growing the vector adds zeros at its end: 5.5 s is 264,000 samples. `seconds` is taken
        // afterwards so that the I/Q covers them too.
        samples.resize(samples.size() + static_cast<std::size_t>(c.more_silence * 48'000.0), 0.0f);
        const double seconds = static_cast<double>(samples.size()) / 48'000.0;
        Outcome run;
        if (c.iq) {
            testkit::Scene scene;
            scene.add(testkit::same_fm_emitter(162'550'000, 0.5f, samples));
            scene.set_noise(0.02f);
            write("two.cu8", narrow_fm_iq(scene, 162'300'000.0, seconds));
            run = decode({"same", path("two.cu8")});
        } else {
            ASSERT_TRUE(::testkit::write_wav(dir / "two.wav", 1, 48'000, samples));
            run = decode({"same", path("two.wav")});
        }
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // A count of 1 also shows that the header isn't given once for each copy, nor a second
        // time when the recording ends.
        EXPECT_EQ(run.out.substr(0, run.out.find("results")), std::string(warning) + "\n1 ") << run.out;
    }
}

TEST_F(DecodeProgram, Ft8ReadsIqWithTheDial250KilohertzAboveTheCentre) {
    // 13.6 s: the last part of a slot is decoded when it holds more than 13.5 s.
    testkit::Scene scene;
    scene.set_noise(0.02f);
    // The dial of 14,074,000 Hz is 250,000 above the 13,824,000 that the recording is centred on.
    auto hf = std::make_shared<testkit::HfEmitter>(14'074'000.0, 15.0);
    hf->set_wall_start(0.0);
    hf->send(testkit::ft8_hf_transmission(testkit::ft8_pack_message("CQ K1ABC FN42").value(), 1'200.0, 0.5, 0.01f));
    scene.add(hf);
    std::string iq;
    std::vector<std::uint8_t> block;
    // The loop makes 479 blocks, 13.62 s: 478 would stop just short of 13.6. That is past the 13.5
    // s needed and still prints as 13.6 s.
    for (double t = 0.0; t < 13.6; t += 32'768.0 / 1'152'000.0) {
        scene.render_iq(block, 32'768, 13'824'000.0, 1'152'000.0, t);
        iq.append(reinterpret_cast<const char*>(block.data()), block.size());
    }
    write("ft8.cu8", iq);
    const Outcome cu8 = decode({"ft8", path("ft8.cu8")});
    EXPECT_EQ(cu8.exit_code, 0) << cu8.err;
    // Only the message before the first tab is compared; the columns after it are left open.
    EXPECT_EQ(cu8.out.substr(0, cu8.out.find('\t')), "CQ K1ABC FN42") << cu8.out;
    EXPECT_NE(cu8.out.find("\n1 results, 13.6 s of signal"), std::string::npos) << cu8.out;
    // 1,001 bytes are 500 pairs and half of another.
    write("odd.cu8", iq.substr(0, 1'001));
    const Outcome odd = decode({"ft8", path("odd.cu8")});
    EXPECT_EQ(odd.exit_code, 2);
    EXPECT_EQ(lines(odd.err), 1u);
}

TEST_F(DecodeProgram, AprsReadsPacketsFromSoundAndFromIq) {
    // The 9 becomes the suffix in N0CALL-9, while a 0 is left out, as in RELAY. The `true` on
    // RELAY prints as the star after it.
    testkit::Ax25Fields fields;
    fields.source = {"N0CALL", 9, false};
    fields.path = {{"RELAY", 0, true}, {"WIDE2", 1, false}};
    // 088/036 is course and speed in knots: 88 degrees reads as east, and 36 knots are 41.4 miles
    // an hour, printed as 41 mph.
    fields.information = "!4903.50N/07201.75W>088/036";
    // A quarter of a second of silence at 48,000 samples a second goes before the packet, and as
    // much again after it.
    std::vector<float> sound(12'000, 0.0f);
    const auto packet = testkit::aprs_packet_sound(fields);
    sound.insert(sound.end(), packet.begin(), packet.end());
    sound.resize(sound.size() + 12'000, 0.0f);
    ASSERT_TRUE(::testkit::write_wav(dir / "packet.wav", 1, 48'000, sound));
    const std::string line =
        "N0CALL-9>APRS,RELAY*,WIDE2-1:!4903.50N/07201.75W>088/036\tN0CALL-9, car, heading east at 41 mph\n";
    const Outcome wav = decode({"aprs", path("packet.wav")});
    EXPECT_EQ(wav.exit_code, 0) << wav.err;
    EXPECT_EQ(wav.out.substr(0, wav.out.find("results")), line + "1 ");

    // The same packet on the narrow FM channel 250 kHz above the centre.
    testkit::Scene scene;
    // The emitter made for the alerts serves here too, as it puts any sound on a narrow FM
    // channel. 144.39 MHz is 250 kHz above the centre used below.
    scene.add(testkit::same_fm_emitter(144'390'000, 0.5f, sound));
    scene.set_noise(0.02f);
    write("packet.cu8", narrow_fm_iq(scene, 144'140'000.0, static_cast<double>(sound.size()) / 48'000.0));
    const Outcome cu8 = decode({"aprs", path("packet.cu8")});
    EXPECT_EQ(cu8.exit_code, 0) << cu8.err;
    EXPECT_EQ(cu8.out.substr(0, cu8.out.find("results")), line + "1 ");

    EXPECT_EQ(decode({"aprs", "--rate", "2000000", path("packet.cu8")}).exit_code, 2);
    // The same samples labelled as 24,000 a second: the rate in the header is enough for aprs to
    // refuse the file.
    ASSERT_TRUE(::testkit::write_wav(dir / "slow.wav", 1, 24'000, sound));
    const Outcome slow = decode({"aprs", path("slow.wav")});
    EXPECT_EQ(slow.exit_code, 2);
    EXPECT_EQ(lines(slow.err), 1u);
}

}  // namespace
}  // namespace bw
