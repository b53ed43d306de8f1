#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/grid_style.h"

#include "data/background_task.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_accessible.h"
#include "lists/grid/view/grid_delegate.h"
#include "lists/grid/view/grid_table_model.h"
#include "lists/grid/view/header_menu.h"
#include "lists/grid/view/value_list_popup.h"
#include "platform/platform.h"
#include "shell/shell.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// The top-left corner: the header's colour above, and the filter sign where the filter row
// meets the row indicator.
class FilterCorner final : public QWidget {
    Q_DISABLE_COPY_MOVE(FilterCorner)

public:
    explicit FilterCorner(GridTableView* view)
        : QWidget(view)
        , m_view(view) {
        setObjectName(QStringLiteral("filterCorner"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const GridTableViewStyleSheetDevExpress& sheet = m_view->gridStyleSheet();
        const int headerHeight = m_view->filterRowHeader()->headerHeight();
        p.fillRect(QRect(0, 0, width(), headerHeight), toColor(sheet.header.color));
        const QRect filter(0, headerHeight, width(), height() - headerHeight);
        p.fillRect(filter, toColor(sheet.indicator.color));
        p.setPen(toColor(sheet.indicator.color).darker(140));
        p.drawLine(filter.topRight(), filter.bottomRight());
        // A small funnel.
        const QPointF c = QRectF(filter).center();
        QPainterPath funnel;
        funnel.moveTo(c.x() - 4, c.y() - 4);
        funnel.lineTo(c.x() + 4, c.y() - 4);
        funnel.lineTo(c.x() + 1, c.y());
        funnel.lineTo(c.x() + 1, c.y() + 4);
        funnel.lineTo(c.x() - 1, c.y() + 4);
        funnel.lineTo(c.x() - 1, c.y());
        funnel.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(funnel, Qt::black);
    }

private:
    GridTableView* m_view;
};

} // namespace

// ---- GridSelectionModel ---------------------------------------------------------------------

// Qt's item views make the desktop's extended selection through a selection model; this one hands
// each change to the grid's model, which keeps the rows as runs and carries them by record
// through sorts, filters and groups. Qt's own ranges stay empty: it compares them pairwise at
// every change, which a selection carried through a sort of a million rows would make endless.
class GridSelectionModel final : public QItemSelectionModel {
    Q_DISABLE_COPY_MOVE(GridSelectionModel)

public:
    explicit GridSelectionModel(GridTableView* view)
        : QItemSelectionModel(view->model(), view)
        , m_view(view) {}

