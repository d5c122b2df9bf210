// The program's entry: everything runs on this first thread, which becomes the UI thread.
#include <windows.h>

#include <cstddef>

#include "src/shell/main/startup.h"
#include "src/sticks/driver_install/log.h"

// The driver-install library the program carries (built with it, embedded by the build).
extern "C" const unsigned char bw_libwdi_dll[];
extern "C" const std::size_t bw_libwdi_dll_size;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    bw::set_built_in_library(std::span<const std::uint8_t>(bw_libwdi_dll, bw_libwdi_dll_size));
    return bw::run_program();
}
