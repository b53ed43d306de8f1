#include "lists/grid/model/grid_reader.h"

#include "lists/grid/model/grid_model.h"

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
    m_prepared = m_model.preparation();
    m_fetched = std::make_shared<ColumnStorePtr>();
    m_task.start(
        [query = m_query, sizeLike = m_query->sizeHint(), prepared = m_prepared, fetched = m_fetched] {
            *fetched = query->fetchRows(sizeLike); // kept should the preparation go stale
            TaskControl::current()->setPhase(TaskControl::Phase::Preparing);
            GridModel::prepare(*prepared, *fetched);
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

// A change of the grid's choice makes the preparation of the rows read stale: stop it now rather
// than finish work nobody will see. The read itself goes on.
void GridReader::choiceChanged() {
    if (m_task.running() && m_task.control().phase() == TaskControl::Phase::Preparing &&
        !m_model.sameStateAs(*m_prepared)) {
        m_again = true;
        m_task.cancel();
    }
}

void GridReader::taskEnded() {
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
        m_model.adopt(*m_prepared);
    }
    m_rows.reset();
    m_prepared.reset();
    m_fetched.reset();
    emit finished();
}
