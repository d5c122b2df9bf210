/*
 * Speaks a sentence by putting it into a label and raising the live-region event there. speak()
 * asks the current platform for the label's root and the foreground window, lets the registry
 * choose between the caller's label and a registered one, then sets the text before raising the
 * event on it. The registry's methods lock its mutex around the shared pairs, while balloon_units
 * stands apart and only cuts text to length.
 */
#include "src/shell/speak.h"

#include <algorithm>

#include "src/base/unicode.h"

namespace bw {
namespace {

// Until the Windows build installs its platform there is nothing to speak through.
class NoSpeech final : public SpeechPlatform {
public:
    WindowRef root_of(WindowRef) override { return nullptr; }
    WindowRef foreground() override { return nullptr; }
    bool exists(WindowRef) override { return false; }
    void set_text(WindowRef, std::string_view) override {}
    void raise_live_region(WindowRef) override {}
};

NoSpeech no_speech;
SpeechPlatform* current_platform = &no_speech;

}  // namespace

void SpeechRegistry::register_label(WindowRef window, WindowRef label, SpeechPlatform& platform) {
    std::lock_guard lock(mutex_);
    // Dropping the window's older pair first leaves one pair per window. Pairs of windows that no
    // longer exist go too; with NoSpeech installed that is every earlier pair, because its
    // exists() answers false.
    std::erase_if(pairs_, [&](const auto& p) { return p.first == window || !platform.exists(p.first); });
    pairs_.emplace_back(window, label);
}

void SpeechRegistry::unregister(WindowRef window) {
    std::lock_guard lock(mutex_);
    std::erase_if(pairs_, [&](const auto& p) { return p.first == window; });
}

WindowRef SpeechRegistry::label_for(WindowRef label_root, WindowRef front, WindowRef label) {
    std::lock_guard lock(mutex_);
    // The caller's own label wins while its window is in front, even over a registered one.
    // Without the test for a label, a null root would match a null foreground and skip the
    // registered pairs.
    if (label_root == front && label) return label;
    for (const auto& [window, registered] : pairs_) {
        if (window == front) return registered;
    }
    return label;
}

std::vector<std::pair<WindowRef, WindowRef>> SpeechRegistry::pairs() {
    std::lock_guard lock(mutex_);
    return pairs_;
}

SpeechRegistry& speech_registry() {
    static SpeechRegistry* registry = new SpeechRegistry;  // never freed: speaking may come late
    return *registry;
}

SpeechPlatform& speech_platform() { return *current_platform; }

SpeechPlatform* set_speech_platform(SpeechPlatform* platform) {
    SpeechPlatform* old = current_platform;
    // Null puts the silent platform back, so speech_platform() has an object to return at all
    // times.
    current_platform = platform ? platform : &no_speech;
    return old;
}

void register_speech_label(WindowRef window, WindowRef label) {
    speech_registry().register_label(window, label, speech_platform());
}

void unregister_speech_label(WindowRef window) { speech_registry().unregister(window); }

void speak(WindowRef label, std::string_view text) {
    SpeechPlatform& platform = speech_platform();
    // Both read before the lock: the registry lock is never held across a window call.
    const WindowRef root = label ? platform.root_of(label) : nullptr;
    const WindowRef front = platform.foreground();
    const WindowRef chosen = speech_registry().label_for(root, front, label);
    platform.set_text(chosen, text);
    platform.raise_live_region(chosen);
}

std::u16string balloon_units(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    if (units.size() > balloon_text_units) {
        std::size_t n = balloon_text_units;
        // A high surrogate as the last unit kept would leave half a character.
        if (units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
        units.resize(n);
    }
    return units;
}

}  // namespace bw
