/*
 * Puts a grid together from widgets that share one model, and routes their requests between them.
 * The model holds the rows, filter, sort and grouping; the parts get a reference to it, and its
 * signals bring the filter box, the focused cell and the busy cursor back in step after a change.
 * Navigator clicks and shortcut keys end up as calls on the model, the view or the find bar, while
 * Refresh goes out as a signal for the owner to answer with new data. The parts depend on the
 * model, so it is built before them and outlives them.
 */
#include "lists/grid/view/list_grid.h"

#include "lists/grid/view/columns_dialog.h"
#include "lists/grid/view/filter_builder_dialog.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/find_bar.h"
#include "lists/grid/view/grid_style.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/group_by_box.h"
#include "shell/shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

// ---- GridFilterBox --------------------------------------------------------------------------

GridFilterBox::GridFilterBox(GridModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clear(new QToolButton(this))
    , m_text(new QLabel(this))
    , m_customize(new QToolButton(this)) {
    setObjectName(QStringLiteral("filterBox"));
    setAccessibleName(QStringLiteral("Filter"));
    // A plain child widget shows its parent's background; this makes it paint the Window colour
    // that the style sheet sets.
    setAutoFillBackground(true);
    m_clear->setObjectName(QStringLiteral("filterBoxClear"));
    m_clear->setText(QStringLiteral("X"));
    m_clear->setToolTip(QStringLiteral("Clear the filter"));
    // A screen reader would otherwise announce just the letter X.
    m_clear->setAccessibleName(m_clear->toolTip());
    m_clear->setAutoRaise(true);
    m_text->setObjectName(QStringLiteral("filterBoxText"));
    // The description can contain values from the filter; left to detect the format, the label
    // could take one with tags in it as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_customize->setObjectName(QStringLiteral("filterBoxCustomize"));
    m_customize->setText(QStringLiteral("Customize..."));
    m_customize->setAutoRaise(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_clear);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_customize);
    connect(m_clear, &QToolButton::clicked, this, [this] { guarded([this] { m_model.clearFilter(); }); });
    connect(m_customize, &QToolButton::clicked, this, &GridFilterBox::customizeRequested);
    connect(&m_model, &GridModel::stateChanged, this, &GridFilterBox::refresh);
    // Sets the text and hides or shows the box for the model's present state, since stateChanged
    // reports later changes only.
    refresh();
}

// Works on a copy of the present palette, so the other colour roles stay. The label draws with
// WindowText and the tool buttons with ButtonText, hence the same colour set twice; both children
// inherit it from this widget. The font comes from gridFont(), not from the sheet.
void GridFilterBox::setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet) {
    QPalette p = palette();
    p.setColor(QPalette::Window, toColor(sheet.filterBox.color));
    p.setColor(QPalette::WindowText, toColor(sheet.filterBox.textColor));
    p.setColor(QPalette::ButtonText, toColor(sheet.filterBox.textColor));
    setPalette(p);
    setFont(toFont(gridFont()));
}

QString GridFilterBox::text() const {
    return m_text->text();
}

void GridFilterBox::refresh() {
    m_text->setText(m_model.filterDescription());
    // A hidden box takes no room in the grid's layout, so the view gets its height.
    setHidden(!m_model.isFilterActive());
}

// ---- ListGrid -------------------------------------------------------------------------------