    void select(const QModelIndex& index, SelectionFlags command) override {
        select(QItemSelection(index, index), command);
    }
    void select(const QItemSelection& selection, SelectionFlags command) override;

private:
    GridTableView* m_view;
};

// The grid selects whole rows: an item selection is the run of rows it spans. An extension runs
// from the anchor to the row the pointer or the focus went to.
void GridSelectionModel::select(const QItemSelection& selection, SelectionFlags command) {
    GridModel& grid = m_view->grid();
    if (!(command & (Select | Deselect | Toggle)) || selection.isEmpty()) {
        if (command & Clear)
            grid.clearSelection();
        return;
    }
    int first = INT_MAX, last = INT_MIN;
    for (const QItemSelectionRange& range : selection) {
        first = std::min(first, range.top());
        last = std::max(last, range.bottom());
    }
    const bool extend = command & Current;
    if (extend && grid.selection().anchor() >= 0) {
        first = grid.selection().anchor();
        last = m_view->m_pointerRow >= 0 ? m_view->m_pointerRow : std::max(currentIndex().row(), 0);
    }
    const RowSelection::Op op = command & Toggle     ? RowSelection::Op::Toggle
                                : command & Deselect ? RowSelection::Op::Deselect
                                                     : RowSelection::Op::Select;
    grid.selectRows(first, last, op, extend, command & Clear);
}

// ---- RowIndicator ---------------------------------------------------------------------------

RowIndicator::RowIndicator(GridTableView* view)
    : QWidget(view)
    , m_view(view) {
    setObjectName(QStringLiteral("rowIndicator"));
}

QSize RowIndicator::sizeHint() const {
    return QSize(12, m_view->rowHeight());
}

void RowIndicator::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const GridTableViewStyleSheetDevExpress& sheet = m_view->gridStyleSheet();
    const GridModel& model = m_view->grid();
    const QColor fill = toColor(sheet.indicator.color);
    const int height = m_view->rowHeight();
    const QRect area = event->rect();
    int y = 0;
    for (int row = m_view->topRow(); row < model.rowCount() && y <= area.bottom(); ++row, y += height) {
        if (y + height <= area.top())
            continue;
        const QRect rect(0, y, width(), height);
        p.fillRect(rect, fill);
        p.setPen(fill.darker(140));
        p.drawLine(rect.topRight(), rect.bottomRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        if (row == model.focusedRow()) {
            const QPointF c = QRectF(rect).center();
            QPainterPath arrow;
            arrow.moveTo(c.x() - 2, c.y() - 4);
            arrow.lineTo(c.x() + 2, c.y());
            arrow.lineTo(c.x() - 2, c.y() + 4);
            arrow.closeSubpath();
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(arrow, Qt::black);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    if (y <= area.bottom()) // below the last row, the view's empty area
        p.fillRect(QRect(0, y, width(), area.bottom() - y + 1), toColor(sheet.background.color));
}

void RowIndicator::mousePressEvent(QMouseEvent* event) {
    const int row = m_view->rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0)
        m_view->indicatorPressed(row, event->modifiers());
}

// A scroll area scrolls by the wheel over its viewport only; the indicator's rows are the same.
void RowIndicator::wheelEvent(QWheelEvent* event) {
    m_view->indicatorWheel(event);
}

// ---- GridTableView --------------------------------------------------------------------------

GridTableView::GridTableView(GridModel& model, QWidget* parent)
    : QAbstractItemView(parent)
    , m_model(model)
    , m_copy(new BackgroundTask(this))
    , m_tableModel(new GridTableModel(model, this))
    , m_header(new FilterRowHeader(model, this))
    , m_indicator(new RowIndicator(this))
    , m_corner(new FilterCorner(this))
    , m_accessibility(new GridAccessibility(this)) {
    setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    connect(m_copy, &BackgroundTask::finished, this, &GridTableView::copyEnded);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &GridTableView::clipboardChanged);
    setModel(m_tableModel);
    QItemSelectionModel* qtSelection = selectionModel();
    setSelectionModel(new GridSelectionModel(this));
    delete qtSelection;
    m_header->setModel(m_tableModel);
    connectHeader();
    setItemDelegate(new GridItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAccessibleName(QStringLiteral("cxGrid1DBTableView1"));

    connect(m_header, &FilterRowHeader::filterTextChanged, this, [this](int column, const QString& text) {
        guarded([&] { m_model.setFilterRowText(column, text); });
    });
    connect(&m_model, &GridModel::stateChanged, m_header, &FilterRowHeader::syncFromModel);
    connect(&m_model, &GridModel::rowsChanged, m_header, &FilterRowHeader::syncFromModel);
    connect(&m_model, &GridModel::focusChanged, this, &GridTableView::syncFocus);
    // rows arriving: the scroll bar grows, the rows on screen stay where they are
    connect(&m_model, &GridModel::rowsAdded, this, [this] {
        updateGeometries();
        viewport()->update();
        m_indicator->update();
    });
    connect(&m_model, &GridModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_model, &GridModel::stateChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &FilterRowHeader::placeEditors);
    applyStyle();
    m_header->syncFromModel();
}

void GridTableView::setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet) {
    m_sheet = sheet;
    applyStyle();
}

void GridTableView::applyStyle() {
    const QFont font = contentFont(m_sheet);
    setFont(font);
    m_rowHeight = std::max(layoutLineHeight(font) + 5, 17);
    m_header->setFont(headerFont(m_sheet));
    m_header->setFilterRowHeight(m_rowHeight + 1);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, toColor(m_sheet.background.color));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    updateGeometries();
    viewport()->update();
    m_header->viewport()->update();
}

int GridTableView::pageRows() const {
    return std::max(viewport()->height() / m_rowHeight, 1);
}

bool GridTableView::gridHasFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

QRect GridTableView::groupBand(int row) const {
    int left = INT_MAX, right = INT_MIN;
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(c))
            continue;
        left = std::min(left, columnViewportPosition(c));
        right = std::max(right, columnViewportPosition(c) + columnWidth(c) - 1);
    }
    if (left > right)
        return {};
    const int level = m_model.rowLevel(row);
    return QRect(QPoint(left + level * groupIndent(), rowViewportPosition(row)),
                 QPoint(right, rowViewportPosition(row) + rowHeight() - 1));
}

