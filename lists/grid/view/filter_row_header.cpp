/*
 * Draws a grid's column headers with a row of filter editors under them, and turns mouse and keys
 * into calls on the model. A section's logical index is its model column and its visual index the
 * place on screen; headerHeight() parts the painted headers from the editors below. Widths, order,
 * visibility and filter texts flow both ways: syncFromModel copies them from the model with
 * m_syncing set, and the signal handlers write to the model or report a change only while it is
 * clear. A left press on a header is kept in m_pressed until it becomes a sort or a drag.
 */
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_style.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/grid_column_drag.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/header_menu.h"
#include "lists/grid/view/value_list_popup.h"
#include "shell/shell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

// ---- FilterRowEdit --------------------------------------------------------------------------

FilterRowEdit::FilterRowEdit(int column, QWidget* parent)
    : QLineEdit(parent)
    , m_column(column) {
    setFrame(false);
    // Tab from the rows leads on to the controls below them, not round the filter row.
    setFocusPolicy(Qt::ClickFocus);
    setObjectName(QStringLiteral("filterRowEdit%1").arg(column));
}

void FilterRowEdit::keyPressEvent(QKeyEvent* event) {
    // Escape works in two steps: with "ab" typed, the first clears the text, which also reports
    // the change, and the second goes back to the rows.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (text().isEmpty())
            emit leaveRequested();
        else
            clear();
        return;
    }
    if (isMenuKey(event)) {
        // The cell's own edit menu: passed on, the key would open the rows' column menu.
        const QPoint at = cursorRect().bottomLeft();
        // Sent, not posted, so the event is handled before this local object goes.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        QCoreApplication::sendEvent(this, &menu);
        return;
    }
    // Must come before the test below, which ignores modifiers and would take Alt+Down as a plain
    // Down.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        emit valueListRequested(m_column);
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit leaveRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Qt calls this for Tab and Shift+Tab. Returning true tells it that the focus was dealt with, so
// its own tab order is not followed; the header picks the next cell in moveFocus.
bool FilterRowEdit::focusNextPrevChild(bool next) {
    emit moveRequested(m_column, next);
    return true;
}

// ---- FilterRowHeader ------------------------------------------------------------------------

FilterRowHeader::FilterRowHeader(GridModel& model, GridTableView* view)
    : QHeaderView(Qt::Horizontal, view)
    , m_model(model)
    , m_view(view) {
    setObjectName(QStringLiteral("columnHeaders"));
    setSectionsClickable(true);
    setSectionsMovable(false); // moving goes through our own drag, which also feeds the group-by box
    setHighlightSections(false);
    setStretchLastSection(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true); // the value list's button shows under the pointer
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // There is one editor per section, so a new count means new editors.
    connect(this, &QHeaderView::sectionCountChanged, this, &FilterRowHeader::rebuildEditors);
    connect(this, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only a resize made in the header goes to the model. While syncFromModel runs, the width
        // has just come from there.
        if (!m_syncing)
            m_model.setColumnWidth(logical, size);
        placeEditors();
    });
    connect(this, &QHeaderView::sectionMoved, this, [this](int logical, int, int to) {
        if (!m_syncing)
            m_model.moveColumn(logical, to);
        placeEditors();
    });
    connect(this, &QHeaderView::geometriesChanged, this, &FilterRowHeader::placeEditors);
}

int FilterRowHeader::headerHeight() const {
    // Measured with the font paintSection draws with. Painting, hit tests and the editors'
    // position all rely on this height, so it is worked out in this one place.
    return layoutLineHeight(headerFont(m_view->gridStyleSheet())) + 7;
}

QRect FilterRowHeader::filterRowRect() const {
    // Where the last section ends in the viewport: sections 900 wide in all, scrolled by 200, end
    // at 700, and in a viewport 1000 wide the filter row stops there.
    const int end = length() - offset();
    return QRect(0, headerHeight(), std::min(end, viewport()->width()), m_filterHeight);
}

void FilterRowHeader::setFilterRowHeight(int height) {
    m_filterHeight = height;
    // Makes the view ask for sizeHint again, which includes the new height.
    updateGeometry();
    placeEditors();
}

QSize FilterRowHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(headerHeight() + m_filterHeight);
    return size;
}

