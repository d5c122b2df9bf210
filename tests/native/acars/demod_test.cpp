/*
 * Checks the ACARS demodulator at three depths: whole radio samples made by the testkit, single
 * bits put into the block assembler, and the tables a new AcarsDemod starts with. In the first
 * kind, characters become a block, the block becomes a burst and the bursts become I/Q bytes,
 * which decode_all feeds piece by piece to one demodulator. That demodulator carries its state
 * from piece to piece, so each independent run needs a new one. The assembler tests skip the radio
 * and reach limits that a clean signal wouldn't.
 */
#include "src/acars/acars/demod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "src/dsp/bits/crc.h"
#include "testkit/acars_signals.h"

namespace bw {
namespace {

using testkit::AcarsBurst;
using testkit::AcarsFields;

constexpr std::size_t stick_block = 262'144;

// The channel is an index into ACARS_CHANNELS_HZ and the start is in seconds. `high` picks one of
// the two tone conventions, both of which the decoder has to read.
AcarsBurst burst(const std::vector<std::uint8_t>& block, std::size_t channel = 0, double start = 0.05, bool high = true) {
    return AcarsBurst{ACARS_CHANNELS_HZ[channel], start, testkit::acars_burst_bits(block), high};
}

// Every message of the sound, fed as a stick gives it.
std::vector<AcarsMessage> decode_all(const std::vector<std::uint8_t>& iq, std::size_t block = stick_block) {
    // One demodulator for the whole sound: a burst cut by the end of a piece is finished from the
    // next one. The last piece may be shorter.
    AcarsDemod demod;
    std::vector<AcarsMessage> out;
    for (std::size_t i = 0; i < iq.size(); i += block) {
        auto m = acars_decode(demod, std::span<const std::uint8_t>(iq).subspan(i, std::min(block, iq.size() - i)));
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

// Each block gets the same channel and start, so two blocks in one call would lie on top of each
// other. The tests pass one at a time.
std::vector<AcarsMessage> decode_blocks(const std::vector<std::vector<std::uint8_t>>& blocks, double seconds = 0.5) {
    std::vector<AcarsBurst> bursts;
    for (const auto& b : blocks) bursts.push_back(burst(b));
    return decode_all(testkit::acars_iq(bursts, seconds, 0.2f, 30.0));
}

// The fixed part is 12 bytes when the address has its 7 characters: mode 1, address 7,
// acknowledgement 1, label 2, block 1. The tail's first byte is then the 13th, which the cases
// below depend on. No parity is added here.
std::vector<std::uint8_t> characters(const AcarsFields& f, std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> c{static_cast<std::uint8_t>(f.mode)};
    for (char ch : f.address) c.push_back(static_cast<std::uint8_t>(ch));
    c.push_back(static_cast<std::uint8_t>(f.ack));
    for (char ch : f.label) c.push_back(static_cast<std::uint8_t>(ch));
    c.push_back(static_cast<std::uint8_t>(f.block_id));
    c.insert(c.end(), tail.begin(), tail.end());
    return c;
}

// STX, the text, then ETX unless the caller asks for another end.
std::vector<std::uint8_t> text_tail(std::string_view text, std::uint8_t end = 0x03) {
    std::vector<std::uint8_t> t{0x02};
    for (char ch : text) t.push_back(static_cast<std::uint8_t>(ch));
    t.push_back(end);
    return t;
}

TEST(AcarsDecode, BlocksBecomeMessages) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
        AcarsMessage message;
    };
    AcarsFields down;
    AcarsFields ground;
    // The block's character decides the direction: a letter is the ground, a digit such as '3' the
    // plane. The text is longer than the 10 characters of a number and a flight, so its length
    // can't be why none are split off.
    ground.block_id = 'A';
    ground.text = "GROUND TEXT THAT IS LONG ENOUGH";
    AcarsFields dots = down;
    dots.address = "..N1.2 ";
    AcarsFields empty_tail = down;
    empty_tail.address = ".......";
    AcarsFields spaces = down;
    spaces.address = "       ";
    AcarsFields del = down;
    del.label = "_\x7F";
    AcarsFields acked = down;
    acked.ack = 'A';
    AcarsFields etb = down;
    etb.more_parts = true;
    const auto f = ACARS_CHANNELS_HZ[0];
    // The expected values stand in the order frequency, mode, tail, acknowledgement, label, block,
    // number, flight, text, from the plane, more parts. In the last case the text is cut before
    // line feeds are dropped: "M0\n1" is the number's 4 characters and "UA\n012" the flight's 6,
    // leaving "M01", "UA012" and the text "A\nB".
    const Case cases[] = {
        {"a block from the plane", testkit::acars_block(down),
         {f, '2', "N123AB", '!', "H1", '3', "M01A", "UA0123", "HELLO", true, false}},
        {"no text: ETX as the 13th byte", testkit::acars_block_from_characters(characters(down, {0x03})),
         {f, '2', "N123AB", '!', "H1", '3', "", "", "", true, false}},
        {"ETB as the 13th byte does not end it", testkit::acars_block_from_characters(characters(down, {0x17, 'X', 0x03})),
         {f, '2', "N123AB", '!', "H1", '3', "", "", "", true, false}},
        {"ETX and ETB in the first 12 bytes", testkit::acars_block_from_characters(characters(
             [] { AcarsFields x; x.label = "\x03\x17"; return x; }(), text_tail("TEXT"))),
         {f, '2', "N123AB", '!', "\x03\x17", '3', "", "", "TEXT", true, false}},
        {"a short downlink: no number or flight", testkit::acars_block_from_characters(characters(down, text_tail("SHORT"))),
         {f, '2', "N123AB", '!', "H1", '3', "", "", "SHORT", true, false}},
        {"a ground block never has a number or flight", testkit::acars_block(ground),
         {f, '2', "N123AB", '!', "H1", 'A', "", "", "GROUND TEXT THAT IS LONG ENOUGH", false, false}},
        {"leading dots go, inner ones stay", testkit::acars_block(dots),
         {f, '2', "N1.2", '!', "H1", '3', "M01A", "UA0123", "HELLO", true, false}},
        {"seven dots: no tail", testkit::acars_block(empty_tail),
         {f, '2', "", '!', "H1", '3', "M01A", "UA0123", "HELLO", true, false}},
        {"seven spaces: no tail", testkit::acars_block(spaces),
         {f, '2', "", '!', "H1", '3', "M01A", "UA0123", "HELLO", true, false}},
        {"DEL in the label reads d", testkit::acars_block(del),
         {f, '2', "N123AB", '!', "_d", '3', "M01A", "UA0123", "HELLO", true, false}},
        {"an acknowledgement that is no NAK", testkit::acars_block(acked),
         {f, '2', "N123AB", 'A', "H1", '3', "M01A", "UA0123", "HELLO", true, false}},
        {"ETB: more parts follow", testkit::acars_block(etb),
         {f, '2', "N123AB", '!', "H1", '3', "M01A", "UA0123", "HELLO", true, true}},
        {"CR dropped, LF kept", testkit::acars_block_from_characters(characters(
             down, text_tail(std::string("M01AUA0123") + "LINE ONE\r\nLINE TWO"))),
         {f, '2', "N123AB", '!', "H1", '3', "M01A", "UA0123", "LINE ONE\nLINE TWO", true, false}},
        {"LF only in the text, not in the tail, number or flight", testkit::acars_block_from_characters(characters(
             [] { AcarsFields x; x.address = "N1\n23AB"; return x; }(),
             text_tail(std::string("M0\n1UA\n012") + "A\nB"))),
         {f, '2', "N123AB", '!', "H1", '3', "M01", "UA012", "A\nB", true, false}},
    };
    for (const auto& c : cases) {
        const auto messages = decode_blocks({c.block});
        // Stops the test here, because messages[0] below would not exist.
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], c.message) << c.name;
    }
}

