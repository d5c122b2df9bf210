#pragma once
// Speech through the user's screen reader: a sentence goes into a window's speech label, a plain
// label that keeps the last sentence, and the live-region-changed event is raised on it. The
// label is chosen when speaking: the registered label of the program window in front, else the
// caller's own.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

// A native window handle, opaque here.
using WindowRef = void*;

// What speaking needs of the windowing system; the Windows build installs the real one.
class SpeechPlatform {
public:
    virtual ~SpeechPlatform() = default;
    virtual WindowRef root_of(WindowRef label) = 0;  // the label's top-level window
    virtual WindowRef foreground() = 0;
    virtual bool exists(WindowRef window) = 0;
    virtual void set_text(WindowRef label, std::string_view utf8) = 0;
    virtual void raise_live_region(WindowRef label) = 0;  // EVENT_OBJECT_LIVEREGIONCHANGED
};

// The process-wide list of (top-level window, speech label) pairs, in the order added.
class SpeechRegistry {
public:
    void register_label(WindowRef window, WindowRef label, SpeechPlatform& platform);
    void unregister(WindowRef window);
    // The label a sentence of `label`'s window goes to when `front` is the foreground window.
    WindowRef label_for(WindowRef label_root, WindowRef front, WindowRef label);
    std::vector<std::pair<WindowRef, WindowRef>> pairs();

private:
    std::mutex mutex_;
    std::vector<std::pair<WindowRef, WindowRef>> pairs_;
};

SpeechRegistry& speech_registry();
SpeechPlatform& speech_platform();
// Replaces the platform (the Windows build at start, tests with a recording fake); returns the
// one it replaced.
SpeechPlatform* set_speech_platform(SpeechPlatform* platform);

void register_speech_label(WindowRef window, WindowRef label);
void unregister_speech_label(WindowRef window);
// No length limit; a label of none speaks only through a registered window in front.
void speak(WindowRef label, std::string_view text);

// The balloon field holds 256 UTF-16 units: the text's first 255 at most, never half of a
// surrogate pair, so the last unit stays zero.
inline constexpr std::size_t balloon_text_units = 255;
std::u16string balloon_units(std::string_view text);

}  // namespace bw
