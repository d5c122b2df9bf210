// Finding and opening sticks, the register layer's answers and failures, and bulk reads.
#include "stickdriver/device.h"

#include <gtest/gtest.h>

#include <thread>

#include "stickdriver/rtlsdr.h"
#include "testkit/fake_clock.h"
#include "testkit/stick_sim.h"
#include "tests/native/stickdriver/trace.h"

namespace bw {
namespace {

using test::OpenStick;
using testkit::ScopedSimUsb;
using testkit::SimFault;
using testkit::SimTransfer;
using testkit::StickConfig;

// Only the serial is set; the other fields keep their defaults, so sticks made this way can be
// told apart by serial alone.
StickConfig with_serial(const char* serial) {
    StickConfig c;
    c.serial = UsbString::present(serial);
    return c;
}

TEST(KnownDevices, TableRowsAndOthers) {
    EXPECT_TRUE(is_known_device(0x0bda, 0x2832));
    EXPECT_TRUE(is_known_device(0x0bda, 0x2838));
    EXPECT_TRUE(is_known_device(0x1b80, 0xd3a4));
    EXPECT_TRUE(is_known_device(0x1f4d, 0xd803));
    // A known vendor with a product one above a listed one is refused, so the match needs the
    // whole pair and not the vendor alone.
    EXPECT_FALSE(is_known_device(0x0bda, 0x2833));
    // The first row's numbers swapped: the order of the two arguments counts.
    EXPECT_FALSE(is_known_device(0x2832, 0x0bda));
    EXPECT_FALSE(is_known_device(0x046d, 0xc52b));
}

TEST(OpenDevice, IndexCountsKnownSticksOnly) {
    ScopedSimUsb usb;
    // The bus order is other, A, other, B, C. Index 0 must skip the first device and index 1 the
    // third, so indexing the raw list would open the wrong device.
    usb->plug_other(0x046d, 0xc52b);
    auto a = usb->plug(with_serial("A"));
    usb->plug_other(0x8087, 0x0026);
    auto b = usb->plug(with_serial("B"));
    auto c = usb->plug(with_serial("C"));
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "A"}, {1, "B"}, {2, "C"}};
    for (const auto& [index, serial] : cases) {
        auto h = open_device(DeviceId::Index(index));
        ASSERT_TRUE(h) << index;
        EXPECT_EQ(h->serial, std::optional<std::string>(serial));
        // open_device does not claim the interface. The claim is the first transfer of
        // RtlSdr::open, as the PortReset test shows.
        EXPECT_FALSE(h->claimed_interface);
    }
    // Five devices are on the bus, so 3 is still a valid position in the raw list. It must fail
    // because only three of them are known sticks.
    auto none = open_device(DeviceId::Index(3));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, RtlsdrError::Kind::Message);
    EXPECT_EQ(none.error().text, "No device found at index 3");
    EXPECT_EQ(*device_count(), 3u);
    EXPECT_EQ(list_devices()->size(), 5u);
}

TEST(OpenDevice, SerialMatchesExactly) {
    ScopedSimUsb usb;
    // The stick without strings comes first, so the search has to step over a device that has no
    // serial before it reaches the other two.
    usb->plug(testkit::no_strings_config());
    usb->plug(with_serial("00000001"));
    usb->plug(with_serial("Stick"));
    struct Case {
        const char* serial;
        bool found;
    };
    // A different case or a trailing space is enough to miss. No trimming happens here, unlike in
    // read_usb_strings.
    const Case cases[] = {{"Stick", true}, {"stick", false}, {"Stick ", false}, {"00000001", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        auto h = open_device(DeviceId::Serial(c.serial));
        EXPECT_EQ(h.has_value(), c.found);
        if (h) {
            EXPECT_EQ(h->serial, std::optional<std::string>(c.serial));
        } else {
            EXPECT_EQ(h.error().text, std::string("No device found with serial ") + c.serial);
        }
    }
}

TEST(OpenDevice, ListFailureAndAStickGoneBeforeTheOpen) {
    ScopedSimUsb usb;
    auto stick = usb->plug();
    // A failing list must come out as the USB error it is, not as the "No device found" message,
    // and the count must be an error rather than 0.
    usb->set_list_failure(UsbError{UsbErrorKind::AccessDenied, "Access denied"});
    auto failed = open_device(DeviceId::Index(0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, RtlsdrError::Kind::Usb);
    EXPECT_FALSE(device_count());
    EXPECT_FALSE(read_usb_strings(0));
    usb->set_list_failure(std::nullopt);

    // The hook pulls the stick out between the listing and the open. The index is therefore found,
    // and it is the open itself that fails, with a USB error instead of a message.
    usb->after_next_list([&] { usb->unplug(*stick); });
    auto gone = open_device(DeviceId::Index(0));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, RtlsdrError::Kind::Usb);
    EXPECT_EQ(gone.error().usb_kind, UsbErrorKind::NotFound);

    usb->plug_back(*stick);
    auto first = open_device(DeviceId::Index(0));
    ASSERT_TRUE(first);
    // The handle in first is still alive here, which is why the same stick answers Busy.
    auto second = open_device(DeviceId::Index(0));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().usb_kind, UsbErrorKind::Busy);
}

