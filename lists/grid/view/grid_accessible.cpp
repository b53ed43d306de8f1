/*
 * Presents the grid, its cells, its group-by box and its filter row to screen readers through Qt's
 * accessibility interfaces. Qt gets a widget's interface from gridAccessibleFactory; the table's
 * interface then passes questions about cells to the view's GridAccessibility, which makes them on
 * demand and keeps their ids. A cell holds just a row and a column and reads the model when asked,
 * so cells are dropped once rows or columns change under them. Model signals drive that dropping
 * and the events sent to readers. Columns are numbered in two ways, by model column and by
 * position among the shown ones, and positionOf() and columnAt() convert.
 */
#include "lists/grid/view/grid_accessible.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/group_by_box.h"
#include "lists/grid/view/list_grid.h"
#include "shell/shell.h"

#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <memory>
#include <utility>

namespace {

// Empty for an unsorted column. Headers and group buttons share this wording, and columnsChanged()
// compares these strings to notice that a sort has changed.
QString sortDescription(const GridModel& model, int column) {
    const std::optional<Qt::SortOrder> order = model.sortOrder(column);
    if (!order)
        return {};
    return *order == Qt::AscendingOrder ? QStringLiteral("sorted ascending")
                                        : QStringLiteral("sorted descending");
}

// Null once the view is gone, as QPointer clears itself, so callers test the result before they go
// on to the model.
GridAccessibility* accessibilityOf(const QPointer<GridTableView>& view) {
    return view ? view->accessibility() : nullptr;
}

// A part of a widget that is no widget itself (a cell, a button its owner draws): it has no
// children, and its owner's interface is its parent.
class WidgetPartAccessible : public QAccessibleInterface {
public:
    explicit WidgetPartAccessible(QWidget* owner)
        : m_owner(owner) {}

