// A first result shown while it is read: the records filed so far, in the order read, with no
// index vector of any length. The reading thread goes on appending to the same store, so
// nothing here asks the store how many rows it holds, and nothing reads a dictionary as a
// whole: only the cells of the records below the count handed over.
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/background_task.h"

#include <utility>

bool GridModel::plainChoice() const {
    return m_choice.sort.empty() && m_choice.grouped.empty() && !isFilterActive();
}

void GridModel::showArriving(ColumnStorePtr store, size_t rows) {
    if (!m_arriving || store != m_rows.store) {
        beginArriving(std::move(store), rows);
        return;
    }
    if (rows <= m_arrived)
        return;
    emit aboutToAddRows(static_cast<int>(m_arrived), static_cast<int>(rows) - 1);
    m_arrived = rows;
    emit rowsAdded();
    if (m_focus < 0) {
        setFocusInternal(0);
        selectFocusedAlone();
        emit focusChanged(m_focus);
    }
}

// The rows shown before go, work on them with them; the columns are bound by name, and the
// conditions are prepared only for the whole result, since they read whole dictionaries.
void GridModel::beginArriving(ColumnStorePtr store, size_t rows) {
    if (m_derived) {
        m_deriving->cancel();
        m_derived.reset();
    }
    m_nextStore.reset();
    const bool was = m_wanted;
    ++m_generation;
    emit aboutToChangeRows();
    m_rows = Rows();
    m_rows.store = std::move(store);
    m_rows.caches.resize(m_rows.store->columnCount());
    m_rows.binding.assign(m_choice.columns.size(), -1);
    for (size_t c = 0; c < m_choice.columns.size(); ++c)
        m_rows.binding[c] = m_rows.store->indexOf(m_choice.columns[c].fieldName);
    m_arriving = true;
    m_arrivalOpen = true;
    m_arrived = rows;
    // what the rows are made for: the order read, nothing kept out, nothing grouped
    m_rowsChoice = m_choice;
    m_rowsChoice.filterRow.assign(m_choice.columns.size(), QString());
    m_rowsChoice.conditions.clear();
    m_rowsChoice.sort.clear();
    m_rowsChoice.groupKeys.clear();
    m_rowsChoice.grouped.clear();
    m_bookmark = -1;
    m_revealFocus = false;
    m_wanted = !plainChoice();
    setFocusInternal(0);
    selectFocusedAlone();
    emit rowsChanged();
    emit focusChanged(m_focus);
    emit stateChanged();
    if (was != m_wanted)
        emit derivingChanged(m_wanted);
}

void GridModel::settleArrived() {
    if (!m_arriving || !m_arrivalOpen)
        return;
    m_arrivalOpen = false;
    ++m_generation;
    deriveBeside();
}

bool GridModel::selectionSameAs(const Prepared& prepared) const {
    return !prepared.selection || prepared.selection->generation == m_selectionGeneration;
}

void GridModel::adoptCarrying(std::shared_ptr<Prepared> prepared) {
    const bool was = m_wanted;
    m_arrivalOpen = false; // the rows are whole: what follows is this model's own work
    m_nextStore = prepared->rows.store;
    m_wanted = true;
    if (!m_deriving->running()) { // else, once the work cancelled has wound down, from the sort
        std::shared_ptr<Prepared> next = preparation();
        next->from = Stage::Selection;
        next->rows = std::move(prepared->rows);
        launch(std::move(next));
    }
    if (was != m_wanted)
        emit derivingChanged(true);
}

// The record is its row; when other rows are chosen, it takes the focus once they show.
bool GridModel::gotoArrivedBookmark() {
    if (m_bookmark < 0 || static_cast<size_t>(m_bookmark) >= m_arrived)
        return false;
    if (!deriving()) {
        setFocusedRow(m_bookmark);
        return true;
    }
    m_focusRecord = m_bookmark;
    m_focusLevel = -1;
    m_revealFocus = true;
    return true;
}
