#pragma once

#include <QPoint>

#include <functional>

class GridModel;
class QKeyEvent;
class QMenu;
class QWidget;

// A column's menu, the same from a right click on its header, from the Menu key or Shift+F10
// in the rows, and from its button in the group-by box. A column among the headers offers
// "Sort ascending" (sortAscending), "Sort descending" (sortDescending), while another column
// sorts "Add to sort ascending" (addSortAscending) and "Add to sort descending"
// (addSortDescending), "Clear sorting" (clearSorting), "Filter by values..." (filterByValues,
// Alt+Down: the column's value list) and "Group by this column" (groupByColumn); a grouped
// column offers the order of its groups, "Filter by values..." and "Ungroup" (ungroup). Last come "Hide this
// column" (hideColumn, Ctrl+0, among the headers only) and "Columns..." (columnsDialog, Ctrl+Shift+H). Each
// item asks the model what the mouse gesture it stands for asks. The menu is made for each opening, so its
// checks say how the column stands.
//
// Opened on a data cell (a right click on it, Menu or Shift+F10 while it has the focus), the
// menu starts with the cell's own items: "Copy" (copyRows, the selected rows as Ctrl+C copies
// them), "Copy value" (copyValue, Ctrl+Shift+C: the cell's text as shown), "Filter by this
// value" (filterByValue) and "Exclude this value" (excludeValue), then the column's items.
struct MenuCell {
    int row = -1;
    std::function<void()> copyRows;
    std::function<void()> copyValue;
};
QMenu* headerMenu(GridModel& model, int column, QWidget* parent, const MenuCell* cell = nullptr);

// Opens a column's menu at a point of the screen, without waiting for it; it goes once closed.
QMenu* popupHeaderMenu(GridModel& model, int column, QWidget* parent, const QPoint& globalPos,
                       const MenuCell* cell = nullptr);

// The keys that open a context menu from the keyboard: Menu, and Shift+F10.
bool isMenuKey(const QKeyEvent* event);
