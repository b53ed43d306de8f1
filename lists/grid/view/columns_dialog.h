#pragma once

#include <QDialog>

class GridModel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// "Columns": the grid's columns in their on-screen order, each with a check box that shows or
// hides it at once. "Show all" (showAllColumns) shows every column; "Move up" (moveColumnUp) and
// "Move down" (moveColumnDown), or Alt+Up and Alt+Down, move the current column; typing a
// column's first letters goes to it; Space checks and unchecks. A grouped column is listed where
// it stands and keeps grouping. Named "columnsDialog", its list "columnsList".
class ColumnsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnsDialog)

public:
    explicit ColumnsDialog(GridModel& model, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    // Moves the current column one place along the columns, as the buttons do.
    void moveCurrent(int by);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void itemChanged(QListWidgetItem* item);

    GridModel& m_model;
    QListWidget* m_list;
    QPushButton* m_up;
    QPushButton* m_down;
    bool m_filling = false;
};

// Opens the dialog over the grid, window-modal, without waiting for it; it goes once closed.
ColumnsDialog* openColumnsDialog(GridModel& model, QWidget* parent);
