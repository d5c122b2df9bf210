// The program's entry: everything runs on this first thread, which becomes the UI thread.
#include <windows.h>

#include "src/shell/main/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return bw::run_program(); }