TEST(AcarsDecode, AParityErrorStaysInTheTextWhenTheCheckHolds) {
    // Built by hand, since the wrong parity has to be in place before the check is computed over
    // it.
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t c : characters(AcarsFields{}, text_tail("M01AUA0123ABC"))) bytes.push_back(testkit::acars_parity(c));
    // The bytes are 12 + 1 + 13 + 1 = 27, so this is byte 24; 'C' and ETX follow it.
    bytes[bytes.size() - 3] ^= 0x80;  // 'B' with the wrong parity
    const std::uint16_t check = testkit::acars_check_bit_by_bit(bytes);
    // The check goes out low byte first.
    bytes.push_back(static_cast<std::uint8_t>(check & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(check >> 8));
    bytes.push_back(0x7F);
    const auto messages = decode_blocks({bytes});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "ABC");

    // A block whose check fails gives nothing.
    auto broken = testkit::acars_block(AcarsFields{});
    // Changing two bits of one byte keeps its count of ones odd or even as it was, so only the
    // check can tell that the block is broken.
    broken[20] ^= 0x01;
    broken[20] ^= 0x80;  // parity still right, check wrong
    EXPECT_TRUE(decode_blocks({broken}).empty());
}

TEST(AcarsDecode, TheWayBlocksAreCutAndCopiesAreDropped) {
    const auto block = testkit::acars_block(AcarsFields{});
    const auto iq = testkit::acars_iq({burst(block, 2)}, 0.5, 0.2f, 30.0);
    // Split in the middle of the burst, in pieces under 200 bytes, and with odd pieces thrown in.
    EXPECT_EQ(decode_all(iq, 150'000).size(), 1u);
    EXPECT_EQ(decode_all(iq, 198).size(), 1u);
    AcarsDemod demod;
    const std::uint8_t one = 127;
    // One byte is half a sample, so nothing is counted.
    EXPECT_TRUE(acars_decode(demod, std::span<const std::uint8_t>(&one, 1)).empty());
    EXPECT_EQ(demod.sample_count, 0u);
    // 201 bytes are 100 whole samples and an odd byte, which isn't counted.
    EXPECT_TRUE(acars_decode(demod, std::span<const std::uint8_t>(iq).first(201)).empty());
    EXPECT_EQ(demod.sample_count, 100u);

    // The same block on one channel 1 s apart: one message; 3 s apart: two; on two channels: two.
    AcarsFields f;
    const auto same = testkit::acars_block(f);
    EXPECT_EQ(decode_all(testkit::acars_iq({burst(same, 1, 0.05), burst(same, 1, 1.05)}, 1.5, 0.2f, 30.0)).size(), 1u);
    EXPECT_EQ(decode_all(testkit::acars_iq({burst(same, 1, 0.05), burst(same, 1, 3.05)}, 3.5, 0.2f, 30.0)).size(), 2u);
    // The two bursts overlap in time. Equal text on another channel is not a copy, and the
    // messages come in channel order.
    const auto both = decode_all(testkit::acars_iq({burst(same, 1, 0.05), burst(same, 4, 0.05)}, 0.5, 0.2f, 30.0));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].frequency, ACARS_CHANNELS_HZ[1]);
    EXPECT_EQ(both[1].frequency, ACARS_CHANNELS_HZ[4]);
    // Both tone conventions read.
    EXPECT_EQ(decode_all(testkit::acars_iq({burst(same, 5, 0.05, false)}, 0.5, 0.2f, 30.0)).size(), 1u);
}

