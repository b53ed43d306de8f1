#pragma once

#include "lists/grid/model/grid_filter.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class GridModel;

// The navigator's filter builder ("filterBuilder"): rows of column / operator / value whose
// AND becomes the grid's filter when the user presses OK. A column's value list is a row of
// its own, whose values its button drops down to check and uncheck as the header's list does. The six text
// operators are offered only where the window allows them. A value the column cannot compare with keeps the
// dialog open and shows the error.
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
    // A value list's row has a button that drops its values down to check and uncheck
    // (condition<N>Values); none on other rows.
    QToolButton* valuesButton(int index) const { return m_rows[static_cast<size_t>(index)].values; }
    std::vector<FilterCondition> conditions() const;

public slots:
    void accept() override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QComboBox* column = nullptr;
        QComboBox* op = nullptr;
        QLineEdit* value = nullptr;
        QToolButton* values = nullptr;
        std::optional<FilterCondition> valueList; // a column's value list, as last edited
    };
    void renameRows();
    void keepValueList(Row& row, const FilterCondition& condition);
    void showValueList(Row& row);
    void editValueList(QWidget* key);
    void valueListEdited(QWidget* key, const FilterCondition& condition, bool all);
    int rowIndex(const QWidget* key) const;

    GridModel& m_model;
    bool m_textOperators;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
};
