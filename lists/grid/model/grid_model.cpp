/*
 * Keeps the rows a grid shows in step with the user's choice of columns, filter, sort, grouping
 * and open groups. A change goes through update(), which either derives the rows at once in
 * updateNow() or only records the choice and leaves the work to deriveBeside(). A Derivation binds
 * the choice to a result and remakes the index vectors from the first stage affected, each stage
 * building on the one before. Focus and bookmark are held as record numbers, so restoreFocus() can
 * find their place after the rows have moved. m_generation is raised with every such change.
 */
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"
#include "lists/grid/model/number_text.h"
#include "lists/grid/model/shown_dates.h"

#include "data/app_error.h"
#include "data/background_task.h"
#include "data/server_dates.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

using namespace grid_model_detail;

GridModel::GridModel(QObject* parent)
    : QObject(parent)
    , m_deriving(new BackgroundTask(this)) {
    connect(m_deriving, &BackgroundTask::finished, this, &GridModel::derivingEnded);
}

// A detached model leaves m_deriving null, which is why the destructor tests it and beside()
// answers false: whatever such a model derives is made at once.
GridModel::GridModel(Detached)
    : QObject(nullptr) {}

GridModel::~GridModel() {
    // What is being made reads this model's rows and keys; it ends before they go, at once.
    if (m_deriving) {
        // Cancelling first lets loops that call stopIfCancelled() end early; wait() alone would
        // sit through the whole work.
        m_deriving->cancel();
        m_deriving->wait();
    }
}

// ---- columns ------------------------------------------------------------------------------

void GridModel::setColumns(std::vector<GridColumn> columns) {
    // The sizes below are read from m_choice.columns, because columns is empty once moved from.
    // Sort, grouping and filter row refer to columns by index and would point at other columns if
    // they were kept.
    const auto choose = [&] {
        m_choice.columns = std::move(columns);
        m_choice.visualOrder.resize(m_choice.columns.size());
        std::iota(m_choice.visualOrder.begin(), m_choice.visualOrder.end(), 0);
        m_choice.filterRow.assign(m_choice.columns.size(), QString());
        m_choice.conditions.clear();
        m_choice.sort.clear();
        m_choice.groupKeys.clear();
        m_choice.grouped.clear();
        m_choice.expandExceptions.clear();
        m_choice.expandedByDefault = false;
    };
    // The store stays the same, so bind() keeps its keys and only renews the bindings and compiled
    // filters before the rows are derived. This step runs only when the change is made at once.
    update(Stage::Sort, choose, [&] { derivation().bind(m_rows.store); });
    emit stateChanged();
}

// Letter case is ignored and the first match wins; -1 means no column has that name.
int grid_model_detail::columnIndexIn(const std::vector<GridColumn>& columns, const QString& fieldName) {
    for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    }
    return -1;
}

int GridModel::columnIndex(const QString& fieldName) const {
    return columnIndexIn(m_choice.columns, fieldName);
}

const Column* GridModel::bound(int c) const {
    return m_rows.bound(c);
}

const Column* GridModel::Rows::bound(int c) const {
    // The range is checked against the binding and not the chosen columns: while new rows are
    // being made, the rows shown may still be bound for an earlier set of columns.
    if (c < 0 || static_cast<size_t>(c) >= binding.size() || !store)
        return nullptr;
    const int s = binding[static_cast<size_t>(c)];
    return s < 0 ? nullptr : &store->column(static_cast<size_t>(s));
}

ColumnKind GridModel::columnKind(int c) const {
    const Column* col = bound(c);
    return col ? col->kind() : ColumnKind::Text;
}

// An index out of range is ignored, and no signal reports the new width.
void GridModel::setColumnWidth(int c, int width) {
    if (c >= 0 && c < columnCount())
        m_choice.columns[static_cast<size_t>(c)].width = width;
}

void GridModel::moveColumn(int c, int toVisual) {
    const auto it = std::find(m_choice.visualOrder.begin(), m_choice.visualOrder.end(), c);
    if (it == m_choice.visualOrder.end())
        return;
    const int from = static_cast<int>(it - m_choice.visualOrder.begin());
    toVisual = std::clamp(toVisual, 0, columnCount() - 1);
    if (from == toVisual)
        return;
    // Erasing comes first, so toVisual is the column's final position. Moving column 0 to 2 in {0,
    // 1, 2, 3} leaves {1, 2, 3} and then {1, 2, 0, 3}. The iterator is invalid from here on, hence
    // the insertion by value.
    m_choice.visualOrder.erase(it);
    m_choice.visualOrder.insert(m_choice.visualOrder.begin() + toVisual, c);
    emit stateChanged();
}

