#include "bench/process_figures.h"

#include "bench/bench_util.h"

#include <QCoreApplication>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// From /proc/self/statm: cheap enough to read every few milliseconds.
long residentKiB() {
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2)
        return 0;
    // The second field of statm counts pages: with pages of 4096 bytes, 2500 of them are 10000
    // KiB.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

namespace {

struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
};

struct ThreadState {
    std::string name;
    char state = '?';
    long ticks = 0; // processor time, user and system, in clock ticks
};

// A thread's name and state from /proc/self/task/<tid>/stat: "<tid> (<name>) <state> ...".
ThreadState threadState(const char* tid, bool withTicks) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", tid);
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return {};
    char text[256] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    if (n <= 0 || !open || !close || close[1] != ' ')
        return {};
    // after the state: ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    unsigned long user = 0, system = 0;
    if (withTicks)
        std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    return {std::string(open + 1, static_cast<size_t>(close - open - 1)), close[2],
            static_cast<long>(user + system)};
}

bool idlePooled(const ThreadState& thread) {
    return thread.name == "Thread (pooled)" && thread.state != 'R';
}

template <class F>
void forEachThread(F&& f, bool withTicks = false) {
    const std::unique_ptr<DIR, CloseDir> dir(::opendir("/proc/self/task"));
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr)
        if (entry->d_name[0] != '.')
            f(entry->d_name, threadState(entry->d_name, withTicks));
}

} // namespace

int threadCount() {
    int count = 0;
    forEachThread([&](const char*, const ThreadState& thread) { count += idlePooled(thread) ? 0 : 1; });
    return count;
}

ThreadTimes threadTimes() {
    ThreadTimes times;
    forEachThread(
        [&](const char* tid, const ThreadState& thread) {
            times[tid] = {thread.name, thread.ticks};
        },
        true);
    return times;
}

std::string spentSince(const ThreadTimes& before) {
    const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::string list;
    for (const auto& [tid, now] : threadTimes()) {
        const auto was = before.find(tid);
        const long ticks = now.second - (was == before.end() ? 0 : was->second.second);
        if (ticks > 0)
            list += (list.empty() ? "" : ", ") + tid + " " + now.first + " " +
                    fmtMs(static_cast<double>(ticks) * msPerTick) + " ms";
    }
    return list.empty() ? "none" : list;
}

std::string threadList() {
    std::string list;
    forEachThread([&](const char* tid, const ThreadState& thread) {
        if (!idlePooled(thread))
            list +=
                (list.empty() ? "" : ", ") + std::string(tid) + " " + thread.name + " (" + thread.state + ")";
    });
    return list;
}

namespace {

long statusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   123456 kB" loses its key, padding and unit and gives 123456.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

StallProbe::StallProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
    m_clock.start();
}

void StallProbe::begin() {
    m_last = m_clock.nsecsElapsed();
    m_worst = 0;
    m_peakKiB = residentKiB();
}

double StallProbe::end() {
    // Closes the gap that has no tick yet: with the last tick at 10 ms and the end at 90 ms, it
    // records 80 ms.
    tick();
    return static_cast<double>(m_worst) / 1e6;
}

void StallProbe::tick() {
    const qint64 now = m_clock.nsecsElapsed();
    m_worst = std::max(m_worst, now - m_last);
    m_last = now;
    m_peakKiB = std::max(m_peakKiB, residentKiB());
}

long PeakWatch::start() {
    ::malloc_trim(0);
    // The heap is trimmed first because the mark falls back to what is resident at the reset.
    // QFile buffers its writes, so only the flush tells whether the kernel took the "5".
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    m_resetWorked = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
    m_beforeKiB = residentKiB();
    m_probe.begin();
    return m_beforeKiB;
}

long PeakWatch::peakKiB() const {
    // A mark that cannot be read comes back as 0, and then the probe's samples decide.
    return std::max(statusKiB("VmHWM:"), m_probe.sampledPeakKiB());
}

namespace {

// Settling runs on the window thread, where the probes run too.
double windowThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The thread count, and the window thread's time it took: reading it costs a file per thread,
// so it grows with the threads Qt's pool keeps idle (one per core, for 30 s after their last
// task), which is the benchmark's own cost, not the program's.
int countThreads(double& pollingMs) {
    const double start = windowThreadCpuMs();
    const int count = threadCount();
    pollingMs += windowThreadCpuMs() - start;
    return count;
}

} // namespace

