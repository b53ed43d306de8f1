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
// long step it takes looks at its control often and stops within a second of Cancel.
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

    // The running (or last) work's progress, for the window to show.
    const TaskControl& control() const { return *m_control; }

    // Outcome of the last work that finished.
    bool cancelled() const { return m_control->cancelled(); }
    bool succeeded() const { return !cancelled() && !m_error; }
    // The work ran to its end, whether or not a cancel came too late to stop it.
    bool completed() const { return !m_error; }
    // Raises the work's failure again (not a cancel); does nothing when there was none.
    void rethrowFailure() const;

signals:
    void finished();

private:
    void threadEnded();
    // Waits for the work's thread to end and takes over what the work wrote.
    void joinThread();

    std::shared_ptr<TaskControl> m_control;
    // Kept here, so what the work captured is destroyed on this object's thread once the
    // work has ended, never on the work's own thread.
    std::function<void()> m_work;
    std::exception_ptr m_error;
    QThread* m_thread = nullptr;
    // Set by the work's thread as its last step. QThread::wait() already orders the work's
    // writes before what follows it, but through Qt's own lock, which ThreadSanitizer does not
    // see (Qt is not built with it); reading this after the wait states that order where it does.
    std::atomic<bool> m_ended{false};
};
