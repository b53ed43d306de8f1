#pragma once

#include "data/grid_style_sheet.h"

#include <QWidget>

class GridModel;

// The panel above the headers that groups the rows: a header dropped here groups by its
// column (and leaves the headers); a grouped column shows as a button that sorts the groups
// on click and, dragged back onto the headers or out of the panel, ungroups; a right click opens
// its menu. While it holds grouped columns Tab stops here: Left and Right pick a button, Space
// or Enter clicks it, the Menu key or Shift+F10 opens its menu, Delete ungroups it.
class GroupByBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupByBox)

public:
    static QString prompt() { return QStringLiteral("Drag a column header here to group by that column"); }

    explicit GroupByBox(GridModel& model, QWidget* parent = nullptr);
    void setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet);
    // The button of the grouped column at a grouping level, in widget coordinates.
    QRect buttonRect(int level) const;
    // The grouping level a column dropped at x would take.
    int dropPosition(int x) const;
    // The grouping level the keyboard is on.
    int currentLevel() const { return m_current; }
    QSize sizeHint() const override;
    const GridModel& model() const { return m_model; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QFont headerFont() const;
    int levelAt(const QPoint& pos) const;
    void startDrag(int level);
    void followGrouping();
    void openMenu(int level);
    void paintFocus(QPainter& p);
    void announceCurrent();

    GridModel& m_model;
    GridTableViewStyleSheetDevExpress m_sheet;
    int m_pressedLevel = -1;
    QPoint m_pressPos;
    int m_current = 0;
};
