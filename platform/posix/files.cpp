#include "platform/platform.h"
#include "platform/slow_fill.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

platform::SystemError systemError(int code) {
    return {code, std::strerror(code)};
}

platform::SystemError lastError() {
    return systemError(errno);
}

// A descriptor that closes itself; the advisory locks taken on it go with it.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now, reporting the error a delayed write may surface only here.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A temporary file beside the target, removed again unless it was put in the target's place.
class ReplacementFile {
public:
    // Check descriptor(); when it is not open, error() holds the reason.
    explicit ReplacementFile(const fs::path& target) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%x", static_cast<unsigned>(random()));
            m_path = target.parent_path() / ("." + target.filename().native() + suffix);
            // Created like any new file, so the user's umask decides its permissions.
            m_fd.reset(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            m_error = errno;
            if (m_fd.get() >= 0 || m_error != EEXIST)
                break;
        }
        m_created = m_fd.get() >= 0;
    }
    ~ReplacementFile() {
        if (m_created && !m_kept)
            ::unlink(m_path.c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    Descriptor& descriptor() { return m_fd; }
    const fs::path& path() const { return m_path; }
    int error() const { return m_error; }
    void keep() { m_kept = true; }

private:
    Descriptor m_fd{-1};
    fs::path m_path;
    int m_error = 0;
    bool m_created = false;
    bool m_kept = false;
};

bool writeAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

platform::SystemError platform::readFileShared(const fs::path& file, std::size_t maxBytes,
                                               std::string& bytes) {
    bytes.clear();
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return lastError();
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return lastError();
    char chunk[16384];
    while (bytes.size() < maxBytes) {
        const ssize_t got = ::read(fd.get(), chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return {};
}

namespace {

// A folder that refuses new files may still hold a file its user may write: a profile folder
// an administrator has locked down. There the file is rewritten in place, flushed, which a
// failure part-way can leave short, as writing in place always could.
platform::SystemError writeInPlace(Descriptor& fd, std::string_view bytes) {
    if (!writeAll(fd.get(), bytes.data(), bytes.size()) ||
        ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd.get()) != 0 || !fd.close())
        return lastError();
    return {};
}

bool refusedByFolder(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace

platform::SystemError platform::replaceFileContents(const fs::path& path, std::string_view bytes) {
    std::error_code absoluteError;
    const fs::path file = platform::linkedFile(fs::absolute(path, absoluteError));
    Descriptor existing(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor writable(-1);
    if (existing.get() >= 0) {
        if (::flock(existing.get(), LOCK_EX | LOCK_NB) != 0)
            return lastError();
        // Replacing needs only the folder's permission; a read-only file is refused, as
        // truncating it in place would be. Opened for real, so that the answer is the one
        // the kernel gives these credentials.
        writable.reset(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (writable.get() < 0)
            return lastError();
    }

    ReplacementFile temporary(file);
    Descriptor& fd = temporary.descriptor();
    if (fd.get() < 0) {
        if (writable.get() >= 0 && refusedByFolder(temporary.error()))
            return writeInPlace(writable, bytes);
        return systemError(temporary.error());
    }
    struct stat status {};
    if (existing.get() >= 0 && ::fstat(existing.get(), &status) == 0)
        ::fchmod(fd.get(), status.st_mode & 07777);
    if (!writeAll(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0 || !fd.close())
        return lastError();
    if (::rename(temporary.path().c_str(), file.c_str()) != 0)
        return lastError();
    temporary.keep();

    // The new name reaches the disk with the folder; failing that is no reason to report.
    Descriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {};
}

namespace {

int makeTemporary(fs::path& path, const fs::path& pattern) {
    std::string name = pattern.native();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    path = name;
    return fd;
}

} // namespace

platform::TemporaryFile::TemporaryFile(const fs::path& target) {
    std::error_code absoluteError;
    const fs::path file = fs::absolute(target, absoluteError);
    const fs::path beside = file.parent_path() / ("." + file.filename().native() + ".XXXXXX");
    int fd = makeTemporary(m_path, beside);
    if (fd < 0)
        fd = makeTemporary(m_path, fs::temp_directory_path(absoluteError) / "mirtolo-export.XXXXXX");
    if (fd < 0)
        m_error = lastError();
    m_handle = fd;
}

platform::TemporaryFile::~TemporaryFile() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
        ::unlink(m_path.c_str());
    }
}

platform::LeftoverFile::LeftoverFile(std::filesystem::path path, std::intptr_t handle, bool keepEmpty)
    : m_path(std::move(path))
    , m_handle(handle)
    , m_keepEmpty(keepEmpty) {}

platform::LeftoverFile::~LeftoverFile() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

void platform::LeftoverFile::remove() const noexcept {
    [[maybe_unused]] int done = 0;
    if (!m_keepEmpty)
        done = ::unlink(m_path.c_str());
    else if (m_handle >= 0)
        done = ::ftruncate(static_cast<int>(m_handle), 0);
    else
        done = ::truncate(m_path.c_str(), 0);
}

std::shared_ptr<const platform::LeftoverFile> platform::TemporaryFile::leftover() const {
    return std::shared_ptr<const LeftoverFile>(new LeftoverFile(m_path, -1, false));
}

namespace {

// False when another program holds a lock on the file. A file system that keeps no locks
// (some network mounts) cannot refuse anyone either; the holder goes on there.
bool lockWhole(int fd) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return true;
    return errno != EAGAIN && errno != EACCES;
}

} // namespace

// The lock is an open-file-description write lock on the whole file: like flock it belongs to
// this descriptor alone, and unlike flock it conflicts with the fcntl locks that other
// programs take on the files they have open. Locks are advisory on Linux.
platform::HeldFile::HeldFile(const fs::path& file)
    : m_path(file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    m_created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = lastError();
        return;
    }
    // Emptied only once it is ours, so a file another program holds is left as it was.
    if (!lockWhole(fd) || ::ftruncate(fd, 0) != 0) {
        m_error = lastError();
        ::close(fd);
        return;
    }
    m_handle = fd;
}

platform::HeldFile::~HeldFile() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

void platform::HeldFile::discard() {
    if (m_handle < 0)
        return;
    // Removed while still held, so that no other writer can have taken the name meanwhile.
    if (m_created)
        ::unlink(m_path.c_str());
    ::close(static_cast<int>(std::exchange(m_handle, -1)));
}

// A file this hold created is removed by name, which POSIX allows while it is open; one that was
// there before is emptied through a descriptor of its own on the open file, never through a
// name that another file may have taken since.
std::shared_ptr<const platform::LeftoverFile> platform::HeldFile::leftover() const {
    const int own =
        !m_created && m_handle >= 0 ? ::fcntl(static_cast<int>(m_handle), F_DUPFD_CLOEXEC, 0) : -1;
    return std::shared_ptr<const LeftoverFile>(new LeftoverFile(m_path, own, !m_created));
}

namespace {

platform::SystemError copyBlocks(int from, int to, const std::function<void()>& betweenBlocks) {
    const platform::detail::FillPace& pace = platform::detail::fillPace();
    std::vector<char> buffer(pace.blockBytes);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            return {};
        if (betweenBlocks)
            betweenBlocks();
        if (pace.pause)
            pace.pause();
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return lastError();
        offset += got;
    }
}

} // namespace

platform::SystemError platform::HeldFile::fillFrom(const TemporaryFile& source,
                                                   const std::function<void()>& betweenBlocks) {
    const int fd = static_cast<int>(m_handle);
    if (fd < 0)
        return systemError(EBADF);
    const auto empty = [fd] { [[maybe_unused]] const int emptied = ::ftruncate(fd, 0); };
    try {
        if (const SystemError error = copyBlocks(static_cast<int>(source.handle()), fd, betweenBlocks)) {
            empty();
            return error;
        }
    } catch (...) {
        empty();
        throw;
    }
    m_handle = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        [[maybe_unused]] const int emptied = ::truncate(m_path.c_str(), 0);
        return systemError(error);
    }
    return {};
}
