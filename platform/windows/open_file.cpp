#include "platform/platform.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <objbase.h>
#include <shellapi.h>

namespace {

// Shell handlers may be COM objects, so the shell wants COM on the calling thread. A thread
// that already has it (the GUI thread, in another mode or not) keeps its own.
class ComApartment {
public:
    ComApartment()
        : m_owned(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (m_owned)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_owned;
};

} // namespace

void platform::openWithAssociatedApplication(const std::filesystem::path& file, void* ownerWindow,
                                             std::function<void(int)> done) {
    // A window closed meanwhile must not become the parent of the shell's dialogs.
    HWND owner = static_cast<HWND>(ownerWindow);
    if (owner != nullptr && !IsWindow(owner))
        owner = nullptr;
    int code = 0;
    {
        const ComApartment com;
        const HINSTANCE result = ShellExecuteW(owner, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // Not a real module handle: the shell's result code, 32 or less on failure.
        const std::intptr_t value = reinterpret_cast<std::intptr_t>(result);
        code = static_cast<int>(std::clamp<std::intptr_t>(value, 0, INT_MAX));
    }
    if (done)
        done(code);
}
