#pragma once

#include <QString>

#include <vector>

namespace sequences {

// The first sheet of a written workbook, row by row (index 0 is the sheet's row 1), each row
// as joinSheetCells() writes one: "s:text" for a text, "n:number" for a number, a blank as an
// empty text. A row the sheet lacks is an empty text.
struct SheetRows {
    std::vector<QString> rows;
    QString error; // why the workbook could not be read; empty when it was
};
SheetRows readSheetRows(const QString& xlsx);

} // namespace sequences
