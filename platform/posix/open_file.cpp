#include "platform/platform.h"
#include "platform/posix/child_locale.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The shell's own checks, done here before anything is started so that each failure gets its
// own code: the folder, the file, then whether this process may read it. Reading is tried for
// real (not access(2)), so the answer is the one the kernel gives these credentials, and
// O_NONBLOCK keeps a FIFO from stalling the window thread.
std::optional<int> checkFile(const fs::path& file) {
    struct stat info {};
    const fs::path folder = file.parent_path();
    if (::stat(folder.c_str(), &info) != 0)
        return errno == EACCES ? platform::OpenAccessDenied : platform::OpenPathNotFound;
    if (!S_ISDIR(info.st_mode))
        return platform::OpenPathNotFound;
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == EACCES)
            return platform::OpenAccessDenied;
        return errno == ENOTDIR ? platform::OpenPathNotFound : platform::OpenFileNotFound;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? platform::OpenFileNotFound : platform::OpenAccessDenied;
    ::close(fd);
    return std::nullopt;
}

// Runs the opener for one file and reports its outcome once; deletes itself afterwards.
//
// xdg-open alone cannot tell "nothing handles this type" from "the handler failed": under a
// desktop environment it hands over to gio/kde-open and exits 4 for both, and without one it
// falls back to browsers and mailcap before giving up. So the desktop's association is asked
// first, the way xdg-open itself finds it: `xdg-mime query filetype` names the type and
// `xdg-mime query default` the application registered for it (it only names an application
// whose program is installed). No type or no application: 31, and nothing is started. An
// application exists: xdg-open runs it, and its exit code decides: 0 is 42, 2 (the file went
// away meanwhile) is 2, 5 (no read permission) is 5, 3 (xdg-open found no way to open the file
// after all, such as with no display) is 31, anything else, a crash included, is the
// associated application failing, 27. When xdg-utils is missing (a program fails to start),
// the desktop offers no association at all: 31.
//
// When the outcome arrives depends on the desktop: without a desktop environment xdg-open runs
// the application and waits for it, so the code comes when the application ends; a desktop's
// launcher (gio, kde-open) returns once the application has started, so one that fails only
// after starting is reported as opened.
class AssociatedOpen final : public QObject {
public:
    explicit AssociatedOpen(QString file, std::function<void(int)> done)
        : m_file(std::move(file))
        , m_done(std::move(done)) {}

    void start() {
        run({QStringLiteral("xdg-mime"), QStringLiteral("query"), QStringLiteral("filetype"), m_file},
            &AssociatedOpen::onFileType);
    }

private:
    Q_DISABLE_COPY_MOVE(AssociatedOpen)

    using Step = void (AssociatedOpen::*)(QProcess& process);

    // Starts one program. Only a query's answer is kept: the opener's output, which the
    // application it starts inherits, leads nowhere, so nothing piles up in a buffer for as
    // long as the application runs.
    void run(const QStringList& command, Step next) {
        auto* process = new QProcess(this);
        process->setProcessEnvironment(
            platform::posix::withUtf8CharacterType(QProcessEnvironment::systemEnvironment()));
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        if (next == &AssociatedOpen::onOpened)
            process->setStandardOutputFile(QProcess::nullDevice());
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(platform::OpenNoAssociation);
        });
        connect(process, &QProcess::finished, this, [this, process, next] { (this->*next)(*process); });
        process->start(command.front(), command.mid(1));
    }

    static QString firstLine(QProcess& process) {
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {};
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        return out.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(';'), 0, 0).trimmed();
    }

    void onFileType(QProcess& process) {
        const QString type = firstLine(process);
        if (type.isEmpty())
            return finish(platform::OpenNoAssociation);
        run({QStringLiteral("xdg-mime"), QStringLiteral("query"), QStringLiteral("default"), type},
            &AssociatedOpen::onDefault);
    }

    void onDefault(QProcess& process) {
        if (firstLine(process).isEmpty())
            return finish(platform::OpenNoAssociation);
        run({QStringLiteral("xdg-open"), m_file}, &AssociatedOpen::onOpened);
    }

    void onOpened(QProcess& process) {
        if (process.exitStatus() != QProcess::NormalExit)
            return finish(platform::OpenAssociationIncomplete);
        switch (process.exitCode()) {
        case 0:
            return finish(platform::OpenDone);
        case 2:
            return finish(platform::OpenFileNotFound);
        case 3:
            return finish(platform::OpenNoAssociation);
        case 5:
            return finish(platform::OpenAccessDenied);
        default:
            return finish(platform::OpenAssociationIncomplete);
        }
    }

    void finish(int code) {
        if (!m_done)
            return; // already reported
        auto done = std::exchange(m_done, nullptr);
        deleteLater();
        done(code);
    }

    QString m_file;
    std::function<void(int)> m_done;
};

} // namespace

void platform::openWithAssociatedApplication(const fs::path& file, void* /*ownerWindow*/,
                                             std::function<void(int)> done) {
    if (!done)
        done = [](int) {};
    if (file.empty()) {
        done(OpenFileNotFound);
        return;
    }
    // Absolute, so that a name starting with "-" can never be read as an option.
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error) {
        done(OpenPathNotFound); // relative, and the current folder is gone
        return;
    }
    if (const auto refused = checkFile(absolute)) {
        done(*refused);
        return;
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(absolute.native()));
    (new AssociatedOpen(name, std::move(done)))->start();
}
