// Where the grid's rows and cells are, how the cursor moves among them, and their painting.
// Rows have one height and the vertical scroll bar counts rows, so every place is computed
// from the top row; only the columns are kept, by the header.
#include "lists/grid/view/grid_style.h"
#include "lists/grid/view/grid_table_view.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_table_model.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

// Rounds toward minus infinity, so the rows above the viewport count from -1 up.
int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int clampToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

} // namespace

QHeaderView* GridTableView::horizontalHeader() const {
    return m_header;
}

int GridTableView::topRow() const {
    return verticalScrollBar()->value();
}

int GridTableView::rowAt(int y) const {
    const qint64 row = static_cast<qint64>(topRow()) + floorDiv(y, m_rowHeight);
    return row >= 0 && row < m_model.rowCount() ? static_cast<int>(row) : -1;
}

int GridTableView::rowViewportPosition(int row) const {
    return clampToInt((static_cast<qint64>(row) - topRow()) * m_rowHeight);
}

int GridTableView::columnAt(int x) const {
    return m_header->logicalIndexAt(x);
}

int GridTableView::columnViewportPosition(int column) const {
    return m_header->sectionViewportPosition(column);
}

int GridTableView::columnWidth(int column) const {
    return m_header->sectionSize(column);
}

QRect GridTableView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_model.rowCount() || isIndexHidden(index))
        return {};
    return QRect(columnViewportPosition(index.column()), rowViewportPosition(index.row()),
                 columnWidth(index.column()), m_rowHeight);
}

QModelIndex GridTableView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    return row < 0 || column < 0 ? QModelIndex() : m_tableModel->index(row, column);
}

int GridTableView::horizontalOffset() const {
    return m_header->offset();
}

int GridTableView::verticalOffset() const {
    return clampToInt(static_cast<qint64>(topRow()) * m_rowHeight);
}

bool GridTableView::isIndexHidden(const QModelIndex& index) const {
    return m_header->isSectionHidden(index.column());
}

void GridTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    const int row = index.row();
    const int page = pageRows();
    switch (hint) {
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(row - page + 1);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(row - page / 2);
        break;
    case EnsureVisible:
        ensureRowVisible(row);
        break;
    }
    if (!isIndexHidden(index))
        m_header->ensureSectionVisible(index.column());
}

// ---- the cursor -----------------------------------------------------------------------------

// The columns are the model's shown ones, left to right: grouped and hidden ones are skipped.
QModelIndex GridTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = m_model.rowCount();
    const std::vector<int> shown = m_model.shownColumns();
    if (rows == 0 || shown.empty())
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_tableModel->index(0, shown.front());
    int row = current.row();
    const auto found = std::find(shown.begin(), shown.end(), current.column());
    ptrdiff_t place = found == shown.end() ? 0 : found - shown.begin();
    const ptrdiff_t last = static_cast<ptrdiff_t>(shown.size()) - 1;
    const bool control = modifiers & Qt::ControlModifier;
    switch (action) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= pageRows();
        break;
    case MovePageDown:
        row += pageRows();
        break;
    case MoveLeft:
    case MovePrevious:
        place = std::max<ptrdiff_t>(place - 1, 0);
        break;
    case MoveRight:
    case MoveNext:
        place = std::min(place + 1, last);
        break;
    case MoveHome:
        place = 0;
        row = control ? 0 : row;
        break;
    case MoveEnd:
        place = last;
        row = control ? rows - 1 : row;
        break;
    }
    return m_tableModel->index(std::clamp(row, 0, rows - 1), shown[static_cast<size_t>(place)]);
}

QItemSelection GridTableView::wholeRows(int first, int last) const {
    return QItemSelection(m_tableModel->index(std::min(first, last), 0),
                          m_tableModel->index(std::max(first, last), m_tableModel->columnCount() - 1));
}

void GridTableView::indicatorPressed(int row, Qt::KeyboardModifiers modifiers) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex target = m_tableModel->index(row, std::max(keyboardColumn(), 0));
    const int anchor = m_model.selection().anchor();
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    if (modifiers & Qt::ShiftModifier && anchor >= 0)
        m_model.selectRows(anchor, row, RowSelection::Op::Select, true);
    else if (modifiers & Qt::ControlModifier)
        m_model.selectRows(row, row, RowSelection::Op::Toggle, false);
    else
        m_model.selectRows(row, row, RowSelection::Op::Select, false, true);
}

void GridTableView::selectAll() {
    m_model.selectAllRows();
}

// Qt leaves the selection alone on a move with Ctrl; Ctrl+Home and Ctrl+End go to the first and
// the last row as desktop grids do, selecting it, and with Shift selecting up to it. Ctrl+click and
// Ctrl+drag select or deselect as the pressed row was, read from the grid's own selection (Qt's
// is not kept).
QItemSelectionModel::SelectionFlags GridTableView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier &&
            (key->key() == Qt::Key_Home || key->key() == Qt::Key_End))
            return (key->modifiers() & Qt::ShiftModifier ? QItemSelectionModel::SelectCurrent
                                                         : QItemSelectionModel::ClearAndSelect) |
                   QItemSelectionModel::Rows;
    }
    QItemSelectionModel::SelectionFlags command = QAbstractItemView::selectionCommand(index, event);
    const bool mouse =
        event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove);
    if (!mouse || !(command & QItemSelectionModel::Toggle))
        return command;
    if (event->type() == QEvent::MouseButtonPress)
        m_ctrlDrag =
            m_model.isRowSelected(index.row()) ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
    return (command & ~QItemSelectionModel::Toggle) | m_ctrlDrag;
}