Settling::Settling() {
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = windowThreadCpuMs();
    double pollingMs = 0;
    QElapsedTimer polled;
    polled.start();
    while (clock.elapsed() < 4 * QuietMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (polled.hasExpired(ThreadPollMs)) { // as wait() polls it
            countThreads(pollingMs);
            polled.restart();
        }
    }
    m_idlePerWindowMs = (windowThreadCpuMs() - cpuStart - pollingMs) / 4;
    m_allowedWindowMs = std::max(1.0, 2 * m_idlePerWindowMs);
}

std::string Settling::rule() const {
    return "settled: the reader done, the model not deriving, no more threads than before the step, "
           "then " +
           std::to_string(QuietMs) + " ms in which the other threads used at most " + fmtMs(OthersMs) +
           " ms of processor time and the window thread at most " + fmtMs(m_allowedWindowMs) +
           " ms (twice the probes' own idle cost, at least 1 ms), its time counting threads (every " +
           std::to_string(ThreadPollMs) +
           " ms) left out; the figures are taken when the threads were back. The probes (a 5 ms timer on "
           "the window thread, the thread count) cost " +
           fmtMs(m_idlePerWindowMs * 1000 / QuietMs) +
           " ms of processor time per second, counted in the figures";
}

Moment Settling::wait(const QElapsedTimer& since, double cpuStart, int threadsBefore,
                      const std::function<bool()>& busy) const {
    constexpr double GiveUpMs = 600000;
    Moment candidate;
    bool haveCandidate = false;
    QElapsedTimer quiet;
    double quietCpuStart = 0;
    double quietWindowStart = 0;
    double quietPollingStart = 0;
    double pollingMs = 0; // the window thread's time counting threads, left out of its budget
    QElapsedTimer polled;
    int threads = countThreads(pollingMs);
    polled.start();
    // Still not settled a second after the work ended: the threads that ran meanwhile and
    // what they spent are named in the output, once.
    ThreadTimes sinceWorkEnded;
    QElapsedTimer waiting;
    bool reported = false;
    std::string why = "none yet"; // what kept the last idle moment from being the settled one
    const auto explain = [&](bool working) {
        if (working || reported) {
            sinceWorkEnded.clear();
            return;
        }
        if (sinceWorkEnded.empty()) {
            sinceWorkEnded = threadTimes();
            waiting.start();
            return;
        }
        if (waiting.elapsed() < 1000)
            return;
        reported = true;
        std::printf(
            "not settled %lld ms after the work ended (%s); threads now: %s; processor time since: %s\n",
            static_cast<long long>(waiting.elapsed()), why.c_str(), threadList().c_str(),
            spentSince(sinceWorkEnded).c_str());
        std::fflush(stdout);
    };
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (msSince(since) > GiveUpMs)
            fail("the step did not settle within ten minutes");
        const bool working = busy();
        explain(working);
        // the thread count is read every few milliseconds: reading it costs a file per thread,
        // and Qt's idle pooled threads linger 30 s, one per core
        if (polled.hasExpired(ThreadPollMs)) {
            threads = countThreads(pollingMs);
            polled.restart();
        }
        const bool idle = !working && threads <= threadsBefore;
        if (!idle) {
            if (!working)
                why =
                    std::to_string(threads) + " threads against " + std::to_string(threadsBefore) + " before";
            haveCandidate = false;
            continue;
        }
        if (!haveCandidate) {
            candidate = {msSince(since), cpuMs() - cpuStart, residentKiB()};
            haveCandidate = true;
            quiet.start();
            quietCpuStart = cpuMs();
            quietWindowStart = windowThreadCpuMs() - pollingMs;
            quietPollingStart = pollingMs;
            continue;
        }
        if (quiet.elapsed() < QuietMs)
            continue;
        const double window = windowThreadCpuMs() - pollingMs - quietWindowStart;
        // the window thread's counting of threads is its own time, not the other threads'
        const double others = cpuMs() - quietCpuStart - window - (pollingMs - quietPollingStart);
        if (others <= OthersMs && window <= m_allowedWindowMs)
            return candidate;
        why = "in " + std::to_string(QuietMs) + " ms the other threads spent " + fmtMs(others) +
              " ms, the window thread " + fmtMs(window) + " ms of its " + fmtMs(m_allowedWindowMs);
        haveCandidate = false; // something still worked: wait for the next idle moment
    }
}
