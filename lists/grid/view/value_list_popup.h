#pragma once

#include "lists/grid/model/grid_model.h"

#include <QAbstractListModel>
#include <QFrame>

#include <vector>

class BackgroundTask;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// A column's distinct values with their counts, each checkable, behind "(Select all)"; only
// the entries the search finds are listed. A plain list over the values: what it paints is what
// shows, however many values there are.
class ValueListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueListModel)

public:
    explicit ValueListModel(QObject* parent = nullptr)
        : QAbstractListModel(parent) {}
    // checked: per value; empty checks them all.
    void setValues(std::vector<GridModel::ListedValue> values, std::vector<uint8_t> checked);
    void setSearch(const QString& text);
    bool loaded() const { return m_loaded; }
    const std::vector<GridModel::ListedValue>& values() const { return m_values; }
    const std::vector<uint8_t>& checked() const { return m_checked; }
    bool allChecked() const;
    bool noneChecked() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Qt::CheckState selectAllState() const;

    std::vector<GridModel::ListedValue> m_values;
    std::vector<uint8_t> m_checked;
    std::vector<int> m_shown; // the values the search finds, in order
    bool m_loaded = false;
};

// The drop-down list behind a column's header ("valueList"): a search box (valueListSearch),
// the values with their counts as the other filters leave the rows (valueListItems, counted
// beside the window thread and shown when ready; a change of the rows meanwhile counts again),
// OK (valueListOk) and Cancel. Checking values and OK (or Enter) keep the rows showing them;
// with every value checked the column's value list goes. Keys: the arrows, Space to check, typing
// searches, Enter applies, Esc leaves.
class ValueListPopup final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueListPopup)

public:
    ValueListPopup(GridModel& model, int column, QWidget* parent);
    ~ValueListPopup() override;
    int column() const { return m_column; }
    ValueListModel* values() const { return m_values; }
    QListView* list() const { return m_list; }
    QLineEdit* search() const { return m_search; }
    // The counts are under way.
    bool counting() const;
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void count();
    void counted();
    void updateOk();

    GridModel& m_model;
    int m_column;
    BackgroundTask* m_task;
    std::shared_ptr<std::vector<GridModel::ListedValue>> m_result;
    ValueListModel* m_values;
    QLineEdit* m_search;
    QListView* m_list;
    QLabel* m_status;
    QPushButton* m_ok;
};

// Opens a column's value list at a point of the screen, the list focused; it goes once closed.
ValueListPopup* openValueList(GridModel& model, int column, QWidget* parent, const QPoint& globalPos);
