#include "platform/platform.h"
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
        // Shared for reading and writing, so that the library writing it by name can open it.
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

platform::TemporaryFile::TemporaryFile(const fs::path& target) {
    std::error_code error;
    const fs::path file = fs::absolute(target, error);
    HANDLE handle = createTemporary(m_path, file.parent_path(), L"." + file.filename().wstring());
    if (handle == INVALID_HANDLE_VALUE) {
        const fs::path temp = fs::temp_directory_path(error);
        if (!error)
            handle = createTemporary(m_path, temp, L"mirtolo-export");
    }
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
    const Handle held(reinterpret_cast<HANDLE>(std::exchange(m_handle, -1)));
    if (m_created) {
        // Marked for deletion through the handle held, so the name goes as the handle closes.
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(held.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
}

platform::SystemError platform::HeldFile::fillFrom(const TemporaryFile& source) {
    if (m_handle == -1)
        return systemError(ERROR_INVALID_HANDLE);
    Handle held(reinterpret_cast<HANDLE>(std::exchange(m_handle, -1)));
    const auto fail = [&held] {
        const platform::SystemError error = lastError();
        LARGE_INTEGER start{};
        SetFilePointerEx(held.get(), start, nullptr, FILE_BEGIN);
        SetEndOfFile(held.get());
        return error;
    };
    const auto from = reinterpret_cast<HANDLE>(source.handle());
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN))
        return fail();
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return fail();
        if (got == 0)
            break;
        if (!writeAll(held.get(), buffer.data(), got))
            return fail();
    }
    if (!held.close())
        return lastError();
    return {};
}
