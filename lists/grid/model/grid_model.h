#pragma once

#include "data/column_store.h"
#include "data/shared_vector.h"
#include "lists/grid/model/grid_filter.h"
#include "lists/grid/model/row_selection.h"

#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BackgroundTask;

// A column of a list grid: bound by name to a result column, headed by that name.
struct GridColumn {
    QString fieldName;
    int width = 64; // pixels
    bool visible = true;
};

// The data side of a list grid, without widgets: which rows the grid shows, in which order,
// grouped how, and which one has the focus. It works on a ColumnStore through a chain of
// index vectors (all rows in sort order -> rows passing the filter -> display rows with group
// rows interleaved), so a filter keystroke is one pass over the rows and a sort never copies
// row data. Text predicates, sort keys and group keys are computed once per distinct value.
//
// Filter-row semantics (what a typed text keeps):
// - a text with "%" or "_" is a LIKE pattern ("%" any run, "_" one character);
// - any other text keeps the values equal to it;
// - both ignore letter case the way QString::toCaseFolded does, so "ș" matches "Ș".
// Text columns compare their values. Numbers, dates and booleans compare the text the cell
// shows (so any date format the grid displays can be typed back), and for Equal also the
// parsed value, so "2.5" finds 2,5 and "2024-03-01" finds that date in any display format.
// Nulls match no filter-row text.
//
// Sorting: text by the user's locale (ICU's collation), everything else by value; a null is the
// smallest value (first ascending, last descending); ties keep their previous order. Grouped
// columns sort first, in grouping order.
//
// Grouping: one level per grouped column. Groups start collapsed; expandAll() opens them all,
// and a group keeps its open or closed state (by its values) through filtering, sorting and
// refreshes.
class GridModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridModel)

