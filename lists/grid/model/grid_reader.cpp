#include "lists/grid/model/grid_reader.h"

#include "lists/grid/model/grid_model.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
// How often the rows shown grow while a result arrives: the count, the scroll bar and the
// navigator move in steps the eye follows, and the window thread spends next to nothing.
constexpr auto kArrivalStep = std::chrono::milliseconds(250);

} // namespace

// What the reading thread keeps between the batches it is told of.
struct GridReader::Arrival {
    bool handed = false;
    Clock::time_point last;
    std::atomic<bool> pending{false}; // a step is on its way to the window thread
};

GridReader::GridReader(GridModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model) {
    connect(&m_task, &BackgroundTask::finished, this, &GridReader::taskEnded);
    connect(&m_model, &GridModel::stateChanged, this, &GridReader::choiceChanged);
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
    ++m_reads;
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

// The reading thread hands the rows filed to the window thread a few times a second, never
// while the last step is still on its way; the Cancel is heeded after each step.
void GridReader::startStreaming() {
    auto arrival = std::make_shared<Arrival>();
    m_task.start([this, query = m_query, fetched = m_fetched, read = m_reads, hook = m_arrivalHook, arrival] {
        const auto handOver = [&](const ColumnStorePtr& store, size_t rows) {
            const Clock::time_point now = Clock::now();
            if (arrival->handed && (arrival->pending || now - arrival->last < kArrivalStep))
                return;
            arrival->handed = true;
            arrival->last = now;
            arrival->pending = true;
            QMetaObject::invokeMethod(
                this,
                [this, read, store, rows, arrival] {
                    arrival->pending = false;
                    arrived(read, store, rows);
                },
                Qt::QueuedConnection);
            if (hook)
                hook(rows);
            stopIfCancelled();
        };
        *fetched = query->fetchRows(ColumnStorePtr(), handOver);
    });
}

void GridReader::arrived(uint64_t read, const ColumnStorePtr& store, size_t rows) {
    if (read == m_reads && m_streamed && m_fetched && !m_prepared)
        m_model.showArriving(store, rows);
}

// The whole result shows at once, then is prepared for the choice as it stands. A read that
// stopped part-way leaves the rows it showed, made into the model's result by the model.
void GridReader::streamEnded() {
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
