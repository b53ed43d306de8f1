#pragma once

#include "data/grid_style_sheet.h"

#include <QColor>
#include <QFont>

// The style sheet's plain values as the painter takes them.

// An invalid colour when the slot leaves it unset.
inline QColor toColor(const std::optional<StyleColor>& color) {
    return color ? QColor::fromRgb(*color) : QColor();
}

inline QFont toFont(const StyleFont& style) {
    QFont font(style.family);
    font.setPixelSize(style.pixelSize);
    font.setBold(style.bold);
    return font;
}

// The headers' and the data cells' fonts: the sheet's, else the grid font (bold for headers).
inline QFont headerFont(const GridTableViewStyleSheetDevExpress& sheet) {
    return toFont(sheet.header.font.value_or(gridFont(true)));
}

inline QFont contentFont(const GridTableViewStyleSheetDevExpress& sheet) {
    return toFont(sheet.content.font.value_or(gridFont()));
}
