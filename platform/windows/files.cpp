#include "platform/platform.h"
#include "platform/slow_fill.h"
#include "platform/windows/system_error.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using platform::windows::systemError;
using platform::windows::utf8;

platform::SystemError lastError() {
    return systemError(GetLastError());
}

class Handle {
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle) {
        close();
        m_handle = handle;
    }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes now, reporting the error a delayed write may surface only here.
    bool close() {
        const HANDLE handle = std::exchange(m_handle, INVALID_HANDLE_VALUE);
        return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle;
};

bool writeAll(HANDLE handle, const char* data, std::size_t left) {
    while (left > 0) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

std::wstring randomSuffix(std::random_device& random) {
    wchar_t suffix[16];
    swprintf(suffix, 16, L".%x", static_cast<unsigned>(random()));
    return suffix;
}

} // namespace

platform::SystemError platform::readFileShared(const fs::path& file, std::size_t maxBytes,
                                               std::string& bytes) {
    bytes.clear();
    // Others may read meanwhile; nobody may write, rename or replace it.
    Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid())
        return lastError();
    char chunk[16384];
    while (bytes.size() < maxBytes) {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min(sizeof chunk, maxBytes - bytes.size()));
        if (!ReadFile(handle.get(), chunk, wanted, &got, nullptr))
            return lastError();
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    return {};
}

namespace {

// A folder that refuses new files may still hold a file its user may write: a profile folder
// an administrator has locked down. There the file is rewritten in place, flushed.
platform::SystemError writeInPlace(Handle& file, std::string_view bytes) {
    if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !writeAll(file.get(), bytes.data(), bytes.size()) || !SetEndOfFile(file.get()) ||
        !FlushFileBuffers(file.get()) || !file.close())
        return lastError();
    return {};
}

} // namespace

platform::SystemError platform::replaceFileContents(const fs::path& path, std::string_view bytes) {
    std::error_code absoluteError;
    const fs::path file = platform::linkedFile(fs::absolute(path, absoluteError));
    // An existing target must be writable and open nowhere else, readers included. It is
    // let go just before the replacement, which its being open would refuse.
    Handle existing(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.valid() && GetLastError() != ERROR_FILE_NOT_FOUND)
        return lastError();

    fs::path temporary;
    Handle out(INVALID_HANDLE_VALUE);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temporary = file.parent_path() / (L"." + file.filename().wstring() + randomSuffix(random));
        out.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
        if (!out.valid() && GetLastError() == ERROR_ACCESS_DENIED && existing.valid())
            return writeInPlace(existing, bytes);
        if (!out.valid() && GetLastError() != ERROR_FILE_EXISTS)
            return lastError();
    }
    if (!out.valid())
        return lastError();
    const auto failed = [&temporary, &out] {
        const platform::SystemError error = lastError();
        out.close();
        DeleteFileW(temporary.c_str());
        return error;
    };
    if (!writeAll(out.get(), bytes.data(), bytes.size()) || !FlushFileBuffers(out.get()) || !out.close())
        return failed();
    existing.close();
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failed();
    return {};
}

