#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A colour as 0xRRGGBB.
using StyleColor = std::uint32_t;

// A font of the style sheet, sized in pixels as the windows are laid out.
struct StyleFont {
    QString family;
    int pixelSize = 11;
    bool bold = false;

    bool operator==(const StyleFont&) const = default;
};

// One slot of a grid style sheet. What a slot leaves unset comes from the view's default, so a
// slot only says what it changes.
struct GridStyle {
    std::optional<StyleColor> color;     // background
    std::optional<StyleColor> textColor; // foreground
    std::optional<StyleFont> font;
};

// The look of the list grids, held once by the data module and applied by every list grid:
// which colours and fonts paint the content rows, headers, group rows and panels. Plain
// values, so that the workbook can follow it without a window system.
struct GridTableViewStyleSheetDevExpress {
    GridTableViewStyleSheetDevExpress();

    QString caption;
    GridStyle background;  // the view's empty area
    GridStyle content;     // data cells when no even or odd style applies
    GridStyle contentEven; // display rows 0, 2, 4 ... (group rows counted)
    GridStyle contentOdd;  // display rows 1, 3, 5 ...
    GridStyle filterBox;
    GridStyle incSearch;
    GridStyle footer;
    GridStyle group;
    GridStyle groupByBox;
    GridStyle header;
    GridStyle inactive;  // the selected row while the grid does not have the focus
    GridStyle indicator; // the row indicator column
    GridStyle preview;
    GridStyle selection; // the selected row while the grid has the focus
};

// The grids' font: MS Sans Serif 8 pt, 11 pixels high.
StyleFont gridFont(bool bold = false);