QRect GridTableView::expandGlyphRect(int row) const {
    const QRect band = groupBand(row);
    return QRect(band.left() + 4, band.center().y() - 4, 9, 9);
}

bool GridTableView::showsNoData() const {
    return m_model.rowCount() == 0;
}

void GridTableView::syncFocus(int row) {
    m_indicator->update();
    if (row < 0 || row >= m_tableModel->rowCount() || currentIndex().row() == row)
        return;
    m_syncingFocus = true;
    int column = m_currentColumn;
    if (column < 0 || column >= m_tableModel->columnCount() || m_header->isSectionHidden(column)) {
        const std::vector<int> shown = m_model.shownColumns();
        column = shown.empty() ? 0 : shown.front();
    }
    // Keep the horizontal position: a filter keystroke must not scroll the typed-in column away.
    const int horizontal = horizontalScrollBar()->value();
    // the model selected what goes with its focus already
    selectionModel()->setCurrentIndex(m_tableModel->index(row, column), QItemSelectionModel::NoUpdate);
    horizontalScrollBar()->setValue(horizontal);
    ensureRowVisible(row);
    m_syncingFocus = false;
}

void GridTableView::ensureRowVisible(int row) {
    const int top = verticalScrollBar()->value();
    const int rows = pageRows();
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row >= top + rows)
        verticalScrollBar()->setValue(row - rows + 1);
}

// The reader hears of the focused cell from the grid's accessibility, by the grid's numbering.
void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    m_accessibility->announceFocus();
    if (current.isValid())
        m_currentColumn = current.column();
    if (!m_syncingFocus && current.isValid())
        m_model.moveFocus(current.row()); // the selection follows what the view selects
    m_indicator->update();
}

void GridTableView::toggleGroup(int row, bool expand) {
    guarded([&] { m_model.setExpanded(row, expand); });
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        copyFocusedValue();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (isMenuKey(event)) {
        openColumnMenu();
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        openColumnValueList();
        return;
    }
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::ControlModifier) {
        m_header->focusFilterEdit(keyboardColumn());
        return;
    }
    const int row = currentIndex().row();
    if (row >= 0 && row < m_model.rowCount() && m_model.rowKind(row) == GridModel::RowKind::Group &&
        groupKey(event->key(), row))
        return;
    QAbstractItemView::keyPressEvent(event);
}

// The keys of a focused group row; false for any other key.
bool GridTableView::groupKey(int key, int row) {
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Right:
        toggleGroup(row, true);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Left:
        toggleGroup(row, false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggleGroup(row, !m_model.isExpanded(row));
        return true;
    case Qt::Key_Asterisk:
        guarded([&] { m_model.expandBelow(row); });
        return true;
    default:
        return false;
    }
}

int GridTableView::keyboardColumn() const {
    const int current = currentIndex().column();
    if (currentIndex().isValid() && !m_header->isSectionHidden(current))
        return current;
    const std::vector<int> shown = m_model.shownColumns(); // left to right
    return shown.empty() ? -1 : shown.front();
}

// Under the focused cell while it shows, else under the column's header.
void GridTableView::openColumnMenu() {
    const int column = keyboardColumn();
    if (column < 0)
        return;
    const QRect cell = visualRect(currentIndex());
    QPoint at;
    if (currentIndex().isValid() && viewport()->rect().intersects(cell))
        at = viewport()->mapToGlobal(QPoint(std::max(cell.left(), 0), cell.bottom()));
    else
        at = m_header->viewport()->mapToGlobal(
            QPoint(std::max(m_header->sectionViewportPosition(column), 0), m_header->headerHeight()));
    popupMenu(column, at);
}

// Under the focused column's header, as a spreadsheet's autofilter drops down.
void GridTableView::openColumnValueList() {
    const int column = keyboardColumn();
    if (column < 0)
        return;
    const QPoint at = m_header->viewport()->mapToGlobal(
        QPoint(std::max(m_header->sectionViewportPosition(column), 0), m_header->height()));
    openValueList(m_model, column, this, at);
}

