/*
 * Shows a grid's columns as a checkable list and passes each check, move and "Show all" on to the
 * model. The list keeps no state of its own: a user's action calls the model, and whenever the
 * model emits stateChanged, fill writes the rows again from it. An item carries its column's
 * index, while its row is the column's place on screen. fill's own writes raise itemChanged too,
 * so m_filling tells them apart from the user's checks.
 */
#include "lists/grid/view/columns_dialog.h"

#include "lists/grid/model/grid_model.h"
#include "shell/shell.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The column's index in the model, not its place: with the visual order {2, 0, 1}, row 0 carries
// 2.
constexpr int kColumnRole = Qt::UserRole;

QPushButton* dialogButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a QDialog a push button is auto-default unless told otherwise, so Enter in the list could
    // press one of these.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ColumnsDialog::ColumnsDialog(GridModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_list(new QListWidget(this))
    , m_up(dialogButton(this, "moveColumnUp", QStringLiteral("Move &up")))
    , m_down(dialogButton(this, "moveColumnDown", QStringLiteral("Move &down"))) {
    setObjectName(QStringLiteral("columnsDialog"));
    setWindowTitle(QStringLiteral("Columns"));
    m_list->setObjectName(QStringLiteral("columnsList"));
    m_list->setAccessibleName(QStringLiteral("Columns"));
    m_list->installEventFilter(this);
    auto* showAll = dialogButton(this, "showAllColumns", QStringLiteral("&Show all"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* side = new QVBoxLayout;
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addWidget(showAll);
    side->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(showAll, &QPushButton::clicked, this, [this] { guarded([this] { m_model.showAllColumns(); }); });
    connect(m_list, &QListWidget::itemChanged, this, &ColumnsDialog::itemChanged);
    // The model is held by reference and must outlive the dialog.
    connect(&m_model, &GridModel::stateChanged, this, &ColumnsDialog::fill);
    fill();
    // After fill, as an empty list has no row 0 to make current.
    m_list->setCurrentRow(0);
}

// From the model each time, so that the list says what the grid shows, however it changed. The
// items are rewritten in place: this runs inside the signal of the item being checked.
void ColumnsDialog::fill() {
    // Kept by column rather than by row, so the selection follows a column that moves. -1 matches
    // no column.
    const int current = m_list->currentItem() ? m_list->currentItem()->data(kColumnRole).toInt() : -1;
    const std::vector<int>& order = m_model.visualOrder();
    // setText, setData and setCheckState each emit itemChanged, which would send half-written rows
    // to the model.
    m_filling = true;
    while (m_list->count() > static_cast<int>(order.size()))
        delete m_list->takeItem(m_list->count() - 1);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        const int c = order[static_cast<size_t>(i)];
        QListWidgetItem* item = m_list->item(i);
        if (!item) {
            // Given the list as parent, the item is appended, which is row i since the rows before
            // it exist.
            item = new QListWidgetItem(m_list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        item->setText(m_model.headerText(c));
        item->setData(kColumnRole, c);
        item->setCheckState(m_model.column(c).visible ? Qt::Checked : Qt::Unchecked);
        if (c == current)
            m_list->setCurrentItem(item);
    }
    m_filling = false;
}

void ColumnsDialog::itemChanged(QListWidgetItem* item) {
    if (m_filling)
        return;
    const int c = item->data(kColumnRole).toInt();
    guarded([&] {
        // On false the box already shows the new state, so fill sets it back from the model.
        if (!m_model.setColumnVisible(c, item->checkState() == Qt::Checked))
            fill(); // the last column shown stays
    });
}

void ColumnsDialog::moveCurrent(int by) {
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const int c = item->data(kColumnRole).toInt();
    // A list row is a visual index, as fill writes row i from order[i]. At the ends the column
    // stays: row 0 moved by -1 clamps to 0.
    const int to = std::clamp(m_list->row(item) + by, 0, m_list->count() - 1);
    guarded([&] { m_model.moveColumn(c, to); });
    m_list->setFocus();
}

bool ColumnsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
            // Handled here, so the list does not move its current row as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

ColumnsDialog* openColumnsDialog(GridModel& model, QWidget* parent) {
    auto* dialog = new ColumnsDialog(model, parent);
    // The returned pointer is good only until the dialog closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