std::vector<int> GridModel::shownColumns() const {
    std::vector<int> shown;
    for (int c : m_choice.visualOrder) {
        if (m_choice.columns[static_cast<size_t>(c)].visible && !isGrouped(c))
            shown.push_back(c);
    }
    return shown;
}

bool GridModel::setColumnVisible(int c, bool visible) {
    if (c < 0 || c >= columnCount())
        return false;
    GridColumn& column = m_choice.columns[static_cast<size_t>(c)];
    if (column.visible == visible)
        return true;
    const std::vector<int> shown = shownColumns();
    // Only a column that is itself the last one shown is refused. A grouped column is not in this
    // list, so it can be hidden even while a single data column remains.
    if (!visible && shown.size() == 1 && shown.front() == c)
        return false;
    // Only what is drawn changes: the rows, their order and their filter stay as they are.
    column.visible = visible;
    emit stateChanged();
    return true;
}

void GridModel::showAllColumns() {
    bool changed = false;
    // The exchange stands left of the "||" so that it runs for each column; the other way round,
    // the loop would stop making columns visible after the first change.
    for (GridColumn& column : m_choice.columns)
        changed = std::exchange(column.visible, true) != true || changed;
    if (changed)
        emit stateChanged();
}

// ---- data ---------------------------------------------------------------------------------

GridModel::Snapshot GridModel::snapshot(int record) const {
    // An empty snapshot stands for no record, and findRecord() answers it with -1.
    Snapshot s;
    if (!m_rows.store || record < 0 || static_cast<size_t>(record) >= m_rows.store->rowCount())
        return s;
    const auto r = static_cast<size_t>(record);
    for (size_t i = 0; i < m_rows.store->columnCount(); ++i) {
        const Column& col = m_rows.store->column(i);
        Snapshot::Value v{col.name(), col.isNull(r), {}, 0};
        if (!v.null) {
            if (col.isText())
                v.text = std::string(col.utf8(r));
            else
                v.number = col.number(r);
        }
        s.values.push_back(std::move(v));
    }
    return s;
}

int GridModel::findRecord(const Snapshot& s, int hint) const {
    if (s.values.empty() || !m_rows.store || m_rows.store->rowCount() == 0)
        return -1;
    std::vector<std::pair<const Column*, const Snapshot::Value*>> pairs;
    // Columns are paired by name, so their order may differ between the two results, and one that
    // the new result lacks is left out of the comparison.
    for (const Snapshot::Value& v : s.values) {
        const int i = m_rows.store->indexOf(v.name);
        if (i >= 0)
            pairs.emplace_back(&m_rows.store->column(static_cast<size_t>(i)), &v);
    }
    const auto matches = [&](size_t r) {
        for (const auto& [col, v] : pairs) {
            if (col->isNull(r) != v->null)
                return false;
            if (v->null)
                continue;
            if (col->isText() ? col->utf8(r) != v->text : col->number(r) != v->number)
                return false;
        }
        return true;
    };
    // Start where the record was: a refresh of the same query usually keeps it in place.
    const size_t n = m_rows.store->rowCount();
    // A hint of -1 starts at the first row and one past the end at the last. The store has rows at
    // this point, so n - 1 cannot wrap.
    const size_t start = std::min(static_cast<size_t>(std::max(hint, 0)), n - 1);
    for (size_t k = 0; k < n; ++k) {
        // The search runs to the end and then wraps round: from 3 among 5 rows it tries 3, 4, 0,
        // 1, 2. Among equal records the first one at or after the hint wins.
        const size_t r = (start + k) % n;
        if (matches(r))
            return static_cast<int>(r);
    }
    return -1;
}

void GridModel::setData(ColumnStorePtr store) {
    if (m_arriving)
        m_arrivalOpen = false; // the rows arrived no longer grow: they make way
    if (deriving() || m_arriving) {
        // shown, with the focus and the bookmark found again, once the choice's rows are made
        m_nextStore = std::move(store);
        ++m_generation;
        deriveBeside();
    } else {
        // Both snapshots must be taken before bind() replaces the store they read from.
        const Snapshot focus = snapshot(m_focusRecord);
        const Snapshot mark = snapshot(m_bookmark);
        updateNow(Stage::Sort, {}, [&] {
            derivation().bind(std::move(store));
            // This runs after bind(), so it searches the new result, and before the rows are
            // derived, so restoreFocus() already has the new record number. A record that is gone
            // gives -1, and the focus then stays near its old row.
            m_focusRecord = findRecord(focus, m_focusRecord);
            m_bookmark = findRecord(mark, m_bookmark);
        });
    }
    emit stateChanged();
}