ListGrid::ListGrid(QWidget* parent)
    : QWidget(parent)
    , m_groupByBox(new GroupByBox(m_model, this))
    , m_view(new GridTableView(m_model, this))
    , m_filterBox(new GridFilterBox(m_model, this))
    , m_findBar(new FindBar(m_model, m_view, this))
    , m_navigator(new GridNavigator(m_model, this)) {
    // Members are initialised in the order the header declares them: the model before the parts
    // that refer to it, and the view before the find bar, which is handed it. Keep that order when
    // adding a part.
    setObjectName(QStringLiteral("cxGrid1"));
    auto* level = new QObject(this);
    level->setObjectName(QStringLiteral("cxGrid1Level1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupByBox);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_filterBox);
    layout->addWidget(m_findBar);
    layout->addWidget(m_navigator);
    addKeys();
    connect(m_navigator, &GridNavigator::buttonClicked, this, &ListGrid::navigate);
    connect(m_filterBox, &GridFilterBox::customizeRequested, this, &ListGrid::showFilterBuilder);
    connect(&m_model, &GridModel::stateChanged, this, &ListGrid::keepFocusShown);
    // The cursor is put back before the failure is rethrown, so a failed derivation doesn't leave
    // the grid looking busy.
    connect(&m_model, &GridModel::derivingChanged, this, [this](bool deriving) {
        if (deriving)
            m_view->viewport()->setCursor(Qt::BusyCursor);
        else
            m_view->viewport()->unsetCursor();
        if (!deriving)
            guarded([this] { m_model.rethrowDerivingFailure(); });
    });
    setGridStyleSheet(GridTableViewStyleSheetDevExpress());
}

ListGrid::~ListGrid() {
    // The parts read the model while they go; they must go before it does.
    delete m_navigator;
    // Left to Qt, the children would go in the QWidget destructor, which runs after m_model is
    // destroyed. The find bar also goes before the view it was given.
    delete m_findBar;
    delete m_filterBox;
    delete m_view;
    delete m_groupByBox;
}

void ListGrid::addKeys() {
    const auto key = [this](QKeySequence sequence, auto act) {
        auto* shortcut = new QShortcut(sequence, this);
        // The keys work while the focus is on the grid or a widget inside it, so two grids in one
        // window can use the same sequences without clashing.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The action is captured by value, since the shortcut outlives this function's locals.
        connect(shortcut, &QShortcut::activated, this, [act] { guarded(act); });
    };
    key(QKeySequence::Find, [this] { m_findBar->open(); });
    key(QKeySequence(Qt::Key_F3), [this] { m_findBar->findNext(); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { m_findBar->findPrevious(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { hideFocusedColumn(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), [this] { openColumnsDialog(m_model, m_view); });
}

void ListGrid::hideFocusedColumn() {
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && !m_model.isGrouped(current.column()))
        m_model.setColumnVisible(current.column(), false);
}

// The focused cell leaves a column being hidden for its neighbour, the right one first, so the
// keys and a screen reader go on from a cell the screen shows.
void ListGrid::keepFocusShown() {
    // The range check comes before column() is asked, as the view's current index may name a
    // column beyond those the model has now.
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || current.column() >= m_model.columnCount() ||
        m_model.column(current.column()).visible)
        return;
    // Neighbours are taken in visual order, not by column number. Grouped columns are passed over.
    // With the order 2, 0, 3, 1, column 1 just hidden and 3 grouped, nothing is found to the
    // right; going left skips 3 and stops at 0.
    const std::vector<int>& order = m_model.visualOrder();
    const auto at = std::find(order.begin(), order.end(), current.column());
    const auto shown = [&](int c) { return m_model.column(c).visible && !m_model.isGrouped(c); };
    auto next = std::find_if(at, order.end(), shown);
    if (next == order.end()) {
        const auto before = std::find_if(std::make_reverse_iterator(at), order.rend(), shown);
        if (before == order.rend())
            return;
        // A reverse iterator's base() is one place past the element it stands for, so one step
        // back gives the column found.
        next = std::prev(before.base());
    }
    // NoUpdate moves the focus along the same row and leaves the selected rows as they are.
    m_view->selectionModel()->setCurrentIndex(m_view->model()->index(current.row(), *next),
                                              QItemSelectionModel::NoUpdate);
}

void ListGrid::setColumns(std::initializer_list<std::pair<const char*, int>> columns) {
    std::vector<GridColumn> list;
    for (const auto& [name, width] : columns)
        list.push_back({QString::fromUtf8(name), width, true});
    // The moved vector picks the other overload, so this doesn't call itself.
    setColumns(std::move(list));
}

void ListGrid::setColumns(std::vector<GridColumn> columns) {
    m_model.setColumns(std::move(columns));
}

void ListGrid::setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet) {
    m_view->setGridStyleSheet(sheet);
    m_groupByBox->setGridStyleSheet(sheet);
    m_filterBox->setGridStyleSheet(sheet);
}

void ListGrid::setData(ColumnStorePtr rows) {
    m_model.setData(std::move(rows));
}

void ListGrid::expandAll() {
    m_model.expandAll();
}

void ListGrid::setButtonVisible(NavigatorButton button, bool visible) {
    m_navigator->setButtonVisible(button, visible);
}

void ListGrid::setButtonEnabled(NavigatorButton button, bool enabled) {
    m_navigator->setButtonEnabled(button, enabled);
}

void ListGrid::setInfoPanelVisible(bool visible) {
    m_navigator->setInfoPanelVisible(visible);
}

int ListGrid::columnPixelWidth(int column) const {
    return m_view->columnWidth(column);
}

int ListGrid::rowHeight() const {
    return m_view->rowHeight();
}

GridSheetSource ListGrid::sheetSource() const {
    return GridSheetSource(m_model, m_view->gridStyleSheet(), m_view->filterRowHeader()->headerHeight(),
                           rowHeight(), GridTableView::groupIndent());
}

// Blocks in the dialog's own event loop until it closes. The text operators setting is read here,
// so a change to it shows at the next opening. The result of exec() isn't needed, because the
// dialog has the model to work on.
void ListGrid::showFilterBuilder() {
    FilterBuilderDialog dialog(m_model, m_textOperators, this);
    dialog.exec();
}

void ListGrid::navigate(NavigatorButton button) {
    guarded([&] {
        switch (button) {
        case NavigatorButton::First:
            m_model.moveFirst();
            break;
        // The page size is asked of the view at each click, and the sign gives the direction: with
        // 20 rows to a page this moves by -20.
        case NavigatorButton::PriorPage:
            m_model.moveBy(-m_view->pageRows());
            break;
        case NavigatorButton::Prior:
            m_model.moveBy(-1);
            break;
        case NavigatorButton::Next:
            m_model.moveBy(1);
            break;
        case NavigatorButton::NextPage:
            m_model.moveBy(m_view->pageRows());
            break;
        case NavigatorButton::Last:
            m_model.moveLast();
            break;
        case NavigatorButton::Refresh:
            // The grid doesn't load data itself; whoever listens fetches the rows and passes them
            // to setData.
            emit refreshRequested();
            break;
        case NavigatorButton::SaveBookmark:
            m_model.saveBookmark();
            break;
        case NavigatorButton::GotoBookmark:
            m_model.gotoBookmark();
            break;
        case NavigatorButton::Filter:
            showFilterBuilder();
            break;
        default:
            break; // the editing buttons never act: the lists are read-only
        }
    });
}
