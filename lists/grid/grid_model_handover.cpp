#include "lists/grid/grid_model.h"
#include "lists/grid/grid_model_p.h"

#include "data/background_task.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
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
        if (caches[s] && caches[s]->ranksReady && caches[s]->foldedReady)
            in.caches[s] = caches[s];
    }
    return in;
}

// The one way a model is copied: this one's choice, focus and bookmark over the rows given, as
// a model of no tasks of its own. Made and dropped on the window thread; a worker only reads or
// derives it.
std::unique_ptr<GridModel> GridModel::copyWith(Rows rows) const {
    std::unique_ptr<GridModel> copy(new GridModel(Detached{}));
    copy->m_choice = m_choice;
    copy->m_rows = std::move(rows);
    copy->m_generation = m_generation;
    copy->m_focus = m_focus;
    copy->m_focusRecord = m_focusRecord;
    copy->m_focusLevel = m_focusLevel;
    copy->m_bookmark = m_bookmark;
    return copy;
}

std::unique_ptr<GridModel> GridModel::choiceCopy() const {
    return copyWith(Rows());
}

std::unique_ptr<GridModel> GridModel::frozenCopy() const {
    Rows rows = m_rows;
    rows.caches.assign(rows.caches.size(), nullptr); // reading rows needs no keys
    return copyWith(std::move(rows));
}

void GridModel::startDeriving() {
    if (m_deriving->running())
        return; // the copy under way is out of date: a new one starts when it ends
    const bool was = deriving();
    m_deriveCopy = copyWith(m_rows.inputs());
    m_deriving->start([copy = m_deriveCopy] { copy->derive(Stage::Sort); });
    if (!was)
        emit derivingChanged(true);
}

