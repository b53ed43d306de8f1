/*
 * Presents a grid model as a sheet: columns, display rows, typed cell values and styles, each read
 * from the model or the style sheet when asked for. Callers name a column by its position among
 * the columns shown at construction, and m_columns turns that into the grid's own column number.
 * The model is only pointed to, so it has to outlive the source, unless frozen() has made a source
 * that holds its own copy of the rows.
 */
#include "lists/grid/model/grid_sheet_source.h"

#include "lists/grid/model/grid_model.h"

#include <cmath>

namespace {

SheetStyle sheetStyle(const GridStyle& style) {
    SheetStyle s;
    s.background = style.color;
    s.textColor = style.textColor;
    // Without a font the sheet style keeps its default one. Points come out whole: 11 pixels are
    // 8.25 points, rounded to 8.
    if (style.font) {
        s.font.family = style.font->family;
        // The grid's fonts are sized in pixels (11 for 8 pt at 96 dpi); a workbook wants points.
        s.font.pointSize = std::round(style.font->pixelSize * 72.0 / 96.0);
        s.font.bold = style.font->bold;
    }
    return s;
}

} // namespace

GridSheetSource::GridSheetSource(const GridModel& model, const GridTableViewStyleSheetDevExpress& sheet,
                                 int headerHeight, int rowHeight, int groupIndentWidth)
    : m_model(&model)
    , m_sheet(sheet)
    , m_columns(model.shownColumns())
    , m_headerHeight(headerHeight)
    , m_rowHeight(rowHeight)
    , m_groupIndentWidth(groupIndentWidth) {}

GridSheetSource GridSheetSource::frozen() const {
    GridSheetSource copy = *this;
    copy.m_owned = m_model->frozenCopy();
    // The plain copy still points at this source's model; without this line it would hold the
    // frozen rows but go on reading the others.
    copy.m_model = copy.m_owned.get();
    return copy;
}

// In the order of m_columns, so an index into this list is the column that cell() and cellText()
// take.
std::vector<SheetColumn> GridSheetSource::columns() const {
    std::vector<SheetColumn> result;
    for (int c : m_columns)
        result.push_back({m_model->headerText(c), m_model->columnKind(c), m_model->column(c).width});
    return result;
}

int GridSheetSource::groupLevels() const {
    return static_cast<int>(m_model->groupedColumns().size());
}

size_t GridSheetSource::rowCount() const {
    return static_cast<size_t>(m_model->rowCount());
}

SheetRow GridSheetSource::row(size_t displayRow) const {
    const int r = static_cast<int>(displayRow);
    return {m_model->rowKind(r) == GridModel::RowKind::Group, m_model->rowLevel(r)};
}

QString GridSheetSource::groupText(size_t displayRow) const {
    return m_model->groupText(static_cast<int>(displayRow));
}

SheetCell GridSheetSource::cell(size_t displayRow, int column) const {
    const int r = static_cast<int>(displayRow);
    // With grid columns 0, 2 and 5 shown, column 1 here is grid column 2. The position is not
    // checked, so it must be below the number of columns().
    const int c = m_columns[static_cast<size_t>(column)];
    // Nulls leave here whatever the column's kind, so the typed reads below meet only real values.
    if (m_model->isNull(r, c))
        return SheetCell::null();
    const Column& col = *m_model->boundColumn(c);
    // The column is indexed by record, which sorting, filtering and grouping make differ from the
    // display row.
    const auto record = static_cast<size_t>(m_model->record(r));
    // Values go over by type rather than as shown text, so dates and numbers do not depend on the
    // locale. There is no default case: a kind added without a case of its own ends as a null cell
    // below.
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return SheetCell::fromText(col.utf8(record));
    case ColumnKind::Integer:
        return SheetCell::fromNumber(col.integer(record));
    case ColumnKind::Float:
        return SheetCell::fromNumber(col.real(record));
    case ColumnKind::Boolean:
        return SheetCell::fromBoolean(col.integer(record) != 0);
    case ColumnKind::Date:
        return SheetCell::fromJulianDay(col.julianDay(record));
    case ColumnKind::DateTime:
        return SheetCell::fromMsecs(col.msecs(record));
    }
    return SheetCell::null();
}

// The text as the grid shows it, which can say less than the value from cell(), as when a float is
// shown rounded.
QString GridSheetSource::cellText(size_t displayRow, int column) const {
    return m_model->displayText(static_cast<int>(displayRow), m_columns[static_cast<size_t>(column)]);
}

SheetStyles sheetStyles(const GridTableViewStyleSheetDevExpress& sheet, int groupIndentWidth) {
    SheetStyles s;
    s.background = sheetStyle(sheet.background);
    s.content = sheetStyle(sheet.content);
    s.contentEven = sheetStyle(sheet.contentEven);
    s.contentOdd = sheetStyle(sheet.contentOdd);
    s.group = sheetStyle(sheet.group);
    s.header = sheetStyle(sheet.header);
    s.groupIndentWidth = groupIndentWidth;
    return s;
}

SheetStyles GridSheetSource::styles() const {
    return sheetStyles(m_sheet, m_groupIndentWidth);
}
