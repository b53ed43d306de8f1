/*
 * Reads a workbook's first sheet back into the text form of sheetRowText(), so the two can be
 * compared line by line. SheetReader streams the sheet's XML: start() gathers a cell's type and
 * value, end() puts the finished cell in its column and the finished row at its number. Shared
 * texts are looked up by index through shared(), which loads their table on first need. An error
 * ends the loop, and the rows read until then come back with it.
 */
#include "tests/sequences/sheet_rows.h"

#include "tests/sequences/reference.h"
#include "tests/support/workbook_parts.h"

#include <QXmlStreamReader>

#include <optional>

namespace sequences {

namespace {

// "AB12" -> 27
int columnOf(QStringView cell) {
    // Letters count as digits 1 to 26 in base 26: for "AB12", A gives 1, B gives 1 * 26 + 2 = 28,
    // and less 1 that is index 27.
    int column = 0;
    for (QChar ch : cell) {
        if (!ch.isLetter())
            break;
        column = column * 26 + (ch.toUpper().unicode() - u'A' + 1);
    }
    return column - 1;
}

std::optional<QStringList> sharedStrings(const QString& xlsx) {
    const std::optional<QByteArray> xml = readWorkbookPart(xlsx, "xl/sharedStrings.xml");
    if (!xml)
        return std::nullopt;
    QStringList strings;
    QXmlStreamReader reader(*xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Each si is one entry, even an empty one, so indexes keep matching; a formatted text may
        // be split over several t elements, which are joined.
        if (reader.name() == QLatin1String("si"))
            strings << QString();
        else if (reader.name() == QLatin1String("t") && !strings.isEmpty())
            strings.back() += reader.readElementText();
    }
    return strings;
}

// One <c> element as it is read.
struct CellRead {
    int column = 0;
    QString type;
    QString value;
    // Tells a cell holding an empty text, "s:", from one with no value, a blank.
    bool hasValue = false;
};

class SheetReader {
public:
    explicit SheetReader(const QString& xlsx)
        : m_xlsx(xlsx) {}

    SheetRows read() {
        const std::optional<QByteArray> xml = readWorkbookPart(m_xlsx, "xl/worksheets/sheet1.xml");
        if (!xml) {
            m_out.error = QStringLiteral("not a readable workbook");
            return m_out;
        }
        QXmlStreamReader reader(*xml);
        while (!reader.atEnd() && m_out.error.isEmpty()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement)
                start(reader);
            else if (token == QXmlStreamReader::EndElement)
                end(reader.name());
        }
        // atEnd() is also true after broken XML, so this check is what tells a cut-off sheet from
        // a whole one.
        if (reader.hasError())
            m_out.error = reader.errorString();
        return m_out;
    }

private:
    void start(QXmlStreamReader& reader) {
        const QStringView name = reader.name();
        if (name == QLatin1String("row")) {
            m_row = reader.attributes().value(QLatin1String("r")).toInt();
            m_cells.clear();
        } else if (name == QLatin1String("c")) {
            m_cell = CellRead();
            m_cell.column = columnOf(reader.attributes().value(QLatin1String("r")));
            m_cell.type = reader.attributes().value(QLatin1String("t")).toString();
        } else if (name == QLatin1String("v") || name == QLatin1String("t")) {
            m_cell.value += reader.readElementText();
            m_cell.hasValue = true;
        }
    }

    void end(QStringView name) {
        if (name == QLatin1String("c")) {
            // The XML may leave out blank cells: with only A read, a cell in D (index 3) grows the
            // list to four, B and C blank.
            while (m_cells.size() <= m_cell.column)
                m_cells << QString();
            m_cells[m_cell.column] = text(m_cell);
        } else if (name == QLatin1String("row")) {
            if (m_row < 1) {
                m_out.error = QStringLiteral("a row without its number");
                return;
            }
            if (m_out.rows.size() < static_cast<size_t>(m_row))
                m_out.rows.resize(static_cast<size_t>(m_row));
            m_out.rows[static_cast<size_t>(m_row - 1)] = joinSheetCells(m_cells);
        }
    }

    QString text(const CellRead& cell) {
        if (!cell.hasValue)
            return {};
        if (cell.type == QLatin1String("s"))
            return QStringLiteral("s:") + shared(cell.value.toInt());
        if (cell.type == QLatin1String("inlineStr") || cell.type == QLatin1String("str"))
            return QStringLiteral("s:") + cell.value;
        // Other types keep their own prefix, so a boolean reads "b:1" and cannot pass for a text
        // or a number.
        if (!cell.type.isEmpty() && cell.type != QLatin1String("n"))
            return cell.type + u':' + cell.value;
        // Parsed and written again so that 45292 and 45292.0 give the same text, in sheetText()'s
        // format.
        return QStringLiteral("n:") + QString::number(cell.value.toDouble(), 'g', 15);
    }

    QString shared(int index) {
        // An unreadable table becomes an empty list, so the range check below reports the index
        // and the table is not read again.
        if (!m_shared)
            m_shared = sharedStrings(m_xlsx).value_or(QStringList());
        if (index < 0 || index >= m_shared->size()) {
            m_out.error = QStringLiteral("shared string %1 is not there").arg(index);
            return {};
        }
        return m_shared->at(index);
    }

    QString m_xlsx;
    SheetRows m_out;
    std::optional<QStringList> m_shared;
    int m_row = 0;
    QStringList m_cells;
    CellRead m_cell;
};

} // namespace

SheetRows readSheetRows(const QString& xlsx) {
    return SheetReader(xlsx).read();
}

} // namespace sequences
