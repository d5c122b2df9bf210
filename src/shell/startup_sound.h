#pragma once
// Start-up's decoding of the user's own alert sound: on a thread of its own, waited for at most
// 3 seconds so that a slow or stuck decoder can't hold the program's window back.
#include <optional>
#include <string>

#include "platform/sound_files.h"
#include "src/base/clock.h"
#include "src/listening/audio/radio_shared.h"

namespace bw {

inline constexpr auto alert_sound_wait_limit = std::chrono::seconds(3);

// The decoded sound, or none when the file can't be read or the decoding took longer than the
// limit (its late result is then dropped).
std::optional<SoundClip> decode_alert_sound_for_start(const std::string& path, SoundFileOpener open_file,
                                                      Duration limit = alert_sound_wait_limit);

// The same with the system's decoder, storing the sound in the shared record's alert slot.
void load_alert_sound_at_start(const std::string& path, RadioShared& shared);

}  // namespace bw