TEST(UsbStrings, TrimmedAndMarkedWhenAReadFailed) {
    ScopedSimUsb usb;
    StickConfig spaced;
    spaced.manufacturer = UsbString::present("  Realtek\t");
    spaced.product = UsbString::present("RTL2838UHIDIR ");
    // This device takes no index: read_usb_strings(0) has to reach the stick plugged after it,
    // with the same counting as open_device.
    usb->plug_other(0x046d, 0xc52b);
    usb->plug(spaced);
    StickConfig failing;
    // A failed read and a missing string both come back as empty text. Only all_read tells them
    // apart, so a caller that needs to know must look at it.
    failing.serial = UsbString::failed();
    usb->plug(failing);
    usb->plug(testkit::no_strings_config());

    auto s0 = read_usb_strings(0);
    ASSERT_TRUE(s0);
    EXPECT_EQ(s0->manufacturer, "Realtek");
    EXPECT_EQ(s0->product, "RTL2838UHIDIR");
    EXPECT_TRUE(s0->all_read);
    auto s1 = read_usb_strings(1);
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->serial, "");
    EXPECT_FALSE(s1->all_read);
    auto s2 = read_usb_strings(2);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->manufacturer, "");
    EXPECT_TRUE(s2->all_read);  // missing strings are no failed reads
    EXPECT_FALSE(read_usb_strings(3));
    // The handle keeps the strings untrimmed.
    auto sdr = RtlSdr::open(DeviceId::Index(0));
    ASSERT_TRUE(sdr);
    EXPECT_EQ(sdr->usb_strings().manufacturer, std::optional<std::string>("  Realtek\t"));
    // In the handle a missing string is an empty optional, where read_usb_strings gives empty
    // text.
    EXPECT_FALSE(RtlSdr::open(DeviceId::Index(2))->usb_strings().serial);
}

TEST(PortReset, OnlyAfterATestWriteThatMovedNothing) {
    for (bool moved_nothing : {false, true}) {
        SCOPED_TRACE(moved_nothing);
        ScopedSimUsb usb;
        auto stick = usb->plug();
        // Only the first write to 0x2000 is cut short. Opening then has to go on after the reset
        // and succeed.
        bool first = true;
        stick->set_fault_hook([&](const SimTransfer& t) {
            if (moved_nothing && first && t.value == 0x2000) {
                // moved_only(0) is a transfer that moves no bytes, which must count as a failed
                // test write.
                first = false;
                return SimFault::moved_only(0);
            }
            return SimFault::none();
        });
        auto sdr = RtlSdr::open(DeviceId::Index(0));
        ASSERT_TRUE(sdr);
        const auto t = stick->transfers();
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t[0].kind, SimTransfer::Kind::Claim);
        EXPECT_EQ(t[1].value, 0x2000);
        // The same position in the trace is checked in both rounds: the reset directly follows the
        // test write or does not come there at all.
        EXPECT_EQ(t[2].kind == SimTransfer::Kind::PortReset, moved_nothing);
    }
}

