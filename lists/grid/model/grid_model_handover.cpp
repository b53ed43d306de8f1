#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/background_task.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

GridModel::Rows GridModel::Rows::inputs(Stage from) const {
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
    if (from > Stage::Sort) {
        in.sortedIsIdentity = sortedIsIdentity;
        in.sortedAll = sortedAll;
    }
    if (from > Stage::Filter) {
        in.filtered = filtered;
        in.recordPosition = recordPosition;
    }
    return in;
}

std::shared_ptr<GridModel::Prepared> GridModel::preparation() const {
    auto prepared = std::make_shared<Prepared>();
    prepared->choice = m_choice;
    prepared->generation = m_generation;
    prepared->selection = std::make_shared<const SelectionCarry>(selectionCarry());
    prepared->hook = m_derivationHook;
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
    copy->m_arriving = m_arriving;
    copy->m_arrived = m_arrived;
    return copy;
}

std::optional<GridModel::Stage> GridModel::staleFrom(const Choice& choice,
                                                     const ColumnStorePtr& store) const {
    const auto names = [](const Choice& c) {
        std::vector<QString> list;
        for (const GridColumn& column : c.columns)
            list.push_back(column.fieldName);
        return list;
    };
    if (store != wantedStore() || names(choice) != names(m_choice) || choice.sort != m_choice.sort ||
        choice.groupKeys != m_choice.groupKeys || choice.grouped != m_choice.grouped)
        return Stage::Sort;
    if (choice.filterRow != m_choice.filterRow || choice.conditions != m_choice.conditions)
        return Stage::Filter;
    if (choice.expandedByDefault != m_choice.expandedByDefault ||
        choice.expandExceptions != m_choice.expandExceptions)
        return Stage::Group;
    return std::nullopt;
}

// The choice changed while rows are, or are to be, made beside the window thread.
void GridModel::deriveBeside() {
    const bool was = m_wanted;
    m_wanted = true;
    // Work whose first stage no longer stands is of no use (a sort for another sort, a filter
    // pass for an older keystroke); work that is only behind on a later stage (a sort when the
    // filter or the open groups changed) goes on, and that stage is made again on its rows.
    if (m_derived) {
        const std::optional<Stage> stale = staleFrom(m_derived->choice, m_derived->store);
        if (stale && *stale <= m_derived->from) { // the sort comes first: a new one stops any work
            m_deriving->cancel();
            m_derived.reset();
        }
    }
    startDeriving();
    if (was != m_wanted)
        emit derivingChanged(m_wanted);
}

// Starts making the rows for the choice from those shown, unless work is under way: a
// cancelled one winds down first (within milliseconds), and one still of use is followed up.
void GridModel::startDeriving() {
    if (m_deriving->running())
        return;
    if (m_arriving && m_arrivalOpen) { // the rows for the choice are made once they are all in
        m_wanted = !plainChoice();
        if (!m_wanted && std::exchange(m_revealFocus, false))
            gotoBookmark();
        return;
    }
    if (m_arriving && !m_nextStore)
        m_nextStore = m_rows.store; // the rows arrived have no index vectors to start from
    const std::optional<Stage> from = m_nextStore ? Stage::Sort : staleFrom(m_rowsChoice, m_rows.store);
    if (!from) { // changed back meanwhile: the rows shown are the rows wanted
        m_wanted = false;
        if (std::exchange(m_revealFocus, false))
            gotoBookmark();
        return;
    }
    std::shared_ptr<Prepared> next = preparation();
    next->from = *from;
    if (m_nextStore)
        next->rows.store = *m_nextStore;
    else
        next->rows = m_rows.inputs(*from);
    launch(std::move(next));
}

void GridModel::launch(std::shared_ptr<Prepared> prepared) {
    prepared->store = prepared->rows.store; // the worker may rebind its rows' own
    m_derived = std::move(prepared);
    m_deriving->start([d = m_derived] {
        if (d->hook)
            d->hook();
        derive(*d);
    });
}

void GridModel::derive(Prepared& prepared) {
    if (prepared.from < Stage::Selection) {
        Derivation made(prepared.rows, prepared.choice);
        if (prepared.from <= Stage::Filter)
            made.bind(prepared.rows.store); // the conditions, compiled for this choice
        made.derive(prepared.from);
    }
    if (prepared.selection)
        prepared.carried =
            std::make_shared<const CarriedSelection>(carrySelection(*prepared.selection, prepared.rows));
}

