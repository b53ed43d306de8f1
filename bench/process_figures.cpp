/*
 * Reads the process's own figures from the system and decides from them when a step is over.
 * StallProbe ticks on the event loop and records gaps and memory, PeakWatch starts a measurement
 * on it and adds the kernel's own peak, and Settling polls threads and processor time until both
 * have calmed down. A StallProbe should be running before a Settling is made: its cost belongs in
 * the idle cost, and its timer wakes the waits that would otherwise sleep until some other event.
 */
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

// A thread's name and state from /proc/self/task/<tid>/stat: "<tid> (<name>) <state> ...".
bool idlePooled(const char* tid) {
    // False on any failure, so a thread whose file cannot be read is counted as one that may be
    // working.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", tid);
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    char text[256] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // The name has brackets of its own, so it runs from the first "(" to the last ")": "12 (Thread
    // (pooled)) S" gives "Thread (pooled)" and the state S.
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    if (n <= 0 || !open || !close || close[1] != ' ')
        return false;
    const std::string_view name(open + 1, static_cast<size_t>(close - open - 1));
    return name == "Thread (pooled)" && close[2] != 'R';
}

} // namespace

int threadCount() {
    const std::unique_ptr<DIR, CloseDir> dir(::opendir("/proc/self/task"));
    int count = 0;
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr)
        if (entry->d_name[0] != '.' && !idlePooled(entry->d_name))
            ++count;
    return count;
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

Settling::Settling() {
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuMs();
    // Averages four quiet windows: 6 ms of processor time in 400 ms make 1.5 ms per window, so 3
    // ms are allowed.
    while (clock.elapsed() < 4 * QuietMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        threadCount(); // as wait() polls it: its cost is part of the idle cost
    }
    m_idlePerWindowMs = (cpuMs() - cpuStart) / 4;
    m_allowedCpuMs = std::max(1.0, 2 * m_idlePerWindowMs);
}

std::string Settling::rule() const {
    return "settled: the reader done, the model not deriving, no more threads than before the step, "
           "then " +
           std::to_string(QuietMs) + " ms in which the process used at most " + fmtMs(m_allowedCpuMs) +
           " ms of processor time (twice the probes' own idle cost, at least 1 ms); the figures are "
           "taken when the threads were back. The probes (a 5 ms timer on the window thread, the thread "
           "count) cost " +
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
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (msSince(since) > GiveUpMs)
            fail("the step did not settle within ten minutes");
        const bool idle = !busy() && threadCount() <= threadsBefore;
        if (!idle) {
            haveCandidate = false;
            continue;
        }
        if (!haveCandidate) {
            // The moment is noted first and confirmed afterwards: idle at 850 ms and quiet until
            // 950 ms returns the figures of 850 ms. It is dropped when busy() or an extra thread
            // comes back, or when the window used too much processor time.
            candidate = {msSince(since), cpuMs() - cpuStart, residentKiB()};
            haveCandidate = true;
            quiet.start();
            quietCpuStart = cpuMs();
            continue;
        }
        if (quiet.elapsed() < QuietMs)
            continue;
        if (cpuMs() - quietCpuStart <= m_allowedCpuMs)
            return candidate;
        haveCandidate = false; // something still worked: wait for the next idle moment
    }
}