public:
    enum class RowKind { Data, Group };
    struct SortKey {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const SortKey&) const = default;
    };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // ---- columns -------------------------------------------------------------------------
    // Replaces the columns; clears filter, sort and grouping.
    void setColumns(std::vector<GridColumn> columns);
    int columnCount() const { return static_cast<int>(m_choice.columns.size()); }
    const GridColumn& column(int c) const { return m_choice.columns[static_cast<size_t>(c)]; }
    int columnIndex(const QString& fieldName) const;
    QString headerText(int c) const { return column(c).fieldName; }
    // The result column a grid column shows; nullptr while unbound.
    const Column* boundColumn(int c) const { return bound(c); }
    // The bound result column's kind; Text while unbound.
    ColumnKind columnKind(int c) const;
    void setColumnWidth(int c, int width);
    // Grid columns in on-screen order, grouped and hidden ones included.
    const std::vector<int>& visualOrder() const { return m_choice.visualOrder; }
    void moveColumn(int c, int toVisual);
    // What the grid shows as data columns, left to right: visible, not grouped.
    std::vector<int> shownColumns() const;
    // A hidden column is not drawn, read out, copied or exported; its filter stays in force and
    // a grouped one keeps grouping. The last column shown is not hidden: false then.
    bool setColumnVisible(int c, bool visible);
    void showAllColumns();

    // ---- data ----------------------------------------------------------------------------
    // Shows new rows; filter, sort, grouping, columns and expanded groups stay, the focus and
    // the bookmark follow their record when it is still there. At once, unless rows are being
    // made beside the window thread: then the new rows join that work.
    void setData(ColumnStorePtr store);
    const ColumnStorePtr& store() const { return m_rows.store; }

    // ---- a first result shown while it is read ---------------------------------------------
    // Shows the first `rows` records of a result the reading thread still files, in the order
    // read: display row and record are one, and nothing is kept per row, so a step costs the
    // same at ten rows as at ten million. Only records below the count are read here. The first
    // call replaces what was shown (new records: the first row has the focus); later ones add
    // rows. A sort, filter or grouping chosen meanwhile shows at once in the headers (deriving()
    // is true) and on the rows once the whole result is adopted.
    void showArriving(ColumnStorePtr store, size_t rows);
    bool arriving() const { return m_arriving; }
    // The read stopped part-way: the records it filed become the rows of a result, made beside
    // the window thread for the choice as it stands, as a sort is; the rows arrived show until
    // then.
    void settleArrived();

    // ---- rows prepared beside the window thread -------------------------------------------
    // A new result at a million rows takes longer to sort, filter, group and key than a
    // window may freeze. The window thread asks for a preparation() (a copy of the choice:
    // columns, filter, sort and grouping, no rows); another thread prepare()s it for the
    // result, which does all of that work on the preparation's own values and keys every
    // shown text column; the window thread then adopt()s it, an exchange of one value, as
    // long as the choice it was made for still stands.
    class Prepared;
    std::shared_ptr<Prepared> preparation() const;
    static void prepare(Prepared& prepared, ColumnStorePtr store);
    bool sameStateAs(const Prepared& prepared) const;
    // Shows the prepared rows as setData() would; the preparation keeps the rows shown before,
    // to be dropped on this thread.
    void adopt(Prepared& prepared);
    // The selection changed while the rows were prepared: false. adoptCarrying() then carries
    // it to them beside the window thread and shows them.
    bool selectionSameAs(const Prepared& prepared) const;
    void adoptCarrying(std::shared_ptr<Prepared> prepared);
    // The display rows as they are now, frozen, for a reader on another thread (the export):
    // rows, cells and group texts read as here; nothing else of it is meant to be used. It
    // owns no task, and is made and dropped on this thread.
    std::unique_ptr<GridModel> frozenCopy() const;

    // A sort or a grouping of at least this many rows runs beside the window thread: the
    // change of state is immediate (headers, group-by box), the rows follow when ready and
    // meanwhile show as they were, untouched. Every other change made meanwhile joins it the
    // same way: a change that makes the work under way stale (another sort, grouping or
    // result) cancels it; one that only touches what follows the sort (the filter, the open
    // groups) lets it run and is then made on its rows. Rows are shown only once they were made
    // for the choice as it is.
    void setBackgroundRows(size_t rows) { m_backgroundRows = rows; }
    // A filter keystroke, an opened or closed group, expand all and collapse all pass once over
    // the rows: beside the window thread from this many rows on, the newest change winning.
    void setBackgroundPassRows(size_t rows) { m_backgroundPassRows = rows; }
    // Rows for the current choice are being made beside the window thread.
    bool deriving() const { return m_wanted; }
    // For tests: runs at the start of every sort, grouping or refiltering made beside the
    // window thread, and of a fresh result's preparation (prepare()), on its thread and inside
    // its task (stopIfCancelled() there sees its Cancel), so a test can make that work slow or
    // make it fail.
    void setDerivationHook(std::function<void()> hook) { m_derivationHook = std::move(hook); }
    // Raises again the failure of the last sort or grouping made beside the window thread,
    // after which the model went back to the choice its rows were made for.
    void rethrowDerivingFailure() const;

    // ---- display rows --------------------------------------------------------------------
    int rowCount() const { return static_cast<int>(m_arriving ? m_arrived : m_rows.display.size()); }
    RowKind rowKind(int row) const;
    // The store row shown by a data row; for a group row, its first record.
    int record(int row) const;
    // Group rows: 0 for the outermost grouping; data rows: the number of groupings.
    int rowLevel(int row) const;
    // "<header> : <value>" for a group row.
    QString groupText(int row) const;
    // The grouped column a group row stands for (-1 for a data row).
    int groupColumn(int row) const;
    bool isExpanded(int row) const;
    void setExpanded(int row, bool expanded);
    // Opens a group row and every group nested in it; the cost follows the groups inside it.
    void expandBelow(int row);
    void expandAll();
    void collapseAll();

    bool isNull(int row, int c) const;
    // The cell as the grid shows it: dates in the short date format, numbers in the locale.
    QString displayText(int row, int c) const;
    // The typed value: qint32 / double / bool / QDate / QDateTime / QString; null QVariant.
    QVariant value(int row, int c) const;
    QString recordText(int record, int c) const;

    // ---- focus and navigation ------------------------------------------------------------
    int focusedRow() const { return m_focus; }
    void setFocusedRow(int row);
    void moveBy(int rows);
    void moveFirst() { setFocusedRow(0); }
    void moveLast() { setFocusedRow(rowCount() - 1); }
    bool isFirst() const { return m_focus <= 0; }
    bool isLast() const { return m_focus < 0 || m_focus >= rowCount() - 1; }
    // 1-based position of the focused data row among the rows passing the filter, in display
    // order (0 with no rows); the number of rows passing the filter.
    int recordIndex() const;
    int recordCount() const { return static_cast<int>(m_arriving ? m_arrived : m_rows.filtered.size()); }
    void saveBookmark();
    bool hasBookmark() const { return m_bookmark >= 0; }
    // Focuses the bookmarked record, expanding its groups; false when it is filtered out. While
    // rows are being made, the record takes the focus once they show.
    bool gotoBookmark();

    // ---- selection -----------------------------------------------------------------------
    // Whole display rows. The selected records stay selected wherever a sort, grouping or an
    // opened or closed group moves them, and those a filter or a closed group hides come back
    // selected when they show again; a selected group row stays selected while its group does
    // (opening and closing groups), and a focused group row keeps its state. A new result has new
    // records: its selection is the focused row. setFocusedRow() and the moves select the focused
    // row alone, as a plain arrow key does; moveFocus() moves the focus alone.
    const RowSelection& selection() const { return m_selection; }
    bool isRowSelected(int row) const { return row >= 0 && m_selection.contains(row); }
    // Rows from first to last (clamped to the rows there are), as RowSelection::apply does;
    // `clear` first drops everything selected.
    void selectRows(int first, int last, RowSelection::Op op, bool extend, bool clear = false);
    void selectAllRows();
    void clearSelection();
    void moveFocus(int row);

    // ---- filter --------------------------------------------------------------------------
    void setFilterRowText(int c, const QString& text);
    QString filterRowText(int c) const;
    // The builder's conditions; throws AppError on a value the column cannot compare with,
    // leaving the filter as it was.
    void setFilterConditions(std::vector<FilterCondition> conditions);
    const std::vector<FilterCondition>& filterConditions() const { return m_choice.conditions; }
    // A data cell's value as a condition on its column, as the builder lists it: "Filter by
    // this value" keeps the rows that show it (= the text shown, "is null" for a null) and
    // takes the place of the column's earlier = and "is null"; "Exclude this value" keeps the
    // others (<>, nulls among them, or "is not null"). Nothing on a group row.
    void filterByCell(int row, int c, bool exclude);
    // ---- a column's value list -------------------------------------------------------------
    using ListedValue = ::ListedValue;
    // The work that lists column c's distinct values, as the filters other than its own value
    // list leave the rows, with their counts, in the column's ascending order and the nulls last.
    // It works on copies of the rows and the choice of this moment, to run beside the window
    // thread (its loops stop when its task is cancelled); what it returns is worth showing while
    // stateChanged() and rowsChanged() have not come since.
    std::function<ListedValues()> valueListWork(int c) const;
    // The column's value list condition (an InList condition among the builder's), or none.
    const FilterCondition* valueList(int c) const;
    // Keeps the rows showing one of the values (texts as shown), the nulls too with withNull,
    // in place of the column's earlier value list; with every value listed, none is needed:
    // allValues drops it.
    void setValueList(int c, ValueSet values, bool withNull, bool allValues = false);
    void clearFilter();
    bool isFilterActive() const;
    // The whole filter as one line: articol = 'Tractor' and an > 2020.
    QString filterDescription() const;

    // ---- sort ----------------------------------------------------------------------------
    // A header click: plain sorts by the column alone (toggling when it was sorted), Shift
    // adds it to the sort or toggles it there, Ctrl removes it. On a grouped column any
    // click toggles the group's order.
    void sortClick(int c, Qt::KeyboardModifiers modifiers);
    void setSortKeys(std::vector<SortKey> keys);
    const std::vector<SortKey>& sortKeys() const { return m_choice.sort; }
    std::optional<Qt::SortOrder> sortOrder(int c) const;

    // ---- grouping ------------------------------------------------------------------------
    void groupBy(int c, int position = -1);
    // Puts a grouped column back among the headers, at visual position toVisual if given.
    void ungroup(int c, int toVisual = -1);
    const std::vector<int>& groupedColumns() const { return m_choice.grouped; }
    bool isGrouped(int c) const;

