#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#endif

// Whether a file that quitting or a Cancel removes is gone. On Windows a file still open
// somewhere (by a thread left to run out) is only marked, or held by the program's own handle
// that removes it when the process ends: until then nobody may open it. That the name is gone
// once the process has ended, platform/windows/check sees from outside.
inline bool removedOrGoing(const QString& path) {
    if (!QFileInfo::exists(path))
        return true;
#ifdef _WIN32
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
#else
    return false;
#endif
}

// Wine's shell reports a missing folder as a missing file (2) where Windows says 3.
inline bool underWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
