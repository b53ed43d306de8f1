#include "lists/grid/view/value_list_popup.h"

#include "data/background_task.h"
#include "data/task_control.h"
#include "shell/shell.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr size_t kStopEvery = 1 << 16;

QString entryText(const ListedValues& values, size_t i) {
    const QString text = values.isNull(i) ? QStringLiteral("(Blanks)") : values[i].text;
    return text + QStringLiteral(" (%1)").arg(values.count(i));
}

// As the entry reads, "(Blanks) (3)" for the nulls, case-folded into scratch.
std::string_view foldedEntry(const ListedValues& values, size_t i, LargeVector<char>& scratch) {
    scratch.clear();
    appendFoldedUtf8(values.isNull(i) ? std::string_view("(Blanks)") : values.text(i), scratch);
    const std::string count = " (" + std::to_string(values.count(i)) + ")";
    scratch.insert(scratch.end(), count.begin(), count.end());
    return {scratch.data(), scratch.size()};
}

// Asked for near an edge of the screen, a popup moves in to show whole.
QPoint onScreen(const QPoint& at, const QSize& size, const QWidget* parent) {
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    return {std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())),
            std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height()))};
}

// The checks made on one count's entries, for a count of new rows: a text keeps its check, and a
// text new to the list takes the state the list started from ("(Select all)" or none).
ValueChecks carriedChecks(const ListedValues& from, const ValueChecks& checks, const ListedValues& to,
                          size_t& checked) {
    TextRun turned;
    bool nullTurned = false;
    for (size_t i = 0; i < from.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        if (checks.on(static_cast<uint32_t>(i)) == checks.base)
            continue;
        if (from.isNull(i))
            nullTurned = true;
        else
            turned.append(from.text(i));
    }
    const ValueSet texts(std::move(turned));
    auto entries = std::make_shared<LargeVector<uint32_t>>();
    for (size_t i = 0; i < to.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        if (to.isNull(i) ? nullTurned : texts.contains(to.text(i)))
            entries->push_back(static_cast<uint32_t>(i));
    }
    checked = checks.base ? to.size() - entries->size() : entries->size();
    return ValueChecks{checks.base, {{std::move(entries), !checks.base}}, {}};
}

} // namespace

bool ValueChecks::on(uint32_t entry) const {
    if (const auto it = points.find(entry); it != points.end())
        return it->second;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (std::binary_search(layer->entries->begin(), layer->entries->end(), entry))
            return layer->on;
    }
    return base;
}

void ValueListModel::setValues(Entries values, ValueChecks checks, size_t checked) {
    beginResetModel();
    m_values = std::move(values);
    m_checks = std::move(checks);
    m_found.reset();
    m_checked = checked;
    m_foundChecked = checked;
    ++m_generation;
    endResetModel();
}

void ValueListModel::setFound(Found found, size_t checked) {
    beginResetModel();
    m_found = std::move(found);
    m_foundChecked = m_found ? checked : m_checked;
    endResetModel();
}

ValueListModel::Held ValueListModel::takeAll() {
    beginResetModel();
    Held held{std::move(m_values), std::move(m_found), std::move(m_checks)};
    m_values.reset();
    m_found.reset();
    m_checks = {};
    m_checked = 0;
    m_foundChecked = 0;
    endResetModel();
    return held;
}

ValueListModel::Search ValueListModel::search(const ListedValues& values, const ValueChecks& checks,
                                              const QString& text) {
    if (text.isEmpty())
        return {};
    const std::string needle = foldedUtf8(text);
    auto found = std::make_shared<LargeVector<uint32_t>>();
    Search result;
    LargeVector<char> scratch;
    for (size_t i = 0; i < values.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        if (foldedEntry(values, i, scratch).find(needle) == std::string_view::npos)
            continue;
        found->push_back(static_cast<uint32_t>(i));
        result.checked += checks.on(static_cast<uint32_t>(i)) ? 1 : 0;
    }
    result.found = std::move(found);
    return result;
}

