#pragma once

#include "data/task_control.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QThread;

// Runs one piece of long work at a time on a thread of its own, so the window thread only
// paints and decides. finished() arrives on the thread that owns this object, after the
// work's thread has ended; the work's outcome is then read from succeeded(), cancelled()
// and rethrowFailure().
//
// Destroying it cancels the running work and waits for it, which the work keeps short: every
// long step it takes looks at its control often and stops within a second of Cancel. Work
// inside a step it cannot stop (see TaskControl::enterUnstoppable) is not waited for past a
// short grace: its leftovers are removed and its thread is left to run out, so that quitting
// keeps its word; the program then ends without waiting for it (leftBehind()).
class BackgroundTask final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundTask)

public:
    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;

    // Starts the work with a fresh control; false (and nothing started) while work runs.
    bool start(std::function<void()> work);
    bool running() const { return m_thread != nullptr; }
    // Asks the running work to stop; its outcome then counts as cancelled, however it ends.
    void cancel();
    // Blocks until the running work has ended (finished() still follows from the event loop).
    void wait();
    // Cancels the running work and ends it as destroying does: true when it has ended, its
    // outcome then readable here; false when it was left behind in a step it cannot stop.
    // finished() does not follow.
    bool stop();

    // The running (or last) work's progress, for the window to show.
    const TaskControl& control() const { return *m_control; }

    // Outcome of the last work that finished.
    bool cancelled() const { return m_control->cancelled(); }
    bool succeeded() const { return !cancelled() && !m_run->error; }
    // The work ran to its end, whether or not a cancel came too late to stop it.
    bool completed() const { return !m_run->error; }
    // Raises the work's failure again (not a cancel); does nothing when there was none.
    void rethrowFailure() const;

    // Some work was left behind on its way out; removes its leftovers once more (the library
    // step may have made them again since) and says so, for the program to end at once.
    static bool leftBehind();

signals:
    void finished();

private:
    // What the work's thread shares with this object; the thread holds it too, so that work
    // left behind never reaches into an object that is gone.
    struct Run {
        // Kept, so what the work captured is destroyed on this object's thread once the work
        // has ended, never on the work's own thread.
        std::function<void()> work;
        std::exception_ptr error;
        // Set by the work's thread as its last step. QThread::wait() already orders the work's
        // writes before what follows it, but through Qt's own lock, which ThreadSanitizer does
        // not see (Qt is not built with it); reading this after the wait states that order.
        std::atomic<bool> ended{false};
    };

    void threadEnded();
    // Waits for the work's thread to end and takes over what the work wrote.
    void joinThread();
    // As joinThread(), but leaves work behind that sits in a step it cannot stop; false then.
    bool joinOrLeave();

    std::shared_ptr<TaskControl> m_control;
    std::shared_ptr<Run> m_run;
    QThread* m_thread = nullptr;
};