// Null for a column without an editor, -1 included, so callers can pass an index unchecked.
FilterRowEdit* FilterRowHeader::filterEdit(int column) const {
    return column >= 0 && static_cast<size_t>(column) < m_edits.size() ? m_edits[static_cast<size_t>(column)]
                                                                       : nullptr;
}

void FilterRowHeader::rebuildEditors() {
    // Made anew rather than reused, as an editor's column is fixed when it is built. What was
    // typed comes back from the model's filter row text.
    for (FilterRowEdit* e : m_edits)
        delete e;
    m_edits.clear();
    for (int c = 0; c < count(); ++c) {
        auto* edit = new FilterRowEdit(c, viewport());
        edit->setFont(toFont(gridFont()));
        edit->setAccessibleName(m_model.headerText(c) + QStringLiteral(" filter"));
        // Set before textChanged is connected, so the model's own text is not reported as typed.
        edit->setText(m_model.filterRowText(c));
        connect(edit, &QLineEdit::textChanged, this, [this, c](const QString& text) {
            // syncFromModel is writing the text; it brings the prompt up to date itself at the
            // end, through placeEditors.
            if (m_syncing)
                return;
            emit filterTextChanged(c, text);
            updatePrompt();
        });
        connect(edit, &FilterRowEdit::moveRequested, this, &FilterRowHeader::moveFocus);
        connect(edit, &FilterRowEdit::valueListRequested, this, [this](int column) {
            // Opens under the column's left edge, or at the viewport's edge if the column is
            // partly scrolled away: a position of -40 becomes 0.
            openValueList(m_model, column, m_view,
                          viewport()->mapToGlobal(
                              QPoint(std::max(sectionViewportPosition(column), 0), headerHeight())));
        });
        connect(edit, &FilterRowEdit::leaveRequested, m_view,
                [this] { m_view->setFocus(Qt::OtherFocusReason); });
        m_edits.push_back(edit);
    }
    placeEditors();
    updatePrompt();
}

void FilterRowHeader::placeEditors() {
    const int top = headerHeight();
    for (int c = 0; c < static_cast<int>(m_edits.size()); ++c) {
        FilterRowEdit* edit = m_edits[static_cast<size_t>(c)];
        // There can be more editors than sections for a moment, until rebuildEditors has run.
        if (c >= count() || isSectionHidden(c)) {
            edit->hide();
            continue;
        }
        // One pixel stays free at the right and at the bottom: a section 80 wide gets an editor of
        // 79. A width of 0 is kept from going to -1.
        edit->setGeometry(sectionViewportPosition(c), top, std::max(sectionSize(c) - 1, 0),
                          m_filterHeight - 1);
        edit->show();
    }
    updatePrompt();
}

void FilterRowHeader::updatePrompt() {
    // The prompt sits in the first shown cell while the whole filter row is empty.
    const bool empty = std::all_of(m_edits.begin(), m_edits.end(),
                                   [](const FilterRowEdit* e) { return e->text().isEmpty(); });
    // The first shown column by place on screen, which need not be column 0. It stays -1 when all
    // are hidden, and then no cell gets the prompt.
    int first = -1;
    for (int v = 0; v < count() && first < 0; ++v) {
        if (!isSectionHidden(logicalIndex(v)))
            first = logicalIndex(v);
    }
    // Every editor is written, so the prompt leaves the cell that held it before.
    for (int c = 0; c < static_cast<int>(m_edits.size()); ++c)
        m_edits[static_cast<size_t>(c)]->setPlaceholderText(empty && c == first ? prompt() : QString());
}

void FilterRowHeader::moveFocus(int column, bool forward) {
    const int n = count();
    int v = visualIndex(column);
    // At most one full round: if no other column is shown, the last step comes back to the
    // starting one, and if none is shown nothing happens.
    for (int step = 0; step < n; ++step) {
        // Adding n keeps the remainder from going negative. With 4 columns, back from place 0
        // gives (0 - 1 + 4) % 4 = 3, and forward from 3 gives 0.
        v = (v + (forward ? 1 : -1) + n) % n;
        const int c = logicalIndex(v);
        if (!isSectionHidden(c)) {
            focusFilterEdit(c);
            return;
        }
    }
}