// Whole rows, from the row under the rectangle's top to the one under its bottom: the grid
// selects rows, so where the rectangle runs across the columns does not matter.
void GridTableView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect r = rect.normalized();
    const int top = rowAt(r.top());
    const int bottom = rowAt(r.bottom());
    if (top < 0 || bottom < 0 || m_tableModel->columnCount() == 0)
        return;
    selectionModel()->select(wholeRows(top, bottom), command);
}

// Only the part on screen: a selection of ten million rows is one band across the viewport.
QRegion GridTableView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = topRow();
    const int last = first + viewport()->height() / m_rowHeight + 1;
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region +=
                QRect(0, rowViewportPosition(top), viewport()->width(), (bottom - top + 1) * m_rowHeight);
    }
    return region;
}

// ---- the layout -----------------------------------------------------------------------------

void GridTableView::connectHeader() {
    const auto changed = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, changed);
    connect(m_header, &QHeaderView::sectionMoved, this, changed);
    connect(m_header, &QHeaderView::sectionCountChanged, this, changed);
    connect(m_header, &QHeaderView::geometriesChanged, this, &GridTableView::updateGeometries);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &GridTableView::fitColumn);
}

void GridTableView::reset() {
    QAbstractItemView::reset();
    // at once: a focused row is brought into view against the new number of rows
    updateGeometries();
    viewport()->update();
    m_indicator->update();
}

// The header above the rows, the row indicator left of them and the corner where they meet.
void GridTableView::updateGeometries() {
    if (m_placing || !m_corner)
        return;
    m_placing = true; // new margins resize the viewport, which lays the view out again
    const int left = m_indicator->sizeHint().width();
    const int top = m_header->sizeHint().height();
    setViewportMargins(left, top, 0, 0);
    const QRect shown = viewport()->geometry();
    m_indicator->setGeometry(shown.left() - left, shown.top(), left, shown.height());
    m_header->setGeometry(shown.left(), shown.top() - top, shown.width(), top);
    m_corner->setGeometry(shown.left() - left, shown.top() - top, left, top);
    m_corner->raise();
    updateScrollBars();
    m_placing = false;
    QAbstractItemView::updateGeometries();
}

// Vertically a step is a row and the last page ends on the last row; horizontally a pixel.
void GridTableView::updateScrollBars() {
    const int page = pageRows();
    QScrollBar* rows = verticalScrollBar();
    rows->setSingleStep(1);
    rows->setPageStep(page);
    rows->setRange(0, std::max(m_model.rowCount() - page, 0));
    QScrollBar* pixels = horizontalScrollBar();
    const int width = viewport()->width();
    pixels->setSingleStep(std::max(m_rowHeight, 1));
    pixels->setPageStep(width);
    pixels->setRange(0, std::max(m_header->length() - width, 0));
    m_header->setOffset(pixels->value());
}

void GridTableView::scrollContentsBy(int dx, int dy) {
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
    if (dy != 0)
        m_indicator->update();
}

int GridTableView::sizeHintForColumn(int column) const {
    const QFontMetrics metrics(font());
    int widest = QFontMetrics(m_header->font()).horizontalAdvance(m_model.headerText(column)) + 12;
    const int last = std::min(topRow() + pageRows(), m_model.rowCount() - 1);
    for (int row = topRow(); row <= last; ++row) {
        if (m_model.rowKind(row) == GridModel::RowKind::Data)
            widest = std::max(widest, metrics.horizontalAdvance(m_model.displayText(row, column)) + 5);
    }
    return widest;
}

void GridTableView::fitColumn(int column) {
    m_header->resizeSection(column, sizeHintForColumn(column));
}

// ---- painting -------------------------------------------------------------------------------

void GridTableView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    // only the rows under the area: a paint below the last row paints none
    const int first = topRow() + std::max(area.top(), 0) / m_rowHeight;
    const int last = std::min(topRow() + area.bottom() / m_rowHeight, m_model.rowCount() - 1);
    const QModelIndex focused = hasFocus() ? currentIndex() : QModelIndex();
    for (int row = first; row <= last; ++row)
        paintRow(painter, option, row, area, focused);
    if (!showsNoData())
        return;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, viewport()->width(), m_rowHeight * 2), Qt::AlignCenter, noDataText());
}

void GridTableView::paintRow(QPainter& painter, QStyleOptionViewItem& option, int row, const QRect& area,
                             const QModelIndex& focused) const {
    const QStyle::State base = option.state;
    const int y = rowViewportPosition(row);
    const bool selected = m_model.isRowSelected(row);
    for (int v = 0; v < m_header->count(); ++v) {
        const int column = m_header->logicalIndex(v);
        const int x = columnViewportPosition(column);
        const int width = columnWidth(column);
        if (m_header->isSectionHidden(column) || x > area.right() || x + width <= area.left())
            continue;
        const QModelIndex index = m_tableModel->index(row, column);
        option.rect = QRect(x, y, width, m_rowHeight);
        option.state = base;
        if (selected)
            option.state |= QStyle::State_Selected;
        if (index == focused)
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
    option.state = base;
}
