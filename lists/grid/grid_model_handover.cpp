#include "lists/grid/grid_model.h"
#include "lists/grid/grid_model_p.h"

#include "data/background_task.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

GridModel::Rows GridModel::Rows::inputs() const {
    Rows in;
    in.store = store;
    in.binding = binding;
    in.rowCompiled = rowCompiled;
    in.conditionCompiled = conditionCompiled;
    in.locale = locale;
    in.caches.resize(caches.size());
    for (size_t s = 0; s < caches.size(); ++s) {
        if (caches[s])
            in.caches[s] = std::make_shared<ColumnCache>(*caches[s]); // the keys made, shared
    }
    return in;
}

std::shared_ptr<GridModel::Prepared> GridModel::preparation() const {
    auto prepared = std::make_shared<Prepared>();
    prepared->choice = m_choice;
    prepared->generation = m_generation;
    return prepared;
}

bool GridModel::sameStateAs(const Prepared& prepared) const {
    return prepared.generation == m_generation;
}

// The only copy of a model: for readers of its rows elsewhere, made and dropped on this thread.
std::unique_ptr<GridModel> GridModel::frozenCopy() const {
    std::unique_ptr<GridModel> copy(new GridModel(Detached{}));
    copy->m_choice = m_choice;
    copy->m_rows = m_rows;
    copy->m_rows.caches.assign(m_rows.caches.size(), nullptr); // reading rows needs no keys
    copy->m_generation = m_generation;
    return copy;
}

void GridModel::startDeriving() {
    if (m_deriving->running())
        return; // the rows under way are out of date: new ones are made when they end
    const bool was = deriving();
    m_derived = preparation();
    m_derived->rows = m_rows.inputs();
    m_deriving->start([d = m_derived] { Derivation(d->rows, d->choice).derive(Stage::Sort); });
    if (!was)
        emit derivingChanged(true);
}

void GridModel::derivingEnded() {
    if (!m_derived)
        return;
    const bool current = sameStateAs(*m_derived) && m_derived->rows.store == m_rows.store;
    if (m_deriving->completed() && !current) {
        startDeriving(); // the state changed meanwhile: again, for the state as it is now
        return;
    }
    const std::shared_ptr<Prepared> done = std::move(m_derived);
    if (m_deriving->completed()) {
        // keys this model made meanwhile (a keystroke's folded texts) stay with the rows
        for (size_t s = 0; s < m_rows.caches.size() && s < done->rows.caches.size(); ++s) {
            std::shared_ptr<ColumnCache>& theirs = done->rows.caches[s];
            const std::shared_ptr<ColumnCache>& ours = m_rows.caches[s];
            if (!theirs)
                theirs = ours;
            else if (ours)
                mergeKeys(*theirs, *ours);
        }
        adopt(*done);
    } else if (!m_deriving->cancelled()) {
        // The rows stay as they were: so do the headers, the group-by box and the filter row.
        m_choice = m_rowsChoice;
        ++m_generation;
        emit stateChanged();
    }
    emit derivingChanged(false);
}

void GridModel::rethrowDerivingFailure() const {
    if (m_deriving && !m_deriving->running())
        m_deriving->rethrowFailure();
}

void GridModel::mergeKeys(ColumnCache& into, const ColumnCache& from) {
    if (!into.ranks)
        into.ranks = from.ranks;
    if (!into.folded)
        into.folded = from.folded;
}

void GridModel::prepare(Prepared& prepared, ColumnStorePtr store) {
    Derivation made(prepared.rows, prepared.choice);
    made.bind(std::move(store));
    made.derive(Stage::Sort);
    made.prepareKeys();
}

// Folded texts (and, for a result below the background size, sort ranks) of every shown text
// column: the first keystroke after the rows arrive then costs one pass over ids, not a
// million case foldings. A large result's ranks are made when a sort or grouping first needs
// them, beside the window thread like the sort itself: made for every column after each open,
// they kept both cores busy for seconds and held memory for columns nobody sorted. Likewise
// the folded texts of its columns of mostly unique values (codes, numbers): the first
// keystroke in such a column folds it, in tens of milliseconds. The columns are keyed on two
// threads, the largest first.
void GridModel::Derivation::prepareKeys() const {
    if (!m_rows.store)
        return;
    std::vector<int> columns;
    for (size_t c = 0; c < m_choice.columns.size(); ++c) {
        const int s = m_rows.binding[c];
        if (s >= 0 && m_rows.store->column(static_cast<size_t>(s)).isText() &&
            std::find(columns.begin(), columns.end(), s) == columns.end())
            columns.push_back(s);
    }
    const auto distinct = [&](int s) {
        return m_rows.store->column(static_cast<size_t>(s)).dictionary().size();
    };
    std::sort(columns.begin(), columns.end(), [&](int a, int b) { return distinct(a) > distinct(b); });
    for (int s : columns)
        m_rows.cache(s); // the slots are made here, filled below
    std::atomic<size_t> next{0};
    const bool keysNow = m_rows.store->rowCount() < kBackgroundRows;
    grid_model_detail::onTwoThreads([&](int) {
        try {
            for (size_t i = next++; i < columns.size(); i = next++) {
                if (keysNow)
                    m_rows.ranks(columns[i]);
                if (keysNow || distinct(columns[i]) <= kFoldNowValues)
                    m_rows.fold(columns[i]);
            }
        } catch (...) {
            next = columns.size(); // the other thread takes no further column
            throw;
        }
    });
}

void GridModel::adopt(Prepared& prepared) {
    const Snapshot focus = snapshot(m_focusRecord);
    const Snapshot mark = snapshot(m_bookmark);
    const int oldRow = m_focus;
    emit aboutToChangeRows();
    std::swap(m_rows, prepared.rows);
    m_rowsChoice = m_choice;
    m_focusRecord = findRecord(focus, m_focusRecord);
    m_bookmark = findRecord(mark, m_bookmark);
    restoreFocus(oldRow);
    emit rowsChanged();
    emit focusChanged(m_focus);
    emit stateChanged();
}
