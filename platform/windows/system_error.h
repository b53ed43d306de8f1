#pragma once

#include "platform/platform.h"

#include <windows.h>

#include <string>

namespace platform::windows {

std::string utf8(const std::wstring& text);

// The system's code and its own text for it, as FormatMessage gives it, in UTF-8.
SystemError systemError(DWORD code);

} // namespace platform::windows
