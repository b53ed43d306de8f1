#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

// Host-name lookups that hang as behind a resolver that never answers, for the resolver's
// time-out this stands for or until release(). Before glibc asks DNS about a name without dots
// it reads the aliases file that HOSTALIASES names; here that file is a FIFO held open for
// writing and never written, so a lookup waits in its read.
class UnansweredLookups {
public:
    static QString host() { return QStringLiteral("mirtolo-unanswered"); }
    // Windows' resolver reads no aliases file: there no lookup can be made to hang this way.
    static constexpr bool available() {
#ifdef _WIN32
        return false;
#else
        return true;
#endif
    }
    // Once, before any thread looks a name up: the environment must not change under a lookup.
    static void useAliasesFile(const QString& file);

    UnansweredLookups(const QString& file, std::chrono::seconds resolverTimeout);
    ~UnansweredLookups();
    UnansweredLookups(const UnansweredLookups&) = delete;
    UnansweredLookups& operator=(const UnansweredLookups&) = delete;

    bool ready() const {
        return m_fd >= 0;
    }
    // Lookups waiting now: this process's descriptors open on the FIFO, other than ours.
    int waiting() const;
    // The resolver answers again: waiting lookups read the end of the file, new ones find none.
    void release();

private:
    std::filesystem::path m_file;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread m_timeout;
};