namespace {

HANDLE createTemporary(fs::path& path, const fs::path& folder, const std::wstring& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder / (prefix + randomSuffix(random));
        // Shared for reading and writing, so that the library writing it by name can open it;
        // neither holding nor sharing the right to delete, which would refuse that open (the
        // C library's fopen shares no deleting) and let another export's sweep remove it.
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

const wchar_t* const temporaryPrefix = L"mirtolo-export";

fs::path temporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length == 0 || length > MAX_PATH ? fs::path() : fs::path(std::wstring(folder, length));
}

// Removes what the exports of processes that have ended left behind; the file of an export that
// runs refuses, as neither its holder nor the library writing it shares the right to delete.
void sweepLeftBehind(const fs::path& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / (std::wstring(temporaryPrefix) + L".*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            DeleteFileW((folder / found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// FileDispositionInfoEx, which older headers lack.
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The name goes at once where the system offers POSIX semantics (Windows 10 on NTFS), else as
// the last handle on the file closes. Needs a handle with the right to delete.
bool markForDeletion(HANDLE file) {
    struct {
        DWORD flags;
    } posix{0x1 | 0x2}; // FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
    if (SetFileInformationByHandle(file, fileDispositionInfoEx, &posix, sizeof posix))
        return true;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void emptyThrough(HANDLE file) {
    FILE_END_OF_FILE_INFO end{};
    SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
}

} // namespace

platform::TemporaryFile::TemporaryFile(const fs::path& /*target*/) {
    const fs::path folder = temporaryFolder();
    if (folder.empty()) {
        m_error = systemError(ERROR_PATH_NOT_FOUND);
        return;
    }
    sweepLeftBehind(folder);
    const HANDLE handle = createTemporary(m_path, folder, temporaryPrefix);
    if (handle == INVALID_HANDLE_VALUE)
        m_error = lastError();
    else
        m_handle = reinterpret_cast<std::intptr_t>(handle);
}

platform::TemporaryFile::~TemporaryFile() {
    if (m_handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
        DeleteFileW(m_path.c_str());
    }
}

platform::LeftoverFile::LeftoverFile(std::filesystem::path path, std::intptr_t handle, bool keepEmpty)
    : m_path(std::move(path))
    , m_handle(handle)
    , m_keepEmpty(keepEmpty) {}

platform::LeftoverFile::~LeftoverFile() {
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

void platform::LeftoverFile::remove() const noexcept {
    const auto handle = reinterpret_cast<HANDLE>(m_handle);
    if (m_handle == -1) {
        if (!m_keepEmpty)
            DeleteFileW(m_path.c_str());
        return;
    }
    // A hold without the right to delete leaves the file empty.
    if (m_keepEmpty || !markForDeletion(handle))
        emptyThrough(handle);
}

// By name: the temporary file is open in the library's fopen, which lets nobody delete it
// before the process ends; the next temporary file made sweeps it then.
std::shared_ptr<const platform::LeftoverFile> platform::TemporaryFile::leftover() const {
    return std::shared_ptr<const LeftoverFile>(new LeftoverFile(m_path, -1, false));
}

// A handle of its own on the open file, with the hold's rights, and only ever used to mark or
// empty the file: nothing else opens the held file meanwhile, so nothing else needs sharing.
std::shared_ptr<const platform::LeftoverFile> platform::HeldFile::leftover() const {
    HANDLE own = INVALID_HANDLE_VALUE;
    if (m_handle != -1 && !DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(m_handle),
                                           GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        own = INVALID_HANDLE_VALUE;
    return std::shared_ptr<const LeftoverFile>(
        new LeftoverFile(m_path, reinterpret_cast<std::intptr_t>(own), !m_created));
}

platform::HeldFile::HeldFile(const fs::path& file)
    : m_path(file) {
    // Nobody else may open it until it is filled; one that another program has open is
    // refused and left as it was.
    // The right to delete lets a cancelled export remove a file it created; a file that may be
    // written but not deleted is still held, and a cancel then leaves it empty.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle =
            CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = lastError();
        return;
    }
    m_created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!SetEndOfFile(handle)) {
        m_error = lastError();
        CloseHandle(handle);
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
}

platform::HeldFile::~HeldFile() {
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

void platform::HeldFile::discard() {
    if (m_handle == -1)
        return;
    // Marked through the handle held, so that no other file can have taken the name meanwhile.
    const Handle held(reinterpret_cast<HANDLE>(std::exchange(m_handle, -1)));
    if (m_created)
        markForDeletion(held.get());
}

namespace {

// Copies from the start of from; betweenBlocks runs before each block is written. false on a
// failure, which GetLastError() then tells.
bool copyBlocks(HANDLE from, HANDLE to, const std::function<void()>& betweenBlocks) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN))
        return false;
    const platform::detail::FillPace& pace = platform::detail::fillPace();
    std::vector<char> buffer(pace.blockBytes);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (betweenBlocks)
            betweenBlocks();
        if (pace.pause)
            pace.pause();
        if (!writeAll(to, buffer.data(), got))
            return false;
    }
}

} // namespace

platform::SystemError platform::HeldFile::fillFrom(const TemporaryFile& source,
                                                   const std::function<void()>& betweenBlocks) {
    if (m_handle == -1)
        return systemError(ERROR_INVALID_HANDLE);
    const auto held = reinterpret_cast<HANDLE>(m_handle);
    try {
        if (!copyBlocks(reinterpret_cast<HANDLE>(source.handle()), held, betweenBlocks)) {
            const platform::SystemError error = lastError();
            emptyThrough(held);
            return error;
        }
    } catch (...) {
        emptyThrough(held);
        throw;
    }
    Handle filled(reinterpret_cast<HANDLE>(std::exchange(m_handle, -1)));
    if (!filled.close())
        return lastError();
    return {};
}
