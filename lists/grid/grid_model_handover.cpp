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

void GridModel::copyStateFrom(const GridModel& other) {
    m_columns = other.m_columns;
    m_visualOrder = other.m_visualOrder;
    m_binding = other.m_binding;
    m_filterRow = other.m_filterRow;
    m_conditions = other.m_conditions;
    m_rowCompiled.assign(m_columns.size(), Compiled());
    m_sort = other.m_sort;
    m_groupKeys = other.m_groupKeys;
    m_grouped = other.m_grouped;
    m_expandedByDefault = other.m_expandedByDefault;
    m_expandExceptions = other.m_expandExceptions;
    m_generation = other.m_generation;
}

std::unique_ptr<GridModel> GridModel::preparedCopy() const {
    auto copy = std::make_unique<GridModel>();
    copy->copyStateFrom(*this);
    copy->m_backgroundRows = SIZE_MAX; // it works on its own thread already
    return copy;
}

// The state as it now stands, over the same rows, with whatever keys are complete: the copy
// computes its display rows on another thread while this model goes on reading its own.
std::unique_ptr<GridModel> GridModel::derivingCopy() const {
    auto copy = preparedCopy();
    copy->m_store = m_store;
    copy->m_locale = m_locale;
    copy->m_rowCompiled = m_rowCompiled;
    copy->m_conditionCompiled = m_conditionCompiled;
    copy->m_caches.resize(m_caches.size());
    for (size_t s = 0; s < m_caches.size(); ++s) {
        const std::shared_ptr<ColumnCache>& cache = m_caches[s];
        // A key half made would be made on two threads at once: the copy makes its own.
        if (cache && cache->ranksReady && cache->foldedReady)
            copy->m_caches[s] = cache;
    }
    copy->m_focus = m_focus;
    copy->m_focusRecord = m_focusRecord;
    copy->m_focusLevel = m_focusLevel;
    copy->m_bookmark = m_bookmark;
    return copy;
}

void GridModel::startDeriving() {
    if (m_deriving->running())
        return; // the copy under way is out of date: a new one starts when it ends
    const bool was = deriving();
    m_deriveCopy = derivingCopy();
    m_deriving->start([copy = m_deriveCopy] {
        const uint64_t generation = copy->m_generation;
        copy->update(Stage::Sort);
        copy->m_generation = generation;
    });
    if (!was)
        emit derivingChanged(true);
}

void GridModel::derivingEnded() {
    if (!m_deriveCopy)
        return;
    const bool current = m_deriveCopy->m_generation == m_generation && m_deriveCopy->m_store == m_store;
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
        for (size_t s = 0; s < m_caches.size() && s < done->m_caches.size(); ++s) {
            std::shared_ptr<ColumnCache>& theirs = done->m_caches[s];
            const std::shared_ptr<ColumnCache>& ours = m_caches[s];
            if (!theirs)
                theirs = ours;
            else if (ours && ours != theirs)
                mergeKeys(*theirs, *ours, ours.use_count() == 1);
        }
        adopt(*done);
    }
    emit derivingChanged(false);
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
    const uint64_t generation = m_generation;
    setData(std::move(store));
    prepareKeys();
    m_generation = generation; // the copy's own recomputation is no change of state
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
    if (!m_store)
        return;
    std::vector<int> columns;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int s = m_binding[c];
        if (s >= 0 && m_store->column(static_cast<size_t>(s)).isText() &&
            std::find(columns.begin(), columns.end(), s) == columns.end())
            columns.push_back(s);
    }
    const auto distinct = [&](int s) { return m_store->column(static_cast<size_t>(s)).dictionary().size(); };
    std::sort(columns.begin(), columns.end(), [&](int a, int b) { return distinct(a) > distinct(b); });
    for (int s : columns)
        cache(s); // the slots are made here, filled below
    std::atomic<size_t> next{0};
    TaskControl* control = TaskControl::current();
    const bool keysNow = m_store->rowCount() < kBackgroundRows;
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
    std::swap(m_store, prepared.m_store);
    std::swap(m_caches, prepared.m_caches);
    std::swap(m_binding, prepared.m_binding);
    std::swap(m_rowCompiled, prepared.m_rowCompiled);
    std::swap(m_conditionCompiled, prepared.m_conditionCompiled);
    std::swap(m_sortedIsIdentity, prepared.m_sortedIsIdentity);
    std::swap(m_sortedAll, prepared.m_sortedAll);
    std::swap(m_filtered, prepared.m_filtered);
    std::swap(m_groups, prepared.m_groups);
    std::swap(m_display, prepared.m_display);
    std::swap(m_recordDisplay, prepared.m_recordDisplay);
    std::swap(m_recordPosition, prepared.m_recordPosition);
    std::swap(m_groupDisplay, prepared.m_groupDisplay);
    std::swap(m_shownGrouped, prepared.m_shownGrouped);
    std::swap(m_locale, prepared.m_locale);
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
    if (!m_keying || m_keying->running() || !m_store || m_store->rowCount() < m_backgroundRows)
        return;
    std::vector<int> missing;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int s = m_binding[c];
        const auto& slot = s >= 0 ? m_caches[static_cast<size_t>(s)] : nullptr;
        if (s >= 0 && m_store->column(static_cast<size_t>(s)).isText() &&
            !(slot && slot->ranksReady && slot->foldedReady) &&
            std::find(missing.begin(), missing.end(), s) == missing.end())
            missing.push_back(s);
    }
    if (missing.empty())
        return;
    m_keyingStore = m_store;
    m_keyingOut = std::make_shared<std::vector<std::pair<int, std::shared_ptr<ColumnCache>>>>();
    m_keying->start([store = m_store, missing, out = m_keyingOut] {
        GridModel keys;
        keys.m_store = store;
        keys.m_caches.resize(store->columnCount());
        for (int s : missing) {
            keys.fold(s);
            keys.ranks(s);
            out->emplace_back(s, keys.m_caches[static_cast<size_t>(s)]);
        }
    });
}

void GridModel::keyingEnded() {
    const ColumnStorePtr store = std::move(m_keyingStore);
    const auto out = std::move(m_keyingOut);
    if (!out || !m_keying->completed())
        return;
    if (store != m_store) {
        startKeying(); // for the rows shown now
        return;
    }
    // A key set only half made here is this model's alone: a copy shares complete ones only.
    for (auto& [s, made] : *out)
        mergeKeys(cache(s), *made, true);
}

std::unique_ptr<GridModel> GridModel::frozenCopy() const {
    auto copy = std::make_unique<GridModel>();
    copy->copyStateFrom(*this);
    copy->m_store = m_store;
    copy->m_caches.resize(m_caches.size());
    // what reading the display rows needs, and no more: at a million rows every vector copied
    // is time the window thread waits
    copy->m_filtered = m_filtered;
    copy->m_groups = m_groups;
    copy->m_display = m_display;
    copy->m_shownGrouped = m_shownGrouped;
    copy->m_locale = m_locale;
    copy->m_focus = m_focus;
    copy->m_focusRecord = m_focusRecord;
    copy->m_focusLevel = m_focusLevel;
    return copy;
}
