/*
 * Shows the columns the grid is grouped by as a row of header-like buttons, and turns clicks,
 * drags, drops and keys on them into sort, group and ungroup calls on the model. The grouping
 * itself is not kept here: layout, hit tests and painting read it afresh from the model, and
 * buttonRect() gives them the same places. What the box does keep is the level the keyboard is on
 * and the state of a mouse press, which ends as either a click or a drag. After a change, the
 * model's stateChanged signal brings the accessible name, the focus policy and the painting up to
 * date.
 */
#include "lists/grid/view/group_by_box.h"
#include "lists/grid/view/grid_style.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/grid_column_drag.h"
#include "lists/grid/view/header_menu.h"
#include "shell/shell.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 10;

} // namespace

GroupByBox::GroupByBox(GridModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("groupByBox"));
    setAcceptDrops(true);
    setAccessibleName(prompt());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // What the panel shows, for screen readers: the prompt, or the grouping columns in order.
    connect(&m_model, &GridModel::stateChanged, this, [this] {
        QStringList names;
        for (int c : m_model.groupedColumns())
            names << m_model.headerText(c);
        setAccessibleName(names.isEmpty() ? prompt()
                                          : QStringLiteral("Grouped by ") + names.join(QStringLiteral(", ")));
        // This only schedules the paint, so followGrouping(), connected next, has already brought
        // m_current back into range when paintFocus() uses it.
        update();
    });
    connect(&m_model, &GridModel::stateChanged, this, &GroupByBox::followGrouping);
    // The model may be grouped before the box exists; without this call Tab would pass the box by
    // until the next stateChanged.
    followGrouping();
}

// Tab stops here only while there is a grouped column to act on; the mouse never moves the
// focus here, so clicking a button leaves the rows focused as before.
void GroupByBox::followGrouping() {
    const int n = static_cast<int>(m_model.groupedColumns().size());
    // Keeps m_current a valid level when groups go away: on level 2 of three, losing one gives
    // clamp(2, 0, 1) = 1. With no groups the upper bound is held at 0 rather than -1, since clamp
    // needs its bounds in order.
    m_current = std::clamp(m_current, 0, std::max(n - 1, 0));
    setFocusPolicy(n > 0 ? Qt::TabFocus : Qt::NoFocus);
    if (n == 0 && hasFocus())
        focusNextChild();
}

QFont GroupByBox::headerFont() const {
    return ::headerFont(m_sheet);
}

void GroupByBox::setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet) {
    m_sheet = sheet;
    // The size hint follows the header font and the vertical policy is Fixed, so the layout has to
    // ask for the height again.
    updateGeometry();
    update();
}

QSize GroupByBox::sizeHint() const {
    // The same button height as in buttonRect(); change both together. With a line height of 13, h
    // is 20 and the box 16 + 20 + 10 = 46 high, which leaves the margin of 8 under the lowered
    // buttons too.
    const int h = layoutLineHeight(headerFont()) + 7;
    return QSize(200, 2 * kMargin + h + h / 2);
}

// Walks from the outermost level because each button starts where the widths before it end. With
// texts 40 and 60 wide, the buttons are 68 and 88 wide and start at x = 8 and 8 + 68 + 10 = 86. A
// level that does not exist gives an empty rectangle.
QRect GroupByBox::buttonRect(int level) const {
    const QFontMetrics fm(headerFont());
    const int h = layoutLineHeight(headerFont()) + 7;
    int x = kMargin;
    const std::vector<int>& grouped = m_model.groupedColumns();
    for (int l = 0; l < static_cast<int>(grouped.size()); ++l) {
        // The 28 covers what paintEvent() keeps clear of the text, 6 on the left and 18 on the
        // right for the arrow, and 4 to spare.
        const int w = fm.horizontalAdvance(m_model.headerText(grouped[static_cast<size_t>(l)])) + 28;
        // Each level sits a little lower than the one it nests in, as the groups do.
        const QRect r(x, kMargin + (l % 2) * (h / 2), w, h);
        if (l == level)
            return r;
        x += w + kGap;
    }
    return {};
}

int GroupByBox::levelAt(const QPoint& pos) const {
    for (int l = 0; l < static_cast<int>(m_model.groupedColumns().size()); ++l) {
        if (buttonRect(l).contains(pos))
            return l;
    }
    return -1;
}

