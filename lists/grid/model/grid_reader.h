#pragma once

#include "data/background_task.h"
#include "data/pg_query.h"
#include "lists/grid/model/grid_model.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

// Reads a list's query beside the window thread and shows the result in the grid's model in
// one cheap step. While it reads, the model keeps showing (and sorting, filtering, grouping)
// what it showed. The result is sorted, filtered, grouped and keyed on the reading thread
// too; should the user change the model's filter, sort or grouping meanwhile, that work is
// cancelled and done again for the new state before the rows are shown.
//
// The first reading of a grid that shows no result yet streams instead: the model shows the
// rows as they are filed, in the order read, a step a few times a second (the window thread
// looks no more often); once the result is whole the model shows every row read and the result
// is prepared beside the window thread for the choice as it then stands. A refresh, or a read
// while a result shows, keeps the rows shown until the new result is whole.
//
// finished() comes once per read, however it ended; the outcome is the task's: cancelled
// (the model and the query as they were), failed (rethrowFailure(); likewise as they were)
// or succeeded (the model shows the new rows, the query holds them). A streamed read that was
// cancelled or failed part-way keeps the rows it showed, made into the model's result beside
// the window thread; incomplete() then tells so, until the next read.
class QTimer;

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
    // The last read stopped part-way and the model shows the rows it had read.
    bool incomplete() const { return m_incomplete; }

    // For tests: runs on the reading thread after each batch of rows the read tells of, once the
    // window thread may show it, with its count, so that a test can hold the read part-way.
    void setArrivalHook(std::function<void(size_t rows)> hook) { m_arrivalHook = std::move(hook); }

signals:
    void started();
    void finished();

private slots:
    void stepDue(); // called from the reading thread

private:
    struct Arrival;
    void startStreaming();
    void showStep();
    void endSteps();
    void streamEnded();
    void startPreparing();
    void choiceChanged();
    void taskEnded();
    void finish();

    GridModel& m_model;
    PgQuery* m_query = nullptr;
    ColumnStorePtr m_rows;                           // the result read, until shown
    std::shared_ptr<GridModel::Prepared> m_prepared; // the result made for the model's choice
    std::shared_ptr<ColumnStorePtr> m_fetched;       // handed over by the read's thread
    bool m_again = false;    // the rows' preparation went stale and was cancelled: prepare again
    bool m_streamed = false; // the model shows this read's rows as they arrive
    bool m_incomplete = false;
    std::shared_ptr<Arrival> m_arrival; // the streamed read's rows as last told
    QTimer* m_stepTimer;                // the next step, due a moment after the last one
    QElapsedTimer m_sinceStep;
    std::function<void(size_t)> m_arrivalHook;
    BackgroundTask m_task; // last: it ends before what it works on goes
};
