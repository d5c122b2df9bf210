// The space station's pass search over the pass thread's 48 hours, and one propagation.
#include "src/ham/iss.h"

#include <benchmark/benchmark.h>

namespace {

// The elements are parsed on the first call and kept for both benchmarks, which fetch them before
// their timed loops, so parsing is never measured.
const bw::OrbitElements& station() {
    static const bw::OrbitElements orbit = *bw::parse_orbit_elements(
        "1 25544U 98067A   26100.50000000  .00016717  00000-0  30270-3 0  9991\n"
        "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000\n");
    return orbit;
}

void BM_FindPasses48Hours(benchmark::State& state) {
    const bw::OrbitElements& orbit = station();
    std::size_t passes = 0;
    for (auto _ : state) {
        // The start is tied to the elements' epoch, one hour after it, and not to the clock, so
        // each iteration repeats the same search and the last pass count holds for all.
        const auto found = bw::find_passes(orbit, 45.52, -122.68, orbit.epoch + 3'600.0, 48.0);
        passes = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_FindPasses48Hours)->Unit(benchmark::kMillisecond);

void BM_Propagate(benchmark::State& state) {
    const bw::OrbitElements& orbit = station();
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bw::sgp4::propagate(orbit.constants, t));
        t += 0.5;
        // Steps of 0.5 run from 0 through 2,880, then 2,880.5 wraps to 0: 5,761 different times,
        // so the cost is averaged over the span.
        if (t > 2'880.0) t = 0;
    }
}
BENCHMARK(BM_Propagate);

}  // namespace
