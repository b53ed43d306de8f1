#pragma once

#include "lists/grid/model/grid_filter.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QVBoxLayout;
class GridModel;

// The navigator's filter builder ("filterBuilder"): rows of column / operator / value whose
// AND becomes the grid's filter when the user presses OK. The six text operators are offered
// only where the window allows them. A value the column cannot compare with keeps the dialog
// open and shows the error.
class FilterBuilderDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterBuilderDialog)

public:
    FilterBuilderDialog(GridModel& model, bool textOperators, QWidget* parent = nullptr);

    // One condition row: its column, operator and value editors, named condition<N>Column,
    // condition<N>Operator and condition<N>Value.
    int conditionCount() const { return static_cast<int>(m_rows.size()); }
    void addCondition(const FilterCondition& condition = {});
    void removeCondition(int index);
    void clearConditions();
    QComboBox* columnBox(int index) const { return m_rows[static_cast<size_t>(index)].column; }
    QComboBox* operatorBox(int index) const { return m_rows[static_cast<size_t>(index)].op; }
    QLineEdit* valueEdit(int index) const { return m_rows[static_cast<size_t>(index)].value; }
    std::vector<FilterCondition> conditions() const;

public slots:
    void accept() override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QComboBox* column = nullptr;
        QComboBox* op = nullptr;
        QLineEdit* value = nullptr;
        std::optional<FilterCondition> valueList; // a column's value list, kept as it is
    };
    void renameRows();
    void keepValueList(Row& row, const FilterCondition& condition);

    GridModel& m_model;
    bool m_textOperators;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
};