    // With no QObject behind it, a part can't be named in an event by object: events about it are
    // built from the interface itself, as focusAnnounced() does.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        // Looked up at each call instead of being kept, so a destroyed owner gives null and not a
        // stale pointer.
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

private:
    QPointer<QWidget> m_owner;
};

// A column header, a data cell or a group row's one cell. Row -1 is the header row; a group
// row's cell has no column of its own.
class GridCellAccessible final : public WidgetPartAccessible,
                                 public QAccessibleTableCellInterface,
                                 public QAccessibleActionInterface {
public:
    GridCellAccessible(GridTableView* view, int row, int column)
        : WidgetPartAccessible(view)
        , m_view(view)
        , m_row(row)
        , m_column(column) {}

    // The view is tested first because model() goes through it. The header's row -1 passes the row
    // test, a group row needs no column, and any other cell needs its column to be shown: for a
    // hidden column positionOf() gives -1 and the cell is invalid.
    bool isValid() const override {
        const GridAccessibility* a = accessibilityOf(m_view);
        if (!a || m_row >= model().rowCount())
            return false;
        return group() || a->positionOf(m_column) >= 0;
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        const GridModel& m = model();
        if (kind == QAccessible::Name) {
            if (header())
                return m.headerText(m_column);
            return group() ? m.groupText(m_row) : m.displayText(m_row, m_column);
        }
        if (kind == QAccessible::Description) {
            if (header())
                return sortDescription(m, m_column);
            // The model counts levels from 0 and the reader hears them from 1, so an outermost
            // group reads "group, level 1".
            if (group())
                return QStringLiteral("group, level %1").arg(m.rowLevel(m_row) + 1);
        }
        return {};
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        QRect r;
        // Remembers whose coordinates r is in: a header is measured in the header's own viewport,
        // the other cells in the view's. The global mapping at the end has to start from the same
        // widget.
        QWidget* on = m_view->viewport();
        if (header()) {
            const FilterRowHeader* h = m_view->filterRowHeader();
            r = QRect(h->sectionViewportPosition(m_column), 0, h->sectionSize(m_column), h->headerHeight());
            on = h->viewport();
        } else if (group()) {
            r = m_view->groupBand(m_row);
        } else {
            r = m_view->visualRect(m_view->model()->index(m_row, m_column));
        }
        return QRect(on->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override {
        return header() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid() || header())
            return s;
        const GridModel& m = model();
        s.readOnly = true;
        s.focusable = true;
        s.selectable = true;
        s.selected = isSelected();
        const QModelIndex current = m_view->currentIndex();
        // A group row's cell stands for the whole row and carries column -1, so the current column
        // is compared for data cells only.
        s.focused = m_view->hasFocus() && current.row() == m_row && (group() || current.column() == m_column);
        if (group()) {
            s.expandable = true;
            s.expanded = m.isExpanded(m_row);
            s.collapsed = !s.expanded;
        }
        const QRect shown = m_view->viewport()->rect();
        const int top = m_view->rowViewportPosition(m_row);
        // Judged vertically, by the row's top edge: in a viewport 200 high a top of 199 counts as
        // on screen and 200 as off.
        s.offscreen = top < 0 || top >= shown.height();
        return s;
    }

    // Headers offer no table cell interface, which is why GridTableAccessible::indexOfChild() has
    // to recognise them by role. The action interface is there for group rows alone, since
    // toggling is the one action.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && !header())
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface && group())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // ---- the table cell ------------------------------------------------------------------
    bool isSelected() const override { return isValid() && !header() && m_view->grid().isRowSelected(m_row); }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        GridAccessibility* a = accessibilityOf(m_view);
        if (!a || group() || header())
            return {};
        QAccessibleInterface* h = a->cell(-1, a->positionOf(m_column));
        return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // The position on screen, not the model's column: if model column 4 is shown second, this is
    // 1. A group row's cell starts at 0 and, by columnExtent(), spans the shown columns.
    int columnIndex() const override {
        const GridAccessibility* a = accessibilityOf(m_view);
        return !a || group() ? 0 : a->positionOf(m_column);
    }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override {
        const GridAccessibility* a = accessibilityOf(m_view);
        // At least 1, so that a group row still has an extent when no column is shown.
        return a && group() ? std::max(a->columnCount(), 1) : 1;
    }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // ---- a group row opens and closes ----------------------------------------------------
    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override {
        return {QStringLiteral("Right"), QStringLiteral("Left")};
    }
    void doAction(const QString& action) override {
        if (action != toggleAction() || !isValid())
            return;
        GridModel& m = model();
        // Toggling can make the model announce a row change, on which GridAccessibility deletes
        // its cells, this one among them. The members are read before setExpanded() runs, and
        // nothing may touch them after it.
        guarded([&] { m.setExpanded(m_row, !m.isExpanded(m_row)); });
    }

private:
    // Follows m_view without a test, so the view has to exist when this is called.
    GridModel& model() const { return m_view->grid(); }
    bool header() const { return m_row < 0; }
    // The row is tested first so that the header's -1 is not looked up in the model.
    bool group() const { return m_row >= 0 && model().rowKind(m_row) == GridModel::RowKind::Group; }

    QPointer<GridTableView> m_view;
    int m_row;
    int m_column;
};

// The view as a table of the cells above.
class GridTableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridTableAccessible(GridTableView* view)
        : QAccessibleWidget(view, QAccessible::Table) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return grid() ? grid()->childCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        return grid() ? grid()->cellForChild(index) : nullptr;
    }
    // The inverse of child(). A header is sought by pointer among the header cells, which works
    // because cell() returns the same interface until the cells are dropped. Other cells know
    // their row and position, and columnAt() turns the position into the model column that child
    // numbers are built on.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessibleTableCellInterface* cell =
            child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        GridAccessibility* a = grid();
        if (!a)
            return -1;
        if (child && child->role() == QAccessible::ColumnHeader) {
            for (int p = 0; p < a->columnCount(); ++p) {
                if (a->cell(-1, p) == child)
                    return a->childIndex(-1, a->columnAt(p));
            }
            return -1;
        }
        // Refuses cells of another table, and a table with no shown column, where columnAt() would
        // have no column to give.
        if (!cell || cell->table() != this || a->columnCount() == 0)
            return -1;
        return a->childIndex(cell->rowIndex(), a->columnAt(cell->columnIndex()));
    }
    // Answers for the rows' area only: a point over the headers or scroll bars lies outside the
    // viewport and gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        GridTableView* v = view();
        const QPoint at = v->viewport()->mapFromGlobal(QPoint(x, y));
        if (!v->viewport()->rect().contains(at))
            return nullptr;
        const int row = v->rowAt(at.y());
        const int column = v->columnAt(at.x());
        GridAccessibility* a = grid();
        if (row < 0 || column < 0 || a->positionOf(column) < 0)
            return nullptr;
        return a->cell(row, a->positionOf(column));
    }
    QAccessibleInterface* focusChild() const override {
        GridTableView* v = view();
        const QModelIndex current = v->currentIndex();
        if (!v->hasFocus() || !current.isValid())
            return nullptr;
        return grid()->cell(current.row(), grid()->positionOf(current.column()));
    }

    // ---- the table -----------------------------------------------------------------------
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return grid() ? grid()->cell(row, column) : nullptr;
    }
    int columnCount() const override { return grid() ? grid()->columnCount() : 0; }
    // Counts data and group rows without the header row, which childCount() does include.
    int rowCount() const override { return view()->grid().rowCount(); }
    QString columnDescription(int column) const override {
        GridAccessibility* a = grid();
        if (!a || column < 0 || column >= a->columnCount())
            return {};
        return view()->grid().headerText(a->columnAt(column));
    }
    QString rowDescription(int) const override { return {}; }

    // The grid selects whole rows: a selected row's every shown cell is selected.
    int selectedRowCount() const override {
        int count = 0;
        // Spans include both ends, so rows 4 to 6 add 3. Counting by span avoids walking the rows
        // of a large selection.
        for (const RowSpan& span : view()->grid().selection().spans())
            count += span.last - span.first + 1;
        return count;
    }
    // The list stops at kListedRows while selectedRowCount() still gives the full number: for the
    // single span 0 to 4999 it holds rows 0 to 999, and the count is 5000.
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const RowSpan& span : view()->grid().selection().spans()) {
            for (int r = span.first; r <= span.last && rows.size() < kListedRows; ++r)
                rows.append(r);
        }
        return rows;
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) {
            for (int p = 0; p < columnCount(); ++p) {
                QAccessibleInterface* c = grid()->cell(row, p);
                // A group row gives the same interface for each position, so it would be listed
                // once per column without this test.
                if (c && !cells.contains(c))
                    cells.append(c);
            }
        }
        return cells;
    }
    int selectedColumnCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return view()->grid().isRowSelected(row); }
    bool selectRow(int row) override { return selectWhole(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return selectWhole(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt calls this as a table change event passes through updateAccessibility(), so the events
    // sent further down arrive here too. The test for rows added at the end compares the last new
    // row with the count: last row 149 of 150 rows keeps the cells, while any other change drops
    // them.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // rows added at the end (rows arriving) leave every cell a reader holds where it was
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted &&
            event->lastRow() + 1 == view()->grid().rowCount())
            return;
        if (GridAccessibility* a = grid())
            a->dropCells();
    }

private:
    // A reader asking for every selected row of a million gets the first ones.
    static constexpr int kListedRows = 1000;

    GridTableView* view() const { return static_cast<GridTableView*>(widget()); }
    // Column 0 stands in for the row, as the Rows flag widens the selection to the whole of it.
    // True means that the row exists, not that its selection changed.
    bool selectWhole(int row, QItemSelectionModel::SelectionFlag how) {
        if (row < 0 || row >= rowCount())
            return false;
        view()->selectionModel()->select(view()->model()->index(row, 0), how | QItemSelectionModel::Rows);
        return true;
    }
    GridAccessibility* grid() const { return view() ? view()->accessibility() : nullptr; }
};