signals:
    void derivingChanged(bool deriving);
    void aboutToChangeRows();
    void rowsChanged();
    // Rows first to last are added at the end, while a result arrives.
    void aboutToAddRows(int first, int last);
    void rowsAdded();
    void focusChanged(int row);
    void selectionChanged();
    // Filter, sort, grouping, columns or bookmark changed.
    void stateChanged();
    // Groups were opened or closed (by hand, expand or collapse all, Go to bookmark): rows made
    // for the choice before are stale, as after stateChanged().
    void openGroupsChanged();

private:
    struct Group {
        uint32_t begin = 0; // positions in m_rows.filtered
        uint32_t end = 0;
        int level = 0;
        bool expanded = false;
    };
    struct ColumnCache;
    struct Compiled;
    struct Snapshot;
    class Derivation;
    struct Detached {};
    // A frozen copy's: no tasks of its own.
    explicit GridModel(Detached);

    const Column* bound(int c) const;
    // Selection: only the selection is carried to rows made for the choice as it stands.
    enum class Stage { Sort, Filter, Group, Display, Selection };
    // A change of the choice (choose) and, when it is made at once, what it changes in the rows
    // shown before they are derived again from the stage on (adjustRows).
    void update(Stage from, const std::function<void()>& choose = {},
                const std::function<void()>& adjustRows = {});
    bool beside(Stage from) const;
    void updateNow(Stage from, const std::function<void()>& choose, const std::function<void()>& adjustRows);
    Derivation derivation();
    int groupRowContaining(uint32_t pos, int level) const;
    const Group& groupOf(int row) const;
    void restoreFocus(int oldRow);
    void expandTo(int record);
    // The paths of the closed groups that hold a record, outermost first.
    std::vector<QString> closedGroupsHolding(int record);
    // A group's open state as the user chose it: an exception to the default, or none.
    void chooseExpanded(const QString& groupPath, bool expanded);
    struct Choice;
    // The first stage whose result differs between rows made for (choice, store) and the
    // choice and result wanted now; none when those rows are the ones wanted.
    std::optional<Stage> staleFrom(const Choice& choice, const ColumnStorePtr& store) const;
    const ColumnStorePtr& wantedStore() const { return m_nextStore ? *m_nextStore : m_rows.store; }
    void deriveBeside();
    void startDeriving();
    void launch(std::shared_ptr<Prepared> prepared);
    static void derive(Prepared& prepared);
    void derivingEnded();
    void derivingFailed();
    void dropDerivation();
    static void mergeKeys(ColumnCache& into, const ColumnCache& from);
    void setFocusInternal(int row);
    // The selection as the rows shown have it, to carry to rows made from them, and what it
    // becomes on those rows; plain values, so a worker carries it beside the window thread.
    struct Rows;
    struct SelectionCarry;
    struct CarriedSelection;
    SelectionCarry selectionCarry() const;
    static CarriedSelection carrySelection(const SelectionCarry& from, const Rows& to);
    static LargeVector<RowSpan> runsOf(const LargeVector<uint32_t>& display,
                                       const LargeVector<uint64_t>& bits,
                                       const std::vector<uint8_t>& groupSelected);
    void takeSelection(const CarriedSelection& carried);
    void selectFocusedAlone();
    void selectionEdited();
    Snapshot snapshot(int record) const;
    int findRecord(const Snapshot& s, int hint) const;

    // What the user chose; the same whatever rows there are.
    struct Choice {
        std::vector<GridColumn> columns;
        std::vector<int> visualOrder;
        std::vector<QString> filterRow; // per grid column
        std::vector<FilterCondition> conditions;
        std::vector<SortKey> sort;
        std::vector<SortKey> groupKeys; // grouped columns with their order
        std::vector<int> grouped;
        bool expandedByDefault = false;
        QSet<QString> expandExceptions;
    };
    // What one result shows under one choice: the result with its keys and prepared
    // conditions, and the chain of index vectors made from them. A large result's is made
    // whole beside the window thread and swapped in whole.
    struct Rows {
        ColumnStorePtr store;
        std::vector<int> binding; // grid column -> store column, -1 when unbound
        mutable std::vector<std::shared_ptr<ColumnCache>> caches;
        std::vector<Compiled> rowCompiled; // per grid column
        std::vector<Compiled> conditionCompiled;
        QLocale locale;
        std::vector<int> shownGrouped; // the grouping the display rows were made for
        bool sortedIsIdentity = true;
        // The index vectors, shared by the copies of these rows until one is changed.
        SharedVector<LargeVector<uint32_t>> sortedAll; // every row in sort order
        SharedVector<LargeVector<uint32_t>> filtered;  // rows passing the filter, in sort order
        SharedVector<std::vector<Group>> groups;       // in display (pre-)order
        SharedVector<LargeVector<uint32_t>> display;   // record, or kGroupBit | group index
        SharedVector<LargeVector<int32_t>> recordDisplay;
        SharedVector<LargeVector<int32_t>>
            recordPosition; // record -> position in filtered, -1 when filtered out
        SharedVector<LargeVector<int32_t>> groupDisplay; // group -> display row, -1 inside a collapsed group

        // What a derivation from the stage on starts from: the result, its bindings,
        // conditions, the keys made (each made whole, then shared) and the index vectors that
        // come before the stage.
        Rows inputs(Stage from) const;
        // The result column grid column c shows; nullptr while unbound.
        const Column* bound(int c) const;
        // A store column's keys, made on first use by whoever holds these rows.
        ColumnCache& cache(int storeColumn) const;
        const LargeVector<uint32_t>& ranks(int storeColumn) const;
        const ColumnCache& fold(int storeColumn) const; // folds the column's texts once
        std::string_view folded(int storeColumn, uint32_t id) const;
        uint64_t key(const Column& col, int storeColumn, uint32_t row) const;
        QString cellText(const Column& col, uint32_t row) const;
    };

    Choice m_choice;
    Rows m_rows;
    Choice m_rowsChoice; // the choice m_rows were made for

    int m_focus = -1;
    int m_focusRecord = -1;
    int m_focusLevel = -1; // group level when a group row has the focus
    int m_bookmark = -1;
    RowSelection m_selection;
    // Every record's selection as it was when the rows last changed, those not shown included:
    // one bit per record; none when no record was remembered.
    std::shared_ptr<const LargeVector<uint64_t>> m_selectedRecords;
    uint64_t m_selectionGeneration = 0; // counts the changes of the selection
    uint64_t m_generation = 0;          // counts the changes of what the rows shown depend on
    static constexpr size_t kBackgroundRows = 200000;
    static constexpr uint32_t kFoldNowValues = 65536; // a large result's columns folded before showing
    size_t m_backgroundRows = kBackgroundRows;
    static constexpr size_t kBackgroundPassRows = 500000;
    size_t m_backgroundPassRows = kBackgroundPassRows;
    BackgroundTask* m_deriving = nullptr;
    std::shared_ptr<Prepared> m_derived;       // what the task works on, until dropped as stale
    bool m_wanted = false;                     // the rows for the choice are not shown yet
    std::optional<ColumnStorePtr> m_nextStore; // a result to show once it is derived
    bool m_revealFocus = false;                // the focused record is to be shown once the rows are
    std::function<void()> m_derivationHook;
    // The rows shown are the first m_arrived records of m_rows.store, as read (no index vectors).
    bool m_arriving = false;
    bool m_arrivalOpen = false; // and the reading thread still files records into that store
    size_t m_arrived = 0;
    bool plainChoice() const;
    void beginArriving(ColumnStorePtr store, size_t rows);
    bool gotoArrivedBookmark();
};

// Rows made beside the window thread for the choice of the moment they were asked for: plain
// values, which the worker alone touches until the window thread takes them back.
class GridModel::Prepared {
    friend class GridModel;
    Rows rows;
    Choice choice;
    uint64_t generation = 0;
    Stage from = Stage::Sort; // what is made again; the rows hold what comes before
    ColumnStorePtr store;     // the result it is made of, for the window thread to compare
    std::shared_ptr<const SelectionCarry> selection; // none for a new result
    std::shared_ptr<const CarriedSelection> carried;
    std::function<void()> hook; // the model's derivation hook when it was asked for
};
