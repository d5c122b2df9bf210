#pragma once
// A FT8 or WSPR listener thread on the simulated sticks and the fake clock, started with a dial.
#include <cstdint>
#include <functional>
#include <utility>

#include "tests/native/ham/listener_fixture.h"

namespace bw {

template <class Event>
class HfListenerTest : public ListenerTest<Event> {
protected:
    using Link = JobEventLink<Event>;
    using DialBody = std::function<void(std::uint32_t, Receiver<StopRequest>, Link)>;

    HfListenerTest(Job job, DialBody body) : job_(job), body_(std::move(body)) {}

    void start(std::uint32_t dial) {
        this->start_body(
            job_, [body = body_, dial](Receiver<StopRequest> s, Link l) { body(dial, std::move(s), std::move(l)); });
    }

private:
    Job job_;
    DialBody body_;
};

}  // namespace bw
