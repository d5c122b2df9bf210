#include "src/sensors/sondewatch.h"

namespace bw {

SondeReceiver::SondeReceiver()
    : mixer_(sonde_offset_hz, sonde_stick_rate),
      first_i_(lowpass_taps(48, 40'000.0f, static_cast<float>(sonde_stick_rate)), 4),
      first_q_(lowpass_taps(48, 40'000.0f, static_cast<float>(sonde_stick_rate)), 4),
      second_i_(lowpass_taps(96, 9'000.0f, sonde_stick_rate / 4.0f), 6),
      second_q_(lowpass_taps(96, 9'000.0f, sonde_stick_rate / 4.0f), 6),
      discriminator_(1.0f, FmDiscriminator::Angle::Exact) {
    discriminator_.set_previous(1.0f, 0.0f);
}

void SondeReceiver::process(std::span<const std::uint8_t> iq, std::vector<float>& out) {
    for (auto* list : {&mixed_i_, &mixed_q_, &first_i_out_, &first_q_out_, &second_i_out_, &second_q_out_})
        list->clear();
    mixer_.process(iq, mixed_i_, mixed_q_);
    first_i_.process(mixed_i_, first_i_out_);
    first_q_.process(mixed_q_, first_q_out_);
    second_i_.process(first_i_out_, second_i_out_);
    second_q_.process(first_q_out_, second_q_out_);
    discriminator_.process(second_i_out_, second_q_out_, out);
}

}  // namespace bw