// The Derivation works on m_rows in place, so a temporary one is enough for a single bind() or
// derive().
GridModel::Derivation GridModel::derivation() {
    return {m_rows, m_choice};
}

void GridModel::Derivation::bind(ColumnStorePtr store) {
    // Binding the same store again, as setColumns() does, keeps the keys already made. The test
    // for empty caches lets the first call through even when both stores are null.
    if (store != m_rows.store || m_rows.caches.empty()) {
        // the keys made belong to the result they were made for
        m_rows.store = std::move(store);
        m_rows.locale = QLocale();
        m_rows.caches.clear();
        if (m_rows.store)
            m_rows.caches.resize(m_rows.store->columnCount());
    }
    // Bindings and compiled filters are renewed even for an unchanged store, since the columns
    // themselves may be new. A column the result does not have is bound to -1.
    m_rows.binding.assign(m_choice.columns.size(), -1);
    for (size_t c = 0; c < m_choice.columns.size(); ++c)
        m_rows.binding[c] = m_rows.store ? m_rows.store->indexOf(m_choice.columns[c].fieldName) : -1;
    m_rows.rowCompiled.assign(m_choice.columns.size(), Compiled());
    for (size_t c = 0; c < m_choice.columns.size(); ++c)
        m_rows.rowCompiled[c] = compileFilterRow(static_cast<int>(c));
    m_rows.conditionCompiled.clear();
    for (const FilterCondition& condition : m_choice.conditions) {
        try {
            m_rows.conditionCompiled.push_back(compile(condition, false));
        } catch (const AppError&) {
            // A condition the new rows cannot satisfy keeps no rows, as it would in SQL.
            Compiled never;
            never.test = Compiled::Test::Never;
            m_rows.conditionCompiled.push_back(std::move(never));
        }
    }
}

// The slot is filled on first use even through const rows, since caches is mutable. The reference
// holds until bind() clears the caches for another store.
GridModel::ColumnCache& GridModel::Rows::cache(int storeColumn) const {
    auto& slot = caches[static_cast<size_t>(storeColumn)];
    if (!slot)
        slot = std::make_shared<ColumnCache>();
    return *slot;
}

// Folding goes over the column's dictionary, so each distinct text is folded once however many
// rows hold it. The column must therefore be one with a dictionary.
const GridModel::ColumnCache& GridModel::Rows::fold(int storeColumn) const {
    ColumnCache& c = cache(storeColumn);
    if (!c.folded)
        c.folded = ColumnCache::makeFolded(store->column(static_cast<size_t>(storeColumn)).dictionary());
    return c;
}

std::shared_ptr<const GridModel::ColumnCache::Folded>
GridModel::ColumnCache::makeFolded(const TextDictionary& dict) {
    auto made = std::make_shared<Folded>();
    // Text i lies between offsets i and i + 1, so there is one offset more than there are texts.
    // "Ab" and "C" give the arena "abc" and the offsets 0, 2, 3.
    made->offsets.assign(1, 0);
    made->offsets.reserve(dict.size() + 1);
    // Folding can change a text's length, so this is an estimate and the arena may still grow.
    made->arena.reserve(dict.arenaBytes());
    for (uint32_t i = 0; i < dict.size(); ++i) {
        // The mask is zero once in 65536 texts, which keeps a long fold cancellable without a
        // check for each text.
        if ((i & 65535) == 0)
            stopIfCancelled();
        appendFoldedUtf8(dict.view(i), made->arena);
        made->offsets.push_back(made->arena.size());
    }
    return made;
}

// The view points into the cached arena and must not outlive it. id + 1 is valid for the last text
// too, thanks to the extra offset.
std::string_view GridModel::Rows::folded(int storeColumn, uint32_t id) const {
    const ColumnCache::Folded& f = *fold(storeColumn).folded;
    return {f.arena.data() + f.offsets[id], f.offsets[id + 1] - f.offsets[id]};
}

