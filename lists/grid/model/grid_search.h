#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

class BackgroundTask;
class GridModel;

// A cell of the grid: a display row and a grid column; -1 where there is none.
struct GridCell {
    int row = -1;
    int column = -1;
    bool operator==(const GridCell&) const = default;
};

// What Find asks: a text, the cell it starts from and the way it goes. A new text looks at the
// starting cell too; the next match (Enter, F3) and the previous one (Shift+F3) start past it.
struct FindRequest {
    QString text;
    GridCell from;
    bool forward = true;
    bool includeStart = true;
};

struct FindResult {
    bool found = false;
    GridCell cell;
    bool wrapped = false; // the search went past the last (or first) cell to reach it
};

// Searches the shown cells of the display rows (data rows; a group row has no cells), left to
// right and top to bottom from the request's cell, round to it again. A cell matches when the
// text it shows contains the request's text, both case-folded as the filter row folds them. A
// text column is tested once per distinct value, not per row. It calls stopIfCancelled() as it
// goes, so it can run in a BackgroundTask on a frozen copy of the model.
FindResult findInGrid(const GridModel& model, const FindRequest& request);

// Find for a list grid: a search over many cells runs beside the window thread on a frozen copy
// of the rows; a newer request, new rows or cancel() stop the one under way, and only the
// answer to the newest request for the rows on screen arrives.
class GridSearch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridSearch)

public:
    explicit GridSearch(GridModel& model, QObject* parent = nullptr);
    ~GridSearch() override;

    void find(FindRequest request);
    void cancel();
    bool searching() const;
    // Below this many cells a search runs at once: it ends before a frame would.
    void setBesideCells(size_t cells) { m_besideCells = cells; }

signals:
    void finished(const FindRequest& request, const FindResult& result);

private:
    struct Job;
    void start(std::shared_ptr<Job> job);
    void ended();

    GridModel& m_model;
    BackgroundTask* m_task;
    std::shared_ptr<Job> m_running; // the job the task works on
    std::shared_ptr<Job> m_next;    // asked for while a stale one winds down
    bool m_restart = false;         // the rows changed under a search: it runs again on the new ones
    static constexpr size_t kBesideCells = 20000;
    size_t m_besideCells = kBesideCells;
};