ValueSet ValueListModel::checkedTexts(const ListedValues& values, const ValueChecks& checks, bool& withNull) {
    TextRun texts;
    withNull = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        if (!checks.on(static_cast<uint32_t>(i)))
            continue;
        if (values.isNull(i))
            withNull = true;
        else
            texts.append(values.text(i));
    }
    return ValueSet(std::move(texts));
}

uint32_t ValueListModel::entryAt(int row) const {
    const auto k = static_cast<size_t>(row - 1);
    return m_found ? (*m_found)[k] : static_cast<uint32_t>(k);
}

// "(Select all)" speaks for the values listed, those the search found.
Qt::CheckState ValueListModel::selectAllState() const {
    return m_foundChecked == 0              ? Qt::Unchecked
           : m_foundChecked == foundCount() ? Qt::Checked
                                            : Qt::PartiallyChecked;
}

// With nothing searched, one flag; under a search, the entries found laid over the rest
// (single checks among them made before are theirs no longer).
void ValueListModel::selectAll(bool on) {
    if (!m_found) {
        m_checks = ValueChecks{on, {}, {}};
        m_checked = on ? size() : 0;
    } else {
        std::erase_if(m_checks.points, [&](const auto& p) {
            return std::binary_search(m_found->begin(), m_found->end(), p.first);
        });
        if (!m_checks.layers.empty() && m_checks.layers.back().entries == m_found)
            m_checks.layers.back().on = on; // toggled again under the same search
        else
            m_checks.layers.push_back({m_found, on});
        m_checked = on ? m_checked + (m_found->size() - m_foundChecked) : m_checked - m_foundChecked;
    }
    m_foundChecked = on ? foundCount() : 0;
}

int ValueListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_values)
        return 0;
    return static_cast<int>(foundCount()) + 1;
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
    const uint32_t v = entryAt(index.row());
    if (role == Qt::DisplayRole)
        return entryText(*m_values, v);
    if (role == Qt::CheckStateRole)
        return m_checks.on(v) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ValueListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.row() >= rowCount())
        return false;
    ++m_generation;
    if (index.row() == 0) {
        selectAll(selectAllState() != Qt::Checked);
        emit dataChanged(this->index(0), this->index(rowCount() - 1), {Qt::CheckStateRole});
        return true;
    }
    const bool on = value.toInt() != Qt::Unchecked;
    const uint32_t v = entryAt(index.row());
    if (m_checks.on(v) != on) {
        m_checks.points[v] = on;
        m_checked = on ? m_checked + 1 : m_checked - 1;
        m_foundChecked = on ? m_foundChecked + 1 : m_foundChecked - 1;
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit dataChanged(this->index(0), this->index(0), {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ValueListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// What a count hands over: the entries, checked as the condition being edited has them.
struct ValueListPopup::Counted {
    ListedValues values;
    ValueChecks checks;
    size_t checked = 0;
    uint64_t generation = 0; // of the checks carried, when the list was shown already
};

struct ValueListPopup::Searched {
    QString text;
    uint64_t generation = 0;
    ValueListModel::Search search;
};

struct ValueListPopup::Made {
    ValueSet values;
    bool withNull = false;
};

ValueListPopup::ValueListPopup(GridModel& model, int column, QWidget* parent,
                               std::optional<FilterCondition> editing)
    : QFrame(parent, Qt::Popup)
    , m_model(model)
    , m_column(column)
    , m_editing(std::move(editing))
    , m_task(new BackgroundTask(this))
    , m_searchTask(new BackgroundTask(this))
    , m_applyTask(new BackgroundTask(this))
    , m_values(new ValueListModel(this))
    , m_search(new QLineEdit(this))
    , m_list(new ValueListView(this))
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
    m_status->setObjectName(QStringLiteral("valueListStatus"));
    m_status->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("valueListOk"));
    // Enter presses the button that has the focus, as in a dialog (this popup is none)
    for (QAbstractButton* b : buttons->buttons())
        static_cast<QPushButton*>(b)->setAutoDefault(true);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ValueListPopup::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(m_search, &QLineEdit::textChanged, this, &ValueListPopup::searchFor);
    connect(m_values, &QAbstractItemModel::dataChanged, this, &ValueListPopup::updateOk);
    connect(m_values, &QAbstractItemModel::modelReset, this, [this] {
        if (m_values->rowCount() > 0)
            m_list->setCurrentIndex(m_values->index(0));
        updateOk();
    });
    connect(m_task, &BackgroundTask::finished, this, &ValueListPopup::counted);
    connect(m_searchTask, &BackgroundTask::finished, this, &ValueListPopup::searched);
    connect(m_applyTask, &BackgroundTask::finished, this, &ValueListPopup::madeCondition);
    // rows that change make the counts stale, and the entries shown once the checks are made
    // on them (a refresh that ends while the list is open); after OK, its condition stands
    connect(&m_model, &GridModel::rowsChanged, this, [this] {
        if (!m_applyTask->running())
            count();
    });
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);
    resize(320, 320);
    count();
}

