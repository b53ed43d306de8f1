#pragma once

#include "data/column_store.h"
#include "data/grid_style_sheet.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What the workbook writer reads: the grid as the user sees it, already filtered, sorted,
// grouped and with every group expanded. The grid's data model implements it; the writer
// takes every look and size from here and assumes nothing of its own.

// A font of the grid's style sheet. An empty family means "not set": the cell then takes
// the sheet's content font.
struct SheetFont {
    QString family;
    double pointSize = 0;
    bool bold = false;
};

// One slot of the style sheet. An unset colour or an empty font family leaves that property
// to the content slot (for text and font) or to no fill at all.
struct SheetStyle {
    std::optional<StyleColor> background;
    std::optional<StyleColor> textColor;
    SheetFont font;
};

// The slots of the grid's style sheet that a workbook shows, plus the colour of the grid
// lines and the width of a group indent, which no slot holds.
struct SheetStyles {
    SheetStyle background;           // the view's empty area: the fill every exported column starts with
    SheetStyle content;              // its font and text colour are the defaults of every other slot
    SheetStyle contentEven;          // display rows 0, 2, 4 ... (group rows counted)
    SheetStyle contentOdd;           // display rows 1, 3, 5 ...
    SheetStyle group;                // group rows and the indent cells beside nested rows
    SheetStyle header;               // column headers
    StyleColor gridLines = 0xA0A0A0; // the button-shadow colour the grid draws its lines in
    int groupIndentWidth = 20;       // pixels of one level of group indent
};

// A visible column, in on-screen order. A column that groups (it sits in the group-by box)
// is not one of them.
struct SheetColumn {
    QString header;
    ColumnKind kind = ColumnKind::Text;
    int width = 64; // pixels, as on screen
};

// One display row: a record, or a group row at a level counted from 0 (the outermost group).
// A data row's level is the number of group levels.
struct SheetRow {
    bool isGroup = false;
    int level = 0;
};

// A typed cell value, cheap to hand over for every cell: nothing is allocated.
struct SheetCell {
    enum class Kind : uint8_t { Null, Number, Boolean, Date, DateTime, Text };

    Kind kind = Kind::Null;
    bool boolean = false;
    int32_t julianDay = 0; // Date: the day as QDate::toJulianDay counts it
    int64_t msecs = 0;     // DateTime: milliseconds since 1970-01-01T00:00 of the wall-clock time
    double number = 0;     // Number: Integer and Float columns
    std::string_view text; // Text: UTF-8, valid until the next call on the source

    static SheetCell null() { return {}; }
    static SheetCell fromNumber(double value) {
        SheetCell c;
        c.kind = Kind::Number;
        c.number = value;
        return c;
    }
    static SheetCell fromBoolean(bool value) {
        SheetCell c;
        c.kind = Kind::Boolean;
        c.boolean = value;
        return c;
    }
    static SheetCell fromJulianDay(int32_t day) {
        SheetCell c;
        c.kind = Kind::Date;
        c.julianDay = day;
        return c;
    }
    static SheetCell fromMsecs(int64_t value) {
        SheetCell c;
        c.kind = Kind::DateTime;
        c.msecs = value;
        return c;
    }
    static SheetCell fromText(std::string_view utf8) {
        SheetCell c;
        c.kind = Kind::Text;
        c.text = utf8;
        return c;
    }
};

// The grid as a sheet. Row indexes are display positions, 0 .. rowCount() - 1, in the order
// the view shows them; column indexes are positions in columns().
class SheetSource {
public:
    virtual ~SheetSource() = default;

    virtual std::vector<SheetColumn> columns() const = 0;
    // The number of columns in the group-by box (0 when the view is not grouped).
    virtual int groupLevels() const = 0;
    virtual size_t rowCount() const = 0;
    virtual SheetRow row(size_t displayRow) const = 0;
    // A group row's text: the grouping column's header, " : " and the value.
    virtual QString groupText(size_t displayRow) const = 0;
    // A data row's value in a visible column.
    virtual SheetCell cell(size_t displayRow, int column) const = 0;
    // A data row's value as the grid shows it: what a cell holds when its value has no cell of
    // its kind in a workbook (a date no worksheet date can hold).
    virtual QString cellText(size_t displayRow, int column) const = 0;
    // Pixel heights: the header row, and every data and group row (the grid's rows are of
    // one fixed height).
    virtual int headerHeight() const = 0;
    virtual int rowHeight() const = 0;
    virtual SheetStyles styles() const = 0;
};
