/*
 * Shows a one-column list of equally high rows and places them by arithmetic alone, so painting
 * and hit testing cost as much as the rows on screen, not the rows in the model. The vertical
 * scroll bar's value is the number of the top row; placing, painting, scrolling and finding a row
 * under a point all start from it. For screen readers, a factory wraps the view in an accessible
 * list that makes an entry per row on demand, and each entry reads and toggles its row through the
 * view's model. Changes of geometry drop those entries, and changes of the current row or of the
 * data are announced by row number.
 */
#include "lists/grid/view/value_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <unordered_map>

namespace {

// One entry as a screen reader reads it: a check box named with the value and its count.
class ValueListEntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ValueListEntryAccessible(ValueListView* view, int row)
        : m_view(view)
        , m_row(row) {}
    // A reader may hold an entry after the view, its model or its row has gone. index() follows
    // the view and model pointers unchecked, so whatever calls it tests this first.
    bool isValid() const override { return m_view && m_view->model() && m_row < m_view->model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? index().data(Qt::DisplayRole).toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // In screen coordinates. A row scrolled out of sight still gets a rectangle, above or below
    // the viewport.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid())
            return st;
        st.checkable = true;
        const auto check = static_cast<Qt::CheckState>(index().data(Qt::CheckStateRole).toInt());
        st.checked = check == Qt::Checked;
        st.checkStateMixed = check == Qt::PartiallyChecked;
        st.focusable = true;
        st.focused = m_view->hasFocus() && m_view->currentIndex() == index();
        st.selectable = true;
        st.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(index()));
        return st;
    }
    // The cast matters: the action interface is a second base at its own address inside the
    // object, and a void pointer to the object itself would be read as the wrong type.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name != toggleAction() || !isValid())
            return;
        // Only a full check counts as on, so a partly checked entry becomes checked, not
        // unchecked.
        const bool on = index().data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_view->model()->setData(index(), on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QModelIndex index() const { return m_view->model()->index(m_row, 0); }
    // Turns null when the view is destroyed, which isValid() relies on.
    QPointer<ValueListView> m_view;
    int m_row;
};

// The list: as many children as rows, each made when asked for and kept until the rows change.
class ValueListAccessible final : public QAccessibleWidget {
public:
    explicit ValueListAccessible(ValueListView* view)
        : QAccessibleWidget(view, QAccessible::List) {}
    // The entries are registered with Qt under ids and would otherwise outlive the list that made
    // them.
    ~ValueListAccessible() override { forget(); }
    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    // Registering hands the new entry to Qt's accessibility cache, so the map keeps its id and not
    // a pointer to own. A second request for the same row returns the same entry.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto it = m_children.find(index); it != m_children.end())
            return QAccessible::accessibleInterface(it->second);
        auto* item = new ValueListEntryAccessible(view(), index);
        m_children.emplace(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    // Looks through the entries made so far, which are the only ones a caller can have got from
    // child().
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [row, id] : m_children) {
            if (QAccessible::accessibleInterface(id) == child)
                return row;
        }
        return -1;
    }
    // The point comes in screen coordinates, while indexAt() wants those of the viewport.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex i = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return i.isValid() ? child(i.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex i = view()->currentIndex();
        return i.isValid() ? child(i.row()) : nullptr;
    }
    void forget() {
        for (const auto& [row, id] : m_children)
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

private:
    ValueListView* view() const { return static_cast<ValueListView*>(widget()); }
    // Row to id. Mutable because child() is const and fills it on demand.
    mutable std::unordered_map<int, QAccessible::Id> m_children;
};

// Qt asks with an object's class name; null leaves the object to other factories. The text must
// match the view's class name, or the view falls back to Qt's own accessible.
QAccessibleInterface* valueListFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ValueListView") && object && object->isWidgetType())
        return new ValueListAccessible(static_cast<ValueListView*>(object));
    return nullptr;
}

} // namespace

ValueListView::ValueListView(QWidget* parent)
    : QAbstractItemView(parent) {
    // A static's initializer runs once, so the factory is installed with the first view and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(valueListFactory);
        return true;
    }();
    (void)installed;
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // a value wider than the list keeps its count in sight
    setTextElideMode(Qt::ElideMiddle);
}

// Every placement below divides or multiplies by this, so all rows must share one height.
int ValueListView::rowHeight() const {
    return fontMetrics().height() + 4;
}

int ValueListView::firstRow() const {
    return verticalScrollBar()->value();
}

// Whole rows only: a viewport 210 high with rows of 20 gives 10, and the half row below is left to
// the callers. At least 1, so that a page step still moves in a very low viewport.
int ValueListView::rowsOnScreen() const {
    return std::max(1, viewport()->height() / rowHeight());
}

