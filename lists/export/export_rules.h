#pragma once

#include <QString>

#include <cstdint>

// The naming rules and limits of an exported workbook, kept apart from the writer so they
// can be checked on their own.
namespace exportrules {

// Rows of one worksheet, the header row included, and characters of one cell.
inline constexpr int64_t maxSheetRows = 1048576;
inline constexpr int64_t maxCellCharacters = 32767;

// What the save dialog proposes: the Documents folder, a separator and the window's file name;
// with no Documents folder known, the separator and the name alone ("\UnitatiAlocate.xlsx").
QString proposedFileName(const QString& documentsFolder, const QString& fileName);

// The file the workbook is written to: the name chosen in the save dialog with its extension
// replaced by ".xlsx", or ".xlsx" added when it has none. An extension that already reads
// ".xlsx" in any letter case is kept as typed, so a case-sensitive file system writes the
// file the user chose. On Windows every "/" becomes "\" first; elsewhere "/" is the folder
// separator and stays.
QString workbookFileName(const QString& dialogFileName);

// The worksheet's name: the workbook's file name without folder and extension, each of
// [ ] : * ? / \ and the characters with codes 0 and 3 made a blank, cut to its first 31
// characters, then stripped of apostrophes at either end. A name that ends up empty (a file
// named ".xlsx", or only apostrophes) becomes "Sheet1", the name Excel gives a first sheet.
QString worksheetName(const QString& workbookFileName);

// Excel's day serials (1900 date system, with its fictitious 1900-02-29 kept, so the days
// before 1900-03-01 are one lower than a plain count from 1899-12-30).
double excelDateSerial(int32_t julianDay);
double excelDateTimeSerial(int64_t msecsSinceEpoch);

// Whether a date cell holds the day, or the stamp, as the grid shows it in every spreadsheet:
// from 1900-03-01, as LibreOffice Calc reads each serial before it one day earlier than Excel
// and openpyxl do (it counts no 1900-02-29), to 9999-12-31, a worksheet's last day. The rest
// (the infinities too) are written as the grid's text.
bool sheetHoldsDay(int32_t julianDay);
bool sheetHoldsStamp(int64_t msecsSinceEpoch);

} // namespace exportrules
