#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

// What differs between Windows and POSIX desktops, behind one plain C++ interface so that
// the Windows side also builds without Qt.
namespace platform {

// The user's roaming application-data folder (Windows) or XDG configuration folder
// (POSIX: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config). Empty when it cannot
// be determined.
std::filesystem::path roamingAppDataFolder();

// The user's Documents folder (POSIX: XDG_DOCUMENTS_DIR of user-dirs.dirs in the configuration
// folder, else ~/Documents). Empty when it cannot be determined.
std::filesystem::path documentsFolder();

// Result codes of opening a file, as the Windows shell reports them; above 32 means opened.
enum OpenResult : int {
    OpenOutOfResources = 0,
    OpenFileNotFound = 2,
    OpenPathNotFound = 3,
    OpenAccessDenied = 5,
    OpenOutOfMemory = 8,
    OpenShareViolation = 26,
    OpenAssociationIncomplete = 27,
    OpenNoAssociation = 31,
    OpenDone = 42,
};

// Opens the file with the application the desktop associates with its type. done receives
// the result code: at once on Windows; on POSIX, checks that fail are reported at once and
// the opener's own outcome when it ends, from the event loop, without blocking the caller.
//
// ownerWindow is the native handle of the window that owns any dialog the shell shows (an
// HWND on Windows, such as QWidget::winId()), or null; POSIX ignores it. On POSIX a running
// QCoreApplication event loop is needed for the outcome to arrive. done must not throw.
void openWithAssociatedApplication(const std::filesystem::path& file, void* ownerWindow,
                                   std::function<void(int)> done);

// Waits until the socket has data to read: 1 when it has, 0 when the time ran out first,
// -1 on an error (errno, or the socket error on Windows, tells which).
int waitReadable(std::intptr_t socket, int timeoutMilliseconds);

} // namespace platform