// With row 10 on top and rows of 20, row 12 starts at 40 and row 8 at -40, outside the viewport.
QRect ValueListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return {0, (index.row() - firstRow()) * rowHeight(), viewport()->width(), rowHeight()};
}

void ValueListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    const int row = index.row();
    const int first = firstRow();
    const int shown = rowsOnScreen();
    // A row already in full view stays put. With first 10 and 10 shown, row 19 moves nothing,
    // while row 20 sets the top to 20 - 10 + 1 = 11. The scroll bar clamps values beyond its
    // range.
    if (hint == PositionAtTop || (hint == EnsureVisible && row < first))
        verticalScrollBar()->setValue(row);
    else if (hint == PositionAtBottom || (hint == EnsureVisible && row >= first + shown))
        verticalScrollBar()->setValue(row - shown + 1);
    else if (hint == PositionAtCenter)
        verticalScrollBar()->setValue(row - shown / 2);
}

QModelIndex ValueListView::indexAt(const QPoint& point) const {
    // Integer division rounds towards zero, so a point just above the viewport would otherwise
    // count as the top row.
    if (!model() || point.y() < 0)
        return {};
    const int row = firstRow() + point.y() / rowHeight();
    return row < rows() ? model()->index(row, 0) : QModelIndex();
}

// No current entry counts as row 0, and moves without a case here, such as left and right, keep
// the row. The result is clamped: a page down from row 95 of 100 with 10 shown aims at 105 and
// lands on 99. An empty list returns early because the clamp needs at least one row.
QModelIndex ValueListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    if (rows() == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - rowsOnScreen();
        break;
    case MovePageDown:
        row = current + rowsOnScreen();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows() - 1;
        break;
    default:
        break;
    }
    return model()->index(std::clamp(row, 0, rows() - 1), 0);
}

// Only the rectangle's top left corner counts, so at most one entry is passed on; where it meets
// no row, the selection stays as it was.
void ValueListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QModelIndex i = indexAt(rect.topLeft());
    if (i.isValid() && selectionModel())
        selectionModel()->select(i, command);
}

QRegion ValueListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = firstRow();
    // One past the whole rows, to take in a row cut off at the bottom. Clipping each range to the
    // screen keeps the work independent of its length: rows 5 to 12 with row 10 on top give a
    // block of three rows from y 0.
    const int last = first + rowsOnScreen();
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region +=
                QRect(0, (top - first) * rowHeight(), viewport()->width(), (bottom - top + 1) * rowHeight());
    }
    return region;
}

void ValueListView::updateGeometries() {
    const int shown = rowsOnScreen();
    // The range counts rows, not pixels, which lets firstRow() use the value as it is. 100 rows
    // with 10 shown end at 90, so the last page is full; a list that fits gets 0.
    verticalScrollBar()->setRange(0, std::max(0, rows() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    // An entry knows just its row number, so after a change of rows a kept one would speak for
    // another value. Those dropped are made again when asked for.
    if (QAccessible::isActive()) {
        if (auto* iface = dynamic_cast<ValueListAccessible*>(QAccessible::queryAccessibleInterface(this)))
            iface->forget(); // the rows were others
    }
    QAbstractItemView::updateGeometries();
}

void ValueListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int first = firstRow();
    // Exclusive, and one more than the whole rows so that a partly visible last row is painted
    // too.
    const int last = std::min(rows(), first + rowsOnScreen() + 1);
    for (int row = first; row < last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        // A fresh option for each row, so the selected and focus flags set below don't carry over
        // to the next.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == currentIndex() && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// The offsets are in rows here, so the viewport can't be shifted by them as pixels; a repaint
// reads the new top row instead.
void ValueListView::scrollContentsBy(int, int) {
    viewport()->update();
}

void ValueListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child number is the row, the same numbering child() of the accessible list uses.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void ValueListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // Qt's own asks every changed row for its place: ten million of them at "(Select all)"
    if (topLeft == bottomRight)
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    viewport()->update();
    if (!QAccessible::isActive())
        return;
    // Only rows on screen are announced: a change of rows 0 to 9,999,999 with row 10 on top and 10
    // shown sends events for rows 10 to 20.
    const int first = std::max(topLeft.row(), firstRow());
    const int last = std::min(bottomRight.row(), firstRow() + rowsOnScreen());
    for (int row = first; row <= last; ++row) { // what a screen reader can see changed
        // Marks which state changed, not its new value; a reader gets that from the entry's
        // state().
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
}
