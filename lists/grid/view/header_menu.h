#pragma once

#include <QPoint>

class GridModel;
class QKeyEvent;
class QMenu;
class QWidget;

// A column's menu, the same from a right click on its header, from the Menu key or Shift+F10
// in the rows, and from its button in the group-by box. A column among the headers offers
// "Sort ascending" (sortAscending), "Sort descending" (sortDescending), while another column
// sorts "Add to sort ascending" (addSortAscending) and "Add to sort descending"
// (addSortDescending), "Clear sorting" (clearSorting) and "Group by this column" (groupByColumn); a grouped
// column offers the order of its groups and "Ungroup" (ungroup). Last come "Hide this column"
// (hideColumn, Ctrl+0, among the headers only) and "Columns..." (columnsDialog, Ctrl+Shift+H).
// Each item asks the model what the mouse
// gesture it stands for asks. The menu is made for each opening, so its checks say how the column stands.
QMenu* headerMenu(GridModel& model, int column, QWidget* parent);

// Opens a column's menu at a point of the screen, without waiting for it; it goes once closed.
QMenu* popupHeaderMenu(GridModel& model, int column, QWidget* parent, const QPoint& globalPos);

// The keys that open a context menu from the keyboard: Menu, and Shift+F10.
bool isMenuKey(const QKeyEvent* event);
