#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

// What the whole process spends, whichever of its threads spends it: processor time of every
// thread, resident memory and its peak, and how many threads it runs.
double cpuMs();
long residentKiB();
// Threads that may be working: all but Qt's idle pooled ones, which linger asleep for 30 s
// after their last task, waiting for more.
int threadCount();
// The threads threadCount() counts: "<tid> <name> (<state>)", comma-separated.
std::string threadList();
// Each thread's name and processor time (clock ticks) by its id, and what each spent since.
using ThreadTimes = std::map<std::string, std::pair<std::string, long>>;
ThreadTimes threadTimes();
std::string spentSince(const ThreadTimes& before);

// The window thread's responsiveness: a 5 ms timer on it, and the longest gap between two of
// its ticks (or between a step's start or end and the nearest tick) while a step runs. It
// also samples the resident memory at each tick, since the kernel's high-water mark lags.
class StallProbe {
public:
    StallProbe();
    void begin();
    // The longest gap since begin(), in ms.
    double end();
    long sampledPeakKiB() const { return m_peakKiB; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    long m_peakKiB = 0;
};

// The resident memory before a step and its peak during it. start() gives the heap's free
// memory back to the system (so that only what is in use counts as held) and resets the
// kernel's high-water mark by writing "5" to /proc/self/clear_refs; when that write fails,
// resetWorked() says so and the peak is the process's since its start.
class PeakWatch {
public:
    explicit PeakWatch(StallProbe& probe)
        : m_probe(probe) {}
    long start();
    bool resetWorked() const { return m_resetWorked; }
    long beforeKiB() const { return m_beforeKiB; }
    long peakKiB() const;

private:
    StallProbe& m_probe;
    long m_beforeKiB = 0;
    bool m_resetWorked = false;
};

// A moment of a step: wall and processor time since its start, resident memory then.
struct Moment {
    double wallMs = 0;
    double cpuMs = 0;
    long rssKiB = 0;
};

// When a step has settled: busy() has turned false (the reader, the model), the process runs
// no more threads than it did before the step, and then no thread works for a quiet window
// (the other threads spend next to nothing, the window thread no more than twice the probes'
// own idle cost). The moment is the one the threads were back, not the end of the quiet window.
class Settling {
public:
    // Measures the idle cost of the running probes, on an idle event loop.
    Settling();
    Moment wait(const QElapsedTimer& since, double cpuStart, int threadsBefore,
                const std::function<bool()>& busy) const;
    std::string rule() const;

private:
    static constexpr int QuietMs = 100;
    static constexpr int ThreadPollMs = 10;
    static constexpr double OthersMs = 1; // per quiet window
    double m_idlePerWindowMs = 0;         // the window thread's
    double m_allowedWindowMs = 0;         // per quiet window
};