// A long list's entries are hundreds of megabytes, which take the system a good part of a frame
// to take back: they are let go of beside the window thread.
ValueListPopup::~ValueListPopup() {
    m_applyTask->stop();
    m_searchTask->stop();
    m_task->stop();
    if (m_values->size() >= kBesideEntries) {
        QThreadPool::globalInstance()->start(
            [held = m_values->takeAll(), found = std::move(m_found)]() mutable {
                held = {};
                found.reset();
            });
    }
}

bool ValueListPopup::counting() const {
    return !m_values->loaded() || m_task->running() || m_searchTask->running() || m_applyTask->running();
}

void ValueListPopup::count() {
    m_task->cancel();
    if (m_task->running()) // it stops within milliseconds; its end starts the count again
        return;
    m_result = std::make_shared<Counted>();
    m_result->generation = m_values->checksGeneration();
    m_status->setText(QStringLiteral("Counting..."));
    std::optional<FilterCondition> condition = m_editing;
    if (!condition) {
        if (const FilterCondition* list = m_model.valueList(m_column))
            condition = *list;
    }
    m_task->start([work = m_model.valueListWork(m_column), result = m_result, condition,
                   shown = m_values->values(), checks = m_values->checks()] {
        result->values = work();
        const ListedValues& values = result->values;
        result->checked = values.size();
        if (shown) {
            result->checks = carriedChecks(*shown, checks, values, result->checked);
            return;
        }
        if (!condition)
            return;
        auto on = std::make_shared<LargeVector<uint32_t>>();
        for (size_t i = 0; i < values.size(); ++i) {
            if ((i % kStopEvery) == 0)
                stopIfCancelled();
            if (values.isNull(i) ? condition->withNull : condition->values.contains(values.text(i)))
                on->push_back(static_cast<uint32_t>(i));
        }
        result->checked = on->size();
        result->checks = ValueChecks{false, {{std::move(on), true}}, {}};
    });
    updateOk();
}

void ValueListPopup::counted() {
    if (!m_task->succeeded()) {
        if (m_task->cancelled())
            count(); // a change of the rows stopped it
        else
            guarded([&] { m_task->rethrowFailure(); });
        updateOk();
        return;
    }
    const std::shared_ptr<Counted> result = std::move(m_result);
    if (m_values->loaded() && result->generation != m_values->checksGeneration()) {
        count(); // checks made meanwhile on the entries shown: carried from them
        return;
    }
    m_status->setText(result->values.empty() ? QStringLiteral("<No data to display>") : QString());
    const int current = m_list->currentIndex().row(); // counted again: the focus stays on its row
    m_values->setValues(ValueListModel::Entries(result, &result->values), std::move(result->checks),
                        result->checked);
    if (current > 0 && current < m_values->rowCount())
        m_list->setCurrentIndex(m_values->index(current));
    if (!m_search->text().isEmpty())
        searchFor();
}