// Bits straight into the byte assembler.
void feed(AcarsSlicer& s, AcarsChannel& ch, std::uint8_t byte, bool& ended) {
    // The lowest bit goes first. The loop stops as soon as the assembler reports an end, so no bit
    // reaches a block that is already over.
    for (int k = 0; k < 8 && !ended; ++k) ended = acars_block_bit(s, ((byte >> k) & 1) != 0, ch);
}

TEST(AcarsAssembler, GivingUpAndEnding) {
    {
        AcarsSlicer s;
        AcarsChannel ch;
        acars_start_block(s);
        bool ended = false;
        std::size_t bytes = 0;
        // The limit of 400 only keeps the test from running forever if the assembler never gives
        // up.
        while (!ended && bytes < 400) {
            feed(s, ch, testkit::acars_parity('A'), ended);
            ++bytes;
        }
        EXPECT_EQ(bytes, 241u);  // the 241st byte without an end gives up
        EXPECT_TRUE(ch.finished.empty());
    }
    {
        AcarsSlicer s;
        AcarsChannel ch;
        acars_start_block(s);
        bool ended = false;
        std::size_t bytes = 0;
        while (!ended && bytes < 100) {
            // Parity here is odd, so the right byte for 'A' is 0xC1, with three ones.
            feed(s, ch, 'A', ended);  // 0x41: two ones, a parity error every byte
            ++bytes;
        }
        EXPECT_EQ(bytes, 7u);  // the seventh parity error
    }
    {
        AcarsSlicer s;
        AcarsChannel ch;
        acars_start_block(s);
        bool ended = false;
        // With 13 characters before it, the ETX is the 14th byte and lies beyond the first 12,
        // where an ETX would not end the block.
        for (int i = 0; i < 13; ++i) feed(s, ch, testkit::acars_parity('A'), ended);
        feed(s, ch, 0x03 | 0x80, ended);  // ETX with a parity error still ends the block
        // The end character doesn't finish the block: two bytes of check have to follow, and the
        // first of them is not enough.
        feed(s, ch, 0x12, ended);
        EXPECT_FALSE(ended);
        feed(s, ch, 0x34, ended);
        EXPECT_TRUE(ended);
        ASSERT_EQ(ch.finished.size(), 1u);
        // 13 characters, the ETX and 2 check bytes. The assembler hands over the check bytes as
        // they came, without judging them.
        EXPECT_EQ(ch.finished[0].size(), 16u);
    }
}