// The place a drop would take among the groups, from 0 to n: the first button whose centre lies
// right of x. Height is ignored, so a drop above or below a button counts as well. With centres at
// 41 and 129, x = 100 gives 1, between the two.
int GroupByBox::dropPosition(int x) const {
    const int n = static_cast<int>(m_model.groupedColumns().size());
    for (int l = 0; l < n; ++l) {
        if (x < buttonRect(l).center().x())
            return l;
    }
    return n;
}

void GroupByBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), toColor(m_sheet.groupByBox.color));
    const std::vector<int>& grouped = m_model.groupedColumns();
    if (grouped.empty()) {
        p.setFont(toFont(gridFont()));
        p.setPen(toColor(m_sheet.groupByBox.textColor));
        p.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter, prompt());
        return;
    }
    const QColor headerFill = toColor(m_sheet.header.color);
    const QColor headerText = toColor(m_sheet.header.textColor);
    for (int l = 0; l < static_cast<int>(grouped.size()); ++l) {
        const QRect r = buttonRect(l);
        if (l > 0) {
            // A connector from the outer group's button to this one.
            const QRect prev = buttonRect(l - 1);
            p.setPen(Qt::black);
            p.drawLine(prev.right() - 4, prev.bottom() + 1, prev.right() - 4, r.center().y());
            p.drawLine(prev.right() - 4, r.center().y(), r.left() - 1, r.center().y());
        }
        p.fillRect(r, headerFill);
        p.setPen(headerFill.darker(160));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1
        // to stay inside the button.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setFont(headerFont());
        p.setPen(headerText);
        const int c = grouped[static_cast<size_t>(l)];
        p.drawText(r.adjusted(6, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter, m_model.headerText(c));
        // A grouped column without a sort order of its own is drawn as ascending.
        const bool ascending = m_model.sortOrder(c).value_or(Qt::AscendingOrder) == Qt::AscendingOrder;
        const QPoint m(r.right() - 9, r.center().y());
        QPolygon arrow;
        if (ascending)
            arrow << QPoint(m.x() - 4, m.y() + 2) << QPoint(m.x() + 4, m.y() + 2) << QPoint(m.x(), m.y() - 3);
        else
            arrow << QPoint(m.x() - 4, m.y() - 2) << QPoint(m.x() + 4, m.y() - 2) << QPoint(m.x(), m.y() + 3);
        p.setBrush(headerText);
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
        // Otherwise the outline of the next button would be filled with the arrow's colour.
        p.setBrush(Qt::NoBrush);
    }
    if (hasFocus())
        paintFocus(p);
}

void GroupByBox::paintFocus(QPainter& p) {
    QPen pen(toColor(m_sheet.header.textColor));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(buttonRect(m_current).adjusted(2, 2, -3, -3));
}

void GroupByBox::mousePressEvent(QMouseEvent* event) {
    // A press only arms the gesture; sorting waits for the release, so that a drag can still
    // begin. Other mouse buttons, or a press beside the buttons, leave -1 and start nothing.
    m_pressedLevel = event->button() == Qt::LeftButton ? levelAt(event->position().toPoint()) : -1;
    m_pressPos = event->position().toPoint();
}

void GroupByBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressedLevel < 0 ||
        (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int level = m_pressedLevel;
    // Disarmed before the drag runs its own event loop, so a later release cannot also count as a
    // click and sort the column.
    m_pressedLevel = -1;
    startDrag(level);
}

void GroupByBox::mouseReleaseEvent(QMouseEvent* event) {
    const int level = m_pressedLevel;
    m_pressedLevel = -1;
    // Released on another button or in a gap, the click is dropped. The match also proves the
    // level still exists, as levelAt() returns only levels the model has now.
    if (level < 0 || levelAt(event->position().toPoint()) != level)
        return;
    const int c = m_model.groupedColumns()[static_cast<size_t>(level)];
    guarded([&] { m_model.sortClick(c, Qt::NoModifier); });
}

