#include "data/background_task.h"

#include "platform/platform.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>
#include <vector>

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
    , m_control(std::make_shared<TaskControl>())
    , m_run(std::make_shared<Run>()) {}

namespace {

// Work left behind at quitting: its threads (kept reachable, they are still running) and the
// files it would leave half made.
struct LeftBehind {
    std::mutex mutex;
    std::vector<QThread*> threads;
    std::vector<TaskControl::Leftover> leftovers;
};

LeftBehind& leftBehindWork() {
    static auto* work = new LeftBehind; // outlives every static that the threads may still use
    return *work;
}

} // namespace

BackgroundTask::~BackgroundTask() {
    stop();
}

bool BackgroundTask::start(std::function<void()> work) {
    if (m_thread)
        return false;
    m_control = std::make_shared<TaskControl>();
    m_run = std::make_shared<Run>();
    m_run->work = std::move(work);
    m_thread = QThread::create([run = m_run, control = m_control] {
        {
            const TaskControl::Scope scope(*control);
            try {
                run->work();
            } catch (...) {
                run->error = std::current_exception(); // read only after the thread has ended
            }
        }
        run->ended.store(true, std::memory_order_release);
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

bool BackgroundTask::stop() {
    if (!m_thread)
        return true;
    m_control->cancel();
    if (!joinOrLeave())
        return false;
    disconnect(m_thread, nullptr, this, nullptr);
    delete std::exchange(m_thread, nullptr);
    m_run->work = nullptr;
    return true;
}

void BackgroundTask::wait() {
    if (m_thread)
        joinThread();
}

void BackgroundTask::joinThread() {
    m_thread->wait();
    m_run->ended.load(std::memory_order_acquire);
}

bool BackgroundTask::joinOrLeave() {
    constexpr qint64 graceMs = 500;
    QElapsedTimer waited;
    waited.start();
    while (!m_thread->wait(QDeadlineTimer(20))) {
        if (!m_control->unstoppable() || waited.elapsed() < graceMs)
            continue;
        const std::vector<TaskControl::Leftover> leftovers = m_control->leftovers();
        if (leftovers.empty())
            continue; // it has just left the step, and stops at the Cancel
        removeLeftovers(leftovers);
        LeftBehind& left = leftBehindWork();
        const std::lock_guard lock(left.mutex);
        disconnect(m_thread, nullptr, this, nullptr);
        left.threads.push_back(std::exchange(m_thread, nullptr));
        left.leftovers.insert(left.leftovers.end(), leftovers.begin(), leftovers.end());
        return false;
    }
    m_run->ended.load(std::memory_order_acquire);
    return true;
}

bool BackgroundTask::leftBehind() {
    LeftBehind& left = leftBehindWork();
    const std::lock_guard lock(left.mutex);
    removeLeftovers(left.leftovers);
    return !left.threads.empty();
}

void BackgroundTask::threadEnded() {
    if (!m_thread)
        return;
    // QThread says finished() just before it is done: the wait spans that last moment.
    joinThread();
    delete std::exchange(m_thread, nullptr);
    m_run->work = nullptr;
    emit finished();
}

void BackgroundTask::rethrowFailure() const {
    if (m_run->error && !cancelled()) {
        try {
            std::rethrow_exception(m_run->error);
        } catch (const TaskCancelled&) {
            // A step noticed a cancel that the control no longer shows: nothing to report.
        }
    }
}

void TaskControl::enterUnstoppable(std::vector<Leftover> leftovers) {
    const std::lock_guard lock(m_leftoversMutex);
    m_leftovers = std::move(leftovers);
    m_unstoppable.store(true);
}

void TaskControl::leaveUnstoppable() {
    const std::lock_guard lock(m_leftoversMutex);
    m_unstoppable.store(false);
    m_leftovers.clear();
}

std::vector<TaskControl::Leftover> TaskControl::leftovers() const {
    const std::lock_guard lock(m_leftoversMutex);
    return m_leftovers;
}

void removeLeftovers(const std::vector<TaskControl::Leftover>& leftovers) noexcept {
    for (const TaskControl::Leftover& file : leftovers) {
        if (file.file) {
            file.file->remove();
            continue;
        }
        std::error_code ignored;
        if (file.keepEmpty)
            std::filesystem::resize_file(file.path, 0, ignored);
        else
            std::filesystem::remove(file.path, ignored);
    }
}