TEST(AcarsAssembler, TheDiagnosticLineOnlyAboveTenBytes) {
    ::setenv("ACARS_DEBUG", "1", 1);
    // Seven parity errors end a block, so 3 good bytes make 10 in all and 4 make 11, one on each
    // side of the limit.
    for (const std::size_t good : {3, 4}) {
        AcarsSlicer s;
        AcarsChannel ch;
        acars_start_block(s);
        bool ended = false;
        for (std::size_t i = 0; i < good; ++i) feed(s, ch, testkit::acars_parity('Z'), ended);
        testing::internal::CaptureStdout();
        while (!ended) feed(s, ch, 'A', ended);  // parity errors until it gives up
        const std::string printed = testing::internal::GetCapturedStdout();
        if (good + 7 > 10) {
            // A byte with wrong parity prints as '#', so the line shows four good characters and
            // the seven errors.
            EXPECT_EQ(printed, "gave up after 11 bytes: ZZZZ#######\n");
        } else {
            EXPECT_EQ(printed, "");
        }
    }
    ::unsetenv("ACARS_DEBUG");
    // In turn: right parity, wrong parity, and right parity on a character that can't be printed.
    const std::uint8_t bytes[] = {testkit::acars_parity('A'), 'A', testkit::acars_parity(0x02)};
    EXPECT_EQ(acars_char(bytes), "A#.");
}

TEST(AcarsDemodTables, TapsMixerAndCheck) {
    const AcarsDemod demod;
    // The first 15 taps and the middle one; the other 15 mirror them. Twice 0.42697 plus 0.15
    // gives 1.0039, the sum expected below.
    const float first[] = {0.0012004225f, 0.0006327022f, -0.0004587568f, -0.0026170642f, -0.0059868768f,
                           -0.0098676076f, -0.0125374822f, -0.0115045812f, -0.0041833511f, 0.0111830290f,
                           0.0346621685f, 0.0641637743f, 0.0955903530f, 0.1236384287f, 0.1430570483f, 0.15f};
    float sum = 0.0f;
    for (std::size_t k = 0; k < 31; ++k) {
        sum += demod.taps[k];
        EXPECT_NEAR(demod.taps[k], demod.taps[30 - k], 1e-8f);
    }
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(demod.taps[k], first[k], 2e-8f) << k;  // within single-precision rounding
    EXPECT_NEAR(sum, 1.0039f, 1e-4f);
    EXPECT_EQ(demod.mixer[0], std::complex<float>(1.0f, 0.0f));
    // 11309.733 is 2 pi x 1,800, so the mixer turns by -1,800 cycles a second at 24,000 samples a
    // second, or 27 degrees a sample. Entry 39 tests the far end, where rounding would have added
    // up.
    EXPECT_NEAR(demod.mixer[1].real(), std::cos(-11309.733f / 24000.0f), 1e-7f);
    EXPECT_NEAR(demod.mixer[39].imag(), std::sin(39 * -11309.733f / 24000.0f), 1e-6f);
    // Starting from zero, the check is linear under exclusive or: 0x1189 ^ 0x2312 = 0x329B, so the
    // third value follows from the first two.
    const Crc crc({16, 0x1021, 0, true, 0});
    const std::uint8_t one[] = {1}, two[] = {2}, three[] = {3};
    EXPECT_EQ(crc.bytes(one), 0x1189u);
    EXPECT_EQ(crc.bytes(two), 0x2312u);
    EXPECT_EQ(crc.bytes(three), 0x329Bu);
    for (std::size_t i = 0; i < 6; ++i) {
        const AcarsChannel& ch = demod.channels[i];
        EXPECT_EQ(ch.frequency, ACARS_CHANNELS_HZ[i]);
        // A step of magnitude 1 turns the phase without making the signal grow or fade.
        EXPECT_NEAR(std::abs(ch.step), 1.0f, 1e-6f);
        for (std::size_t m = 0; m < 40; ++m) {
            // Four slicers share each of ten starting phases: slicers 0 to 3 have phase 0 and next
            // 10, slicers 36 to 39 phase 9 and next 19.
            EXPECT_EQ(ch.slicers[m].home_phase, m / 4);
            EXPECT_EQ(ch.slicers[m].next, m / 4 + 10);
        }
    }
}