void GridModel::derivingEnded() {
    const std::shared_ptr<Prepared> done = std::exchange(m_derived, nullptr);
    if (!done || m_deriving->cancelled()) { // dropped as stale: what is wanted now
        if (m_wanted) {
            startDeriving();
            if (!m_wanted)
                emit derivingChanged(false);
        }
        return;
    }
    if (!m_deriving->completed()) {
        derivingFailed();
        return;
    }
    const std::optional<Stage> stale = staleFrom(done->choice, done->store);
    if (stale && *stale != Stage::Sort) {
        // sorted as wanted; the filter or the open groups changed since: made again on its rows
        std::shared_ptr<Prepared> next = preparation();
        next->from = *stale;
        next->rows = std::move(done->rows);
        launch(std::move(next));
        return;
    }
    if (stale) { // a new result or sort that did not cancel it in time
        startDeriving();
        return;
    }
    if (done->selection && done->selection->generation != m_selectionGeneration) {
        // the rows are the ones wanted; the selection changed on the rows shown meanwhile
        std::shared_ptr<Prepared> next = preparation();
        next->from = Stage::Selection;
        next->rows = std::move(done->rows);
        launch(std::move(next));
        return;
    }
    if (done->rows.store == m_rows.store) {
        // keys this model made meanwhile (a builder condition's folded texts) stay with the rows
        for (size_t s = 0; s < m_rows.caches.size() && s < done->rows.caches.size(); ++s) {
            std::shared_ptr<ColumnCache>& theirs = done->rows.caches[s];
            const std::shared_ptr<ColumnCache>& ours = m_rows.caches[s];
            if (!theirs)
                theirs = ours;
            else if (ours)
                mergeKeys(*theirs, *ours);
        }
    }
    adopt(*done);
}

// The rows stay as they were: so do the headers, the group-by box, the filter row and the
// filter box. The failure is raised again by rethrowDerivingFailure().
void GridModel::derivingFailed() {
    m_wanted = false;
    m_nextStore.reset();
    m_choice.filterRow = m_rowsChoice.filterRow;
    m_choice.conditions = m_rowsChoice.conditions;
    m_choice.sort = m_rowsChoice.sort;
    m_choice.groupKeys = m_rowsChoice.groupKeys;
    m_choice.grouped = m_rowsChoice.grouped;
    m_choice.expandedByDefault = m_rowsChoice.expandedByDefault;
    m_choice.expandExceptions = m_rowsChoice.expandExceptions;
    ++m_generation;
    emit stateChanged();
    if (std::exchange(m_revealFocus, false) && !gotoBookmark())
        setFocusInternal(m_focus); // the focus stays on the row it shows
    emit derivingChanged(false);
}

// Rows made elsewhere for the choice as it is (a new result) replace whatever this model
// was making.
void GridModel::dropDerivation() {
    if (m_derived) {
        m_deriving->cancel();
        m_derived.reset();
    }
    m_nextStore.reset();
    m_wanted = false;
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
    if (prepared.hook)
        prepared.hook();
    Derivation made(prepared.rows, prepared.choice);
    made.bind(std::move(store));
    made.derive(Stage::Sort);
    made.prepareKeys();
    if (prepared.selection) // the same records (rows shown as they arrived) keep their selection
        prepared.carried =
            std::make_shared<const CarriedSelection>(carrySelection(*prepared.selection, prepared.rows));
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
    const bool was = m_wanted;
    dropDerivation();
    const Snapshot focus = snapshot(m_focusRecord);
    const Snapshot mark = snapshot(m_bookmark);
    const int oldRow = m_focus;
    emit aboutToChangeRows();
    std::swap(m_rows, prepared.rows);
    m_arriving = false;
    m_arrivalOpen = false;
    m_arrived = 0;
    m_rowsChoice = m_choice;
    m_focusRecord = findRecord(focus, m_focusRecord);
    m_bookmark = findRecord(mark, m_bookmark);
    const bool reveal = std::exchange(m_revealFocus, false) && m_focusRecord >= 0;
    if (reveal)
        expandTo(m_focusRecord);
    restoreFocus(oldRow);
    if (reveal) // Go to bookmark, late: its record alone, as when it goes at once
        selectFocusedAlone();
    else
        takeSelection(prepared.carried ? *prepared.carried : CarriedSelection());
    emit rowsChanged();
    emit focusChanged(m_focus);
    emit stateChanged();
    if (was)
        emit derivingChanged(false);
}
