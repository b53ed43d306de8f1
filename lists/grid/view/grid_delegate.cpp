/*
 * Paints the grid's cells and shows their tooltips. For each cell, paint works out the row kind
 * and selection, has gridCellLook resolve colours and font from the style sheet, then hands over
 * to paintGroupBand or paintCell. The painter's clip and font set in paint are relied on by both,
 * and paintFound measures its text with that same font. The found mark is state kept between
 * paints: setFound stores it, and paintCell checks it against the cell being drawn.
 */
#include "lists/grid/view/grid_delegate.h"
#include "lists/grid/view/grid_style.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/grid_table_model.h"
#include "lists/grid/view/grid_table_view.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kPadding = 2;

} // namespace

// Selection outranks the group style, which outranks the alternating content styles. Display row 0
// is even and takes contentEven, row 1 takes contentOdd.
GridCellLook gridCellLook(const GridTableViewStyleSheetDevExpress& sheet, bool group, int displayRow,
                          GridCellSelection selection, const QStyleOptionViewItem& option) {
    const GridStyle& base = displayRow % 2 == 0 ? sheet.contentEven : sheet.contentOdd;
    const GridStyle* style = group ? &sheet.group : &base;
    if (selection == GridCellSelection::Focused)
        style = &sheet.selection;
    else if (selection == GridCellSelection::Unfocused)
        style = &sheet.inactive;

    using Color = std::optional<StyleColor> GridStyle::*;
    // Each colour is looked up on its own, so one style may supply the background and another the
    // text. If the selection style sets only its background, a selected data row 3 takes that
    // background, while its text colour comes from contentOdd, then content, then the palette.
    const auto pick = [&](Color member, const QColor& fallback) {
        if (style->*member)
            return toColor(style->*member);
        // Group rows skip the alternating style, or their unset colours would change with their
        // position.
        if (!group && base.*member)
            return toColor(base.*member);
        if (sheet.content.*member)
            return toColor(sheet.content.*member);
        return fallback;
    };
    // The font has a shorter path than the colours: a selected row whose style has no font goes
    // straight to content, without asking the even or odd style.
    const std::optional<StyleFont>& font = style->font ? style->font : sheet.content.font;
    return {pick(&GridStyle::color, option.palette.color(QPalette::Base)),
            pick(&GridStyle::textColor, option.palette.color(QPalette::Text)),
            font ? toFont(*font) : option.font};
}

GridItemDelegate::GridItemDelegate(GridTableView* view)
    : QStyledItemDelegate(view)
    , m_view(view) {}

// A tip label takes any text that looks like markup for markup, and the memo holds what the
// database holds: the tip gets it escaped, so "<b>" or "<img src=...>" reads as it is written,
// its spaces and line breaks kept.
bool GridItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::ToolTipRole).toString();
    if (text.isEmpty()) {
        // Moving onto a cell without a tip has to take down the one still shown for the previous
        // cell.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
                           QStringLiteral("</p>"),
                       view, option.rect);
    return true;
}

void GridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool group = index.data(GridTableModel::RowKindRole).toInt() == 1;
    GridCellSelection selection = GridCellSelection::None;
    if (option.state & QStyle::State_Selected)
        selection = m_view->gridHasFocus() ? GridCellSelection::Focused : GridCellSelection::Unfocused;
    const GridCellLook look = gridCellLook(m_view->gridStyleSheet(), group, index.row(), selection, option);

    painter->save();
    painter->fillRect(option.rect, look.background);
    // The clip keeps long values out of neighbouring cells, and it is what cuts the group band
    // into one slice per cell.
    painter->setClipRect(option.rect);
    painter->setFont(look.font);
    painter->setPen(look.text);
    if (group)
        paintGroupBand(painter, option, index, look.text);
    else
        paintCell(painter, option, index);
    painter->restore();
}

