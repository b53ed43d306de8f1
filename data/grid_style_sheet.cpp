/*
 * Supplies the colours and fonts of one ready-made grid style sheet, whose constructor fills each
 * part through two small helpers.
 */
#include "data/grid_style_sheet.h"

StyleFont gridFont(bool bold) {
    return {QStringLiteral("MS Sans Serif"), 11, bold};
}

namespace {

constexpr StyleColor kBlack = 0x000000;
constexpr StyleColor kWhite = 0xFFFFFF;
constexpr StyleColor kNavy = 0x000080;

// A text colour left out stays unset, and the font is always unset here.
GridStyle style(StyleColor color, std::optional<StyleColor> textColor = std::nullopt) {
    return {color, textColor, std::nullopt};
}

// Works on its own copy and sets only the font, keeping the colours.
GridStyle withFont(GridStyle s, bool bold) {
    s.font = gridFont(bold);
    return s;
}

} // namespace

// Only content, footer, header and preview carry a font; contentEven and contentOdd leave theirs
// unset.
GridTableViewStyleSheetDevExpress::GridTableViewStyleSheetDevExpress()
    : caption(QStringLiteral("DevExpress"))
    , background(style(0xFFFBF0))
    , content(withFont(style(0xD9EAF7, kBlack), false))
    , contentEven(style(0xD9EAF7, kBlack))
    , contentOdd(style(0xEAF3FB, kBlack))
    , filterBox(style(0xFFFFE1, kBlack))
    , incSearch(style(0xFED547, kBlack))
    , footer(withFont(style(0xFFFFE1, kNavy), true))
    , group(style(0xF1EFE2))
    , groupByBox(style(0xFED547, kBlack))
    , header(withFont(style(0x316AC5, kWhite), true))
    , inactive(style(0xA4C4EB))
    , indicator(style(0xA4C4EB))
    , preview(withFont(style(0xFFFFE1, kNavy), true))
    , selection(style(0x316AC5, kWhite)) {}