void FilterRowHeader::focusFilterEdit(int column) {
    FilterRowEdit* edit = filterEdit(column);
    if (!edit || isSectionHidden(column))
        return;
    // Scrolls first, so the focus does not go to a cell out of view.
    ensureSectionVisible(column);
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
}

// By the scroll bar rather than by a cell, so it holds when no row shows.
void FilterRowHeader::ensureSectionVisible(int c) {
    // The bar's value is compared with pixel positions. In a viewport 300 wide at 0, a section
    // from 280 to 400 scrolls to min(280, 100) = 100, just enough to show it. One from 280 to 700
    // does not fit: min(280, 400) = 280 shows its left edge.
    QScrollBar* bar = m_view->horizontalScrollBar();
    const int left = sectionPosition(c);
    const int right = left + sectionSize(c);
    if (left < bar->value())
        bar->setValue(left);
    else if (right > bar->value() + viewport()->width())
        bar->setValue(std::min(left, right - viewport()->width()));
}

void FilterRowHeader::syncFromModel() {
    // The calls below emit the same signals as a user's change; unmarked, they would write to the
    // model while it is being read.
    m_syncing = true;
    // Bounded by both counts, as the header and the model may differ for a moment.
    for (int c = 0; c < count() && c < m_model.columnCount(); ++c) {
        FilterRowEdit* edit = filterEdit(c);
        // Only when it differs: setText puts the cursor at the end, which would disturb someone
        // typing in the middle of the text.
        if (edit && edit->text() != m_model.filterRowText(c))
            edit->setText(m_model.filterRowText(c));
        // A grouped column has no section of its own on screen, even if it is marked visible.
        const bool hidden = m_model.isGrouped(c) || !m_model.column(c).visible;
        if (isSectionHidden(c) != hidden)
            setSectionHidden(c, hidden);
        // After the hiding, because a hidden section has size 0 and would seem to need a new width
        // each time.
        if (sectionSize(c) != m_model.column(c).width && !hidden)
            resizeSection(c, m_model.column(c).width);
    }
    const std::vector<int>& order = m_model.visualOrder();
    // Fills the places from the left. A section moved to v comes from its right, so the places
    // before v stay settled. From 0, 1, 2 to the order {2, 0, 1}, the first step moves column 2 to
    // the front and the others are then in place.
    for (int v = 0; v < static_cast<int>(order.size()) && v < count(); ++v) {
        if (visualIndex(order[static_cast<size_t>(v)]) != v)
            moveSection(visualIndex(order[static_cast<size_t>(v)]), v);
    }
    m_syncing = false;
    placeEditors();
    viewport()->update();
}

// ---- painting ---------------------------------------------------------------------------------

void FilterRowHeader::paintEvent(QPaintEvent* event) {
    // First, since the fills below cover what the base class drew there.
    QHeaderView::paintEvent(event);
    // Past the last section the headers and the filter row show the view's background.
    QPainter p(viewport());
    const int end = length() - offset();
    if (end < viewport()->width())
        p.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()),
                   toColor(m_view->gridStyleSheet().background.color));
    p.fillRect(filterRowRect(), Qt::white);
}

namespace {

constexpr int kFilterButton = 13;

// A down-pointing triangle in a box, filled in when the column's value list filters it.
void paintFilterButton(QPainter* painter, const QRect& box, const QColor& color, bool active) {
    painter->setPen(color);
    if (active)
        painter->fillRect(box, color.darker(130));
    // A one-pixel outline reaches one pixel past the given width and height, so the rectangle is
    // shrunk to stay inside the box.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    QPainterPath arrow;
    const QPoint c = box.center();
    arrow.moveTo(c.x() - 3, c.y() - 1);
    arrow.lineTo(c.x() + 4, c.y() - 1);
    arrow.lineTo(c.x() + 0.5, c.y() + 3);
    arrow.closeSubpath();
    painter->fillPath(arrow, active ? QColor(Qt::yellow) : color);
}

} // namespace

QRect FilterRowHeader::filterButtonRect(int column) const {
    // With the section's right edge at 200 and a header 21 high, the button starts at x = 200 - 13
    // - 3 = 184 and y = (21 - 13) / 2 = 4. Painting and the press test both use this, so the
    // button is clicked where it is drawn.
    const int right = sectionViewportPosition(column) + sectionSize(column);
    const int h = headerHeight();
    return {right - kFilterButton - 3, (h - kFilterButton) / 2, kFilterButton, kFilterButton};
}