TEST(Registers, DemodWriteFailsWhenItsReadBackFails) {
    ScopedSimUsb usb;
    // This stick takes index 0, so the handle opened at index 1 and the fault hook below belong to
    // the same, second stick.
    usb->plug();
    auto stick = usb->plug();
    auto h = open_device(DeviceId::Index(1));
    ASSERT_TRUE(h);
    stick->set_fault_hook([](const SimTransfer& t) {
        // This is the read that demod_write_reg makes after its write. Its address is fixed and
        // has nothing to do with page 1, register 0x15, so the hook lets the write pass and stops
        // only what follows.
        return t.kind == SimTransfer::Kind::ControlIn && t.value == 0x0120 && t.index == 0x000a
                   ? SimFault::fail(UsbErrorKind::Stalled)
                   : SimFault::none();
    });
    auto r = demod_write_reg(*h, 1, 0x15, 0x01, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().usb_kind, UsbErrorKind::Stalled);
    // An error from demod_write_reg therefore does not mean that the register kept its old value.
    EXPECT_EQ(stick->demod_reg(1, 0x15), 0x01);  // the write itself went through
}

TEST(Registers, ShortOrEmptyAnswerIsAUsbError) {
    struct Case {
        const char* name;
        std::uint16_t index;  // of the read that comes back short
        std::size_t moved;
    };
    const Case cases[] = {
        {"empty register read", 0x0200, 0}, {"empty demodulator read", 0x000a, 0}, {"short tuner status", 0x0600, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStick s;
        // The hook is set once OpenStick has opened the stick, so the reads made while opening are
        // answered in full.
        s.stick->set_fault_hook([&](const SimTransfer& t) {
            return t.kind == SimTransfer::Kind::ControlIn && t.index == c.index ? SimFault::moved_only(c.moved)
                                                                                : SimFault::none();
        });
        // With the trace emptied here, its last entry further down must come from the one call
        // under test.
        s.stick->clear_transfers();
        // Each path reads before it writes what it read: the GPIO update, the demodulator
        // write's read-back, the PLL's status.
        RtlsdrStatus r = c.index == 0x0200   ? s.sdr->set_bias_tee(true)
                         : c.index == 0x000a ? s.sdr->set_tuner_gain(TunerGain::Auto())
                                             : s.sdr->set_center_freq(100'000'000);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Usb);
        const auto t = s.stick->transfers();
        // A write at this point would be built from bytes that never arrived. Ending on a read
        // also means that no clean-up write follows the failure.
        EXPECT_EQ(t.back().kind, SimTransfer::Kind::ControlIn) << "nothing was written after the short read";
    }
}

