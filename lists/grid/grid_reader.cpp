/*
 * Fetches a query's rows and prepares the grid's view of them in a background task. When it ends,
 * taskEnded() hands both over, or prepares the same rows again if the grid's state has changed
 * meanwhile. Such a repeat delays finished(), which follows success and failure alike.
 */
#include "lists/grid/grid_reader.h"

#include "lists/grid/grid_model.h"

GridReader::GridReader(GridModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model) {
    connect(&m_task, &BackgroundTask::finished, this, &GridReader::taskEnded);
}

GridReader::~GridReader() = default;

bool GridReader::read(bool refresh) {
    if (!m_query || m_task.running())
        return false;
    if (!refresh && m_query->active())
        return false;
    m_rows.reset();
    m_prepared = m_model.preparation();
    m_fetched = std::make_shared<ColumnStorePtr>();
    // The captures, sizeHint() among them, are evaluated here before the task starts; the shared
    // pointers carry its results back to taskEnded().
    m_task.start(
        [query = m_query, sizeLike = m_query->sizeHint(), prepared = m_prepared, fetched = m_fetched] {
            ColumnStorePtr rows = query->fetchRows(sizeLike);
            TaskControl::current()->setPhase(TaskControl::Phase::Preparing);
            GridModel::prepare(*prepared, rows);
            *fetched = std::move(rows);
        });
    emit started();
    return true;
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

void GridReader::taskEnded() {
    if (m_task.succeeded()) {
        // Empty only after a fetch; a repeated preparation already has its rows.
        if (!m_rows)
            m_rows = std::move(*m_fetched);
        if (!m_model.sameStateAs(*m_prepared)) {
            startPreparing();
            return;
        }
        m_query->setRows(m_rows);
        m_model.adopt(*m_prepared);
    }
    // A failed task comes straight here, with setRows() and adopt() skipped.
    m_rows.reset();
    m_prepared.reset();
    m_fetched.reset();
    emit finished();
}
