#pragma once

#include "data/task_control.h"

#include <QFrame>

class BackgroundTask;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// A strip that shows what a long task is doing (waiting for the server, rows read, rows
// written of rows to write) with a Cancel button. It reads the task's control a few times a
// second; the task itself never waits for it.
class TaskProgress final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskProgress)

public:
    explicit TaskProgress(QWidget* parent = nullptr);

    // Shows the strip for the task, which must outlive the following.
    void follow(const BackgroundTask& task);
    // Shows the strip for work that waits to start, in the phase it waits for.
    void wait(TaskControl::Phase phase);
    // Hides the strip once the task has ended.
    void stop();

    QPushButton* cancelButton() const { return m_cancel; }
    QString text() const;

signals:
    void cancelRequested();

private:
    void showProgress();

    const BackgroundTask* m_task = nullptr;
    TaskControl m_waiting; // what the strip shows while no task runs yet
    bool m_isWaiting = false;
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer* m_timer;
};