// One grouped column's button in the group-by box.
class GroupButtonAccessible final : public WidgetPartAccessible {
public:
    GroupButtonAccessible(GroupByBox* box, int level)
        : WidgetPartAccessible(box)
        , m_box(box)
        , m_level(level) {}

    // A button outlives its level, since the box keeps the interfaces it has made. After going
    // from three grouped columns to one, the buttons of levels 1 and 2 remain and report
    // themselves invalid until columns are grouped there again.
    bool isValid() const override {
        return m_box && m_level < static_cast<int>(model().groupedColumns().size());
    }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        const int column = model().groupedColumns()[static_cast<size_t>(m_level)];
        if (kind == QAccessible::Name)
            return model().headerText(column);
        // The level is told from one, so the outermost column sorted upwards reads "grouping level
        // 1, sorted ascending".
        if (kind == QAccessible::Description)
            return QStringLiteral("grouping level %1, %2")
                .arg(m_level + 1)
                .arg(sortDescription(model(), column));
        return {};
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = m_box->buttonRect(m_level);
        return QRect(m_box->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.focused = isValid() && m_box->hasFocus() && m_box->currentLevel() == m_level;
        return s;
    }

private:
    const GridModel& model() const { return m_box->model(); }

    QPointer<GroupByBox> m_box;
    int m_level;
};