void GroupByBox::startDrag(int level) {
    // The column is read before the drag: the grouping can change while exec() runs, and the level
    // might then stand for another column.
    const int c = m_model.groupedColumns()[static_cast<size_t>(level)];
    const QRect r = buttonRect(level);
    auto* drag = new QDrag(this);
    drag->setMimeData(GridColumnDrag{&m_model, c, true}.toMime().release());
    drag->setPixmap(grab(r));
    // Holds the picture at the point where it was pressed, not where the pointer was once the drag
    // began.
    drag->setHotSpot(m_pressPos - r.topLeft());
    // Dropped nowhere (outside the grid): the grouping is removed, the column returns.
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction)
        guarded([&] { m_model.ungroup(c); });
}

void GroupByBox::dragEnterEvent(QDragEnterEvent* event) {
    if (GridColumnDrag::fromMime(event->mimeData(), &m_model))
        event->acceptProposedAction();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent* event) {
    if (GridColumnDrag::fromMime(event->mimeData(), &m_model))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent* event) {
    const auto drag = GridColumnDrag::fromMime(event->mimeData(), &m_model);
    if (!drag)
        return;
    // Accepting also tells startDrag(), when the button came from this box, that the drop was
    // taken, so it does not ungroup the column afterwards.
    event->acceptProposedAction();
    int position = dropPosition(event->position().toPoint().x());
    if (drag->fromGroupByBox) {
        const auto& grouped = m_model.groupedColumns();
        const int from =
            static_cast<int>(std::find(grouped.begin(), grouped.end(), drag->column) - grouped.begin());
        // dropPosition() counted the dragged button as well, so places to its right move down by
        // one. With A, B, C grouped, dropping A between B and C gives 2, which becomes 1 once A is
        // left out.
        if (from < position)
            --position;
    }
    guarded([&] { m_model.groupBy(drag->column, position); });
}

// ---- keyboard ---------------------------------------------------------------------------------

void GroupByBox::keyPressEvent(QKeyEvent* event) {
    const std::vector<int>& grouped = m_model.groupedColumns();
    const int n = static_cast<int>(grouped.size());
    if (n == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // In range because n is above 0 here and followGrouping() clamps m_current on each
    // stateChanged.
    const int c = grouped[static_cast<size_t>(m_current)];
    if (isMenuKey(event)) {
        openMenu(m_current);
    } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // The arrows stop at the first and last button and do not wrap round.
        m_current = std::clamp(m_current + (event->key() == Qt::Key_Left ? -1 : 1), 0, n - 1);
        update();
        announceCurrent();
    } else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
               event->key() == Qt::Key_Enter) {
        guarded([&] { m_model.sortClick(c, Qt::NoModifier); });
    } else if (event->key() == Qt::Key_Delete) {
        guarded([&] { m_model.ungroup(c); });
    } else {
        QWidget::keyPressEvent(event);
    }
}

void GroupByBox::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for without the mouse belongs to the keyboard's button, wherever the pointer
    // is.
    const int level = event->reason() == QContextMenuEvent::Mouse ? levelAt(event->pos()) : m_current;
    // Covers -1 from a gap between buttons, and m_current = 0 while nothing is grouped. The
    // ignored event goes on to the parent widget.
    if (level < 0 || level >= static_cast<int>(m_model.groupedColumns().size())) {
        event->ignore();
        return;
    }
    event->accept();
    openMenu(level);
}

void GroupByBox::openMenu(int level) {
    const int c = m_model.groupedColumns()[static_cast<size_t>(level)];
    popupHeaderMenu(m_model, c, this, mapToGlobal(buttonRect(level).bottomLeft()));
}

void GroupByBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus may come back here from a menu whose Ungroup left nothing to stand on.
    if (m_model.groupedColumns().empty())
        focusNextPrevChild(event->reason() != Qt::BacktabFocusReason);
    update();
    announceCurrent();
}

// A screen reader hears which grouped column the keyboard is on; after the box's own focus,
// which Qt announces once this event is through.
void GroupByBox::announceCurrent() {
    if (!QAccessible::isActive())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the queued call runs, not when it was posted: if the focus has moved on
            // by then, as focusInEvent() itself may cause, nothing is announced. m_current is read
            // this late too, so the button announced is the one current at that moment.
            QAccessibleInterface* box = hasFocus() ? QAccessible::queryAccessibleInterface(this) : nullptr;
            if (QAccessibleInterface* button = box ? box->child(m_current) : nullptr) {
                QAccessibleEvent focused(button, QAccessible::Focus);
                QAccessible::updateAccessibility(&focused);
            }
        },
        Qt::QueuedConnection);
}

void GroupByBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
