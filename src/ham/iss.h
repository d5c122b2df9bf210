#pragma once
// The space station's helpers; here the wall clock in seconds since 1970 that stamps sample
// blocks and decoder results.

namespace bw {

// Seconds since 1970-01-01 00:00 UTC from the process clock; 0.0 for a clock set before 1970.
double unix_now_seconds();

}  // namespace bw
