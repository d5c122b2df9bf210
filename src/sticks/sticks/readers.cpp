/*
 * Moves sample blocks from an open stick into a channel until the stop flag is set, a read fails
 * or a send finds the receiving end gone. The entry points pick a block size, a retuning rule and
 * a message type, and run_reader takes them all through the same read_loop. A pass checks the stop
 * flag, retunes if the shared frequency has changed, reads, then sends. However the loop ends,
 * run_reader finishes with the stick before it closes the channel.
 */
#include "src/sticks/sticks/readers.h"

#include <optional>

#include "src/base/clock.h"

namespace bw {

namespace {

// FromShared takes the frequency found at the start as already tuned; FromZero counts the stick as
// untuned. With 100,000,000 shared at the start, FromShared makes no tuning call, while FromZero
// tunes before its first read.
enum class Retune : std::uint8_t { No, FromShared, FromZero };

// What the weather watch's reader does beyond the others.
struct WatchRules {
    bool end_on_failed_retune = false;
    std::size_t waiting_limit = 0;  // 0: unbounded
    // May be empty; drops then go uncounted.
    DropCounter dropped;
};

// One reader, pass by pass. `make` builds the message from the retune count and the block.
template <class Message, class Make>
void read_loop(OpenedStick& opened, const Sender<Message>& out, const StopFlag& stop, std::size_t block_bytes,
               bool drop_first, Retune retune, const SharedFrequency& frequency, const RetuneCounter& retunes,
               const WatchRules& rules, Make make) {
    std::uint32_t applied = 0;
    if (retune == Retune::FromShared) applied = frequency->load();
    bool first = drop_first;
    while (!stop->load()) {
        std::uint32_t count = 0;
        if (retune != Retune::No) {
            // Loaded before the frequency: if the listener stores the frequency first and raises
            // the counter second, a new count never comes with the old frequency.
            if (retunes) count = retunes->load();
            const std::uint32_t wanted = frequency->load();
            if (wanted != applied) {
                // A failed retune is not tried again until the listener writes another value.
                const bool tuned = opened.stick.set_center_freq(wanted).has_value();
                if (!tuned && rules.end_on_failed_retune) break;
                applied = wanted;
            }
        }
        // A new buffer each pass, because the last one was moved into its message.
        SampleBlock block(block_bytes, 0);
        auto got = opened.stick.read_sync(block);
        if (!got) break;
        const double stamp = unix_seconds(clock().wall_now());
        if (first) {
            first = false;
            continue;
        }
        // A short read sends only the bytes that arrived: 40,000 of 65,536 gives a 40,000-byte
        // block. The minimum keeps resize from padding the block with zeros.
        block.resize(std::min(*got, block_bytes));
        if (rules.waiting_limit == 0) {
            if (!out.send(make(count, stamp, std::move(block)))) break;
            continue;
        }
        const auto dropped = out.send_keeping_newest(make(count, stamp, std::move(block)), rules.waiting_limit);
        if (!dropped) break;
        if (*dropped > 0 && rules.dropped) rules.dropped->fetch_add(*dropped);
    }
}

// Takes the stick and the sender by reference so that it, not the caller's return, decides the
// order in which they end.
template <class Message, class Make>
void run_reader(OpenedStick& opened, Sender<Message>& out, const StopFlag& stop, std::size_t block_bytes,
                bool drop_first, Retune retune, const SharedFrequency& frequency, const RetuneCounter& retunes,
                Make make, const WatchRules& rules = {}) {
    try {
        read_loop(opened, out, stop, block_bytes, drop_first, retune, frequency, retunes, rules, make);
    } catch (...) {
        // Ending closes the channel, which the listener takes for a failed read.
    }
    (void)opened.stick.power_down();
    {
        // Closed before the channel is, so a listener that sees the end finds the stick free.
        RtlSdr closing = std::move(opened.stick);
    }
    out.reset();
}

SampleBlock plain(std::uint32_t, double, SampleBlock b) {
    return b;
}

}  // namespace

// The null frequency is never dereferenced, since Retune::No skips that step.
void acars_read_samples(OpenedStick stick, Sender<SampleBlock> out, StopFlag stop) {
    run_reader(stick, out, stop, ACARS_BLOCK_BYTES, true, Retune::No, nullptr, nullptr, plain);
}

void hf_read_samples(OpenedStick stick, Sender<StampedBlock> out, StopFlag stop) {
    run_reader(stick, out, stop, READER_BLOCK_BYTES, true, Retune::No, nullptr, nullptr,
               [](std::uint32_t, double stamp, SampleBlock b) {
                   return StampedBlock{stamp, std::move(b)};
               });
}

void aprs_read_samples(OpenedStick stick, Sender<SampleBlock> out, StopFlag stop, SharedFrequency frequency) {
    run_reader(stick, out, stop, READER_BLOCK_BYTES, true, Retune::FromShared, frequency, nullptr, plain);
}

void sstv_read_samples(OpenedStick stick, Sender<SampleBlock> out, StopFlag stop, SharedFrequency frequency) {
    run_reader(stick, out, stop, READER_BLOCK_BYTES, true, Retune::FromZero, frequency, nullptr, plain);
}

void wxwatch_read_samples(OpenedStick stick, Sender<CountedBlock> out, StopFlag stop, SharedFrequency frequency,
                          RetuneCounter retunes, DropCounter dropped) {
    run_reader(
        stick, out, stop, READER_BLOCK_BYTES, false, Retune::FromZero, frequency, retunes,
        [](std::uint32_t count, double, SampleBlock b) {
            return CountedBlock{count, std::move(b)};
        },
        WatchRules{true, WXWATCH_WAITING_BLOCKS, std::move(dropped)});
}

}  // namespace bw
