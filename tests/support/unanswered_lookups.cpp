/*
 * Keeps a FIFO open without writing to it, so lookups that read it as their aliases file block.
 * The constructor opens it and starts a thread that calls release() at the time-out; an earlier
 * release() wakes that thread. An m_fd of -1 means released or never opened. On Windows the
 * methods do nothing.
 */
#include "tests/support/unanswered_lookups.h"

#include <QFile>

#include <string>
#include <utility>

#ifdef _WIN32
void UnansweredLookups::useAliasesFile(const QString&) {}
UnansweredLookups::UnansweredLookups(const QString&, std::chrono::seconds) {}
UnansweredLookups::~UnansweredLookups() = default;
int UnansweredLookups::waiting() const {
    return 0;
}
void UnansweredLookups::release() {}
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void UnansweredLookups::useAliasesFile(const QString& file) {
    qputenv("HOSTALIASES", QFile::encodeName(file));
}

UnansweredLookups::UnansweredLookups(const QString& file, std::chrono::seconds resolverTimeout)
    : m_file(file.toStdString()) {
    // O_RDWR lets the open return without waiting for a peer, and keeps a writer present so
    // readers block.
    if (::mkfifo(m_file.c_str(), 0600) == 0)
        m_fd = ::open(m_file.c_str(), O_RDWR | O_CLOEXEC);
    m_timeout = std::thread([this, resolverTimeout] {
        std::unique_lock lock(m_mutex);
        m_released.wait_for(lock, resolverTimeout, [this] { return m_fd < 0; });
        // release() locks this same non-recursive mutex.
        lock.unlock();
        release();
    });
}

UnansweredLookups::~UnansweredLookups() {
    // Wakes the timer thread, so the join need not last the whole time-out.
    release();
    m_timeout.join();
}

int UnansweredLookups::waiting() const {
    const std::lock_guard lock(m_mutex);
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // Descriptors whose link cannot be read are skipped; with m_fd 7, entry "7" is ours.
        count += !error && target == m_file && entry.path().filename() != std::to_string(m_fd);
    }
    return count;
}

void UnansweredLookups::release() {
    const std::lock_guard lock(m_mutex);
    // Makes repeated calls harmless. Below, the name goes before the writer, or a new lookup could
    // block opening a FIFO without one.
    if (m_fd < 0)
        return;
    ::unlink(m_file.c_str());
    ::close(std::exchange(m_fd, -1));
    m_released.notify_all();
}
#endif
