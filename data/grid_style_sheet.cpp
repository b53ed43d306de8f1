#include "data/grid_style_sheet.h"

QFont gridFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

namespace {

GridStyle style(QRgb color, QColor textColor = QColor()) {
    GridStyle s;
    s.color = QColor(color);
    s.textColor = textColor;
    return s;
}

GridStyle withFont(GridStyle s, bool bold) {
    s.hasFont = true;
    s.font = gridFont(bold);
    return s;
}

} // namespace

GridTableViewStyleSheetDevExpress::GridTableViewStyleSheetDevExpress()
    : caption(QStringLiteral("DevExpress"))
    , background(style(0xFFFBF0))
    , content(withFont(style(0xD9EAF7, Qt::black), false))
    , contentEven(style(0xD9EAF7, Qt::black))
    , contentOdd(style(0xEAF3FB, Qt::black))
    , filterBox(style(0xFFFFE1, Qt::black))
    , incSearch(style(0xFED547, Qt::black))
    , footer(withFont(style(0xFFFFE1, QColor(0x000080)), true))
    , group(style(0xF1EFE2))
    , groupByBox(style(0xFED547, Qt::black))
    , header(withFont(style(0x316AC5, Qt::white), true))
    , inactive(style(0xA4C4EB))
    , indicator(style(0xA4C4EB))
    , preview(withFont(style(0xFFFFE1, QColor(0x000080)), true))
    , selection(style(0x316AC5, Qt::white)) {}