void GridModel::derivingEnded() {
    if (!m_deriveCopy)
        return;
    const bool current =
        m_deriveCopy->m_generation == m_generation && m_deriveCopy->m_rows.store == m_rows.store;
    if (m_deriving->completed() && !current) {
        startDeriving(); // the state changed meanwhile: again, for the state as it is now
        return;
    }
    const std::shared_ptr<GridModel> done = std::move(m_deriveCopy);
    if (m_deriving->completed()) {
        // keys this model made meanwhile stay with the rows; where both made a part of a
        // column's keys, the copy's set (no longer shared: its thread has ended) takes this
        // model's part too (this one's is never shared while incomplete). This model's set is
        // dropped right after: its keys move over, unless someone else still reads them.
        for (size_t s = 0; s < m_rows.caches.size() && s < done->m_rows.caches.size(); ++s) {
            std::shared_ptr<ColumnCache>& theirs = done->m_rows.caches[s];
            const std::shared_ptr<ColumnCache>& ours = m_rows.caches[s];
            if (!theirs)
                theirs = ours;
            else if (ours && ours != theirs)
                mergeKeys(*theirs, *ours, ours.use_count() == 1);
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

// Copying a million-row column's keys on the window thread would stall it: they are moved
// when the source is dropped anyway.
void GridModel::mergeKeys(ColumnCache& into, ColumnCache& from, bool fromIsDropped) {
    if (!into.ranksReady && from.ranksReady) {
        into.ranks = fromIsDropped ? std::move(from.ranks) : from.ranks;
        into.ranksReady = true;
    }
    if (!into.foldedReady && from.foldedReady) {
        into.foldedArena = fromIsDropped ? std::move(from.foldedArena) : from.foldedArena;
        into.foldedOffsets = fromIsDropped ? std::move(from.foldedOffsets) : from.foldedOffsets;
        into.foldedReady = true;
    }
    if (fromIsDropped)
        from.ranksReady = from.foldedReady = false;
}

void GridModel::prepare(ColumnStorePtr store) {
    bindRows(std::move(store));
    derive(Stage::Sort);
    prepareKeys();
}

// Folded texts (and, for a result below the background size, sort ranks) of every shown text
// column: the first keystroke after the rows arrive then costs one pass over ids, not a
// million case foldings. A large result's ranks follow once its rows are shown (startKeying):
// a million collation keys would hold its first showing for seconds, and a large sort waits
// beside the window thread anyway. So do the folded texts of its columns of mostly unique
// values (codes, numbers), which the first showing would otherwise wait for; a keystroke in
// such a column before they are there folds it on the spot, in tens of milliseconds. The
// columns are keyed on two threads, the largest first.
void GridModel::prepareKeys() const {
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
        cache(s); // the slots are made here, filled below
    std::atomic<size_t> next{0};
    TaskControl* control = TaskControl::current();
    const bool keysNow = m_rows.store->rowCount() < kBackgroundRows;
    const auto work = [&] {
        for (size_t i = next++; i < columns.size(); i = next++) {
            if (keysNow)
                ranks(columns[i]);
            if (keysNow || distinct(columns[i]) <= kFoldNowValues)
                fold(columns[i]);
        }
    };
    std::exception_ptr helperFailed;
    std::thread helper([&] {
        std::optional<TaskControl::Scope> scope;
        if (control)
            scope.emplace(*control);
        try {
            work();
        } catch (...) {
            helperFailed = std::current_exception();
        }
    });
    try {
        work();
    } catch (...) {
        next = columns.size(); // the helper takes no further column
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailed)
        std::rethrow_exception(helperFailed);
}

void GridModel::adopt(GridModel& prepared) {
    const Snapshot focus = snapshot(m_focusRecord);
    const Snapshot mark = snapshot(m_bookmark);
    const int oldRow = m_focus;
    emit aboutToChangeRows();
    std::swap(m_rows, prepared.m_rows);
    m_rowsChoice = m_choice;
    m_focusRecord = findRecord(focus, m_focusRecord);
    m_bookmark = findRecord(mark, m_bookmark);
    restoreFocus(oldRow);
    emit rowsChanged();
    emit focusChanged(m_focus);
    emit stateChanged();
    startKeying();
}

// The sort ranks and folded texts a large result's shown text columns still lack, one column
// after another (one set of collation keys in memory at a time), on fresh vectors this model
// takes over when they are done.
void GridModel::startKeying() {
    if (!m_keying || m_keying->running() || !m_rows.store || m_rows.store->rowCount() < m_backgroundRows)
        return;
    std::vector<int> missing;
    for (size_t c = 0; c < m_choice.columns.size(); ++c) {
        const int s = m_rows.binding[c];
        const auto& slot = s >= 0 ? m_rows.caches[static_cast<size_t>(s)] : nullptr;
        if (s >= 0 && m_rows.store->column(static_cast<size_t>(s)).isText() &&
            !(slot && slot->ranksReady && slot->foldedReady) &&
            std::find(missing.begin(), missing.end(), s) == missing.end())
            missing.push_back(s);
    }
    if (missing.empty())
        return;
    m_keyingStore = m_rows.store;
    m_keyingOut = std::make_shared<std::vector<std::pair<int, std::shared_ptr<ColumnCache>>>>();
    m_keying->start([store = m_rows.store, missing, out = m_keyingOut] {
        for (int s : missing) {
            auto made = std::make_shared<ColumnCache>();
            const TextDictionary& dict = store->column(static_cast<size_t>(s)).dictionary();
            makeFolded(dict, *made);
            makeRanks(dict, *made);
            out->emplace_back(s, std::move(made));
        }
    });
}

void GridModel::keyingEnded() {
    const ColumnStorePtr store = std::move(m_keyingStore);
    const auto out = std::move(m_keyingOut);
    if (!out || !m_keying->completed())
        return;
    if (store != m_rows.store) {
        startKeying(); // for the rows shown now
        return;
    }
    // A key set only half made here is this model's alone: a copy shares complete ones only.
    for (auto& [s, made] : *out)
        mergeKeys(cache(s), *made, true);
}