QString GridModel::Rows::cellText(const Column& col, uint32_t row) const {
    // A null gives the same empty string as an empty text; callers that need to tell them apart
    // ask isNull().
    if (col.isNull(row))
        return {};
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return col.dictionary().string(col.textId(row));
    case ColumnKind::Integer:
        return QString::number(col.integer(row));
    case ColumnKind::Float:
        return floatText(col.real(row), locale);
    case ColumnKind::Boolean:
        return col.integer(row) ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::Date:
        return shownDay(locale, col.julianDay(row));
    case ColumnKind::DateTime:
        return shownStamp(locale, col.msecs(row));
    }
    return {};
}

// ---- the view chain -----------------------------------------------------------------------

bool GridModel::beside(Stage from) const {
    // Without a task of its own, a detached model has nowhere else to do the work.
    if (!m_deriving)
        return false;
    if (m_arriving) // no index vectors to change in place
        return true;
    // A sort or a grouping keys and orders the rows; a filter keystroke or an opened group is one
    // pass over them, which the window thread makes at once unless the rows are very many.
    const size_t rows = m_rows.store ? m_rows.store->rowCount() : 0;
    const bool pass = from == Stage::Filter || from == Stage::Display;
    // Once rows are being made, further changes join that work whatever the row count. Otherwise
    // the stage picks the limit: with the defaults, 300000 rows are sorted beside the window
    // thread but filtered at once.
    return deriving() || rows >= (pass ? m_backgroundPassRows : m_backgroundRows);
}

void GridModel::update(Stage from, const std::function<void()>& choose,
                       const std::function<void()>& adjustRows) {
    if (beside(from)) {
        // The rows shown stay exactly as they were made until the new ones replace them.
        if (choose)
            choose();
        ++m_generation;
        deriveBeside();
    } else {
        updateNow(from, choose, adjustRows);
    }
    if (from == Stage::Display) // the one stage that follows the open groups alone
        emit openGroupsChanged();
}

void GridModel::updateNow(Stage from, const std::function<void()>& choose,
                          const std::function<void()>& adjustRows) {
    const int oldRow = m_focus;
    // Selection and focus row are taken down before anything changes, as they describe the rows
    // about to be replaced.
    const SelectionCarry selection = selectionCarry();
    ++m_generation;
    emit aboutToChangeRows();
    if (choose)
        choose();
    // This must follow choose(): bind() reads the chosen columns and conditions.
    if (adjustRows)
        adjustRows();
    derivation().derive(from);
    // Recorded only after deriving, since m_rowsChoice names the choice the rows shown were made
    // for.
    m_rowsChoice = m_choice;
    // Focus and selection are settled before rowsChanged() goes out, so its listeners find them
    // matching the new rows.
    restoreFocus(oldRow);
    takeSelection(carrySelection(selection, m_rows));
    emit rowsChanged();
    emit focusChanged(m_focus);
}

void GridModel::Derivation::derive(Stage from) {
    m_rows.shownGrouped = m_choice.grouped; // what the display rows are now made for
    // The comparisons depend on the order of the Stage enumerators. Starting from Filter, for
    // instance, skips the sort but still filters, groups and rebuilds the display, because each of
    // those reads what the previous stage left.
    if (from <= Stage::Sort)
        resort();
    if (from <= Stage::Filter)
        refilter();
    if (from <= Stage::Group)
        regroup();
    rebuildDisplay();
}

bool GridModel::isNull(int row, int c) const {
    const Column* col = bound(c);
    const int r = record(row);
    // A group row has a record too, its first one, so the kind is tested to keep that record's
    // value from passing as the group's. An unbound column counts as null.
    return !col || r < 0 || rowKind(row) == RowKind::Group || col->isNull(static_cast<size_t>(r));
}

QString GridModel::displayText(int row, int c) const {
    if (row < 0 || row >= rowCount() || rowKind(row) == RowKind::Group)
        return {};
    return recordText(record(row), c);
}

QString GridModel::recordText(int record, int c) const {
    const Column* col = bound(c);
    // The record is a store row, so filtered or hidden records can be read as well. The upper end
    // is not checked here and is up to the caller.
    if (!col || record < 0)
        return {};
    return m_rows.cellText(*col, static_cast<uint32_t>(record));
}

