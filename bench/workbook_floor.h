#pragma once

#include <QString>

#include <cstddef>

class SheetSource;

// The least any writer on libxlsxwriter pays for the same cells: constant_memory, no format,
// no size, a header row and the values as they come (nulls left out, dates and times as their
// day serials). Any failure of the library aborts.
void writeBareWorkbook(const SheetSource& source, const QString& path);

// The rows (<row> elements) of a workbook's first worksheet, read back from the file.
size_t worksheetRows(const QString& xlsx);