// On a data cell the menu starts with the cell's own items.
void GridTableView::popupMenu(int column, const QPoint& globalPos) {
    const int row = currentIndex().isValid() && currentIndex().column() == column ? currentIndex().row() : -1;
    const MenuCell cell{row, [this] { copySelection(); }, [this] { copyFocusedValue(); }};
    popupHeaderMenu(m_model, column, this, globalPos, &cell);
}

// A right click on a cell focuses it first, unless its row is among those selected, which a copy
// from the menu then takes as they are.
void GridTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || isIndexHidden(index))
        return;
    if (!m_model.isRowSelected(index.row()))
        setCurrentIndex(index);
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    popupMenu(index.column(), event->globalPos());
}

void GridTableView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (event->button() == Qt::LeftButton && row >= 0 && m_model.rowKind(row) == GridModel::RowKind::Group &&
        expandGlyphRect(row).adjusted(-2, -2, 2, 2).contains(pos)) {
        setFocus(Qt::MouseFocusReason);
        m_model.setFocusedRow(row);
        toggleGroup(row, !m_model.isExpanded(row));
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void GridTableView::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    const int rows = m_model.rowCount();
    if (rows > 0) // above the first row or below the last, a drag reaches it
        m_pointerRow = row >= 0 ? row : event->position().y() < 0 ? 0 : rows - 1;
    QAbstractItemView::mouseMoveEvent(event);
    m_pointerRow = -1;
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0 && m_model.rowKind(row) == GridModel::RowKind::Group) {
        toggleGroup(row, !m_model.isExpanded(row));
        return;
    }
    QAbstractItemView::mouseDoubleClickEvent(event);
}

void GridTableView::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    viewport()->update();
    m_accessibility->announceFocus();
}

void GridTableView::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

namespace {

// The rows as text, one record on one line and one value in one cell; it looks at the current
// task's Cancel as it goes.
QString rowsText(const GridModel& model, const RowRuns& spans) {
    const std::vector<int> columns = model.shownColumns();
    const auto clean = [](QString text) {
        for (QChar& ch : text) {
            if (ch == u'\t' || ch == u'\n' || ch == u'\r')
                ch = u' ';
        }
        return text;
    };
    QString out;
    QStringList cells;
    for (int c : columns)
        cells << clean(model.headerText(c));
    out += cells.join(u'\t') + u'\n';
    size_t done = 0;
    for (const RowSpan& span : spans) {
        for (int r = span.first; r <= span.last && r < model.rowCount(); ++r, ++done) {
            if (done % 4096 == 0)
                stopIfCancelled();
            if (model.rowKind(r) == GridModel::RowKind::Group) {
                out += clean(model.groupText(r)) + u'\n';
                continue;
            }
            cells.clear();
            for (int c : columns)
                cells << clean(model.displayText(r, c));
            out += cells.join(u'\t') + u'\n';
        }
    }
    return out;
}

size_t rowsIn(const RowRuns& spans) {
    size_t rows = 0;
    for (const RowSpan& span : spans)
        rows += static_cast<size_t>(span.last - span.first + 1);
    return rows;
}

// Below this many rows the text is made at once: the wait would not show.
constexpr size_t kCopyInBackground = 20000;

} // namespace

// The selection as spans of rows, in order and apart: a selection of every row of ten million
// is one span, not a list of ten million.
RowRuns GridTableView::selectedSpans() const {
    RowRuns spans = m_model.selection().spans();
    if (spans.empty() && m_model.focusedRow() >= 0)
        spans = LargeVector<RowSpan>{{m_model.focusedRow(), m_model.focusedRow()}};
    return spans;
}

QString GridTableView::selectionText() const {
    return rowsText(m_model, selectedSpans());
}

// A large copy: the rows as they were when it was asked for, frozen, and the text made of them.
struct GridTableView::CopyJob {
    std::shared_ptr<const GridModel> model; // made and dropped on the window thread
    RowRuns rows;
    std::shared_ptr<QString> text = std::make_shared<QString>();
};

bool GridTableView::copying() const {
    return m_copy->running() || m_nextCopy;
}

