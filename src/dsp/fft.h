#pragma once
// The in-place radix-2 FFT and the windowed power spectrum of raw 8-bit I/Q.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bw {

// Forward transform of re + j·im in place, unnormalised: X[k] = sum of x[t]·e^(-j2πkt/len).
// Both spans have the same length, a power of two; anything else is left unchanged.
void fft(std::span<float> re, std::span<float> im);

// The Hann-windowed power spectrum of interleaved unsigned 8-bit I/Q in chunks of n pairs
// (bytes less 127.5, not rescaled), averaged over the whole chunks; bytes after the last whole
// chunk are ignored. Element l is the bin at (l - n/2) * rate / n: element 0 is -rate/2,
// element n/2 the tuned frequency. n = 0 gives an empty list.
std::vector<float> power_spectrum(std::span<const std::uint8_t> iq, std::size_t n);

}  // namespace bw
