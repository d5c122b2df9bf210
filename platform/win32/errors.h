#pragma once
#include <string>

namespace bw {
// The system's description of a Win32 or HRESULT error code, trailing white space removed.
std::string system_error_text(unsigned long code);
}
