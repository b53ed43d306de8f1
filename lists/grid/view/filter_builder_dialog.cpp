/*
 * Edits a grid's filter conditions as rows of widgets and gives them to the model on OK. The
 * constructor adds a row for each condition the model has, conditions() reads the rows back, and
 * accept sets them in one call; Cancel skips that call. A value list's row keeps its whole
 * condition in valueList, since its line edit shows only a shortened text. Callbacks know a row by
 * its widget and look up its index when they run, because indexes shift when a row is removed.
 */
#include "lists/grid/view/filter_builder_dialog.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/value_list_popup.h"
#include "shell/shell.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

FilterBuilderDialog::FilterBuilderDialog(GridModel& model, bool textOperators, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_textOperators(textOperators)
    , m_rowsLayout(new QVBoxLayout) {
    setObjectName(QStringLiteral("filterBuilder"));
    setWindowTitle(QStringLiteral("Filter builder"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Show the rows that match all of these conditions:"), this));
    layout->addLayout(m_rowsLayout);
    auto* add = new QPushButton(QStringLiteral("Add condition"), this);
    add->setObjectName(QStringLiteral("addCondition"));
    // The lambda drops the signal's checked flag and adds a row with the default, empty condition.
    connect(add, &QPushButton::clicked, this, [this] { addCondition(); });
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("clearConditions"));
    connect(clear, &QPushButton::clicked, this, &FilterBuilderDialog::clearConditions);
    auto* tools = new QHBoxLayout;
    tools->addWidget(add);
    tools->addWidget(clear);
    tools->addStretch(1);
    layout->addLayout(tools);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FilterBuilderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FilterBuilderDialog::reject);
    layout->addWidget(buttons);
    for (const FilterCondition& condition : m_model.filterConditions())
        addCondition(condition);
    // A filter without conditions still opens with one row to fill in.
    if (m_rows.empty())
        addCondition();
    resize(560, 240);
}

void FilterBuilderDialog::addCondition(const FilterCondition& condition) {
    Row row;
    row.widget = new QWidget(this);
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    row.column = new QComboBox(row.widget);
    // Listed in visual order, so the box's index is not a model column index; conditions() reads
    // the column back by its text.
    for (int c : m_model.visualOrder())
        row.column->addItem(m_model.headerText(c));
    // The case of the name does not matter. findText gives -1 for a name not listed, which max
    // turns into 0, the first column.
    if (!condition.fieldName.isEmpty())
        row.column->setCurrentIndex(
            std::max(row.column->findText(condition.fieldName, Qt::MatchFixedString), 0));
    row.op = new QComboBox(row.widget);
    // A condition that already has a text operator gets the text operators too, even where the
    // window does not offer them, so its own operator can be found and shown.
    for (FilterOperator op : filterOperators(m_textOperators || isTextOperator(condition.op)))
        row.op->addItem(filterOperatorText(op), static_cast<int>(op));
    row.op->setCurrentIndex(std::max(row.op->findData(static_cast<int>(condition.op)), 0));
    row.value = new QLineEdit(condition.value, row.widget);
    // Before the layout is filled below, because this makes the row's values button.
    if (condition.op == FilterOperator::InList)
        keepValueList(row, condition);
    auto* remove = new QToolButton(row.widget);
    remove->setText(QStringLiteral("X"));
    remove->setToolTip(QStringLiteral("Remove condition"));
    // The local row is gone when the buttons are clicked, and an index would go stale: with rows
    // 0, 1 and 2, removing row 0 makes row 2 row 1. The widget stays the same.
    QWidget* key = row.widget;
    connect(remove, &QToolButton::clicked, this, [this, key] { removeCondition(rowIndex(key)); });
    QLineEdit* value = row.value;
    QComboBox* op = row.op;
    const auto enableValue = [value, op] {
        value->setEnabled(operatorTakesValue(static_cast<FilterOperator>(op->currentData().toInt())));
    };
    connect(row.op, &QComboBox::currentIndexChanged, this, enableValue);
    // Once by hand, as the operator was chosen before the signal was connected.
    enableValue();
    layout->addWidget(row.column, 2);
    layout->addWidget(row.op, 1);
    layout->addWidget(row.value, 2);
    if (row.values) {
        connect(row.values, &QToolButton::clicked, this, [this, key] { editValueList(key); });
        layout->addWidget(row.values);
    }
    layout->addWidget(remove);
    m_rowsLayout->addWidget(row.widget);
    m_rows.push_back(row);
    renameRows();
}

// A value list is made in its drop-down: here it is listed, as the filter box words it, and its
// button drops its values down again to be edited.
void FilterBuilderDialog::keepValueList(Row& row, const FilterCondition& condition) {
    row.valueList = condition;
    // Offered only in this row, and appended last, so the last index selects it.
    row.op->addItem(filterOperatorText(FilterOperator::InList), static_cast<int>(FilterOperator::InList));
    row.op->setCurrentIndex(row.op->count() - 1);
    row.value->setReadOnly(true);
    // conditions() returns valueList whole for this row and reads neither box, so a change in them
    // would have no effect.
    row.column->setEnabled(false);
    row.op->setEnabled(false);
    row.values = new QToolButton(row.widget);
    row.values->setText(QStringLiteral("..."));
    row.values->setToolTip(QStringLiteral("Edit values"));
    row.values->setAccessibleName(QStringLiteral("Edit values"));
    row.values->setFocusPolicy(Qt::StrongFocus);
    showValueList(row);
}

// The values as a line: the first hundred of a long list, then how many more.
void FilterBuilderDialog::showValueList(Row& row) {
    constexpr size_t kShown = 100;
    const ValueSet& values = row.valueList->values;
    QStringList texts;
    for (size_t i = 0; i < values.size() && i < kShown; ++i)
        texts << values[i];
    // With 250 values the line holds 100 of them, then "... 150 more".
    if (values.size() > kShown)
        texts << QStringLiteral("... %1 more").arg(values.size() - kShown);
    if (row.valueList->withNull)
        texts << QStringLiteral("(Blanks)");
    row.value->setText(texts.join(QStringLiteral(", ")));
    // setText leaves the cursor at the end, which would scroll a long line to its tail.
    row.value->setCursorPosition(0);
}

int FilterBuilderDialog::rowIndex(const QWidget* key) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].widget == key)
            return static_cast<int>(i);
    }
    // The row has been removed; the callers then do nothing.
    return -1;
}

