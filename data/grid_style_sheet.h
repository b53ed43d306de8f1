#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// One slot of a grid style sheet. An invalid colour or an unset font leaves that property to
// the view's default, so a slot only says what it changes.
struct GridStyle {
    QColor color;     // background
    QColor textColor; // foreground
    bool hasFont = false;
    QFont font;
};

// The look of the list grids, held once by the data module and applied by every list grid:
// which colours and fonts paint the content rows, headers, group rows and panels.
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
QFont gridFont(bool bold = false);
