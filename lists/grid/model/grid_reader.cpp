#include "lists/grid/model/grid_reader.h"

#include "lists/grid/model/grid_model.h"

#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

// How often the rows shown grow while a result arrives: the count, the scroll bar and the
// navigator move in steps the eye follows, and the window thread spends next to nothing.
constexpr int kArrivalStepMs = 250;

} // namespace

// The rows the reading thread has filed, as it last told: the mutex hands the count over with
// the rows below it.
struct GridReader::Arrival {
    std::mutex mutex;
    ColumnStorePtr store;
    size_t rows = 0;
    std::atomic<bool> posted{false}; // the window thread is to look at it
};

GridReader::GridReader(GridModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_stepTimer(new QTimer(this)) {
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, &GridReader::showStep);
    connect(&m_task, &BackgroundTask::finished, this, &GridReader::taskEnded);
    connect(&m_model, &GridModel::stateChanged, this, &GridReader::choiceChanged);
    connect(&m_model, &GridModel::openGroupsChanged, this, &GridReader::choiceChanged);
}

GridReader::~GridReader() = default;

bool GridReader::read(bool refresh) {
    if (!m_query || m_task.running())
        return false;
    if (!refresh && m_query->active())
        return false;
    m_rows.reset();
    m_prepared.reset();
    m_fetched = std::make_shared<ColumnStorePtr>();
    endSteps();
    m_incomplete = false;
    // a grid that shows a result keeps it until the new one is whole
    m_streamed = !refresh && !m_model.store();
    if (m_streamed) {
        startStreaming();
    } else {
        m_prepared = m_model.preparation();
        m_task.start(
            [query = m_query, sizeLike = m_query->sizeHint(), prepared = m_prepared, fetched = m_fetched] {
                *fetched = query->fetchRows(sizeLike); // kept should the preparation go stale
                TaskControl::current()->setPhase(TaskControl::Phase::Preparing);
                GridModel::prepare(*prepared, *fetched);
            });
    }
    emit started();
    return true;
}

// The reading thread notes each batch of rows filed and wakes the window thread unless it is
// already woken; that shows the latest rows at most a few times a second, and the rows told
// just before the server pauses show too. The Cancel is heeded after each batch.
void GridReader::startStreaming() {
    m_arrival = std::make_shared<Arrival>();
    m_sinceStep.invalidate();
    m_task.start([this, query = m_query, fetched = m_fetched, hook = m_arrivalHook, arrival = m_arrival] {
        const auto told = [&](const ColumnStorePtr& store, size_t rows) {
            {
                const std::lock_guard lock(arrival->mutex);
                arrival->store = store;
                arrival->rows = rows;
            }
            // by name: nothing made on this thread travels with the call; the mutex hands over
            if (!arrival->posted.exchange(true))
                QMetaObject::invokeMethod(this, "stepDue", Qt::QueuedConnection);
            if (hook)
                hook(rows);
            stopIfCancelled();
        };
        *fetched = query->fetchRows(ColumnStorePtr(), told);
    });
}

void GridReader::stepDue() {
    if (!m_arrival)
        return; // called by a read that has ended
    m_arrival->posted = false;
    if (m_stepTimer->isActive())
        return;
    const qint64 since = m_sinceStep.isValid() ? m_sinceStep.elapsed() : kArrivalStepMs;
    if (since < kArrivalStepMs)
        m_stepTimer->start(static_cast<int>(kArrivalStepMs - since));
    else
        showStep();
}

void GridReader::showStep() {
    if (!m_arrival || m_prepared)
        return;
    ColumnStorePtr store;
    size_t rows = 0;
    {
        const std::lock_guard lock(m_arrival->mutex);
        store = m_arrival->store;
        rows = m_arrival->rows;
    }
    if (!store)
        return;
    m_sinceStep.start();
    m_model.showArriving(store, rows);
}

// No step of this read shows any more.
void GridReader::endSteps() {
    m_arrival.reset();
    m_stepTimer->stop();
}

// The whole result shows at once, then is prepared for the choice as it stands. A read that
// stopped part-way leaves the rows it showed, made into the model's result by the model.
void GridReader::streamEnded() {
    endSteps();
    if (m_task.succeeded() && *m_fetched) {
        m_rows = std::move(*m_fetched);
        m_model.showArriving(m_rows, m_rows->rowCount());
        startPreparing();
        return;
    }
    if (m_model.arriving()) {
        m_incomplete = true;
        m_model.settleArrived();
    }
    finish();
}

// The user changed the filter, sort or grouping while the rows were prepared: prepare them
// again for what the grid now shows.
void GridReader::startPreparing() {
    m_prepared = m_model.preparation();
    m_task.start([rows = m_rows, prepared = m_prepared] {
        TaskControl::current()->setPhase(TaskControl::Phase::Preparing);
        GridModel::prepare(*prepared, rows);
    });
}

// A change of the grid's choice makes the preparation of the rows read stale: stop it now rather
// than finish work nobody will see. The read itself goes on.
void GridReader::choiceChanged() {
    if (m_prepared && m_task.running() && m_task.control().phase() == TaskControl::Phase::Preparing &&
        !m_model.sameStateAs(*m_prepared)) {
        m_again = true;
        m_task.cancel();
    }
}

void GridReader::taskEnded() {
    if (m_streamed && !m_prepared) {
        streamEnded();
        return;
    }
    if (!m_rows && m_fetched && *m_fetched && (m_task.completed() || m_again))
        m_rows = std::move(*m_fetched);
    if (std::exchange(m_again, false) && m_rows) {
        startPreparing();
        return;
    }
    if (m_task.succeeded()) {
        if (!m_model.sameStateAs(*m_prepared)) {
            startPreparing();
            return;
        }
        m_query->setRows(m_rows);
        if (m_streamed && !m_model.selectionSameAs(*m_prepared))
            m_model.adoptCarrying(std::move(m_prepared)); // rows selected as they arrived
        else
            m_model.adopt(*m_prepared);
    } else if (m_streamed && m_rows) {
        // the whole result shows; only its preparation was stopped
        m_query->setRows(m_rows);
        m_model.settleArrived();
    }
    finish();
}

void GridReader::finish() {
    m_rows.reset();
    m_prepared.reset();
    m_fetched.reset();
    emit finished();
}