void FilterBuilderDialog::editValueList(QWidget* key) {
    const int index = rowIndex(key);
    if (index < 0)
        return;
    const Row& row = m_rows[static_cast<size_t>(index)];
    const int column = m_model.columnIndex(row.valueList->fieldName);
    // The model no longer has a column of that name.
    if (column < 0)
        return;
    ValueListPopup* popup = openValueList(
        m_model, column, this, row.value->mapToGlobal(QPoint(0, row.value->height())), row.valueList);
    if (!popup) // none while the rows arrive
        return;
    // Takes the key, not the index: rows may come and go before the edit arrives, and
    // valueListEdited looks the row up again.
    connect(popup, &ValueListPopup::edited, this, [this, key](const FilterCondition& condition, bool all) {
        valueListEdited(key, condition, all);
    });
}

// Every value checked needs no list, as in the header's drop-down: its row goes.
void FilterBuilderDialog::valueListEdited(QWidget* key, const FilterCondition& condition, bool all) {
    const int index = rowIndex(key);
    if (index < 0)
        return;
    if (all) {
        removeCondition(index);
        return;
    }
    // Taken only now, since removing a row above would leave a reference into m_rows invalid.
    Row& row = m_rows[static_cast<size_t>(index)];
    row.valueList = condition;
    showValueList(row);
    row.values->setFocus(Qt::OtherFocusReason);
}

void FilterBuilderDialog::removeCondition(int index) {
    if (index < 0 || index >= conditionCount())
        return;
    // Deleting the widget takes its editors along and removes it from the layout. It comes before
    // the erase, which drops the only pointer to it kept here.
    delete m_rows[static_cast<size_t>(index)].widget;
    m_rows.erase(m_rows.begin() + index);
    renameRows();
}

void FilterBuilderDialog::clearConditions() {
    // Each removal shifts the rest down, so the next row to go is again 0. No row is left
    // afterwards, not even an empty one.
    while (!m_rows.empty())
        removeCondition(0);
}

void FilterBuilderDialog::renameRows() {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Numbers follow the position: once row 0 is removed, condition1Column becomes
        // condition0Column.
        const QString prefix = QStringLiteral("condition%1").arg(i);
        m_rows[i].column->setObjectName(prefix + QStringLiteral("Column"));
        m_rows[i].op->setObjectName(prefix + QStringLiteral("Operator"));
        m_rows[i].value->setObjectName(prefix + QStringLiteral("Value"));
        if (m_rows[i].values)
            m_rows[i].values->setObjectName(prefix + QStringLiteral("Values"));
    }
}

std::vector<FilterCondition> FilterBuilderDialog::conditions() const {
    std::vector<FilterCondition> result;
    for (const Row& row : m_rows) {
        // As last edited in the drop-down, with the values the line leaves out.
        if (row.valueList) {
            result.push_back(*row.valueList);
            continue;
        }
        const auto op = static_cast<FilterOperator>(row.op->currentData().toInt());
        // A row left without a value is a row the user did not fill in, not "equals empty".
        if (operatorTakesValue(op) && row.value->text().isEmpty())
            continue;
        // Text typed before switching to an operator without a value stays in the disabled editor,
        // so it is dropped here.
        result.push_back(
            {row.column->currentText(), op, operatorTakesValue(op) ? row.value->text() : QString()});
    }
    return result;
}

void FilterBuilderDialog::accept() {
    // Closes only if the model took the conditions; otherwise the rows stay as typed, to be
    // corrected.
    if (guarded([this] { m_model.setFilterConditions(conditions()); }))
        QDialog::accept();
}