TEST(Registers, I2cReadOfAMissingDeviceFails) {
    ScopedSimUsb usb;
    usb->plug();
    auto h = open_device(DeviceId::Index(0));
    ASSERT_TRUE(h);
    std::uint8_t byte = 0;
    // The repeater is off, so the tuner does not answer.
    auto r = i2c_read(*h, 0x34, std::span<std::uint8_t>(&byte, 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Usb);
    std::array<std::uint8_t, 4> eeprom{};
    // The EEPROM answers although the repeater is still off, so it can be read without the tuner's
    // path. The four bytes start at offset 5, which puts offset 7 at index 2.
    EXPECT_TRUE(read_eeprom(*h, eeprom, 5));
    EXPECT_EQ(eeprom[2], 0x02);  // byte 7
}

struct ReadingStick : OpenStick {
    // A fatal ASSERT cannot be used in a constructor, so the steps are checked with EXPECT and a
    // failed one does not stop the test.
    ReadingStick() {
        EXPECT_TRUE(sdr->reset_buffer());
        EXPECT_TRUE(sdr->set_center_freq(100'000'000));
        EXPECT_TRUE(sdr->set_sample_rate(1'152'000));
    }
};

TEST(BulkRead, WholeAndShortBlocks) {
    ReadingStick s;
    std::vector<std::uint8_t> block(65'536);
    EXPECT_EQ(*s.sdr->read_sync(block), 65'536u);
    s.stick->set_short_reads(1000);
    // A short block is a success, and the count is the only sign of it. The vector keeps its size,
    // so bytes past the first 1,000 are not from this read.
    EXPECT_EQ(*s.sdr->read_sync(block), 1000u);
    s.stick->set_short_reads(0);
    // Even zero bytes are a success for a bulk read, while an empty answer to a register read is
    // an error.
    EXPECT_EQ(*s.sdr->read_sync(block), 0u);
    const auto t = s.stick->transfers();
    EXPECT_EQ(t.back().kind, SimTransfer::Kind::BulkIn);
    // Bit 7 of a USB endpoint address marks the direction towards the host, so 0x81 is endpoint 1,
    // inward.
    EXPECT_EQ(t.back().value, 0x81);
    // The trace holds the length that was asked for, not the zero bytes that came.
    EXPECT_EQ(t.back().length, 65'536u);
}

TEST(BulkRead, StalledReadTimesOutAfterOneSecondAndIsCancelled) {
    testkit::ScopedFakeClock clock;
    // The fake clock moves on by itself while something waits, so the second passes without the
    // test taking that long.
    clock->set_auto_advance(true);
    ReadingStick s;
    s.stick->set_stalled(true);
    std::vector<std::uint8_t> block(65'536);
    const auto before = clock->steady_now();
    auto r = s.sdr->read_sync(block);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Usb);
    EXPECT_EQ(r.error().text, "USB transfer timed out");
    const auto waited = clock->steady_now() - before;
    // The lower bound shows that the read was not given up early. The upper one leaves 200 ms for
    // cancelling the transfer.
    EXPECT_GE(waited, std::chrono::seconds(1));
    EXPECT_LE(waited, std::chrono::milliseconds(1200));
    // The stick is still there: once the stall ends, reading goes on.
    s.stick->set_stalled(false);
    EXPECT_EQ(*s.sdr->read_sync(block), 65'536u);
}

TEST(BulkRead, UnpluggingEndsAWaitingReadAtOnce) {
    testkit::ScopedFakeClock clock;  // time stands still: only the unplug can end the wait
    ReadingStick s;
    s.stick->set_stalled(true);
    std::vector<std::uint8_t> block(65'536);
    std::optional<RtlsdrResult<std::size_t>> result;
    // read_sync blocks, so it needs its own thread. The loop after it waits until the reader is
    // held by the clock, so the unplug meets a read in progress and not one still to start.
    std::thread reader([&] { result = s.sdr->read_sync(block); });
    while (clock->waiting() == 0) std::this_thread::yield();
    s.usb->unplug(*s.stick);
    reader.join();
    // The outer optional says that the thread stored an answer, the inner result whether the read
    // worked. Both are looked at only after the join.
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, RtlsdrError::Kind::Usb);
    EXPECT_EQ(result->error().usb_kind, UsbErrorKind::Disconnected);
}

TEST(BulkRead, ZeroLimitWaitsPastOneSecond) {
    testkit::ScopedFakeClock clock;
    ScopedSimUsb usb;
    auto stick = usb->plug();
    auto h = open_device(DeviceId::Index(0));
    ASSERT_TRUE(h);
    // A bare handle lacks the set-up that RtlSdr does, so these two registers are written by hand
    // before the bulk read.
    ASSERT_TRUE(write_reg(*h, Block::Sys, DEMOD_CTL, 0xe8, 1));
    ASSERT_TRUE(write_reg(*h, Block::Usb, USB_EPA_CTL, 0x0000, 2));
    stick->set_stalled(true);
    std::vector<std::uint8_t> block(512);
    std::optional<RtlsdrResult<std::size_t>> result;
    // A limit of zero means no limit, not an immediate timeout.
    std::thread reader([&] { result = read_bulk(*h, SAMPLES_ENDPOINT, block, Duration::zero()); });
    // Thirty steps of 100 ms make three seconds, well past the one second after which read_sync
    // gives up. Each step first waits for the reader to be waiting again, so no advance goes by
    // unseen.
    for (int i = 0; i < 30; ++i) {
        while (clock->waiting() == 0) std::this_thread::yield();
        clock->advance(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(result.has_value());
    // Without a limit nothing else ends this read, so the join would hang if the stick stayed
    // plugged in.
    usb->unplug(*stick);
    reader.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error().usb_kind, UsbErrorKind::Disconnected);
}

}  // namespace
}  // namespace bw
