/*
 * Picks the process-wide sound output, an installed host or else the system's, and names sample
 * formats.
 */
#include "platform/audio_out.h"

#include <atomic>

namespace bw::audio {
namespace {
std::atomic<AudioHost*> installed_host{nullptr};
}  // namespace

AudioHost& audio_host() {
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps it.
    AudioHost* host = installed_host.load();
    return host ? *host : system_audio_host();
}

// Only the pointer is kept: the caller owns `host` and keeps it alive while in use.
void set_audio_host(AudioHost* host) { installed_host.store(host); }

std::string_view sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8: return "i8";
        case SampleFormat::I16: return "i16";
        case SampleFormat::I24: return "i24";
        case SampleFormat::I32: return "i32";
        case SampleFormat::I64: return "i64";
        case SampleFormat::U8: return "u8";
        case SampleFormat::U16: return "u16";
        case SampleFormat::U24: return "u24";
        case SampleFormat::U32: return "u32";
        case SampleFormat::U64: return "u64";
        case SampleFormat::F32: return "f32";
        case SampleFormat::F64: return "f64";
    }
    // Reached only by a value outside the enumerators, such as a cast 12.
    return "?";
}

}  // namespace bw::audio
