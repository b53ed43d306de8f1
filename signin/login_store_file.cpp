#include "signin/login_store_file.h"

#include "data/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

[[noreturn]] void cannotOpen(const QString& path, const QString& reason) {
    throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(shownPath(path), reason));
}

[[noreturn]] void cannotCreate(const QString& path, const QString& reason) {
    throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(shownPath(path), reason));
}

#ifdef Q_OS_UNIX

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

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// A temporary file beside the target, removed again unless it was put in the target's place.
class TemporaryFile {
public:
    // Check descriptor(); when it is not open, error() holds the reason.
    explicit TemporaryFile(const QString& target) {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path =
                nativePath(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                           QString::number(QRandomGenerator::global()->generate(), 16));
            // Created like any new file, so the user's umask decides its permissions.
            m_fd.reset(::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            m_error = errno;
            if (m_fd.get() >= 0 || m_error != EEXIST)
                break;
        }
        m_created = m_fd.get() >= 0;
    }
    ~TemporaryFile() {
        if (m_created && !m_kept)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    Descriptor& descriptor() { return m_fd; }
    const QByteArray& path() const { return m_path; }
    int error() const { return m_error; }
    void keep() { m_kept = true; }

private:
    Descriptor m_fd{-1};
    QByteArray m_path;
    int m_error = 0;
    bool m_created = false;
    bool m_kept = false;
};

// Replacing a symbolic link would cut it; the file it names is the one to replace, as
// writing in place would do.
QString linkedFile(const QString& path) {
    QString file = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(file);
        if (!info.isSymLink())
            break;
        file = info.symLinkTarget();
    }
    return file;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

#endif

} // namespace

#ifdef Q_OS_UNIX

QByteArray readLoginStoreFile(const QString& path, qsizetype maxBytes) {
    Descriptor fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        cannotOpen(path, qt_error_string(errno));
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        cannotOpen(path, qt_error_string(errno));
    QByteArray bytes;
    char chunk[16384];
    while (bytes.size() <= maxBytes) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            cannotOpen(path, qt_error_string(errno));
        if (got == 0)
            break;
        bytes.append(chunk, std::min<qsizetype>(got, maxBytes + 1 - bytes.size()));
    }
    return bytes;
}

void writeLoginStoreFile(const QString& path, const QByteArray& bytes) {
    const QString file = linkedFile(path);
    const QByteArray target = nativePath(file);
    Descriptor existing(::open(target.constData(), O_RDONLY | O_CLOEXEC));
    if (existing.get() >= 0) {
        if (::flock(existing.get(), LOCK_EX | LOCK_NB) != 0)
            cannotCreate(path, qt_error_string(errno));
        // Replacing needs only the folder's permission; a read-only file is refused, as
        // truncating it in place would be.
        if (::access(target.constData(), W_OK) != 0)
            cannotCreate(path, qt_error_string(errno));
    }

    TemporaryFile temporary(file);
    Descriptor& fd = temporary.descriptor();
    if (fd.get() < 0)
        cannotCreate(path, qt_error_string(temporary.error()));
    struct stat status {};
    if (existing.get() >= 0 && ::fstat(existing.get(), &status) == 0)
        ::fchmod(fd.get(), status.st_mode & 07777);
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close())
        cannotCreate(path, qt_error_string(errno));
    if (::rename(temporary.path().constData(), target.constData()) != 0)
        cannotCreate(path, qt_error_string(errno));
    temporary.keep();

    // The new name reaches the disk with the folder; failing that is no reason to report.
    Descriptor folder(::open(nativePath(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

#else

QByteArray readLoginStoreFile(const QString& path, qsizetype maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path, file.errorString());
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        cannotOpen(path, file.errorString());
    return bytes;
}

void writeLoginStoreFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, so that a short write shows in write()'s count instead of being lost in a
    // flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotCreate(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = qt_error_string();
        file.cancelWriting();
        cannotCreate(path, reason);
    }
    if (!file.commit())
        cannotCreate(path, file.errorString());
}

#endif