// A result still arriving is copied once it is whole, as it is exported.
void GridTableView::copySelection() {
    if (m_model.arriving())
        return;
    RowRuns rows = selectedSpans();
    m_copy->cancel(); // whatever is under way is not what the user wants on the clipboard now
    m_nextCopy.reset();
    if (rowsIn(rows) < kCopyInBackground) {
        viewport()->unsetCursor();
        putOnClipboard(rowsText(m_model, rows));
        return;
    }
    auto job = std::make_shared<CopyJob>(
        CopyJob{std::shared_ptr<const GridModel>(m_model.frozenCopy()), std::move(rows)});
    m_clipboardAtCopy = clipboardMark();
    viewport()->setCursor(Qt::BusyCursor);
    if (m_copy->running())
        m_nextCopy = std::move(job); // once the cancelled one has stopped, within milliseconds
    else
        startCopy(std::move(job));
}

void GridTableView::copyFocusedValue() {
    if (m_model.arriving())
        return;
    const QModelIndex index = currentIndex();
    const int row = index.row();
    if (!index.isValid() || row >= m_model.rowCount() || m_model.rowKind(row) != GridModel::RowKind::Data ||
        isIndexHidden(index))
        return;
    m_copy->cancel();
    m_nextCopy.reset();
    viewport()->unsetCursor();
    putOnClipboard(m_model.displayText(row, index.column()));
}

void GridTableView::startCopy(std::shared_ptr<CopyJob> job) {
    m_copied = job->text;
    m_copy->start([job = std::move(job)] { *job->text = rowsText(*job->model, job->rows); });
}

void GridTableView::copyEnded() {
    const std::shared_ptr<QString> copied = std::move(m_copied);
    if (m_nextCopy) { // what ended was cancelled by this one
        startCopy(std::exchange(m_nextCopy, nullptr));
        return;
    }
    viewport()->unsetCursor();
    guarded([&] {
        m_copy->rethrowFailure();
        if (m_copy->succeeded())
            putOnClipboard(*copied);
    });
}

// Who holds the clipboard, and which of our own data it is. The pointer is only compared: a
// change makes its new data before the old one goes, so it never equals the one it replaced.
GridTableView::ClipboardMark GridTableView::clipboardMark() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return {clipboard->ownsClipboard(), clipboard->mimeData()};
}

namespace {

// A copy of millions of rows is hundreds of megabytes, which take the system a tenth of a second
// to take back: let go of on the window thread, it would stall it for as long.
void releaseBesideTheWindowThread(QString text) {
    constexpr qsizetype kLarge = 1 << 20;
    if (text.size() < kLarge)
        return;
    QThreadPool::globalInstance()->start([held = std::move(text)]() mutable {
        if (held.isDetached()) // the last holder: its pages are no one else's
            platform::discardPages(held.data(), static_cast<size_t>(held.size()) * sizeof(QChar));
        held = QString();
    });
}

} // namespace

// What this view puts there is known by its data, so that the notice of it is told from
// another view's copy or another program's: the view has decided about its own copies already.
void GridTableView::putOnClipboard(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    m_placed = data; // before the clipboard takes it: the notice may come from within
    // The view holds the text too, so that the clipboard dropping it frees nothing here.
    QString previous = std::exchange(m_onClipboard, text);
    QGuiApplication::clipboard()->setMimeData(data);
    releaseBesideTheWindowThread(std::move(previous));
}

// Whether the clipboard holds something a copy under way would overwrite and that came after
// it was asked for. A display server tells of a change late, through its own events, so a
// notice can follow a Ctrl+C pressed after the change it tells of (Qt's echo of a clear made
// in this program, or another program's change when the key press did not come through the
// server). Notices that find this view's own data, the same data of this program as the Ctrl+C
// found, or an empty clipboard (nothing there to lose) leave the copy alone. One program's
// data cannot be told from the next one's (Qt names neither the owner nor the time of a
// change), so finding another program's cancels the copy: what the user may have put there
// is kept.
bool GridTableView::clipboardHoldsNewer(const ClipboardMark& now) const {
    if (m_placed && now.data == m_placed)
        return false;
    if (now.owned)
        return !(m_clipboardAtCopy.owned && now.data == m_clipboardAtCopy.data);
    return now.data && !now.data->formats().isEmpty();
}

void GridTableView::clipboardChanged() {
    const ClipboardMark now = clipboardMark();
    if (now.data != m_placed) {
        m_placed = nullptr; // gone: its address may be another's next
        releaseBesideTheWindowThread(std::exchange(m_onClipboard, QString()));
    }
    if (!copying() || !clipboardHoldsNewer(now))
        return;
    m_copy->cancel();
    m_nextCopy.reset();
    if (!m_copy->running())
        viewport()->unsetCursor();
}
