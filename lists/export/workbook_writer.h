#pragma once

#include "lists/export/sheet_source.h"

#include <QString>

// Writes a grid, as its SheetSource shows it, to an .xlsx workbook of one worksheet: a header
// row, then every display row in order, each cell in its native type and with the grid's
// style, columns and rows in the grid's pixel sizes.
//
// Failures raise AppError and never leave a partial workbook behind:
// - the target cannot be created, emptied or locked: Cannot create file "<path>". <reason>
//   (the file is left as it was);
// - more rows than a worksheet holds: raised before the file is touched;
// - anything after the target was emptied (a text too long for a cell, a failure of the
//   workbook library or of the disk): Cannot write file "<path>". <reason>, and the target
//   stays empty.
class WorkbookWriter {
public:
    explicit WorkbookWriter(const SheetSource& source);

    // Writes the workbook for the name chosen in the save dialog (see
    // exportrules::workbookFileName) and returns the path written.
    QString write(const QString& dialogFileName) const;

private:
    const SheetSource& m_source;
};
