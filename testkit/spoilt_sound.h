#pragma once
// Sound spoilt as a damaged float file or a careless caller spoils it: NaN, +infinity and
// -infinity in turn at `count` samples `every` apart from `first`; beside it the same sound with
// zeros in those places, which is what a decoder must hear.
//
//     const auto s = testkit::spoil_sound(sound, 1'000, 4'801, 30);
//     EXPECT_EQ(decode(s.spoilt), decode(s.silenced));
#include <complex>
#include <cstddef>
#include <limits>
#include <vector>

namespace bw::testkit {

template <typename Sample>
struct SpoiltSound {
    std::vector<Sample> spoilt, silenced;
};

inline float spoilt_value(std::size_t k) {
    constexpr float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    return values[k % 3];
}

inline SpoiltSound<float> spoil_sound(std::vector<float> sound, std::size_t first, std::size_t every,
                                      std::size_t count) {
    SpoiltSound<float> s{sound, std::move(sound)};
    for (std::size_t k = 0; k < count && first + k * every < s.spoilt.size(); ++k) {
        s.spoilt[first + k * every] = spoilt_value(k);
        s.silenced[first + k * every] = 0.0f;
    }
    return s;
}

// Complex samples: one part or the other spoilt in turn, and that part silenced.
inline SpoiltSound<std::complex<float>> spoil_sound(std::vector<std::complex<float>> sound, std::size_t first,
                                                    std::size_t every, std::size_t count) {
    SpoiltSound<std::complex<float>> s{sound, std::move(sound)};
    for (std::size_t k = 0; k < count && first + k * every < s.spoilt.size(); ++k) {
        const std::size_t at = first + k * every;
        if (k % 2 == 0) {
            s.spoilt[at].real(spoilt_value(k));
            s.silenced[at].real(0.0f);
        } else {
            s.spoilt[at].imag(spoilt_value(k));
            s.silenced[at].imag(0.0f);
        }
    }
    return s;
}

}  // namespace bw::testkit
