/*
 * Asks the shell for the current user's known folders and returns them as paths. Both public
 * functions share one helper, which answers a failed look-up with an empty path, so callers must
 * test for that before appending a name.
 */
#include "platform/platform.h"

#include <windows.h>

#include <knownfolders.h>
#include <memory>
#include <objbase.h>
#include <shlobj.h>

namespace fs = std::filesystem;

namespace {

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

fs::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // The buffer is the caller's to free whether the look-up succeeded or not.
    const std::unique_ptr<wchar_t, CoTaskMemDeleter> text(raw);
    if (FAILED(result) || !text)
        return {};
    // The path copies the text, which the deleter frees on return.
    return fs::path(text.get());
}

} // namespace

fs::path platform::roamingAppDataFolder() {
    return knownFolder(FOLDERID_RoamingAppData);
}

fs::path platform::documentsFolder() {
    return knownFolder(FOLDERID_Documents);
}
