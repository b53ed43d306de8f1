#include "lists/grid/view/header_menu.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/columns_dialog.h"
#include "lists/grid/view/value_list_popup.h"
#include "shell/shell.h"

#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <functional>

namespace {

struct SortItem {
    const char* name;
    const char* text;
    Qt::SortOrder order;
};
constexpr SortItem kSortItems[] = {{"sortAscending", "Sort ascending", Qt::AscendingOrder},
                                   {"sortDescending", "Sort descending", Qt::DescendingOrder}};
constexpr SortItem kThenByItems[] = {{"addSortAscending", "Add to sort ascending", Qt::AscendingOrder},
                                     {"addSortDescending", "Add to sort descending", Qt::DescendingOrder}};

QAction* addItem(QMenu* menu, const char* name, const char* text, std::function<void()> act) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, menu, [act = std::move(act)] { guarded(act); });
    return action;
}

// Checked when the column sorts that way already.
void addSortItem(QMenu* menu, const SortItem& item, const GridModel& model, int column,
                 std::function<void()> act) {
    QAction* action = addItem(menu, item.name, item.text, std::move(act));
    action->setCheckable(true);
    action->setChecked(model.sortOrder(column) == item.order);
}

// The column after the other sorted ones, as Shift+click puts it, or in its place when it
// sorts already: offered while another column sorts.
void addThenByItems(QMenu* menu, GridModel& model, int column) {
    const std::vector<GridModel::SortKey>& keys = model.sortKeys();
    const bool others =
        std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.column != column; });
    for (const SortItem& item : kThenByItems) {
        QAction* action = addItem(menu, item.name, item.text, [&model, column, order = item.order] {
            std::vector<GridModel::SortKey> sort = model.sortKeys();
            const auto it =
                std::find_if(sort.begin(), sort.end(), [&](const auto& k) { return k.column == column; });
            if (it != sort.end())
                it->order = order;
            else
                sort.push_back({column, order});
            model.setSortKeys(std::move(sort));
        });
        action->setEnabled(others);
    }
}

// Checked while the column's value list filters it.
void addValueListItem(QMenu* menu, GridModel& model, int column) {
    QWidget* parent = menu->parentWidget();
    // opened once the menu has gone, since a menu closing closes the popups opened from it
    QAction* values = addItem(menu, "filterByValues", "Filter by values...", [&model, column, parent, menu] {
        QMetaObject::invokeMethod(
            parent, [&model, column, parent, at = menu->pos()] { openValueList(model, column, parent, at); },
            Qt::QueuedConnection);
    });
    values->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    values->setCheckable(true);
    values->setChecked(model.valueList(column) != nullptr);
}

// Among the headers a sort item sorts by the column alone, as a plain click does.
void addColumnItems(QMenu* menu, GridModel& model, int column) {
    for (const SortItem& item : kSortItems) {
        addSortItem(menu, item, model, column, [&model, column, order = item.order] {
            model.setSortKeys({{column, order}});
        });
    }
    addThenByItems(menu, model, column);
    QAction* clear = addItem(menu, "clearSorting", "Clear sorting",
                             [&model, column] { model.sortClick(column, Qt::ControlModifier); });
    clear->setEnabled(model.sortOrder(column).has_value());
    menu->addSeparator();
    addValueListItem(menu, model, column);
    addItem(menu, "groupByColumn", "Group by this column", [&model, column] { model.groupBy(column); });
}

// Last, after what the column's values are sorted, filtered and grouped by.
void addColumnsItems(QMenu* menu, GridModel& model, int column, QWidget* parent) {
    menu->addSeparator();
    if (!model.isGrouped(column)) {
        QAction* hide = addItem(menu, "hideColumn", "Hide this column",
                                [&model, column] { model.setColumnVisible(column, false); });
        hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
        const std::vector<int> shown = model.shownColumns();
        hide->setEnabled(shown.size() > 1 || (shown.size() == 1 && shown.front() != column));
    }
    QAction* columns =
        addItem(menu, "columnsDialog", "Columns...", [&model, parent] { openColumnsDialog(model, parent); });
    columns->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
}

// A grouped column's sort is the order of its groups, which a click on its button toggles.
void addGroupedItems(QMenu* menu, GridModel& model, int column) {
    for (const SortItem& item : kSortItems) {
        addSortItem(menu, item, model, column, [&model, column, order = item.order] {
            if (model.isGrouped(column) && model.sortOrder(column) != order)
                model.sortClick(column, Qt::NoModifier);
        });
    }
    menu->addSeparator();
    addValueListItem(menu, model, column);
    addItem(menu, "ungroup", "Ungroup", [&model, column] { model.ungroup(column); });
}

// First, what the cell under the pointer or the focus offers; its row is read when the menu
// opens, so a pick acts on the value the user saw.
void addCellItems(QMenu* menu, GridModel& model, int column, const MenuCell& cell) {
    QAction* copy = addItem(menu, "copyRows", "Copy", cell.copyRows);
    copy->setShortcut(QKeySequence::Copy);
    QAction* value = addItem(menu, "copyValue", "Copy value", cell.copyValue);
    value->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const int row = cell.row;
    addItem(menu, "filterByValue", "Filter by this value",
            [&model, row, column] { model.filterByCell(row, column, false); });
    addItem(menu, "excludeValue", "Exclude this value",
            [&model, row, column] { model.filterByCell(row, column, true); });
    menu->addSeparator();
}

} // namespace

QMenu* headerMenu(GridModel& model, int column, QWidget* parent, const MenuCell* cell) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("headerMenu"));
    if (cell && cell->row >= 0 && cell->row < model.rowCount() &&
        model.rowKind(cell->row) == GridModel::RowKind::Data && !model.isGrouped(column))
        addCellItems(menu, model, column, *cell);
    if (model.isGrouped(column))
        addGroupedItems(menu, model, column);
    else
        addColumnItems(menu, model, column);
    addColumnsItems(menu, model, column, parent);
    return menu;
}

QMenu* popupHeaderMenu(GridModel& model, int column, QWidget* parent, const QPoint& globalPos,
                       const MenuCell* cell) {
    QMenu* menu = headerMenu(model, column, parent, cell);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
    return menu;
}

bool isMenuKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Menu ||
           (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
}
