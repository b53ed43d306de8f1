#include "lists/export/workbook_writer.h"

#include "data/app_error.h"
#include "data/file_paths.h"
#include "data/task_control.h"
#include "lists/export/export_rules.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

QString systemReason(const platform::SystemError& error) {
    return QString::fromStdString(error.message);
}

AppError cannotCreate(const QString& path, const platform::SystemError& error) {
    return AppError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ") +
                    systemReason(error));
}

AppError cannotWrite(const QString& path, const QString& reason) {
    return AppError(QStringLiteral("Cannot write file \"") + path + QStringLiteral("\". ") + reason);
}

// The library's own failure to allocate reads as every other step's that runs out of memory.
[[noreturn]] void failWriting(const QString& path, lxw_error error) {
    if (error == LXW_ERROR_MEMORY_MALLOC_FAILED)
        throw std::bad_alloc();
    throw cannotWrite(path, QString::fromUtf8(lxw_strerror(error)));
}

// A libxlsxwriter workbook in constant-memory mode, freed on every path.
class Workbook {
public:
    Workbook(const char* file, const QString& target)
        : m_target(target) {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(file, &options);
        if (m_book == nullptr)
            failWriting(target, LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    ~Workbook() {
        if (m_book == nullptr)
            return;
        // lxw_workbook_free leaves each constant-memory sheet's temporary file open; a failed
        // export must not keep hundreds of megabytes of deleted sheet data until the program ends.
        for (lxw_worksheet* sheet : m_sheets) {
            if (sheet->optimize_tmpfile != nullptr)
                std::fclose(sheet->optimize_tmpfile);
            sheet->optimize_tmpfile = nullptr;
            sheet->file = nullptr;
        }
        lxw_workbook_free(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_worksheet* addWorksheet(const QString& name) {
        lxw_worksheet* sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (sheet == nullptr)
            failWriting(m_target, LXW_ERROR_PARAMETER_VALIDATION);
        m_sheets.push_back(sheet);
        return sheet;
    }
    lxw_format* addFormat() {
        lxw_format* format = workbook_add_format(m_book);
        if (format == nullptr)
            failWriting(m_target, LXW_ERROR_MEMORY_MALLOC_FAILED);
        return format;
    }
    void close() {
        // The library stamps the workbook's dates with gmtime(), whose one buffer the process
        // shares: two windows exporting at once must not close their workbooks together.
        static std::mutex closing;
        const std::lock_guard lock(closing);
        // workbook_close frees the workbook whatever it returns.
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            failWriting(m_target, error);
    }

private:
    QString m_target;
    lxw_workbook* m_book = nullptr;
    std::vector<lxw_worksheet*> m_sheets;
};

lxw_color_t toLxwColor(StyleColor color) {
    const lxw_color_t rgb = color & LXW_COLOR_MASK;
    // 0 means "no colour" to the library.
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

// The look of one style-sheet slot; the content slot gives the font and text colour a slot
// leaves unset.
void applyStyle(lxw_format* format, const SheetStyle& slot, const SheetStyle& content) {
    if (slot.background) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, toLxwColor(*slot.background));
    }
    const SheetFont& font = slot.font.family.isEmpty() ? content.font : slot.font;
    if (!font.family.isEmpty()) {
        format_set_font_name(format, font.family.toUtf8().constData());
        if (font.pointSize > 0)
            format_set_font_size(format, font.pointSize);
        if (font.bold)
            format_set_bold(format);
    }
    const std::optional<StyleColor>& text = slot.textColor ? slot.textColor : content.textColor;
    if (text)
        format_set_font_color(format, toLxwColor(*text));
}

void applyGridLines(lxw_format* format, StyleColor color) {
    format_set_border(format, LXW_BORDER_THIN);
    format_set_border_color(format, toLxwColor(color));
}

// Excel's built-in number formats that follow the reader's regional settings: the short
// date, and the short date with the time.
constexpr uint8_t shortDateFormat = 14;
constexpr uint8_t dateTimeFormat = 22;

// The formats of the data cells of even or odd display rows.
struct RowFormats {
    lxw_format* plain = nullptr;
    lxw_format* memo = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
};

struct Formats {
    lxw_format* base = nullptr;
    lxw_format* header = nullptr;
    lxw_format* group = nullptr;
    lxw_format* groupButton = nullptr;
    RowFormats rows[2];
};

Formats makeFormats(Workbook& book, const SheetStyles& styles) {
    const auto styled = [&](const SheetStyle& slot) {
        lxw_format* format = book.addFormat();
        applyStyle(format, slot, styles.content);
        applyGridLines(format, styles.gridLines);
        return format;
    };
    Formats formats;
    formats.base = book.addFormat();
    applyStyle(formats.base, styles.background, styles.content);
    formats.header = styled(styles.header);
    formats.group = styled(styles.group);
    formats.groupButton = styled(styles.group);
    format_set_align(formats.groupButton, LXW_ALIGN_CENTER);
    const SheetStyle* rowStyles[2] = {&styles.contentEven, &styles.contentOdd};
    for (int parity = 0; parity < 2; ++parity) {
        RowFormats& row = formats.rows[parity];
        row.plain = styled(*rowStyles[parity]);
        // The grid draws memos word-wrapped from the top, clipped to the row.
        row.memo = styled(*rowStyles[parity]);
        format_set_text_wrap(row.memo);
        format_set_align(row.memo, LXW_ALIGN_VERTICAL_TOP);
        row.date = styled(*rowStyles[parity]);
        format_set_num_format_index(row.date, shortDateFormat);
        row.dateTime = styled(*rowStyles[parity]);
        format_set_num_format_index(row.dateTime, dateTimeFormat);
    }
    return formats;
}

// Characters as Excel counts them (UTF-16 code units) of a UTF-8 text.
int64_t excelLength(std::string_view utf8) {
    int64_t length = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            ++length;
        if (byte >= 0xF0)
            ++length; // outside the BMP: a surrogate pair
    }
    return length;
}

QString cellName(lxw_row_t row, lxw_col_t col) {
    char name[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell(name, row, col);
    return QString::fromLatin1(name);
}

// Streams the header and the display rows into the worksheet, in display order.
class SheetWriter {
public:
    SheetWriter(const SheetSource& source, lxw_worksheet* sheet, const Formats& formats, QString target)
        : m_source(source)
        , m_sheet(sheet)
        , m_formats(formats)
        , m_target(std::move(target))
        , m_columns(source.columns())
        , m_levels(std::max(0, source.groupLevels())) {
        m_lastCol = static_cast<lxw_col_t>(std::max(0, m_levels + static_cast<int>(m_columns.size()) - 1));
        for (const SheetColumn& column : m_columns)
            m_memo.push_back(column.kind == ColumnKind::Memo);
    }

    void writeLayout(const SheetStyles& styles) {
        worksheet_gridlines(m_sheet, LXW_SHOW_SCREEN_GRIDLINES);
        lxw_col_t col = 0;
        for (int level = 0; level < m_levels; ++level, ++col)
            check(worksheet_set_column_pixels(m_sheet, col, col, styles.groupIndentWidth, m_formats.base));
        for (const SheetColumn& column : m_columns) {
            check(worksheet_set_column_pixels(m_sheet, col, col, column.width, m_formats.base));
            ++col;
        }
        // Every row but the header has the grid's one row height: the sheet's default.
        worksheet_set_default_row(m_sheet, 0.75 * m_source.rowHeight(), LXW_FALSE);
        check(worksheet_set_row_pixels(m_sheet, 0, m_source.headerHeight(), nullptr));
    }

    void writeHeader() {
        lxw_col_t col = 0;
        for (int level = 0; level < m_levels; ++level, ++col)
            check(worksheet_write_blank(m_sheet, 0, col, m_formats.header));
        for (const SheetColumn& column : m_columns)
            writeString(0, col++, column.header, m_formats.header);
    }

    void writeRows() {
        const size_t rows = m_source.rowCount();
        TaskControl* control = TaskControl::current();
        for (size_t display = 0; display < rows; ++display) {
            if (control && display % 1024 == 0) {
                control->setProgress(display, rows);
                control->throwIfCancelled();
            }
            const auto row = static_cast<lxw_row_t>(display + 1);
            const SheetRow info = m_source.row(display);
            if (info.isGroup)
                writeGroupRow(row, info.level, m_source.groupText(display));
            else
                writeDataRow(row, display, m_formats.rows[display % 2]);
        }
    }

private:
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            failWriting(m_target, error);
    }

    void checkLength(lxw_row_t row, lxw_col_t col, int64_t length) const {
        if (length > exportrules::maxCellCharacters)
            throw cannotWrite(m_target,
                              QStringLiteral("The text of cell %1 has %2 characters; a cell holds at "
                                             "most %3.")
                                  .arg(cellName(row, col))
                                  .arg(length)
                                  .arg(exportrules::maxCellCharacters));
    }

    // Always a string cell: a text such as "=A1" or "+40" stays the text the grid shows.
    void writeText(lxw_row_t row, lxw_col_t col, std::string_view utf8, lxw_format* format) {
        if (utf8.size() > static_cast<size_t>(exportrules::maxCellCharacters))
            checkLength(row, col, excelLength(utf8));
        m_text.assign(utf8); // the library wants it NUL-terminated
        check(worksheet_write_string(m_sheet, row, col, m_text.c_str(), format));
    }

    void writeString(lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format) {
        checkLength(row, col, text.size());
        check(worksheet_write_string(m_sheet, row, col, text.toUtf8().constData(), format));
    }

    // The indent cells of the enclosing levels, the innermost one showing the expanded
    // group's "-", then the text merged across the rest of the row.
    void writeGroupRow(lxw_row_t row, int level, const QString& text) {
        const auto button = static_cast<lxw_col_t>(std::max(0, level));
        for (lxw_col_t col = 0; col < button; ++col)
            check(worksheet_write_blank(m_sheet, row, col, m_formats.group));
        writeString(row, button, QStringLiteral("-"), m_formats.groupButton);
        const lxw_col_t first = button + 1;
        const lxw_col_t last = std::max(first, m_lastCol);
        checkLength(row, first, text.size());
        const QByteArray utf8 = text.toUtf8();
        if (first == last)
            check(worksheet_write_string(m_sheet, row, first, utf8.constData(), m_formats.group));
        else
            check(worksheet_merge_range(m_sheet, row, first, row, last, utf8.constData(), m_formats.group));
    }

    void writeDataRow(lxw_row_t row, size_t display, const RowFormats& formats) {
        lxw_col_t col = 0;
        for (; col < static_cast<lxw_col_t>(m_levels); ++col)
            check(worksheet_write_blank(m_sheet, row, col, m_formats.group));
        for (size_t column = 0; column < m_columns.size(); ++column, ++col) {
            const SheetCell cell = m_source.cell(display, static_cast<int>(column));
            if (holdsValue(cell))
                writeCell(row, col, cell, m_memo[column] ? formats.memo : formats.plain, formats);
            else
                writeString(row, col, m_source.cellText(display, static_cast<int>(column)), formats.plain);
        }
    }

    // A day or stamp that a date cell cannot show as the grid does is written as its text.
    static bool holdsValue(const SheetCell& cell) {
        return (cell.kind != SheetCell::Kind::Date || exportrules::sheetHoldsDay(cell.julianDay)) &&
               (cell.kind != SheetCell::Kind::DateTime || exportrules::sheetHoldsStamp(cell.msecs));
    }

    void writeCell(lxw_row_t row, lxw_col_t col, const SheetCell& cell, lxw_format* plain,
                   const RowFormats& formats) {
        using Kind = SheetCell::Kind;
        switch (cell.kind) {
        case Kind::Null:
            check(worksheet_write_blank(m_sheet, row, col, plain));
            return;
        case Kind::Number:
            writeNumber(row, col, cell.number, plain);
            return;
        case Kind::Boolean:
            check(worksheet_write_boolean(m_sheet, row, col, cell.boolean ? 1 : 0, plain));
            return;
        case Kind::Date:
            check(worksheet_write_number(m_sheet, row, col, exportrules::excelDateSerial(cell.julianDay),
                                         formats.date));
            return;
        case Kind::DateTime:
            check(worksheet_write_number(m_sheet, row, col, exportrules::excelDateTimeSerial(cell.msecs),
                                         formats.dateTime));
            return;
        case Kind::Text:
            writeText(row, col, cell.text, plain);
            return;
        }
    }

    void writeNumber(lxw_row_t row, lxw_col_t col, double value, lxw_format* format) {
        if (std::isfinite(value)) {
            check(worksheet_write_number(m_sheet, row, col, value, format));
            return;
        }
        // A float column may hold NaN or infinities; printf would put "NAN" or "INF" in the
        // XML, which Excel rejects as a damaged file. They go as the server spells them.
        const char* text = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
        check(worksheet_write_string(m_sheet, row, col, text, format));
    }

    const SheetSource& m_source;
    lxw_worksheet* m_sheet;
    const Formats& m_formats;
    QString m_target;
    std::vector<SheetColumn> m_columns;
    std::vector<bool> m_memo;
    int m_levels;
    lxw_col_t m_lastCol = 0;
    std::string m_text;
};

} // namespace

WorkbookWriter::WorkbookWriter(const SheetSource& source)
    : m_source(source) {}

QString WorkbookWriter::write(const QString& dialogFileName) const {
    const QString fileName = exportrules::workbookFileName(dialogFileName);
    const QString target = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    const size_t rows = m_source.rowCount();
    if (rows + 1 > static_cast<size_t>(exportrules::maxSheetRows))
        throw AppError(
            QStringLiteral("The list has %1 rows; a worksheet holds at most %2 rows below its header.")
                .arg(rows)
                .arg(exportrules::maxSheetRows - 1));

    // libxlsxwriter 1.1.4 opens its output by name, and only when the workbook is closed; it
    // cannot write into the file held here, and handing it the target's name would go around
    // the hold and fill the file in place. It writes a private temporary file instead, whose
    // finished workbook is then copied into the held target. Copying rather than renaming over
    // the target keeps the file the user chose - its owner, permissions, links and our hold -
    // and the target never shows half a workbook.
    const std::filesystem::path targetPath = toPath(target);
    platform::HeldFile held(targetPath);
    if (held.error())
        throw cannotCreate(target, held.error());
    const platform::TemporaryFile temp(targetPath);
    if (temp.error())
        throw cannotWrite(target, systemReason(temp.error()));
    // What quitting does with the two files while a step below runs on: through their holders,
    // as Windows removes no open file by name.
    const auto leftovers = [&] {
        return std::vector<TaskControl::Leftover>{{temp.path(), false, temp.leftover()},
                                                  {targetPath, !held.created(), held.leftover()}};
    };
    try {
        // The workbook library prints its numbers (cell values, widths, heights, font sizes)
        // with the C library's printf, which follows the thread's locale; Qt adopts the user's
        // locale at start-up, and Romanian would write "1,5" into the XML.
        const platform::ThreadCNumericLocale numeric;
        if (numeric.error())
            throw cannotWrite(target, systemReason(numeric.error()));
        const std::u8string tempName = temp.path().u8string();
        Workbook book(reinterpret_cast<const char*>(tempName.c_str()), target);
        lxw_worksheet* sheet = book.addWorksheet(exportrules::worksheetName(fileName));
        const SheetStyles styles = m_source.styles();
        const Formats formats = makeFormats(book, styles);
        SheetWriter writer(m_source, sheet, formats, target);
        writer.writeLayout(styles);
        writer.writeHeader();
        writer.writeRows();
        {
            // The library finishes the file in one call that no Cancel reaches (its compression,
            // seconds at a million rows): quitting meanwhile leaves it behind, and these go.
            const UnstoppableStep finishing(leftovers());
            if (TaskControl* control = TaskControl::current())
                control->setPhase(TaskControl::Phase::Finishing);
            book.close();
        }
        stopIfCancelled();
        // The copy into the target is long on a slow (network) folder: it stops at a Cancel
        // between its blocks, and quitting does not wait for a block the folder is slow to take.
        const UnstoppableStep copying(leftovers());
        if (const platform::SystemError error = held.fillFrom(temp, stopIfCancelled))
            throw cannotWrite(target, systemReason(error));
    } catch (const TaskCancelled&) {
        held.discard();
        throw;
    }
    return target;
}