TEST(AcarsDecode, SixBusyChannelsInNoise) {
    // Adds to the caller's counts, so several seeds can be judged together. The seed fixes the
    // numbers in the texts, not the times of the bursts.
    const auto run = [](double snr, std::uint32_t seed, int& sent, int& exact, int& wrong) {
        std::mt19937 random(seed);
        std::vector<AcarsBurst> bursts;
        std::vector<std::string> texts;
        for (std::size_t c = 0; c < 6; ++c) {
            for (int r = 0; r < 3; ++r) {
                AcarsFields f;
                // The channel and the round end each text, so no two are alike and none can be
                // dropped as a copy.
                f.text = "POS N40" + std::to_string(random() % 100000) + " W0" + std::to_string(c) + std::to_string(r);
                texts.push_back(f.text);
                // Rounds are 0.6 s apart and channels 0.01 s, so all six channels are busy at
                // once. The last burst starts at 1.30 s of 1.9, and the tone convention alternates
                // by round.
                bursts.push_back(burst(testkit::acars_block(f), c, 0.05 + 0.6 * r + 0.01 * static_cast<double>(c), r % 2 == 0));
            }
        }
        const auto iq = testkit::acars_iq(bursts, 1.9, 0.2f, snr);
        for (const auto& m : decode_all(iq)) {
            // A text that was never sent counts as wrong, so a damaged message can't pass for a
            // decoded one.
            const bool known = std::find(texts.begin(), texts.end(), m.text) != texts.end();
            (known ? exact : wrong) += 1;
        }
        sent += static_cast<int>(bursts.size());
    };
    // Two seeds send 36 bursts. At 10 dB at least 34 must be read (36 x 13/14 = 33.4), at 7 dB at
    // least 18; a wrong text is allowed at neither.
    for (const auto& [snr, least] : {std::pair{10.0, 13.0 / 14.0}, std::pair{7.0, 0.5}}) {
        int sent = 0, exact = 0, wrong = 0;
        for (std::uint32_t seed = 1; seed <= 2; ++seed) run(snr, seed, sent, exact, wrong);
        EXPECT_GE(exact, least * sent) << snr << " dB";
        EXPECT_EQ(wrong, 0) << snr << " dB";
    }
    // Noise alone.
    int messages = 0;
    AcarsDemod demod;
    std::mt19937 random(3);
    std::vector<std::uint8_t> block(stick_block);
    // Centred on 127.5, the middle of the byte range, so the noise has no constant offset.
    std::normal_distribution<float> noise(127.5f, 20.0f);
    for (int i = 0; i < 200; ++i) {  // about 11 s
        // Clamped before the conversion, because a value outside 0 to 255 would wrap round to the
        // other end.
        for (auto& b : block) b = static_cast<std::uint8_t>(std::clamp(std::lround(noise(random)), 0L, 255L));
        messages += static_cast<int>(acars_decode(demod, block).size());
    }
    // Every message counted here would be a false one, made from noise by the one demodulator that
    // heard all 200 blocks.
    EXPECT_EQ(messages, 0);
}

}  // namespace
}  // namespace bw
