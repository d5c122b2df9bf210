#pragma once
// Sample reader threads: a thread beside a decoder's listener that does nothing but read I/Q
// blocks from the stick and pass them over a channel, so the listener decodes while the reader
// waits for the next USB transfer. The reader owns the stick from its start; at its end it has
// powered the stick down and closed it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "src/base/channel.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

using SampleBlock = std::vector<std::uint8_t>;

// An FT8 or WSPR block, stamped with the wall clock just after its read returned.
struct StampedBlock {
    double unix_seconds = 0.0;
    SampleBlock block;
};

// A weather watch block with the retune counter read at the start of the pass that read it.
struct CountedBlock {
    std::uint32_t retune_count = 0;
    SampleBlock block;
};

using StopFlag = std::shared_ptr<std::atomic<bool>>;
using SharedFrequency = std::shared_ptr<std::atomic<std::uint32_t>>;
using RetuneCounter = std::shared_ptr<std::atomic<std::uint32_t>>;
using DropCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// 262,144 bytes: the ACARS stick runs at 2,400,000 samples a second.
inline constexpr std::size_t ACARS_BLOCK_BYTES = 262'144;
inline constexpr std::size_t READER_BLOCK_BYTES = 65'536;
// At most 16 weather watch blocks wait (about 0.45 s); when the watch falls behind, the oldest
// are dropped and counted, so the backlog (2.3 MB a second) cannot grow without end.
inline constexpr std::size_t WXWATCH_WAITING_BLOCKS = 16;

void acars_read_samples(OpenedStick stick, Sender<SampleBlock> out, StopFlag stop);
void hf_read_samples(OpenedStick stick, Sender<StampedBlock> out, StopFlag stop);
void aprs_read_samples(OpenedStick stick, Sender<SampleBlock> out, StopFlag stop, SharedFrequency frequency);
void sstv_read_samples(OpenedStick stick, Sender<SampleBlock> out, StopFlag stop, SharedFrequency frequency);
// Unlike the others, it ends when a retune fails, as on a failed read: the blocks after it would
// carry the new count while the stick still listens where it was. `dropped` (may be empty)
// counts the blocks dropped from a full backlog.
void wxwatch_read_samples(OpenedStick stick, Sender<CountedBlock> out, StopFlag stop, SharedFrequency frequency,
                          RetuneCounter retunes, DropCounter dropped = nullptr);

// The listener's side of a running reader, stopped in the one safe order: stop flag, drop the
// channel, join the reader, and only then hand the stick's entry back. The join waits for the
// read under way, which the driver's read time limit keeps short; it never gives up early, so
// the stick is never released while the reader still uses it.
template <class Message>
class RunningReader {
public:
    RunningReader(Receiver<Message> blocks, StopFlag stop, std::thread thread, std::uint32_t open_number)
        : blocks_(std::move(blocks)), stop_(std::move(stop)), thread_(std::move(thread)), open_number_(open_number) {}
    RunningReader(const RunningReader&) = delete;
    RunningReader& operator=(const RunningReader&) = delete;
    ~RunningReader() { stop(); }

    Receiver<Message>& blocks() { return blocks_; }

    void stop() {
        if (!thread_.joinable()) return;
        stop_->store(true);
        blocks_.close();
        thread_.join();
        stick_registry().release_stick(open_number_);
    }

private:
    Receiver<Message> blocks_;
    StopFlag stop_;
    std::thread thread_;
    std::uint32_t open_number_;
};

}  // namespace bw
