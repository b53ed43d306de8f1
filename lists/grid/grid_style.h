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
