#pragma once

#include "data/background_task.h"
#include "data/pg_query.h"
#include "lists/grid/model/grid_model.h"

#include <QObject>

#include <memory>

// Reads a list's query beside the window thread and shows the result in the grid's model in
// one cheap step. While it reads, the model keeps showing (and sorting, filtering, grouping)
// what it showed. The result is sorted, filtered, grouped and keyed on the reading thread
// too; should the user change the model's filter, sort or grouping meanwhile, that work is
// cancelled and done again for the new state before the rows are shown.
//
// finished() comes once per read, however it ended; the outcome is the task's: cancelled
// (the model and the query as they were), failed (rethrowFailure(); likewise as they were)
// or succeeded (the model shows the new rows, the query holds them).
class GridReader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridReader)

public:
    explicit GridReader(GridModel& model, QObject* parent = nullptr);
    ~GridReader() override;

    void setQuery(PgQuery* query) { m_query = query; }
    // Opens the query, or reads it again when refresh is set (or it is open); false, and
    // nothing started, while a read runs or with no query.
    bool read(bool refresh);
    bool reading() const { return m_task.running(); }
    void cancel() {
        m_again = false;
        m_task.cancel();
    }
    // Blocks until a running read has ended; for quitting.
    void wait() { m_task.wait(); }

    const BackgroundTask& task() const { return m_task; }
    bool cancelled() const { return m_task.cancelled(); }
    void rethrowFailure() const { m_task.rethrowFailure(); }

signals:
    void started();
    void finished();

private:
    void startPreparing();
    void choiceChanged();
    void taskEnded();

    GridModel& m_model;
    PgQuery* m_query = nullptr;
    ColumnStorePtr m_rows;                           // the result read, until shown
    std::shared_ptr<GridModel::Prepared> m_prepared; // the result made for the model's choice
    std::shared_ptr<ColumnStorePtr> m_fetched;       // handed over by the read's thread
    bool m_again = false;  // the rows' preparation went stale and was cancelled: prepare again
    BackgroundTask m_task; // last: it ends before what it works on goes
};
