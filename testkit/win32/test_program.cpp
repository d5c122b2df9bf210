// The test build of the program: the real program on simulated sticks and a capturing sound card.
// Not shipped. Before the program starts it puts in place:
//   - the simulated USB library, with the sticks and the air of the scene file named by
//     BW_TEST_SCENE (testkit/scene_file.h; without one, one stick hearing noise);
//   - the system's device list following the plugged sticks, each bound to WinUSB;
//   - the sound card "Test speakers", whose sound goes as WAV to the file named by BW_TEST_SOUND;
//   - an MP3 encoder that writes the samples it is given, as they come, to the recording's file;
//   - a watcher of the control file named by BW_TEST_CONTROL, which a test appends lines to:
//       plug [PRODUCT]   plugs in one more stick hearing the same air (with that product string)
//       unplug [N]       unplugs stick N (numbered from 1 in plug order), or the last one plugged
//       plug-back N      plugs stick N in again
//       mp3-fail         recordings' writes fail from now on
//       mp3-ok           and work again
//       off HZ           switches off the scene's transmitters on HZ
//   - the driver service of every plugged stick: the first line of the file named by
//     BW_TEST_DRIVER (an empty line: no driver), or WinUSB without one;
//   - the scripted driver-install library (testkit/win32/libwdi_scripted.cpp) as the built-in copy;
//   - with BW_TEST_EVEN_MINUTE_IN set to a number of seconds, a wall clock running that many
//     seconds short of an even minute at the start (for two-minute WSPR turns).
// Notes on skipped lines go to stderr.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_out.h"
#include "platform/setup_devices.h"
#include "platform/sound_files.h"
#include "platform/usb.h"
#include "src/base/clock.h"
#include "src/base/files.h"
#include "src/base/unicode.h"
#include "src/shell/main/startup.h"
#include "src/sticks/driver_install/log.h"
#include "testkit/scene_file.h"
#include "testkit/stick_sim.h"
#include "testkit/win32/capture_sound.h"

