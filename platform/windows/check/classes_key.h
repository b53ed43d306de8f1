#pragma once

// A file type registered by a check of the shell's Open verb, removed again with everything
// below it. It goes to the merged classes root because that is the only place wine's shell
// looks; on Windows writing there needs an administrator.

#include <windows.h>

#include <string>
#include <utility>

class ClassesKey {
public:
    explicit ClassesKey(std::wstring name)
        : m_name(std::move(name)) {}
    ~ClassesKey() { RegDeleteTreeW(HKEY_CLASSES_ROOT, m_name.c_str()); }
    ClassesKey(const ClassesKey&) = delete;
    ClassesKey& operator=(const ClassesKey&) = delete;

    bool setDefault(const std::wstring& subKey, const std::wstring& value) const {
        const std::wstring name = subKey.empty() ? m_name : m_name + L"\\" + subKey;
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        return RegSetKeyValueW(HKEY_CLASSES_ROOT, name.c_str(), nullptr, REG_SZ, value.c_str(), bytes) ==
               ERROR_SUCCESS;
    }

private:
    std::wstring m_name;
};