// The group-by box: its grouped columns, in grouping order, or its prompt when there are none.
class GroupByBoxAccessible final : public QAccessibleWidget {
public:
    explicit GroupByBoxAccessible(GroupByBox* box)
        : QAccessibleWidget(box, QAccessible::Grouping) {}
    // Registered interfaces belong to Qt's accessibility cache, so they have to be deleted by id;
    // letting the vector go would leave them there.
    ~GroupByBoxAccessible() override {
        for (QAccessible::Id id : m_buttons)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return QStringLiteral("Group by");
        if (kind == QAccessible::Description) {
            QStringList names;
            for (int c : box()->model().groupedColumns())
                names << box()->model().headerText(c);
            return names.isEmpty() ? GroupByBox::prompt()
                                   : QStringLiteral("Grouped by ") + names.join(QStringLiteral(", "));
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return static_cast<int>(box()->model().groupedColumns().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Buttons are made in order up to the one asked for, because a button's place in m_buttons
        // is its level. Asking for child 2 first makes levels 0, 1 and 2. m_buttons is mutable so
        // that this const method can fill it.
        while (static_cast<int>(m_buttons.size()) <= index) {
            auto* button = new GroupButtonAccessible(box(), static_cast<int>(m_buttons.size()));
            m_buttons.push_back(QAccessible::registerAccessibleInterface(button));
        }
        return QAccessible::accessibleInterface(m_buttons[static_cast<size_t>(index)]);
    }
    // Searching the buttons made so far is enough, as a button comes into being only through
    // child().
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (QAccessible::accessibleInterface(m_buttons[i]) == child)
                return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        // A negative current level means that no button has the focus, even if the box itself
        // does.
        return box()->hasFocus() && box()->currentLevel() >= 0 ? child(box()->currentLevel()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = box()->mapFromGlobal(QPoint(x, y));
        for (int level = 0; level < childCount(); ++level) {
            if (box()->buttonRect(level).contains(at))
                return child(level);
        }
        return nullptr;
    }

private:
    GroupByBox* box() const { return static_cast<GroupByBox*>(widget()); }
    // One per grouping level ever shown; each reads its level's column when asked.
    mutable std::vector<QAccessible::Id> m_buttons;
};

// The filter row: the filter cells of the shown columns, left to right as the screen shows
// them (a hidden or grouped column's cell is not on screen, so not here). The cells are the line
// edits themselves, read through their own interfaces; the row stands for the headers' viewport
// that holds them, so that an edit's parent is the row that lists it. It sits in the list grid
// beside the table, whose children are numbered as Qt's table view numbers them.
class FilterRowAccessible final : public QAccessibleWidget {
public:
    FilterRowAccessible(QWidget* viewport, FilterRowHeader* header)
        : QAccessibleWidget(viewport, QAccessible::Grouping)
        , m_header(header) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return QStringLiteral("Filter row");
        if (kind == QAccessible::Description) {
            const std::vector<FilterRowEdit*> cells = edits();
            // With no cells at all std::all_of is true, so the prompt is given in that case too.
            const bool empty = std::all_of(cells.begin(), cells.end(),
                                           [](const FilterRowEdit* e) { return e->text().isEmpty(); });
            return empty ? FilterRowHeader::prompt() : QString();
        }
        return {};
    }
    QRect rect() const override {
        if (!m_header)
            return {};
        const QRect band = m_header->filterRowRect();
        return QRect(m_header->viewport()->mapToGlobal(band.topLeft()), band.size());
    }
    // Goes two widgets up, past the header and the view, to the one whose interface lists this
    // row. ListGridAccessible puts the row among its own children, and a reader walking up has to
    // arrive where it came down.
    QAccessibleInterface* parent() const override {
        QWidget* view = m_header ? m_header->parentWidget() : nullptr;
        QWidget* above = view ? view->parentWidget() : nullptr;
        return above ? QAccessible::queryAccessibleInterface(above) : nullptr;
    }
    int childCount() const override { return static_cast<int>(edits().size()); }
    // The list is built afresh for each question, so an index holds only as long as the shown
    // columns and their order stay the same.
    QAccessibleInterface* child(int index) const override {
        const std::vector<FilterRowEdit*> cells = edits();
        return index >= 0 && index < static_cast<int>(cells.size())
                   ? QAccessible::queryAccessibleInterface(cells[static_cast<size_t>(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<FilterRowEdit*> cells = edits();
        // Compares the widgets behind the interfaces. A null child or one without an object looks
        // for null, which edits() leaves out, and so gives -1.
        const auto found = std::find(cells.begin(), cells.end(), child ? child->object() : nullptr);
        return found == cells.end() ? -1 : static_cast<int>(found - cells.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (FilterRowEdit* e : edits()) {
            if (QRect(e->mapToGlobal(QPoint(0, 0)), e->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(e);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        for (FilterRowEdit* e : edits()) {
            if (e->hasFocus())
                return QAccessible::queryAccessibleInterface(e);
        }
        return nullptr;
    }

private:
    // Walks visual positions and converts each to its column, so a column dragged to the front
    // comes first here. The loop condition also tests m_header, which makes the list empty once
    // the header is gone.
    std::vector<FilterRowEdit*> edits() const {
        std::vector<FilterRowEdit*> cells;
        for (int v = 0; m_header && v < m_header->count(); ++v) {
            const int column = m_header->logicalIndex(v);
            FilterRowEdit* edit = m_header->isSectionHidden(column) ? nullptr : m_header->filterEdit(column);
            if (edit)
                cells.push_back(edit);
        }
        return cells;
    }

    QPointer<FilterRowHeader> m_header;
};

// The list grid: its parts as Qt lists them, with the filter row just before the table, as it
// comes before the rows it filters.
class ListGridAccessible final : public QAccessibleWidget {
public:
    explicit ListGridAccessible(ListGrid* grid)
        : QAccessibleWidget(grid) {}

    int childCount() const override { return static_cast<int>(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> all = parts();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(parts().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    // The base class methods are called by their qualified names because this class's own
    // childCount() and child() call parts(): unqualified calls would recurse without end.
    QList<QAccessibleInterface*> parts() const {
        const auto* grid = static_cast<ListGrid*>(widget());
        QList<QAccessibleInterface*> all;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* part = QAccessibleWidget::child(i);
            // The filter row's place pushes the table and what follows it one further: if Qt lists
            // the table as child 1, the filter row becomes 1 and the table 2. Both lookups above
            // use this list, so their numbers agree.
            if (part && part->object() == grid->view())
                all << QAccessible::queryAccessibleInterface(grid->view()->filterRowHeader()->viewport());
            all << part;
        }
        return all;
    }
};

// Qt calls this with an object and a class name; null leaves the object to other factories or to
// Qt's own interfaces. The widget test comes first because the casts below rely on it.
QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("GridTableView"))
        return new GridTableAccessible(static_cast<GridTableView*>(object));
    if (className == QLatin1String("GroupByBox"))
        return new GroupByBoxAccessible(static_cast<GroupByBox*>(object));
    if (className == QLatin1String("ListGrid"))
        return new ListGridAccessible(static_cast<ListGrid*>(object));
    // The headers' viewport has no class of its own to go by, so it is recognised as the viewport
    // of its FilterRowHeader parent.
    auto* header = qobject_cast<FilterRowHeader*>(object->parent());
    if (header && object == header->viewport())
        return new FilterRowAccessible(static_cast<QWidget*>(object), header);
    return nullptr;
}

// Packs a cell into one number, with the column in the low 20 bits. Adding 1 brings the header's
// row -1 and a group's column -1 up to 0: row 2, column 3 gives 3 * 1048576 + 4 = 3145732, and the
// group cell of row 0 gives 1048576. Keys stay distinct while column + 1 is below 1048576.
qint64 cellKey(int row, int column) {
    return (static_cast<qint64>(row) + 1) << 20 | static_cast<qint64>(column + 1);
}

} // namespace

void GridAccessibility::install() {
    // A static local is initialised once, so the factory is installed a single time however many
    // grids are made.
    static const bool installed = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

GridAccessibility::GridAccessibility(GridTableView* view)
    : QObject(view)
    , m_view(view) {
    install();
    GridModel& m = model();
    connect(&m, &GridModel::stateChanged, this, &GridAccessibility::columnsChanged);
    connect(&m, &GridModel::aboutToChangeRows, this, &GridAccessibility::rowsAboutToChange);
    connect(&m, &GridModel::rowsChanged, this, &GridAccessibility::rowsChanged);
    // rows arriving: told as rows added at the end, once they are there
    auto added = std::make_shared<std::pair<int, int>>();
    connect(&m, &GridModel::aboutToAddRows, this, [added](int first, int last) { *added = {first, last}; });
    connect(&m, &GridModel::rowsAdded, this, [this, added] {
        if (!QAccessible::isActive())
            return;
        QAccessibleTableModelChangeEvent event(m_view, QAccessibleTableModelChangeEvent::RowsInserted);
        event.setFirstRow(added->first);
        event.setLastRow(added->second);
        QAccessible::updateAccessibility(&event);
    });
    // Fills the position map from the model's present columns; until this has run, positionOf()
    // gives -1 for any column.
    columnsChanged();
}

GridAccessibility::~GridAccessibility() {
    // The cells sit in Qt's accessibility cache, so destroying m_cells alone would leave them
    // behind.
    dropCells();
}

GridModel& GridAccessibility::model() const {
    return m_view->grid();
}

// The result -1 covers hidden columns as well as numbers out of range. It can be passed straight
// to cell(), which answers null for a negative position.
int GridAccessibility::positionOf(int column) const {
    return column >= 0 && column < static_cast<int>(m_positions.size())
               ? m_positions[static_cast<size_t>(column)]
               : -1;
}

// Takes row -1 for the header row and a position among the shown columns. A group row's positions
// all lead to one cell, stored under column -1. An existing cell is returned again, so a pointer
// stays the same until dropCells().
QAccessibleInterface* GridAccessibility::cell(int row, int position) {
    if (row < -1 || row >= model().rowCount() || position < 0 || position >= columnCount())
        return nullptr;
    const bool group = row >= 0 && model().rowKind(row) == GridModel::RowKind::Group;
    const int column = group ? -1 : columnAt(position);
    const qint64 key = cellKey(row, column);
    if (const auto found = m_cells.constFind(key); found != m_cells.constEnd())
        return QAccessible::accessibleInterface(*found);
    QAccessibleInterface* made = new GridCellAccessible(m_view, row, column);
    // Registering hands the interface over to Qt and yields the id by which it is found and
    // deleted later.
    m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Qt's table view numbers the header row and the row indicator's column too, and counts the
// columns it holds, shown or not.
int GridAccessibility::childCount() const {
    // With 10 rows and 4 columns this is 11 * 5 = 55.
    return (model().rowCount() + 1) * (model().columnCount() + 1);
}

// Takes a model column, not a position. With 5 columns a table row is 6 children wide, so row 2,
// column 3 is 3 * 6 + 3 + 1 = 22; cellForChild() undoes it, as 22 / 6 - 1 = 2 and 22 % 6 - 1 = 3.
int GridAccessibility::childIndex(int row, int column) const {
    return (row + 1) * (model().columnCount() + 1) + column + 1;
}

QAccessibleInterface* GridAccessibility::cellForChild(int index) {
    const int width = model().columnCount() + 1;
    if (index < 0 || width <= 1)
        return nullptr;
    const int row = index / width - 1;
    const int column = index % width - 1;
    if (column < 0)
        return nullptr; // the row indicator
    const bool group =
        row >= 0 && row < model().rowCount() && model().rowKind(row) == GridModel::RowKind::Group;
    // In a group row each number but the indicator's leads to the one group cell. A hidden
    // column's position of -1 and a row past the end both come back from cell() as null.
    return cell(row, group ? 0 : positionOf(column));
}

// Several calls in a row lead to one event: the first sets the flag and queues focusAnnounced(),
// the others find it set and return. The queued call reads the current index later, so the reader
// hears of the cell where the focus ended up.
void GridAccessibility::announceFocus() {
    if (!QAccessible::isActive() || std::exchange(m_focusPending, true))
        return;
    QMetaObject::invokeMethod(this, &GridAccessibility::focusAnnounced, Qt::QueuedConnection);
}

void GridAccessibility::focusAnnounced() {
    // Cleared before the early return below; left set, it would block later announcements. The
    // conditions are tested again because they may have changed while the call was queued.
    m_focusPending = false;
    const QModelIndex current = m_view->currentIndex();
    if (!QAccessible::isActive() || !m_view->hasFocus() || !current.isValid())
        return;
    if (QAccessibleInterface* focused = cell(current.row(), positionOf(current.column()))) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

// Deletes the interfaces themselves, so a pointer got from cell() must not be used after this. The
// next request makes a new one.
void GridAccessibility::dropCells() {
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

// A filter keystroke changes the state too, but neither the columns nor what their headers
// say: the reader is not told of it again.
void GridAccessibility::columnsChanged() {
    const GridModel& m = model();
    std::vector<int> columns = m.shownColumns();
    std::vector<QString> sorts;
    for (int c : columns)
        sorts.push_back(sortDescription(m, c));
    // The size test catches a changed number of model columns, for which the map has to be rebuilt
    // even if the shown columns are the same.
    if (columns == m_columns && sorts == m_headerSorts && m.groupedColumns() == m_grouped &&
        m_positions.size() == static_cast<size_t>(m.columnCount()))
        return;
    // Has to be worked out before m_grouped is overwritten below.
    const bool regrouped = m.groupedColumns() != m_grouped;
    m_columns = std::move(columns);
    m_headerSorts = std::move(sorts);
    m_grouped = m.groupedColumns();
    // Inverts the list of shown columns. With three columns of which 2 and 0 are shown, in that
    // order, the map becomes 1, -1, 0.
    m_positions.assign(static_cast<size_t>(m.columnCount()), -1);
    for (size_t p = 0; p < m_columns.size(); ++p)
        m_positions[static_cast<size_t>(m_columns[p])] = static_cast<int>(p);
    // Dropped before the announcement, since a reader may ask for cells while it handles the event
    // and should get ones made from the new columns.
    dropCells();
    announceTableChange(regrouped);
}

// Runs while the model still has its old rows, the last chance to read the focused group's text,
// level and state. For any other row the reset value stays. The cells go now because their row
// numbers are about to lose their meaning.
void GridAccessibility::rowsAboutToChange() {
    const GridModel& m = model();
    const int row = m.focusedRow();
    m_focusedGroup = {};
    if (row >= 0 && row < m.rowCount() && m.rowKind(row) == GridModel::RowKind::Group)
        m_focusedGroup = {m.groupText(row), m.rowLevel(row), m.isExpanded(row)};
    dropCells();
}

// Drops the cells again, as some may have been made since rowsAboutToChange(). An event follows
// only if the focused row is a group of the same level and text as before whose expansion has
// flipped; any other row change passes without one.
void GridAccessibility::rowsChanged() {
    dropCells();
    const GridModel& m = model();
    const int row = m.focusedRow();
    const FocusedGroup before = std::exchange(m_focusedGroup, {});
    if (!QAccessible::isActive() || before.level < 0 || row < 0 || row >= m.rowCount() ||
        m.rowKind(row) != GridModel::RowKind::Group || m.rowLevel(row) != before.level ||
        m.groupText(row) != before.text || m.isExpanded(row) == before.expanded)
        return;
    if (QAccessibleInterface* group = cell(row, 0)) {
        // The flags name the states that changed, not their new values: expanded and collapsed
        // flip together, so both are set. The reader gets the values from the cell's state().
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(group, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// Columns shown, moved, grouped or sorted: the reader reads the table again, and the group-by
// box when the grouping changed.
void GridAccessibility::announceTableChange(bool regrouped) {
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent event(m_view, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
    // the filter row lists the shown columns' cells: their set or order may have changed too
    QAccessibleEvent reordered(m_view->filterRowHeader()->viewport(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    // the group-by box's buttons read their level's column as they are asked: only its
    // description is to be read again
    GroupByBox* box = m_view->parentWidget() ? m_view->parentWidget()->findChild<GroupByBox*>() : nullptr;
    if (regrouped && box) {
        QAccessibleEvent described(box, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}