bool FilterRowHeader::filterButtonShown(int column) const {
    // A column needs at least 40 pixels to have the button; a narrow one keeps the room for its
    // text. With a value list set, the button stays without the pointer, to show that the column
    // is filtered.
    return column >= 0 && sectionSize(column) > 3 * kFilterButton &&
           (column == m_hovered || m_model.valueList(column) != nullptr);
}

void FilterRowHeader::leaveEvent(QEvent* event) {
    if (m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
    QHeaderView::leaveEvent(event);
}

void FilterRowHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    int cellRightShift = 0;
    const GridStyle& style = m_view->gridStyleSheet().header;
    const QColor fill = toColor(style.color);
    const QColor text = toColor(style.textColor);
    // Only the header's part of the section; the filter row's strip below is left alone.
    const QRect cell(rect.left(), 0, rect.width(), headerHeight());
    painter->save();
    painter->fillRect(cell, fill);
    painter->setPen(fill.lighter(140));
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    painter->setPen(fill.darker(160));
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->setFont(headerFont(m_view->gridStyleSheet()));
    painter->setPen(text);
    QRect textRect = cell.adjusted(4, 0, -4, 0);
    if (filterButtonShown(logicalIndex)) {
        // filterButtonRect gives the place in the viewport, so the button is shifted along with
        // the section if rect starts elsewhere.
        paintFilterButton(
            painter,
            filterButtonRect(logicalIndex).translated(rect.left() - sectionViewportPosition(logicalIndex), 0),
            text, m_model.valueList(logicalIndex) != nullptr);
        textRect.setRight(textRect.right() - kFilterButton - 2);
        cellRightShift = kFilterButton + 2;
    }
    if (const auto order = m_model.sortOrder(logicalIndex)) {
        // A small triangle at the right: pointing up ascending, down descending.
        const int s = 4;
        // The arrow keeps left of the filter button: for a cell whose right() is 199 its middle is
        // at 191, or at 176 with the button shown.
        const QPoint c(cell.right() - 8 - cellRightShift, cell.center().y());
        QPainterPath arrow;
        if (*order == Qt::AscendingOrder) {
            arrow.moveTo(c.x() - s, c.y() + s / 2);
            arrow.lineTo(c.x() + s, c.y() + s / 2);
            arrow.lineTo(c.x(), c.y() - s / 2 - 1);
        } else {
            arrow.moveTo(c.x() - s, c.y() - s / 2);
            arrow.lineTo(c.x() + s, c.y() - s / 2);
            arrow.lineTo(c.x(), c.y() + s / 2 + 1);
        }
        arrow.closeSubpath();
        painter->fillPath(arrow, text);
        textRect.setRight(textRect.right() - 12);
    }
    // Keeps a long header text from running into the next section.
    painter->setClipRect(cell);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      m_model.headerText(logicalIndex));
    painter->restore();
}

// ---- mouse: resize, click to sort, drag to move or group ----------------------------------

bool FilterRowHeader::onResizeHandle(const QPoint& pos) const {
    // The grip lies on both sides of a border. With a margin of 4 and a section from 100 to 200, x
    // above 196 resizes this column and x below 104 the one before it.
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int visual = visualIndexAt(pos.x());
    if (visual < 0)
        return false;
    const int logical = logicalIndex(visual);
    const int left = sectionViewportPosition(logical);
    if (pos.x() > left + sectionSize(logical) - grip)
        return true;
    if (pos.x() < left + grip) {
        // The left grip needs a shown column before it; hidden ones have no edge to drag.
        for (int v = visual - 1; v >= 0; --v) {
            if (!isSectionHidden(logicalIndex(v)))
                return true;
        }
    }
    return false;
}

void FilterRowHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Resizing is left to QHeaderView, and so is a press outside the headers or with another
    // button. m_pressed is not set for these.
    if (event->button() != Qt::LeftButton || pos.y() >= headerHeight() || onResizeHandle(pos)) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    m_pressed = logicalIndexAt(pos);
    if (filterButtonShown(m_pressed) && filterButtonRect(m_pressed).contains(pos)) {
        // The press is used up here; left in m_pressed, its release would also sort the column.
        const int column = std::exchange(m_pressed, -1);
        event->accept();
        const QPoint at(sectionViewportPosition(column), headerHeight());
        openValueList(m_model, column, m_view, viewport()->mapToGlobal(at));
        return;
    }
    m_pressPos = pos;
    // The click sorts with the keys held at the press, even if they are let go before the release.
    m_pressModifiers = event->modifiers();
    event->accept();
}

void FilterRowHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The filter row does not count as hovering, so the button goes when the pointer moves down
    // into it.
    const int hovered = pos.y() < headerHeight() ? logicalIndexAt(pos) : -1;
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
    // No press of ours is waiting, so the base class gets the move and can carry on a resize.
    if (m_pressed < 0) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int column = m_pressed;
        // Cleared before the drag, which runs its own event loop, so that no later release counts
        // as a click.
        m_pressed = -1;
        startColumnDrag(column);
    }
}

void FilterRowHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed < 0) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    const int column = m_pressed;
    m_pressed = -1;
    // Letting go over another column calls the click off.
    if (logicalIndexAt(event->position().toPoint()) == column) {
        const Qt::KeyboardModifiers modifiers = m_pressModifiers;
        guarded([&] { m_model.sortClick(column, modifiers); });
    }
}

// Qt sends a double click in place of the second press. Treated as a press, it lets two quick
// clicks sort twice; on a grip it stays the header's own double click.
void FilterRowHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onResizeHandle(event->position().toPoint()))
        QHeaderView::mouseDoubleClickEvent(event);
    else
        mousePressEvent(event);
}

void FilterRowHeader::contextMenuEvent(QContextMenuEvent* event) {
    const int column = logicalIndexAt(event->pos());
    // Only the headers have the column menu; the filter row and the space past the last column go
    // to the base class.
    if (column < 0 || event->pos().y() >= headerHeight()) {
        QHeaderView::contextMenuEvent(event);
        return;
    }
    event->accept();
    popupHeaderMenu(m_model, column, this, event->globalPos());
}

void FilterRowHeader::startColumnDrag(int column) {
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data, hence the release().
    drag->setMimeData(GridColumnDrag{&m_model, column, false}.toMime().release());
    const QRect section(sectionViewportPosition(column), 0, sectionSize(column), headerHeight());
    drag->setPixmap(viewport()->grab(section));
    // The picture hangs from the pointer at the spot where the header was pressed.
    drag->setHotSpot(m_pressPos - section.topLeft());
    drag->exec(Qt::MoveAction);
}

// Gives the gap to drop into, from 0 to count(), rather than a column's place. Over the section at
// place 2, from 100 to 200, x = 140 gives 2 and x = 160 gives 3; past the last section it is
// count().
int FilterRowHeader::dropVisualIndex(int x) const {
    const int visual = visualIndexAt(x);
    if (visual < 0)
        return x < 0 ? 0 : count();
    const int logical = logicalIndex(visual);
    return x > sectionViewportPosition(logical) + sectionSize(logical) / 2 ? visual + 1 : visual;
}

void FilterRowHeader::dragEnterEvent(QDragEnterEvent* event) {
    // Other drags are not accepted, so they cannot be dropped on the header.
    if (GridColumnDrag::fromMime(event->mimeData(), &m_model))
        event->acceptProposedAction();
}

void FilterRowHeader::dragMoveEvent(QDragMoveEvent* event) {
    if (GridColumnDrag::fromMime(event->mimeData(), &m_model))
        event->acceptProposedAction();
}

void FilterRowHeader::dropEvent(QDropEvent* event) {
    const auto drag = GridColumnDrag::fromMime(event->mimeData(), &m_model);
    if (!drag)
        return;
    event->acceptProposedAction();
    int target = dropVisualIndex(event->position().toPoint().x());
    const int from = visualIndex(drag->column);
    // In A B C D, dropping B behind C gives gap 3, but with B taken out its place is 2: A C B D.
    // Moving left needs no change.
    if (from < target)
        --target; // the column leaves its old place first
    guarded([&] {
        if (drag->fromGroupByBox)
            m_model.ungroup(drag->column, target);
        else
            m_model.moveColumn(drag->column, target);
    });
}

void FilterRowHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    // After the base class, so the editors are placed by the header's new geometry.
    placeEditors();
}