QVariant GridModel::value(int row, int c) const {
    if (isNull(row, c))
        return {};
    // isNull() was false, so the column is bound and the row is a data row with a record.
    const Column& col = *bound(c);
    const auto r = static_cast<size_t>(record(row));
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return col.dictionary().string(col.textId(r));
    case ColumnKind::Integer:
        return col.integer(r);
    case ColumnKind::Boolean:
        return col.integer(r) != 0;
    case ColumnKind::Float:
        return col.real(r);
    case ColumnKind::Date:
        // the infinities have no QDate: they are what the server calls them
        if (serverdates::isInfinite(col.julianDay(r)))
            return serverdates::dayText(col.julianDay(r));
        return col.date(r);
    case ColumnKind::DateTime:
        if (serverdates::isInfinite(col.msecs(r)))
            return serverdates::stampText(col.msecs(r));
        return col.dateTime(r);
    }
    return {};
}

// ---- focus and navigation -----------------------------------------------------------------

void GridModel::setFocusInternal(int row) {
    // Without rows the focus is -1; otherwise the row is clamped. No signal is emitted and the
    // selection is untouched, which is left to the callers.
    m_focus = rowCount() == 0 ? -1 : std::clamp(row, 0, rowCount() - 1);
    m_focusRecord = record(m_focus);
    // For a group row the record is just its first one, so the level is kept as well to lead
    // restoreFocus() back to a group and not to that record's own row.
    m_focusLevel = m_focus >= 0 && rowKind(m_focus) == RowKind::Group ? groupOf(m_focus).level : -1;
}

int GridModel::groupRowContaining(uint32_t pos, int level) const {
    // The deepest shown group at or above the level whose rows include the position.
    int found = -1;
    for (size_t gi = 0; gi < m_rows.groups.size(); ++gi) {
        const Group& g = m_rows.groups[gi];
        // Groups stand in display order with ascending starts, so none after this one can hold the
        // position.
        if (g.begin > pos)
            break;
        // A nested group comes after its parent, so the last hit is the deepest. If the parent is
        // collapsed, the nested group has display row -1 and the parent's row remains the answer.
        if (pos < g.end && g.level <= level && m_rows.groupDisplay[gi] >= 0)
            found = m_rows.groupDisplay[gi];
    }
    return found;
}

void GridModel::restoreFocus(int oldRow) {
    int row = -1;
    if (m_focusRecord >= 0 && static_cast<size_t>(m_focusRecord) < m_rows.recordPosition.size()) {
        const int32_t pos = m_rows.recordPosition[static_cast<size_t>(m_focusRecord)];
        // A negative position means the filter dropped the record.
        if (pos >= 0) {
            // A focused group row looks for a group again and a data row for its record. A record
            // inside a collapsed group falls back to the deepest group row still showing; the
            // grouping count passed as the level lets groups at any depth qualify.
            if (m_focusLevel >= 0 && !m_rows.shownGrouped.empty())
                row = groupRowContaining(static_cast<uint32_t>(pos), m_focusLevel);
            else if (m_rows.recordDisplay[static_cast<size_t>(m_focusRecord)] >= 0)
                row = m_rows.recordDisplay[static_cast<size_t>(m_focusRecord)];
            else
                row = groupRowContaining(static_cast<uint32_t>(pos),
                                         static_cast<int>(m_rows.shownGrouped.size()));
        }
    }
    // If neither record nor group can be found, the focus keeps its old row number, clamped to the
    // rows there are now.
    setFocusInternal(row >= 0 ? row : std::max(oldRow, 0));
}

void GridModel::setFocusedRow(int row) {
    if (rowCount() == 0)
        return;
    moveFocus(row);
    // moveFocus() returns early when the row already has the focus, but the selection is still
    // reduced to that row.
    selectFocusedAlone();
}

void GridModel::moveFocus(int row) {
    if (rowCount() == 0)
        return;
    m_revealFocus = false; // the user moved on from Go to bookmark
    row = std::clamp(row, 0, rowCount() - 1);
    if (row == m_focus)
        return;
    setFocusInternal(row);
    emit focusChanged(m_focus);
}

void GridModel::moveBy(int rows) {
    // The sum is made in a wider type, since a large step added to the row could overflow an int.
    const long long target = static_cast<long long>(std::max(m_focus, 0)) + rows;
    setFocusedRow(static_cast<int>(std::clamp<long long>(target, 0, std::max(rowCount() - 1, 0))));
}

