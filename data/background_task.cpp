#include "data/background_task.h"

#include <QThread>

namespace {

thread_local TaskControl* t_current = nullptr;

} // namespace

TaskControl* TaskControl::current() noexcept {
    return t_current;
}

TaskControl::Scope::Scope(TaskControl& control) noexcept
    : m_previous(std::exchange(t_current, &control)) {}

TaskControl::Scope::~Scope() {
    t_current = m_previous;
}

BackgroundTask::BackgroundTask(QObject* parent)
    : QObject(parent)
    , m_control(std::make_shared<TaskControl>()) {}

BackgroundTask::~BackgroundTask() {
    if (!m_thread)
        return;
    m_control->cancel();
    joinThread();
    delete m_thread;
    m_work = nullptr;
}

bool BackgroundTask::start(std::function<void()> work) {
    if (m_thread)
        return false;
    m_control = std::make_shared<TaskControl>();
    m_error = nullptr;
    m_work = std::move(work);
    m_ended.store(false, std::memory_order_relaxed); // the thread's start orders it
    m_thread = QThread::create([this, control = m_control] {
        {
            const TaskControl::Scope scope(*control);
            try {
                m_work();
            } catch (...) {
                m_error = std::current_exception(); // read only after the thread has ended
            }
        }
        m_ended.store(true, std::memory_order_release);
    });
    // Queued to this object's thread: the slot runs once the work's thread has finished.
    connect(m_thread, &QThread::finished, this, &BackgroundTask::threadEnded, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void BackgroundTask::cancel() {
    if (m_thread)
        m_control->cancel();
}

void BackgroundTask::wait() {
    if (m_thread)
        joinThread();
}

void BackgroundTask::joinThread() {
    m_thread->wait();
    m_ended.load(std::memory_order_acquire);
}

void BackgroundTask::threadEnded() {
    if (!m_thread)
        return;
    // QThread says finished() just before it is done: the wait spans that last moment.
    joinThread();
    delete std::exchange(m_thread, nullptr);
    m_work = nullptr;
    emit finished();
}

void BackgroundTask::rethrowFailure() const {
    if (m_error && !cancelled()) {
        try {
            std::rethrow_exception(m_error);
        } catch (const TaskCancelled&) {
            // A step noticed a cancel that the control no longer shows: nothing to report.
        }
    }
}