// One text across the row: every cell paints its own slice of the same band, with only a
// bottom line, so that the band reads as one merged cell.
void GridItemDelegate::paintGroupBand(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index, const QColor& text) const {
    // Band and glyph are placed for the whole row, not for this cell, so every column draws the
    // same picture at the same place and the clip keeps its own part.
    const QRect band = m_view->groupBand(index.row());
    const QRect glyph = m_view->expandGlyphRect(index.row());
    painter->setPen(option.palette.color(QPalette::Dark));
    painter->setBrush(Qt::white);
    // An outline one pixel wide covers one pixel more than its rectangle's size: a glyph 9 wide is
    // drawn from a rectangle 8 wide to stay within its 9 pixels.
    painter->drawRect(glyph.adjusted(0, 0, -1, -1));
    painter->setPen(Qt::black);
    const int mid = glyph.center().y();
    painter->drawLine(glyph.left() + 2, mid, glyph.right() - 2, mid);
    // The horizontal stroke alone is a minus for an open group; a closed one gets the vertical
    // stroke too, making a plus.
    if (!index.data(GridTableModel::ExpandedRole).toBool())
        painter->drawLine(glyph.center().x(), glyph.top() + 2, glyph.center().x(), glyph.bottom() - 2);
    painter->setPen(text);
    // With the glyph ending at 20 and the band at 100, the text starts at 26 and is 74 wide. A
    // band ending at 24 would give -2, which is raised to 0.
    const QRect textRect(glyph.right() + 6, band.top(), std::max(band.right() - glyph.right() - 6, 0),
                         band.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->setClipping(false);
    painter->setPen(m_view->gridLineColor());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
}

void GridItemDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QRect textRect = option.rect.adjusted(kPadding, 1, -kPadding, -1);
    const QString value = index.data(Qt::DisplayRole).toString();
    const bool memo = index.data(GridTableModel::MemoRole).toBool();
    // A memo wraps from the top left and ignores the model's alignment; other cells keep to a
    // single line.
    const int flags =
        memo ? int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap)
             : int(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::TextSingleLine);
    painter->drawText(textRect, flags, value);
    // The record number means something only within the result it was counted in, so the store is
    // compared too. The weak pointer does not keep an old result alive, and once that is gone it
    // locks to null instead of matching a new one.
    if (m_foundRecord >= 0 && index.column() == m_foundColumn && !memo &&
        m_view->grid().record(index.row()) == m_foundRecord && m_foundIn.lock() == m_view->grid().store())
        paintFound(painter, textRect, flags, value);
    painter->setClipping(false);
    painter->setPen(m_view->gridLineColor());
    // Only the right and bottom edges are drawn; the cells to the left and above supply the other
    // two, so lines are not doubled.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
}

void GridItemDelegate::setFound(int record, int column, const QString& text) {
    m_foundIn = m_view->grid().store();
    m_foundRecord = record;
    m_foundColumn = column;
    m_foundText = text;
    // The whole viewport is repainted because both the old mark and the new one may be visible.
    m_view->viewport()->update();
}

// Behind the found text, in the sheet's IncSearch colours; where folding changed the text's
// length (a "ß" found by "ss") the whole value is marked.
void GridItemDelegate::paintFound(QPainter* painter, const QRect& textRect, int flags,
                                  const QString& value) const {
    const GridStyle& style = m_view->gridStyleSheet().incSearch;
    // Only the first occurrence is marked, whatever its case.
    qsizetype at = value.indexOf(m_foundText, 0, Qt::CaseInsensitive);
    qsizetype length = m_foundText.size();
    if (at < 0) {
        at = 0;
        length = value.size();
    }
    const QFontMetrics metrics(painter->font());
    const int whole = metrics.horizontalAdvance(value);
    // QRect::right() is the last pixel inside, hence the + 1: in a rectangle from 0 to 99,
    // right-aligned text 30 wide starts at 70.
    const int left = (flags & Qt::AlignRight) ? textRect.right() + 1 - whole : textRect.left();
    // The width of the text before the match gives its offset: for "ll" in "Hello", the mark
    // starts after the width of "He".
    const int x = left + metrics.horizontalAdvance(value.left(at));
    const int w = metrics.horizontalAdvance(value.mid(at, length));
    // A value wider than its cell could put the mark outside it. The clip set below replaces the
    // cell's own, so the mark must already lie within the text rectangle.
    const QRect mark = QRect(x, textRect.top(), w, textRect.height()).intersected(textRect);
    // The same text drawn again over the mark, in its colours, so the rest keeps the row's.
    painter->save();
    painter->setClipRect(mark);
    painter->fillRect(mark, toColor(style.color));
    painter->setPen(toColor(style.textColor));
    painter->drawText(textRect, flags, value);
    painter->restore();
}
