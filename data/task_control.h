#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
class LeftoverFile;
}

// Raised inside long work once the user has cancelled it. Whoever waits for the work takes
// it as "nothing happened": no error box, everything left as it was.
class TaskCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

// What a long piece of work and the window that shows it share: what it is doing, how far it
// got, and the user's Cancel. The work writes, the window reads; every member is atomic
// or under its lock.
//
// Code deep in the work (a query's read loop, the workbook's row loop) finds the control of
// the task it runs in through current(); on the window thread there is none, and that code
// then runs as it always did.
class TaskControl {
public:
    enum class Phase { Starting, Connecting, Waiting, Reading, Preparing, Writing, Finishing };

    void cancel() noexcept { m_cancelled.store(true); }
    bool cancelled() const noexcept { return m_cancelled.load(std::memory_order_relaxed); }
    void throwIfCancelled() const {
        if (cancelled())
            throw TaskCancelled();
    }

    void setPhase(Phase phase) noexcept { m_phase.store(phase, std::memory_order_relaxed); }
    Phase phase() const noexcept { return m_phase.load(std::memory_order_relaxed); }
    // Units done of units to do; a total of 0 means it is not known.
    void setProgress(uint64_t done, uint64_t total = 0) noexcept {
        m_done.store(done, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
    }
    uint64_t done() const noexcept { return m_done.load(std::memory_order_relaxed); }
    uint64_t total() const noexcept { return m_total.load(std::memory_order_relaxed); }

    // A file that work inside a step it cannot stop leaves half made, and what becomes of it
    // should the program quit meanwhile: removed, or (a file that was there before) emptied.
    struct Leftover {
        // Not explicit: a step lists its leftovers in braces.
        Leftover(std::filesystem::path path, bool keepEmpty,
                 std::shared_ptr<const platform::LeftoverFile> file = nullptr)
            : path(std::move(path))
            , keepEmpty(keepEmpty)
            , file(std::move(file)) {}

        std::filesystem::path path;
        bool keepEmpty = false;
        // When set, the file's holder made it, and it does the removing through a hold of its
        // own: Windows refuses to remove a file by name while it is open.
        std::shared_ptr<const platform::LeftoverFile> file;
    };
    // Brackets such a step (a library call that runs to its end whatever the Cancel says): a
    // program that quits meanwhile does not wait for it; it removes the leftovers and leaves
    // the work to the end of the process.
    void enterUnstoppable(std::vector<Leftover> leftovers);
    void leaveUnstoppable();
    bool unstoppable() const noexcept { return m_unstoppable.load(); }
    std::vector<Leftover> leftovers() const;

    // The control of the task running on this thread, or nullptr.
    static TaskControl* current() noexcept;

    // Makes a control the current one of this thread for its lifetime.
    class Scope {
    public:
        explicit Scope(TaskControl& control) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TaskControl* m_previous;
    };

private:
    std::atomic<bool> m_unstoppable{false};
    mutable std::mutex m_leftoversMutex;
    std::vector<Leftover> m_leftovers;
    std::atomic<bool> m_cancelled{false};
    std::atomic<Phase> m_phase{Phase::Starting};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_total{0};
};

// A step of the current task that cannot be stopped, for its lifetime (see enterUnstoppable);
// outside a task it does nothing.
class UnstoppableStep {
public:
    explicit UnstoppableStep(std::vector<TaskControl::Leftover> leftovers)
        : m_control(TaskControl::current()) {
        if (m_control)
            m_control->enterUnstoppable(std::move(leftovers));
    }
    ~UnstoppableStep() {
        if (m_control)
            m_control->leaveUnstoppable();
    }
    UnstoppableStep(const UnstoppableStep&) = delete;
    UnstoppableStep& operator=(const UnstoppableStep&) = delete;

private:
    TaskControl* m_control;
};

// Removes what a step left behind (see TaskControl::Leftover); quietly, as the program ends.
void removeLeftovers(const std::vector<TaskControl::Leftover>& leftovers) noexcept;

// The current task's cancel, asked where long work can stop: throws TaskCancelled once the
// user cancelled, does nothing outside a task.
inline void stopIfCancelled() {
    if (const TaskControl* control = TaskControl::current())
        control->throwIfCancelled();
}
