#pragma once

#include <QHeaderView>
#include <QLineEdit>

#include <vector>

class GridModel;
class GridTableView;

// One cell of the filter row: applies its text at every keystroke; Esc clears it (and, once
// empty, goes back to the rows), Tab and Shift+Tab move along the filter row, Down or Enter goes
// to the rows. Tab from elsewhere passes it by: the rows reach it with Ctrl+Up.
class FilterRowEdit final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterRowEdit)

public:
    FilterRowEdit(int column, QWidget* parent);
    int column() const { return m_column; }

signals:
    void moveRequested(int column, bool forward);
    void leaveRequested();
    // Alt+Down: the column's value list.
    void valueListRequested(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int m_column;
};

// The column headers with the filter row beneath them: one editor under each section that
// follows resizing, moving, hiding and scrolling. A click sorts (Shift adds, Ctrl removes);
// dragging a header moves it along the headers or, dropped on the group-by box, groups by it;
// a right click opens the column's menu.
class FilterRowHeader final : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterRowHeader)

public:
    static QString prompt() { return QStringLiteral("Click here to define a filter"); }

    FilterRowHeader(GridModel& model, GridTableView* view);

    int headerHeight() const;
    // The filter row's band in the viewport, as far as sections reach.
    QRect filterRowRect() const;
    void setFilterRowHeight(int height);
    FilterRowEdit* filterEdit(int column) const;
    // Puts the keyboard in a column's filter cell, scrolled into sight.
    void focusFilterEdit(int column);
    // Puts the model's filter texts, hidden columns and column order on screen.
    void syncFromModel();
    void placeEditors();
    // Scrolls the grid sideways until the column shows whole, or its left part if it is wider.
    void ensureSectionVisible(int column);
    // The small button that drops a column's value list down, at the right of its header: shown
    // while the pointer is over the header and always while the column's value list filters.
    QRect filterButtonRect(int column) const;
    bool filterButtonShown(int column) const;
    // Visual position a column dropped at x would take.
    int dropVisualIndex(int x) const;
    QSize sizeHint() const override;

signals:
    // The user changed the filter text under a column (the model's own changes do not say so).
    void filterTextChanged(int column, const QString& text);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool onResizeHandle(const QPoint& pos) const;
    void rebuildEditors();
    void updatePrompt();
    void moveFocus(int column, bool forward);
    void startColumnDrag(int column);

    GridModel& m_model;
    GridTableView* m_view;
    std::vector<FilterRowEdit*> m_edits;
    int m_filterHeight = 20;
    int m_pressed = -1;
    int m_hovered = -1; // the header under the pointer
    QPoint m_pressPos;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_syncing = false;
};
