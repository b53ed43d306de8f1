/*
 * Writes a list's cells straight to an .xlsx file with libxlsxwriter, without formats, as a
 * baseline for an export, and counts the rows of a finished workbook. Writing goes row by row
 * through a Book, which owns the library's workbook until it is closed. Counting opens the file as
 * a zip archive and searches the XML of its first sheet, so it shares nothing with the writer and
 * works on another exporter's file too. Library errors go to fail().
 */
#include "bench/workbook_floor.h"

#include "bench/bench_util.h"
#include "lists/export/export_rules.h"
#include "lists/export/sheet_source.h"

#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        fail(std::string("the bare workbook: ") + what + ": " + lxw_strerror(error));
}

// Owns the workbook until it is closed (closing writes it and frees it).
class Book {
public:
    explicit Book(const QByteArray& path) {
        lxw_workbook_options options = {};
        // In this mode a row is flushed to a temporary file once a later one begins. Memory stays
        // flat however long the list is, but rows must be written in ascending order.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(path.constData(), &options);
        if (!m_book)
            fail("the bare workbook cannot be created");
    }
    ~Book() {
        if (m_book)
            workbook_close(m_book);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
    lxw_workbook* get() const { return m_book; }
    // The member is cleared before the result is checked: workbook_close() frees the workbook even
    // when it fails, and the destructor must not close it again.
    void close() { check(workbook_close(std::exchange(m_book, nullptr)), "closing"); }

private:
    lxw_workbook* m_book = nullptr;
};

void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const SheetCell& cell, std::string& text) {
    switch (cell.kind) {
    case SheetCell::Kind::Null:
        return;
    case SheetCell::Kind::Text:
        text.assign(cell.text); // the library takes NUL-terminated text
        check(worksheet_write_string(sheet, row, col, text.c_str(), nullptr), "a text");
        return;
    case SheetCell::Kind::Number:
        check(worksheet_write_number(sheet, row, col, cell.number, nullptr), "a number");
        return;
    case SheetCell::Kind::Boolean:
        check(worksheet_write_boolean(sheet, row, col, cell.boolean, nullptr), "a boolean");
        return;
    case SheetCell::Kind::Date:
        // With no format given, the date stays a plain serial number in the sheet.
        check(worksheet_write_number(sheet, row, col, exportrules::excelDateSerial(cell.julianDay), nullptr),
              "a date");
        return;
    case SheetCell::Kind::DateTime:
        check(worksheet_write_number(sheet, row, col, exportrules::excelDateTimeSerial(cell.msecs), nullptr),
              "a date and time");
        return;
    }
}

struct ZipClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

void writeBareWorkbook(const SheetSource& source, const QString& path) {
    Book book(QFile::encodeName(path));
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    if (!sheet)
        fail("the bare workbook has no worksheet");
    const std::vector<SheetColumn> columns = source.columns();
    for (size_t c = 0; c < columns.size(); ++c)
        check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                     columns[c].header.toUtf8().constData(), nullptr),
              "a header");
    std::string text;
    // Row 0 holds the headers, so source row r goes to sheet row r + 1, in the ascending order
    // that constant_memory needs.
    for (size_t r = 0; r < source.rowCount(); ++r)
        for (size_t c = 0; c < columns.size(); ++c)
            writeCell(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                      source.cell(r, static_cast<int>(c)), text);
    // Closing is what assembles the file. Done here and not in the destructor, its error reaches
    // check().
    book.close();
}

size_t worksheetRows(const QString& xlsx) {
    int error = 0;
    const std::unique_ptr<zip_t, ZipClose> archive(
        zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &error));
    if (!archive)
        fail("cannot open " + xlsx.toStdString() + " as a zip archive");
    // Declared after archive, so it is closed first.
    const std::unique_ptr<zip_file_t, ZipFileClose> part(
        zip_fopen(archive.get(), "xl/worksheets/sheet1.xml", 0));
    if (!part)
        fail(xlsx.toStdString() + " has no xl/worksheets/sheet1.xml");
    // "<row " counted across reads: the last bytes of one read are kept before the next.
    constexpr char Tag[] = "<row ";
    constexpr size_t TagLength = sizeof Tag - 1;
    // Four spaces stand in for an earlier read, so that erase() below has four bytes to keep even
    // when the first read is tiny.
    std::string buffer(TagLength - 1, ' ');
    std::string chunk(1 << 20, '\0');
    size_t rows = 0;
    zip_int64_t n = 0;
    while ((n = zip_fread(part.get(), chunk.data(), chunk.size())) > 0) {
        buffer.append(chunk, 0, static_cast<size_t>(n));
        // The space that ends the tag keeps out elements that only begin alike, such as rowBreaks.
        for (size_t at = buffer.find(Tag); at != std::string::npos; at = buffer.find(Tag, at + TagLength))
            ++rows;
        // Four bytes are too few for a whole tag, so none is counted twice, yet enough to join a
        // "<ro" at the end of one read with the "w " that opens the next.
        buffer.erase(0, buffer.size() - (TagLength - 1));
    }
    if (n < 0)
        fail("cannot read the worksheet of " + xlsx.toStdString());
    return rows;
}
