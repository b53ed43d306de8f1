#pragma once

#include "data/grid_style_sheet.h"
#include "shell/fonts.h"

#include <QColor>
#include <QFont>

// The style sheet's plain values as the painter takes them.

// An invalid colour when the slot leaves it unset.
inline QColor toColor(const std::optional<StyleColor>& color) {
    return color ? QColor::fromRgb(*color) : QColor();
}

// Drawn in a face that scales with the screen, the layout's sizes kept (shell/fonts.h).
inline QFont toFont(const StyleFont& style) {
    return scalableFont(style.family, style.pixelSize, style.bold);
}

// The headers' and the data cells' fonts: the sheet's, else the grid font (bold for headers).
inline QFont headerFont(const GridTableViewStyleSheetDevExpress& sheet) {
    return toFont(sheet.header.font.value_or(gridFont(true)));
}

inline QFont contentFont(const GridTableViewStyleSheetDevExpress& sheet) {
    return toFont(sheet.content.font.value_or(gridFont()));
}