// Each keystroke asks for the entries found; a long list's search runs beside the window
// thread, and a keystroke or a check made while it runs makes it stale: it stops and the
// newest search starts once it has.
void ValueListPopup::searchFor() {
    if (!m_values->loaded())
        return; // the count searches once done
    const QString text = m_search->text();
    m_searchTask->cancel();
    if (text.isEmpty() || m_values->size() < kBesideEntries) {
        guarded([&] {
            const ValueListModel::Search found =
                ValueListModel::search(*m_values->values(), m_values->checks(), text);
            m_values->setFound(found.found, found.checked);
        });
        return;
    }
    if (m_searchTask->running())
        return;
    m_found = std::make_shared<Searched>(Searched{text, m_values->checksGeneration(), {}});
    m_status->setText(QStringLiteral("Searching..."));
    m_searchTask->start([found = m_found, values = m_values->values(), checks = m_values->checks()] {
        found->search = ValueListModel::search(*values, checks, found->text);
    });
}

void ValueListPopup::searched() {
    if (!m_searchTask->succeeded() && !m_searchTask->cancelled()) {
        guarded([&] { m_searchTask->rethrowFailure(); });
        return;
    }
    const std::shared_ptr<Searched> found = std::move(m_found);
    if (m_searchTask->cancelled() || found->text != m_search->text() ||
        found->generation != m_values->checksGeneration()) {
        if (!m_search->text().isEmpty())
            searchFor();
        else
            m_status->clear();
        return;
    }
    m_status->clear();
    m_values->setFound(found->search.found, found->search.checked);
}

void ValueListPopup::updateOk() {
    m_ok->setEnabled(m_values->loaded() && !m_values->noneChecked() && !m_task->running() &&
                     !m_applyTask->running());
}

// OK: with every value checked, no list; a long list's values are gathered (and tested against
// the rows they were counted on) beside the window thread.
void ValueListPopup::apply() {
    if (!m_ok->isEnabled())
        return;
    if (m_values->allChecked()) {
        applied({}, false, true);
        return;
    }
    const ValueListModel::Entries& values = m_values->values();
    if (values->size() < kBesideEntries) {
        bool withNull = false;
        ValueSet texts = ValueListModel::checkedTexts(*values, m_values->checks(), withNull);
        applied(std::move(texts), withNull, false);
        return;
    }
    m_made = std::make_shared<Made>();
    m_status->setText(QStringLiteral("Applying..."));
    m_list->setEnabled(false);
    m_search->setEnabled(false);
    m_applyTask->start([made = m_made, values, checks = m_values->checks()] {
        made->values = ValueListModel::checkedTexts(*values, checks, made->withNull);
        const ColumnStorePtr store = values->store.lock();
        if (store && store->column(static_cast<size_t>(values->storeColumn)).isText())
            made->values.tableFor(store, values->storeColumn);
    });
    updateOk();
}

void ValueListPopup::madeCondition() {
    if (m_applyTask->succeeded()) {
        applied(std::move(m_made->values), m_made->withNull, false);
        return;
    }
    m_list->setEnabled(true);
    m_search->setEnabled(true);
    m_status->clear();
    updateOk();
    if (!m_applyTask->cancelled())
        guarded([&] { m_applyTask->rethrowFailure(); });
}

void ValueListPopup::applied(ValueSet values, bool withNull, bool all) {
    disconnect(&m_model, nullptr, this, nullptr); // the rows its condition leaves are not counted
    if (m_editing) {
        FilterCondition condition = *m_editing;
        condition.values = std::move(values);
        condition.withNull = withNull;
        emit edited(condition, all);
    } else {
        guarded([&] { m_model.setValueList(m_column, std::move(values), withNull, all); });
    }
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

ValueListPopup* openValueList(GridModel& model, int column, QWidget* parent, const QPoint& globalPos,
                              std::optional<FilterCondition> editing) {
    if (model.arriving()) // the values are counted over the whole result, once it is in
        return nullptr;
    auto* popup = new ValueListPopup(model, column, parent, std::move(editing));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->move(globalPos);
    popup->show();
    // its size is known once shown: a window the platform frames is larger than the widget
    popup->move(onScreen(globalPos, popup->frameGeometry().size(), parent));
    popup->list()->setFocus(Qt::PopupFocusReason);
    return popup;
}
