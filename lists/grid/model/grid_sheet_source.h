#pragma once

#include "data/grid_style_sheet.h"
#include "lists/export/sheet_source.h"

#include <memory>
#include <vector>

class GridModel;

// The style sheet as the workbook writer takes it, with the pixels of one group level.
SheetStyles sheetStyles(const GridTableViewStyleSheetDevExpress& sheet, int groupIndentWidth);

// The grid as the workbook writer reads it: the data columns in on-screen order (hidden and
// grouped ones left out), the display rows in order, typed values, the on-screen sizes and
// the style sheet. It reads the model as it stands; the export expands the groups first.
class GridSheetSource final : public SheetSource {
public:
    // The sizes are the on-screen ones: header and row heights, the width of a group level.
    GridSheetSource(const GridModel& model, const GridTableViewStyleSheetDevExpress& sheet, int headerHeight,
                    int rowHeight, int groupIndentWidth);

    // The same sheet over a frozen copy of the model as it stands now: what a writer on
    // another thread reads while the grid goes on.
    GridSheetSource frozen() const;

    std::vector<SheetColumn> columns() const override;
    int groupLevels() const override;
    size_t rowCount() const override;
    SheetRow row(size_t displayRow) const override;
    QString groupText(size_t displayRow) const override;
    SheetCell cell(size_t displayRow, int column) const override;
    QString cellText(size_t displayRow, int column) const override;
    int headerHeight() const override { return m_headerHeight; }
    int rowHeight() const override { return m_rowHeight; }
    SheetStyles styles() const override;

private:
    std::shared_ptr<const GridModel> m_owned; // the frozen copy, when this is one
    const GridModel* m_model;
    GridTableViewStyleSheetDevExpress m_sheet;
    std::vector<int> m_columns; // grid columns, as the sheet's columns
    int m_headerHeight;
    int m_rowHeight;
    int m_groupIndentWidth;
};
