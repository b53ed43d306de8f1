/*
 * Turns Windows error codes into a number with readable UTF-8 text. systemError() gets the wording
 * from the system, trims it, falls back to a text of its own when none is found, and converts the
 * result through utf8().
 */
#include "platform/windows/system_error.h"

#include <algorithm>

namespace platform::windows {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    // The first call only measures. With the length passed explicitly, no terminating null is
    // counted, so the string gets exactly the bytes the second call writes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

SystemError systemError(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // System messages end in a line break: "Access is denied.\r\n" becomes "Access is denied.",
    // fit for use inside a sentence.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        text = L"Unknown error " + std::to_wstring(code);
    return {static_cast<int>(code), utf8(text)};
}

} // namespace platform::windows
