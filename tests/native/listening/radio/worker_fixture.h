#pragma once
// A DSP worker on the fake clock with a receiver for each of its outputs, for the tests that feed
// it blocks of I/Q the way the radio thread does.
#include <gtest/gtest.h>

#include <memory>

#include "src/base/channel.h"
#include "src/listening/radio/worker.h"
#include "testkit/fake_clock.h"

namespace bw::radiotest {

class WorkerFixture : public ::testing::Test {
protected:
    // A new worker in `mode`; what the old one sent is dropped with its receivers.
    void start_worker(Mode mode) {
        auto [e, er] = make_channel<RadioEvent>();
        auto [l, lr] = make_channel<LevelReading>();
        auto [t, tr] = make_channel<TuneRequest>();
        auto [k, kr] = make_channel<LookSpectrum>();
        events = std::move(er);
        levels = std::move(lr);
        tunes = std::move(tr);
        looks = std::move(kr);
        worker = std::make_unique<DspWorker>(mode, shared, std::move(e), std::move(l), std::move(t), std::move(k));
    }

    testkit::ScopedFakeClock clock;
    std::shared_ptr<RadioShared> shared = std::make_shared<RadioShared>(100);
    Receiver<RadioEvent> events;
    Receiver<LevelReading> levels;
    Receiver<TuneRequest> tunes;
    Receiver<LookSpectrum> looks;
    std::unique_ptr<DspWorker> worker;
};

}  // namespace bw::radiotest