namespace bw::testbuild {
namespace {

std::optional<std::filesystem::path> environment_path(const wchar_t* name) {
    wchar_t buf[32'768];
    const DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
    if (n == 0 || n >= std::size(buf)) return std::nullopt;
    return std::filesystem::path(std::wstring(buf, n));
}

void say_note(const std::string& text) {
    std::fprintf(stderr, "test build: %s\n", text.c_str());
    std::fflush(stderr);
}

// The service the sticks are bound to; the scripted driver library rewrites the file on install.
std::optional<std::string> driver_service() {
    const auto path = environment_path(L"BW_TEST_DRIVER");
    if (!path) return std::string("WinUSB");
    auto bytes = read_file_bytes(*path);
    if (!bytes) return std::string("WinUSB");
    const auto lines = split_lines(*bytes);
    if (lines.empty() || trim_white_space(lines.front()).empty()) return std::nullopt;
    return std::string(trim_white_space(lines.front()));
}

// The plugged sticks, in plug order, and the device list the driver state reads.
class Sticks final : public SetupDevices {
public:
    explicit Sticks(std::shared_ptr<testkit::Scene> scene) : scene_(std::move(scene)) {}

    // product: the stick's product string (empty: the simulated stick's own).
    void plug(const std::string& product = {}) {
        std::lock_guard lock(mutex_);
        testkit::StickConfig config;
        if (!product.empty()) config.product = UsbString::present(product);
        char serial[16];
        std::snprintf(serial, sizeof serial, "%08zu", sticks_.size() + 1);
        config.serial = UsbString::present(serial);
        config.paced = true;
        config.scene = scene_;
        sticks_.push_back(usb_.plug(std::move(config)));
    }
    // number: from 1 in plug order; 0 the last one still plugged.
    void unplug(std::size_t number) {
        std::lock_guard lock(mutex_);
        if (number == 0) {
            for (std::size_t i = sticks_.size(); i > 0; --i)
                if (sticks_[i - 1]->plugged()) {
                    number = i;
                    break;
                }
        }
        if (number == 0 || number > sticks_.size() || !sticks_[number - 1]->plugged()) {
            say_note("no plugged stick " + std::to_string(number) + " to unplug");
            return;
        }
        usb_.unplug(*sticks_[number - 1]);
    }
    void plug_back(std::size_t number) {
        std::lock_guard lock(mutex_);
        if (number == 0 || number > sticks_.size() || sticks_[number - 1]->plugged()) {
            say_note("no unplugged stick " + std::to_string(number) + " to plug back");
            return;
        }
        usb_.plug_back(*sticks_[number - 1]);
    }
    UsbLibrary& usb() { return usb_; }
    std::size_t switch_off(double hz) { return scene_->switch_off(hz); }

    std::vector<SetupDevice> present_usb_devices() override {
        const std::optional<std::string> service = driver_service();
        std::lock_guard lock(mutex_);
        std::vector<SetupDevice> list;
        for (const auto& stick : sticks_)
            if (stick->plugged()) list.push_back(SetupDevice{stick->instance_id(), service});
        return list;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<testkit::Scene> scene_;
    testkit::SimUsb usb_;
    std::vector<std::shared_ptr<testkit::SimStick>> sticks_;
};

std::atomic<bool> mp3_writes_fail{false};

// Writes the 16-bit samples it is given straight into the file: what was recorded can be read
// back byte for byte, which a real encoder's output could not.
class PassThroughEncoder final : public Mp3Encoder {
public:
    explicit PassThroughEncoder(HANDLE file) : file_(file) {}
    ~PassThroughEncoder() override { CloseHandle(file_); }
    Status write(std::span<const std::int16_t> samples, std::int64_t, std::int64_t) override {
        if (mp3_writes_fail.load()) return failure("writing: the disk is full");
        DWORD written = 0;
        const auto bytes = static_cast<DWORD>(samples.size_bytes());
        if (!WriteFile(file_, samples.data(), bytes, &written, nullptr) || written != bytes)
            return failure("writing: the file couldn't be written");
        return {};
    }
    Status finish() override {
        if (!FlushFileBuffers(file_)) return failure("the file couldn't be finished: it couldn't be flushed");
        return {};
    }

private:
    HANDLE file_;
};

Result<std::unique_ptr<Mp3Encoder>> open_pass_through(const std::filesystem::path& path) {
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return failure("the file couldn't be made: error " + std::to_string(GetLastError()));
    return std::make_unique<PassThroughEncoder>(f);
}

// The number the line holds from `at` on, spaces left out; 0 when it holds anything else or a
// number above `largest`.
std::uint64_t number_after(const std::string& line, std::size_t at, std::uint64_t largest = 10'000) {
    std::uint64_t n = 0;
    for (std::size_t i = at; i < line.size(); ++i) {
        if (line[i] == ' ') continue;
        if (line[i] < '0' || line[i] > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(line[i] - '0');
        if (n > largest) return 0;
    }
    return n;
}

void run_control_line(const std::string& raw, Sticks& sticks) {
    const std::string line(trim_white_space(raw));
    if (line.empty() || line.starts_with('#')) return;
    if (line == "plug") {
        sticks.plug();
    } else if (line.starts_with("plug ")) {
        sticks.plug(std::string(trim_white_space(std::string_view(line).substr(5))));
    } else if (line == "unplug" || line.starts_with("unplug ")) {
        const std::size_t n = number_after(line, 6);
        if (line != "unplug" && n == 0) {
            say_note("control line skipped: " + line);
            return;
        }
        sticks.unplug(n);
    } else if (line.starts_with("plug-back ")) {
        sticks.plug_back(number_after(line, 10));
    } else if (line == "mp3-fail") {
        mp3_writes_fail.store(true);
    } else if (line == "mp3-ok") {
        mp3_writes_fail.store(false);
    } else if (line.starts_with("off ")) {
        const std::uint64_t hz = number_after(line, 4, 3'000'000'000);
        if (hz == 0 || sticks.switch_off(static_cast<double>(hz)) == 0)
            say_note("no transmitter to switch off: " + line);
    } else {
        say_note("control line skipped: " + line);
    }
}

// Reads the control file every 100 ms and runs the whole lines added since the last look.
class ControlWatcher {
public:
    ControlWatcher(std::filesystem::path path, Sticks& sticks) : path_(std::move(path)), sticks_(sticks) {
        thread_ = std::thread([this] { run(); });
    }
    ~ControlWatcher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run() {
        try {
            std::size_t done = 0;
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    if (clock().wait_for(wake_, lock, std::chrono::milliseconds(100), [this] { return stop_; })) return;
                }
                auto bytes = read_file_bytes(path_);
                if (!bytes) continue;
                // Only lines that have their end: a line being written is taken next time.
                const std::size_t end = bytes->rfind('\n');
                if (end == std::string::npos) continue;
                const auto lines = split_lines(std::string_view(*bytes).substr(0, end + 1));
                for (std::size_t i = done; i < lines.size(); ++i) run_control_line(lines[i], sticks_);
                done = std::max(done, lines.size());
            }
        } catch (const std::exception& e) {
            say_note(std::string("the control watcher stopped: ") + e.what());
        } catch (...) {
            say_note("the control watcher stopped");
        }
    }

    std::filesystem::path path_;
    Sticks& sticks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// The real clock with its wall time (and so the local time) moved by a fixed offset.
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(WallTime::duration offset) : offset_(offset) {}
    WallTime wall_now() override { return real_.wall_now() + offset_; }
    SteadyTime steady_now() override { return real_.steady_now(); }
    LocalTime local_now() override { return to_local_time(wall_now()); }
    void sleep_until(SteadyTime when) override { real_.sleep_until(when); }
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                    const std::function<bool()>& ready) override {
        return real_.wait_until(cv, lock, deadline, ready);
    }

private:
    SystemClock real_;
    WallTime::duration offset_;
};

// The wall clock so shifted that an even minute comes BW_TEST_EVEN_MINUTE_IN seconds from now.
void shift_wall_clock() {
    const auto text = environment_path(L"BW_TEST_EVEN_MINUTE_IN");
    if (!text) return;
    double lead = 0.0;
    try {
        lead = std::stod(text->string());
    } catch (...) {
        say_note("BW_TEST_EVEN_MINUTE_IN is not a number of seconds");
        return;
    }
    const double now = unix_seconds(std::chrono::system_clock::now());
    const double wanted = 120.0 * std::floor((now + lead) / 120.0) + 120.0 - lead;
    const auto offset = std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(wanted - now));
    set_clock(new ShiftedClock(offset));  // never freed: every thread reads it until the end
}

testkit::SceneFile read_scene() {
    const auto path = environment_path(L"BW_TEST_SCENE");
    if (!path) return {};
    auto bytes = read_file_bytes(*path);
    if (!bytes) {
        say_note("the scene file couldn't be read: " + bytes.error());
        return {};
    }
    auto parsed = testkit::parse_scene_file(*bytes);
    for (const std::string& n : parsed.notes) say_note(n);
    return parsed.scene;
}

}  // namespace
}  // namespace bw::testbuild

extern "C" const unsigned char bw_libwdi_scripted_dll[];
extern "C" const std::size_t bw_libwdi_scripted_dll_size;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace bw;
    using namespace bw::testbuild;
    set_built_in_library(std::span<const std::uint8_t>(bw_libwdi_scripted_dll, bw_libwdi_scripted_dll_size));
    shift_wall_clock();
    const testkit::SceneFile scene = read_scene();
    // Made once and never freed: the program's threads may use them until the process ends.
    auto* sticks = new Sticks(testkit::build_scene(scene));
    for (int i = 0; i < scene.sticks; ++i) sticks->plug();
    set_usb_library(&sticks->usb());
    set_setup_devices(sticks);
    auto* sound = new CaptureHost(environment_path(L"BW_TEST_SOUND"));
    audio::set_audio_host(sound);

    std::optional<ControlWatcher> watcher;
    if (auto control = environment_path(L"BW_TEST_CONTROL")) watcher.emplace(*control, *sticks);
    const int code = run_program(open_pass_through);
    watcher.reset();
    return code;
}
