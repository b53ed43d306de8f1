#include "lists/grid/view/value_list_popup.h"

#include "data/background_task.h"
#include "shell/shell.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString entryText(const GridModel::ListedValue& v) {
    return (v.null ? QStringLiteral("(Blanks)") : v.text) + QStringLiteral(" (%1)").arg(v.count);
}

} // namespace

void ValueListModel::setValues(std::vector<GridModel::ListedValue> values, std::vector<uint8_t> checked) {
    beginResetModel();
    m_values = std::move(values);
    m_checked = checked.empty() ? std::vector<uint8_t>(m_values.size(), 1) : std::move(checked);
    m_loaded = true;
    m_shown.resize(m_values.size());
    for (size_t i = 0; i < m_shown.size(); ++i)
        m_shown[i] = static_cast<int>(i);
    endResetModel();
}

void ValueListModel::setSearch(const QString& text) {
    beginResetModel();
    m_shown.clear();
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (text.isEmpty() || entryText(m_values[i]).contains(text, Qt::CaseInsensitive))
            m_shown.push_back(static_cast<int>(i));
    }
    endResetModel();
}

bool ValueListModel::allChecked() const {
    return std::all_of(m_checked.begin(), m_checked.end(), [](uint8_t c) { return c != 0; });
}

bool ValueListModel::noneChecked() const {
    return std::none_of(m_checked.begin(), m_checked.end(), [](uint8_t c) { return c != 0; });
}

// "(Select all)" speaks for the values listed, those the search found.
Qt::CheckState ValueListModel::selectAllState() const {
    size_t on = 0;
    for (int i : m_shown)
        on += m_checked[static_cast<size_t>(i)];
    return on == 0 ? Qt::Unchecked : on == m_shown.size() ? Qt::Checked : Qt::PartiallyChecked;
}

int ValueListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_loaded ? static_cast<int>(m_shown.size()) + 1 : 0;
}

QVariant ValueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.row() == 0) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("(Select all)");
        if (role == Qt::CheckStateRole)
            return selectAllState();
        return {};
    }
    const auto v = static_cast<size_t>(m_shown[static_cast<size_t>(index.row() - 1)]);
    if (role == Qt::DisplayRole)
        return entryText(m_values[v]);
    if (role == Qt::CheckStateRole)
        return m_checked[v] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ValueListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.row() >= rowCount())
        return false;
    const bool on = value.toInt() != Qt::Unchecked;
    if (index.row() == 0) {
        const bool all = selectAllState() != Qt::Checked;
        for (int i : m_shown)
            m_checked[static_cast<size_t>(i)] = all;
        emit dataChanged(this->index(0), this->index(rowCount() - 1), {Qt::CheckStateRole});
        return true;
    }
    m_checked[static_cast<size_t>(m_shown[static_cast<size_t>(index.row() - 1)])] = on;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit dataChanged(this->index(0), this->index(0), {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ValueListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

ValueListPopup::ValueListPopup(GridModel& model, int column, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_model(model)
    , m_column(column)
    , m_task(new BackgroundTask(this))
    , m_values(new ValueListModel(this))
    , m_search(new QLineEdit(this))
    , m_list(new QListView(this))
    , m_status(new QLabel(this))
    , m_ok(nullptr) {
    setObjectName(QStringLiteral("valueList"));
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Filter by values: ") + model.headerText(column));
    auto* layout = new QVBoxLayout(this);
    m_search->setObjectName(QStringLiteral("valueListSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_list->setObjectName(QStringLiteral("valueListItems"));
    m_list->setAccessibleName(model.headerText(column));
    m_list->setModel(m_values);
    m_list->setUniformItemSizes(true);
    m_status->setObjectName(QStringLiteral("valueListStatus"));
    m_status->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("valueListOk"));
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ValueListPopup::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(m_search, &QLineEdit::textChanged, m_values, &ValueListModel::setSearch);
    connect(m_values, &QAbstractItemModel::dataChanged, this, &ValueListPopup::updateOk);
    connect(m_values, &QAbstractItemModel::modelReset, this, [this] {
        if (m_values->rowCount() > 0)
            m_list->setCurrentIndex(m_values->index(0));
        updateOk();
    });
    connect(m_task, &BackgroundTask::finished, this, &ValueListPopup::counted);
    // rows that change while the counts are made make them stale
    connect(&m_model, &GridModel::rowsChanged, this, [this] {
        if (counting())
            count();
    });
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);
    resize(320, 320);
    count();
}

ValueListPopup::~ValueListPopup() {
    m_task->stop();
}

bool ValueListPopup::counting() const {
    return !m_values->loaded();
}

void ValueListPopup::count() {
    m_task->cancel();
    if (m_task->running()) // it stops within milliseconds; its end starts the count again
        return;
    m_result = std::make_shared<std::vector<GridModel::ListedValue>>();
    m_status->setText(QStringLiteral("Counting..."));
    updateOk();
    m_task->start([work = m_model.valueListWork(m_column), result = m_result] { *result = work(); });
}

void ValueListPopup::counted() {
    if (!m_task->succeeded()) {
        if (m_task->cancelled())
            count(); // a change of the rows stopped it
        else
            guarded([&] { m_task->rethrowFailure(); });
        return;
    }
    std::vector<uint8_t> checked;
    if (const FilterCondition* list = m_model.valueList(m_column)) {
        for (const GridModel::ListedValue& v : *m_result) {
            const bool on =
                v.null ? list->withNull
                       : std::find(list->values.begin(), list->values.end(), v.text) != list->values.end();
            checked.push_back(on);
        }
    }
    m_status->setText(m_result->empty() ? QStringLiteral("<No data to display>") : QString());
    m_values->setValues(std::move(*m_result), std::move(checked));
}

void ValueListPopup::updateOk() {
    m_ok->setEnabled(m_values->loaded() && !m_values->noneChecked());
}

void ValueListPopup::apply() {
    if (!m_ok->isEnabled())
        return;
    std::vector<QString> values;
    bool withNull = false;
    const auto& all = m_values->values();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!m_values->checked()[i])
            continue;
        if (all[i].null)
            withNull = true;
        else
            values.push_back(all[i].text);
    }
    const bool allValues = m_values->allChecked();
    guarded([&] { m_model.setValueList(m_column, std::move(values), withNull, allValues); });
    close();
}

// Down from the search box goes to the list, letters typed in the list search, Enter applies.
bool ValueListPopup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        apply();
        return true;
    }
    if (watched == m_search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        m_list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == m_list && key->key() != Qt::Key_Space && !key->text().isEmpty() &&
        key->text()[0].isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_search->setFocus(Qt::OtherFocusReason);
        m_search->insert(key->text());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

ValueListPopup* openValueList(GridModel& model, int column, QWidget* parent, const QPoint& globalPos) {
    if (model.arriving()) // the values are counted over the whole result, once it is in
        return nullptr;
    auto* popup = new ValueListPopup(model, column, parent);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->move(globalPos);
    popup->show();
    popup->list()->setFocus(Qt::PopupFocusReason);
    return popup;
}
