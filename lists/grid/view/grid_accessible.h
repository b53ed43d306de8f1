#pragma once

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

class GridModel;
class GridTableView;
class GroupByBox;

// What the list grid tells a screen reader, equal at every moment to what the screen shows.
// Qt's own interface for item views reads the header's logical sections and knows nothing of
// groups: a grouped column would still be reported, a moved one at its old place, and a group
// row's text once per column. Here the table's columns are the shown data columns in their
// on-screen order, a group row is one cell spanning the row, with its level and its open state,
// and column headers say how their column is sorted.
//
// The cells a reader asks for are made on demand and kept until the rows or the columns
// change; nothing here walks the rows. Children are numbered as Qt's table view numbers them in
// its own events (header row and row-indicator column included), so an event the view sends
// reaches the right cell.
class GridAccessibility final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridAccessibility)

public:
    explicit GridAccessibility(GridTableView* view);
    ~GridAccessibility() override;
    // Puts the grid's interfaces before Qt's: the view's table and the group-by box.
    static void install();

    GridTableView* view() const { return m_view; }
    GridModel& model() const;

    // The table's columns: the shown data columns, left to right.
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int columnAt(int position) const { return m_columns[static_cast<size_t>(position)]; }
    // A grid column's place among them; -1 when it is not shown.
    int positionOf(int column) const;

    // A header cell (row -1) or a cell of a display row; a group row's one cell whatever the
    // column. nullptr outside the table.
    QAccessibleInterface* cell(int row, int position);
    QAccessibleInterface* cellForChild(int index);
    int childCount() const;
    int childIndex(int row, int column) const;

    // The view's current cell took the focus: the reader is told once the change that moved
    // it is through (the rows and columns it may bring, the focus the view itself announces).
    void announceFocus();
    // The cells made so far go: the rows or the columns they stood for have changed.
    void dropCells();

private:
    void columnsChanged();
    void rowsAboutToChange();
    void rowsChanged();
    void announceTableChange(bool regrouped);
    void focusAnnounced();

    GridTableView* m_view;
    std::vector<int> m_columns;
    // What the headers say beyond their columns: their sort, and the grouping.
    std::vector<QString> m_headerSorts;
    std::vector<int> m_grouped;
    bool m_focusPending = false;
    std::vector<int> m_positions; // grid column -> place among m_columns, or -1
    QHash<qint64, QAccessible::Id> m_cells;
    // The focused group row before the rows changed, to tell the reader when it opened or closed.
    struct FocusedGroup {
        QString text;
        int level = -1;
        bool expanded = false;
    };
    FocusedGroup m_focusedGroup;
};
