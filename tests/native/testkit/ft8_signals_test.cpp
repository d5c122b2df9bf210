/*
 * Checks the FT8 signal maker from both ends: message text against fixed bits, CRC digits and
 * channel symbols, and rendered sound against the signal-to-noise ratio asked for. The stages are
 * compared one after another, so the first mismatch shows which step of the packing went wrong.
 * The tests share no state, and the decoder's own CRC serves as a second opinion on the maker's.
 */
#include "testkit/ft8_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "src/ham/ft8/decode.h"

namespace bw::testkit {
namespace {

std::string symbols_text(const std::array<std::uint8_t, 79>& symbols) {
    std::string text;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // Spaces before symbols 7, 36, 43 and 72 cut the 79 into 7 + 29 + 7 + 29 + 7, so the three
        // sync groups stand apart from the data.
        if (i == 7 || i == 36 || i == 43 || i == 72) text += ' ';
        text += static_cast<char>('0' + symbols[i]);
    }
    return text;
}

TEST(Ft8Signals, ThePublishedReferenceMessage) {
    const auto payload = ft8_pack_message("CQ K1ABC FN42");
    ASSERT_TRUE(payload);
    EXPECT_EQ(ft8_bits_text(*payload), "00000000000000000000000000100000010011011110111100011010100010100001100110001");
    std::string crc;
    for (int i = 13; i >= 0; --i) crc += ((ft8_crc14(*payload) >> i) & 1) ? '1' : '0';
    EXPECT_EQ(crc, "00101100101110");
    // The decoder's CRC, from the shared parameterised one, agrees.
    EXPECT_EQ(ft8_crc(*payload), ft8_crc14(*payload));
    EXPECT_EQ(symbols_text(ft8_symbols(*payload)),
              "3140652 00000000100547670460602153343 3140652 73601104751700733474545513354 3140652");
}

TEST(Ft8Signals, BitsGoInAndOutMostSignificantFirst) {
    Ft8Payload p{};
    ft8_put_bits(p, 3, 6, 0b101101);
    EXPECT_EQ(ft8_bits_text(p).substr(0, 10), "0001011010");
    // Writing zeros has to clear the bits already there: bits 4 and 5 held 01 and become 00, which
    // an OR alone would leave unchanged.
    ft8_put_bits(p, 4, 2, 0);
    EXPECT_EQ(ft8_bits_text(p).substr(0, 10), "0001001010");
    const std::string bits = "10110011100011110000111110000011111100000011111110000000111111110000000001011";
    EXPECT_EQ(ft8_bits_text(ft8_payload_from_bits(bits)), bits);
    // 77 bits fill nine bytes and the top five bits of the tenth; the three left over must stay
    // zero.
    EXPECT_EQ(ft8_payload_from_bits(bits)[9] & 7, 0);
}

TEST(Ft8Signals, PackingRefusesWhatTheFormatCannotCarry) {
    EXPECT_FALSE(ft8_pack_call("K"));
    EXPECT_FALSE(ft8_pack_call("KK1ABCD"));
    EXPECT_FALSE(ft8_pack_call("ABCDEFG"));
    EXPECT_FALSE(ft8_pack_call("CQ ABCDE"));
    // One message can't carry both a /R and a /P call.
    EXPECT_FALSE(ft8_pack_standard("K1ABC/R", "W9XYZ/P", ""));
    EXPECT_FALSE(ft8_pack_standard("K1ABC", "W9XYZ", "S A00"));
    // Fourteen characters, one more than free text holds.
    EXPECT_FALSE(ft8_pack_free_text("FOURTEEN CHARS"));
    EXPECT_FALSE(ft8_pack_free_text("lower"));
    EXPECT_FALSE(ft8_pack_nonstandard("TWELVE/CHARS", 0, false, 0, false));
}

TEST(Ft8Signals, ToneAmplitudeMatchesTheAskedSnr) {
    // One steady tone of 100 symbols at +10 dB and the noise alone: the tone's power over the
    // noise's power in 2,500 Hz.
    Ft8SlotOptions o;
    o.noise = false;
    Ft8Transmission t;
    t.snr_db = 10.0;
    t.start_s = 0.0;
    const auto clean = ft8_slot(std::span(&t, 1), o);
    double signal = 0.0;
    for (std::size_t i = 0; i < 79 * ft8_symbol_samples; ++i) signal += static_cast<double>(clean[i]) * clean[i];
    signal /= 79.0 * ft8_symbol_samples;
    // The noise power is spread evenly over 6,400 Hz, so 2,500 Hz holds 2,500/6,400 of it: 0.05
    // squared times 0.39 is about 0.00098, and +10 dB asks for a tone of about 0.0098.
    const double noise_in_band = o.noise_rms * o.noise_rms * 2500.0 / 6400.0;
    EXPECT_NEAR(10.0 * std::log10(signal / noise_in_band), 10.0, 0.05);
    // The noise is white at the asked level.
    const auto noise = ft8_slot({}, Ft8SlotOptions{});
    const double power = std::inner_product(noise.begin(), noise.end(), noise.begin(), 0.0) / static_cast<double>(noise.size());
    EXPECT_NEAR(std::sqrt(power), 0.05, 0.0005);
}

}  // namespace
}  // namespace bw::testkit