int GridModel::recordIndex() const {
    const int r = record(m_focus);
    if (r < 0)
        return 0;
    // Arriving rows have no index vectors, and their display row equals the record.
    if (m_arriving)
        return r + 1;
    return m_rows.recordPosition[static_cast<size_t>(r)] + 1;
}

void GridModel::saveBookmark() {
    if (m_focusRecord < 0)
        return;
    // The record is kept and not the display row, so the bookmark survives sorting, filtering and
    // grouping.
    m_bookmark = m_focusRecord;
    emit stateChanged();
}

bool GridModel::gotoBookmark() {
    if (m_arriving)
        return gotoArrivedBookmark();
    if (m_bookmark < 0 || static_cast<size_t>(m_bookmark) >= m_rows.recordPosition.size())
        return false;
    const auto bookmark = static_cast<size_t>(m_bookmark);
    if (!deriving()) {
        if (m_rows.recordPosition[bookmark] < 0)
            return false;
        // The record passes the filter but sits in a closed group. Where the row count allows, its
        // groups are opened at once, with the same order of steps and signals as in updateNow().
        if (m_rows.recordDisplay[bookmark] < 0 && !beside(Stage::Display)) {
            const int oldRow = m_focus;
            const SelectionCarry selection = selectionCarry();
            ++m_generation;
            emit aboutToChangeRows();
            expandTo(m_bookmark);
            restoreFocus(oldRow);
            takeSelection(carrySelection(selection, m_rows));
            emit rowsChanged();
            emit focusChanged(m_focus);
            emit openGroupsChanged();
        }
        if (m_rows.recordDisplay[bookmark] >= 0) {
            setFocusedRow(m_rows.recordDisplay[bookmark]);
            return true;
        }
        // Very many rows: its groups open beside the window thread, as an opened group does.
        const std::vector<QString> closed = closedGroupsHolding(m_bookmark);
        update(Stage::Display, [&] {
            for (const QString& path : closed)
                chooseExpanded(path, true);
        });
    }
    // The rows on their way may sort, filter and group it anywhere: it takes the focus, its
    // groups opened, when they show.
    m_focusRecord = m_bookmark;
    // The bookmark is a record, so restoreFocus() must look for its data row and not for a group.
    // A moveFocus() before the rows arrive clears m_revealFocus again.
    m_focusLevel = -1;
    m_revealFocus = true;
    return true;
}

// The record must be a valid index into recordPosition, which gotoBookmark() has checked.
std::vector<QString> GridModel::closedGroupsHolding(int record) {
    std::vector<QString> paths;
    const int32_t pos = m_rows.recordPosition[static_cast<size_t>(record)];
    if (pos < 0)
        return paths;
    const Derivation d = derivation();
    for (const Group& g : m_rows.groups) {
        // A group covers the positions from begin up to but not including end.
        if (g.begin <= static_cast<uint32_t>(pos) && static_cast<uint32_t>(pos) < g.end && !g.expanded)
            paths.push_back(d.groupPath(g));
    }
    return paths;
}

void GridModel::chooseExpanded(const QString& path, bool expanded) {
    // Only departures from the default are stored. With groups closed by default, opening one adds
    // its path and closing it removes the path again, so the set never holds a group in its
    // default state through this method.
    if (expanded == m_choice.expandedByDefault)
        m_choice.expandExceptions.remove(path);
    else
        m_choice.expandExceptions.insert(path);
}

// Opens every group that holds the record, on the rows shown and in the choice alike.
void GridModel::expandTo(int record) {
    const int32_t pos = m_rows.recordPosition[static_cast<size_t>(record)];
    if (pos < 0)
        return;
    const std::vector<QString> closed = closedGroupsHolding(record);
    if (closed.empty())
        return; // its groups are open: the rows shown hold it already
    for (const QString& path : closed)
        chooseExpanded(path, true);
    // Deriving from Display does not regroup, so the flags in the groups themselves have to be set
    // besides the choice. mut() gives these rows their own copy where the groups are shared.
    for (Group& g : m_rows.groups.mut()) {
        if (g.begin <= static_cast<uint32_t>(pos) && static_cast<uint32_t>(pos) < g.end)
            g.expanded = true;
    }
    derivation().derive(Stage::Display);
    // The rows now reflect the opened groups, so the choice they were made for has to say so too,
    // or they would look stale. Only the open states are copied, the part changed here.
    m_rowsChoice.expandedByDefault = m_choice.expandedByDefault;
    m_rowsChoice.expandExceptions = m_choice.expandExceptions;
}
