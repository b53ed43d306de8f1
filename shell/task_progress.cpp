/*
 * Shows a running or waiting task in a small strip by polling its TaskControl from a timer.
 * follow() and wait() choose the source, a task's control or the strip's own, and start the timer;
 * each tick redraws through showProgress() until stop(). The Cancel button only emits a signal:
 * whoever owns the task has to act on it and call stop() at the end.
 */
#include "shell/task_progress.h"

#include "data/background_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

QString phaseText(const TaskControl& control) {
    const QLocale locale;
    switch (control.phase()) {
    case TaskControl::Phase::Starting:
    case TaskControl::Phase::Connecting:
        return QStringLiteral("Connecting to the server...");
    case TaskControl::Phase::Waiting:
        return QStringLiteral("Waiting for the server...");
    case TaskControl::Phase::Reading:
        return QStringLiteral("Reading %1 rows")
            .arg(locale.toString(static_cast<qulonglong>(control.done())));
    case TaskControl::Phase::Preparing:
        return QStringLiteral("Preparing the rows...");
    case TaskControl::Phase::Writing:
        return QStringLiteral("Writing %1 / %2")
            .arg(locale.toString(static_cast<qulonglong>(control.done())),
                 locale.toString(static_cast<qulonglong>(control.total())));
    case TaskControl::Phase::Finishing:
        return QStringLiteral("Finishing the file...");
    }
    // Reached only for a value outside the listed phases; the cases have no default.
    return {};
}

} // namespace

TaskProgress::TaskProgress(QWidget* parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("taskProgress"));
    setAccessibleName(QStringLiteral("Progress"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    m_text->setObjectName(QStringLiteral("taskProgressText"));
    m_bar->setObjectName(QStringLiteral("taskProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(80);
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 1, 1);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel);
    // Ten redraws a second, however fast the task's counters move.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TaskProgress::showProgress);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The disabled button doubles as the record that cancelling was asked for: showProgress()
        // reads it to choose the text.
        m_cancel->setEnabled(false); // once is enough; the task ends within a second
        emit cancelRequested();
    });
    hide();
}

// Replaces a wait() in progress without a stop() between them. Enabling the button also takes back
// an earlier "Cancelling...".
void TaskProgress::follow(const BackgroundTask& task) {
    m_task = &task;
    m_isWaiting = false;
    m_cancel->setEnabled(true);
    // Drawn at once, or the strip would appear with its previous text until the first tick 100 ms
    // later.
    showProgress();
    m_timer->start();
    show();
    raise();
}

void TaskProgress::wait(TaskControl::Phase phase) {
    // Dropping the task matters: showProgress() prefers a task over the waiting phase.
    m_task = nullptr;
    m_isWaiting = true;
    m_waiting.setPhase(phase);
    m_cancel->setEnabled(true);
    showProgress();
    m_timer->start();
    show();
    raise();
}

// After this neither the timer nor the pointer refers to the task, so its owner may destroy it.
void TaskProgress::stop() {
    m_timer->stop();
    m_task = nullptr;
    m_isWaiting = false;
    m_text->clear();
    hide();
}

QString TaskProgress::text() const {
    return m_text->text();
}

void TaskProgress::showProgress() {
    if (!m_task && !m_isWaiting)
        return;
    const TaskControl& control = m_task ? m_task->control() : m_waiting;
    m_text->setText(m_cancel->isEnabled() ? phaseText(control) : QStringLiteral("Cancelling..."));
    const bool known = control.total() > 0;
    // a bar that only moves when it knows how far there is to go; else it runs busy
    m_bar->setRange(0, known ? 1000 : 0);
    // The scale is thousandths: 50 of 200 gives 250. Multiplying first keeps the fraction that
    // integer division would drop.
    if (known)
        m_bar->setValue(static_cast<int>(control.done() * 1000 / control.total()));
}
