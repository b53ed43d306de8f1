// One Qt Test executable per area, as CTest runs them, so this file is long: it holds every
// case of the workbook: the cases share one reader of the written .xlsx (its zip, styles and sheet XML).
#include "data/app_error.h"
#include "data/background_task.h"
#include "data/scope_exit.h"
#include "lists/export/export_rules.h"
#include "lists/export/sheet_source.h"
#include "lists/export/workbook_writer.h"
#include "platform/platform.h"
#include "tests/support/leftovers.h"
#include "tests/support/workbook_parts.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <locale.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include "platform/windows/system_error.h"

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// ---- an in-memory grid, shaped like a filtered, sorted view grouped on two columns -------

struct FixtureCell {
    // A cell left at its defaults is a null, which is what nul() returns with its empty braces.
    SheetCell::Kind kind = SheetCell::Kind::Null;
    double number = 0;
    QDate date;
    QDateTime stamp;
    std::string text;  // a text's value; a day's or stamp's text as the grid shows it
    // Read by FixtureSource::cell() when stamp is not a valid QDateTime. It comes last, so the
    // helpers below leave it at 0 and a test sets it afterwards.
    int64_t msecs = 0; // a stamp no QDateTime holds (the infinities)
};

FixtureCell nul() {
    return {};
}
// The braces fill FixtureCell in the order its fields are declared: kind, number, date, stamp,
// text. A field inserted among them would shift the values in this helper and in the ones that
// follow.
FixtureCell num(double v) {
    return {SheetCell::Kind::Number, v, {}, {}, {}};
}
// The shown text matters when the workbook has to fall back on it. 2024-03-15 becomes a serial and
// needs none, while 1900-01-01 comes before the first day written as a number, so the fixture
// gives it "01.01.1900".
FixtureCell day(QDate d, std::string shown = {}) {
    return {SheetCell::Kind::Date, 0, d, {}, std::move(shown)};
}
FixtureCell stamp(QDateTime t, std::string shown = {}) {
    return {SheetCell::Kind::DateTime, 0, {}, t, std::move(shown)};
}
FixtureCell txt(std::string t) {
    return {SheetCell::Kind::Text, 0, {}, {}, std::move(t)};
}

// A group row carries its level and groupText and has no cells. A data row carries one cell per
// column, in column order.
struct FixtureRow {
    bool isGroup = false;
    int level = 0;
    QString groupText;
    std::vector<FixtureCell> cells;
};

// A grid whose fields a test fills directly before handing it to WorkbookWriter. Indexes are not
// checked: a data row needs as many cells as there are columns, and cell() or cellText() asked
// about a group row would read past its empty vector.
class FixtureSource final : public SheetSource {
public:
    std::vector<SheetColumn> m_columns;
    std::vector<FixtureRow> m_rows;
    int m_levels = 0;
    size_t m_claimedRows = 0; // when set, more rows than are held (only the count is asked)
    SheetStyles m_styles;

    std::vector<SheetColumn> columns() const override { return m_columns; }
    int groupLevels() const override { return m_levels; }
    // With m_claimedRows set, row numbers past the rows held have nothing behind them, so a writer
    // that read them before refusing the count would run off m_rows. A claim of 0 means the true
    // count.
    size_t rowCount() const override { return m_claimedRows ? m_claimedRows : m_rows.size(); }
    SheetRow row(size_t r) const override { return {m_rows[r].isGroup, m_rows[r].level}; }
    QString groupText(size_t r) const override { return m_rows[r].groupText; }
    SheetCell cell(size_t r, int c) const override {
        // A reference, not a copy, so that the text handed to fromText() below belongs to the
        // fixture and lives on after this call.
        const FixtureCell& v = m_rows[r].cells[static_cast<size_t>(c)];
        switch (v.kind) {
        case SheetCell::Kind::Number:
            return SheetCell::fromNumber(v.number);
        case SheetCell::Kind::Date:
            // A QDate covers far more Julian days than an int32_t, so the int32_t extremes that
            // stand for the infinities come through QDate and this cast unchanged.
            return SheetCell::fromJulianDay(static_cast<int32_t>(v.date.toJulianDay()));
        case SheetCell::Kind::DateTime:
            // An invalid stamp means the value is in msecs. The largest and smallest int64_t, used
            // for the infinities, reach the writer this way without passing through a QDateTime.
            return SheetCell::fromMsecs(v.stamp.isValid() ? v.stamp.toMSecsSinceEpoch() : v.msecs);
        case SheetCell::Kind::Text:
            return SheetCell::fromText(v.text);
        default:
            return SheetCell::null();
        }
    }
    // Gives the stored text whatever the kind. A day or stamp built without one yields an empty
    // string here, so a case that expects the fallback text has to supply it.
    QString cellText(size_t r, int c) const override {
        return QString::fromStdString(m_rows[r].cells[static_cast<size_t>(c)].text);
    }
    // Heights are pixels here and points in the workbook, where sizesInPixels looks for 22 * 0.75
    // = 16.5 and 17 * 0.75 = 12.75.
    int headerHeight() const override { return 22; }
    int rowHeight() const override { return 17; }
    SheetStyles styles() const override { return m_styles; }
};

// Colours are 0xRRGGBB and come back from styles.xml with an opaque alpha in front, so 0x316AC5 is
// compared as FF316AC5. Several styles leave out their font or text colour, and
// stylesFollowTheStyleSheet expects the content's font on those cells all the same.
SheetStyles devExpressStyles() {
    const SheetFont font{QStringLiteral("MS Sans Serif"), 8, false};
    SheetStyles s;
    s.background = {0xFFFBF0, {}, {}};
    s.content = {0xD9EAF7, 0x000000, font};
    s.contentEven = {0xD9EAF7, 0x000000, {}};
    s.contentOdd = {0xEAF3FB, 0x000000, {}};
    s.group = {0xF1EFE2, {}, {}};
    s.header = {0x316AC5, 0xFFFFFF, SheetFont{font.family, 8, true}};
    s.gridLines = 0xA0A0A0;
    // The width in pixels of each indent column. Two group levels therefore put two 20-pixel
    // columns, A and B, before the data.
    s.groupIndentWidth = 20;
    return s;
}

// partener (level 0) and articol (level 1) sit in the group-by box; the rest are columns.
FixtureSource groupedFixture() {
    // Row i of m_rows lands on worksheet row i + 2, because the header takes row 1, and column c
    // lands c + 2 columns after A, because of the two indents. So m_rows[2].cells[3] is cell F4.
    // Many cases name cells by these positions: adding or moving a row or column here means
    // changing them too.
    FixtureSource f;
    f.m_levels = 2;
    f.m_styles = devExpressStyles();
    f.m_columns = {{QStringLiteral("cod_model"), ColumnKind::Memo, 71},
                   {QStringLiteral("cant_sold"), ColumnKind::Float, 61},
                   {QStringLiteral("data_doc"), ColumnKind::Date, 57},
                   {QStringLiteral("tip_doc"), ColumnKind::Text, 55},
                   {QStringLiteral("nr_doc"), ColumnKind::Text, 100},
                   {QStringLiteral("scv"), ColumnKind::Integer, 30},
                   {QStringLiteral("creat"), ColumnKind::DateTime, 110}};
    const auto group = [&](int level, const char* text) {
        f.m_rows.push_back({true, level, QString::fromUtf8(text), {}});
    };
    // Data rows take level 2, one deeper than the deepest group level, which is 1.
    const auto data = [&](std::vector<FixtureCell> cells) {
        f.m_rows.push_back({false, 2, {}, std::move(cells)});
    };
    group(0, "partener : Alfa");
    group(1, "articol : Tractor");
    // The text that looks like a formula has to come back as plain text and not as a formula.
    // 06:00 is a quarter of a day, so the stamp in I4 becomes 45366.25.
    data({txt("linia 1\nlinia 2"), num(12.5), day(QDate(2024, 3, 15)), txt("=SUM(A1:A3)"), txt("F001"),
          num(7), stamp(QDateTime(QDate(2024, 3, 15), QTime(6, 0), Qt::UTC))});
    // Nulls under a number, a date and a stamp column check that an empty cell gets no number or
    // date format. "+40" and "@x" are texts that a spreadsheet could take for the start of a
    // formula.
    data({nul(), nul(), nul(), txt("+40"), txt("@x"), nul(), nul()});
    group(1, "articol : Plug");
    // The literal is split after \x01 because a hex escape swallows each hex digit that follows
    // it, and the b would become part of the number. The control character comes back as _x0001_
    // in G7.
    data({txt("-"), num(0.1), day(QDate(1900, 1, 1), "01.01.1900"), txt("-5"),
          txt(std::string("a\x01"
                          "b",
                          3)),
          num(-3), nul()});
    group(0, "partener : Beta");
    group(1, "articol : Disc");
    // Three edges in one row: a NaN, which a worksheet number cannot express and which is expected
    // as the text "NaN"; 1900-03-01, the first day written as a number; and an empty text,
    // expected as a cell without a value.
    data({txt("Șa"), num(std::numeric_limits<double>::quiet_NaN()), day(QDate(1900, 3, 1)), txt(""),
          txt("N2"), num(2147483647.0), nul()});
    return f;
}

// ---- reading a workbook back --------------------------------------------------------------

struct Style {
    // The built-in number formats the cases look for are 0 for General, 14 for a date and 22 for a
    // date with a time.
    int numFmtId = 0;
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    QString fontColor;
    QString fill;
    QStringList borders; // left, right, top, bottom styles
    QStringList borderColors;
    QString horizontal;
    QString vertical;
    bool wrap = false;
};

// One c element of the sheet. A cell that has a style but no value is still recorded, and that is
// how the cases tell an empty formatted cell from one that was never written.
struct Cell {
    QString type; // "", "n", "s", "inlineStr", "b"
    // Index into Book::styles, which keeps the order of cellXfs in styles.xml.
    int style = 0;
    // For type "s" this is already the shared string itself: readSheet() replaces the index and
    // leaves the type as it was. Numbers stay as the text in the XML, so their exact spelling can
    // be compared.
    QString value;
    bool hasValue = false;
    bool hasFormula = false;
};

struct SheetCol {
    int min = 0;
    int max = 0;
    double width = 0;
    int style = 0;
};

// What the cases need from one workbook, with indexes into the shared strings resolved. A
// non-empty error means the other fields may be incomplete, so check it first. A later problem
// overwrites an earlier one.
struct Book {
    QString sheetName;
    QStringList sheetNames;
    QHash<QString, Cell> cells;
    QHash<int, double> rowHeights; // custom heights by row number
    QList<int> rowNumbers;
    QList<SheetCol> cols;
    QStringList merges;
    double defaultRowHeight = 0;
    bool customDefaultHeight = false;
    bool gridLinesHidden = false;
    QList<Style> styles;
    QString error;

    // A reference that is not in the sheet gives a default Cell and therefore style 0, without any
    // complaint. Where the presence of the cell matters, test cells.contains() as well.
    const Style& styleOf(const QString& ref) const { return styles.at(cells.value(ref).style); }
    // Empty both for a cell without a value and for a cell that does not exist.
    QString text(const QString& ref) const { return cells.value(ref).value; }
};

// Expects the reader to stand on the start tag of the element named by end, and leaves it on that
// element's end tag. The texts of several t elements are joined, so a string split into formatted
// runs comes back whole.
QString readTexts(QXmlStreamReader& xml, QStringView end) {
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == end)
            break;
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
    }
    return text;
}

QStringList readSharedStrings(const QByteArray& data) {
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        // Each si adds one string, even an empty one, because cells refer to shared strings by
        // their position in this list.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings << readTexts(xml, u"si");
    }
    return strings;
}

QString attr(const QXmlStreamReader& xml, const char* name) {
    return xml.attributes().value(QLatin1String(name)).toString();
}

// Reads styles.xml in a single pass and resolves the indexes of each xf at once. That works
// because the format places fonts, fills and borders before cellXfs.
QList<Style> readStyles(const QByteArray& data) {
    struct Font {
        QString name, color;
        double size = 0;
        bool bold = false;
    };
    struct Border {
        // A side adds to styles even when it has no style attribute, but adds to colors only when
        // it has a color child. A border without lines thus gives four empty styles and no
        // colours.
        QStringList styles, colors;
    };
    QList<Font> fonts;
    QStringList fills;
    QList<Border> borders;
    QList<Style> xfs;
    // The list being read. Names repeat between lists: color occurs under fonts and under borders,
    // and xf under cellStyleXfs and under cellXfs.
    QString section;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        // cellStyleXfs is named here just to move section on. Its xf elements describe named
        // styles, and taking them for cell formats would shift the indexes the cells use.
        if (name == QLatin1String("fonts") || name == QLatin1String("fills") ||
            name == QLatin1String("borders") || name == QLatin1String("cellXfs") ||
            name == QLatin1String("cellStyleXfs"))
            section = name.toString();
        else if (name == QLatin1String("font"))
            fonts.append(Font());
        else if (section == QLatin1String("fonts") && name == QLatin1String("name"))
            fonts.last().name = attr(xml, "val");
        else if (section == QLatin1String("fonts") && name == QLatin1String("sz"))
            fonts.last().size = attr(xml, "val").toDouble();
        else if (section == QLatin1String("fonts") && name == QLatin1String("b"))
            fonts.last().bold = true;
        else if (section == QLatin1String("fonts") && name == QLatin1String("color"))
            fonts.last().color = attr(xml, "rgb");
        else if (name == QLatin1String("fill"))
            fills.append(QString());
        else if (section == QLatin1String("fills") && name == QLatin1String("fgColor"))
            fills.last() = attr(xml, "rgb");
        else if (name == QLatin1String("border"))
            borders.append(Border());
        else if (section == QLatin1String("borders") &&
                 (name == QLatin1String("left") || name == QLatin1String("right") ||
                  name == QLatin1String("top") || name == QLatin1String("bottom")))
            borders.last().styles << attr(xml, "style");
        else if (section == QLatin1String("borders") && name == QLatin1String("color"))
            borders.last().colors << attr(xml, "rgb");
        else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf")) {
            // An xf holds indexes into the three lists gathered above. value() gives a default for
            // an index out of range, so a broken reference shows up as an empty font, fill or
            // border in the comparisons.
            Style s;
            s.numFmtId = attr(xml, "numFmtId").toInt();
            const Font& font = fonts.value(attr(xml, "fontId").toInt());
            s.fontName = font.name;
            s.fontSize = font.size;
            s.bold = font.bold;
            s.fontColor = font.color;
            s.fill = fills.value(attr(xml, "fillId").toInt());
            const Border& border = borders.value(attr(xml, "borderId").toInt());
            s.borders = border.styles;
            s.borderColors = border.colors;
            xfs.append(s);
        } else if (section == QLatin1String("cellXfs") && name == QLatin1String("alignment")) {
            // An alignment is a child of its xf, so the entry it belongs to is the one appended
            // last.
            xfs.last().horizontal = attr(xml, "horizontal");
            xfs.last().vertical = attr(xml, "vertical");
            xfs.last().wrap = attr(xml, "wrapText") == QLatin1String("1");
        }
    }
    return xfs;
}

void readSheet(const QByteArray& data, const QStringList& shared, Book& book) {
    QXmlStreamReader xml(data);
    int row = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("sheetView")) {
            // Grid lines are shown unless the attribute says 0, so a missing attribute counts as
            // shown.
            book.gridLinesHidden = attr(xml, "showGridLines") == QLatin1String("0");
        } else if (name == QLatin1String("sheetFormatPr")) {
            book.defaultRowHeight = attr(xml, "defaultRowHeight").toDouble();
            book.customDefaultHeight = attr(xml, "customHeight") == QLatin1String("1");
        } else if (name == QLatin1String("col")) {
            bool ok = false;
            SheetCol c{attr(xml, "min").toInt(), attr(xml, "max").toInt(), attr(xml, "width").toDouble(&ok),
                       attr(xml, "style").toInt()};
            if (!ok)
                book.error = QStringLiteral("unreadable width ") + attr(xml, "width");
            book.cols << c;
        } else if (name == QLatin1String("row")) {
            row = attr(xml, "r").toInt();
            book.rowNumbers << row;
            // A row without ht takes the sheet's default height and is left out of rowHeights, so
            // callers pass defaultRowHeight as the fallback.
            if (xml.attributes().hasAttribute(QLatin1String("ht"))) {
                bool ok = false;
                book.rowHeights.insert(row, attr(xml, "ht").toDouble(&ok));
                if (!ok)
                    book.error = QStringLiteral("unreadable height ") + attr(xml, "ht");
            }
        } else if (name == QLatin1String("c")) {
            const QString ref = attr(xml, "r");
            Cell c;
            c.type = attr(xml, "t");
            c.style = attr(xml, "s").toInt();
            // Visits the children of this c and stops at its end tag. Each branch has to consume
            // its child completely, or the loop would stop early at the child's end tag.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    c.value = xml.readElementText();
                    c.hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    c.value = readTexts(xml, u"is");
                    c.hasValue = true;
                } else if (xml.name() == QLatin1String("f")) {
                    c.hasFormula = true;
                    xml.skipCurrentElement();
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (c.type == QLatin1String("s"))
                c.value = shared.value(c.value.toInt());
            // A cell without a t attribute is a number by default, but one without a value is just
            // empty and must not be reported as unreadable.
            if (c.type == QLatin1String("n") || (c.type.isEmpty() && c.hasValue)) {
                bool ok = false;
                c.value.toDouble(&ok);
                if (!ok)
                    book.error =
                        QStringLiteral("unreadable number ") + c.value + QStringLiteral(" in ") + ref;
            }
            book.cells.insert(ref, c);
        } else if (name == QLatin1String("mergeCell")) {
            book.merges << attr(xml, "ref");
        }
    }
    // The loop also ends on malformed or cut-off XML, and the cells read so far would otherwise
    // look like a complete sheet.
    if (xml.hasError())
        book.error = QStringLiteral("sheet1.xml: ") + xml.errorString();
}

Book readBook(const QString& xlsx) {
    Book book;
    const auto sheet = readWorkbookPart(xlsx, "xl/worksheets/sheet1.xml");
    const auto styles = readWorkbookPart(xlsx, "xl/styles.xml");
    const auto workbook = readWorkbookPart(xlsx, "xl/workbook.xml");
    if (!sheet || !styles || !workbook) {
        book.error = QStringLiteral("not a readable workbook");
        return book;
    }
    // Not required, unlike the three parts above: a workbook that keeps its strings inline, or has
    // none, can do without it.
    const auto shared = readWorkbookPart(xlsx, "xl/sharedStrings.xml");
    readSheet(*sheet, shared ? readSharedStrings(*shared) : QStringList(), book);
    book.styles = readStyles(*styles);
    QXmlStreamReader xml(*workbook);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
            book.sheetNames << attr(xml, "name");
    }
    book.sheetName = book.sheetNames.value(0);
    return book;
}

// Column widths as libxlsxwriter stores them (characters of Calibri 11's 7-pixel digit).
int widthPixels(double width) {
    // Rounds because the stored width is a fraction cut to a limited precision: 71 pixels are
    // about 10.14 characters, and 10.14 * 7 = 70.98 has to give 71, where a plain cast would give
    // 70.
    return static_cast<int>(std::lround(width * 7));
}

// Columns count from 1, and one col element may cover a range, so the two equal indent columns can
// share an entry. The pointer leads into book.cols and is good as long as book is; a column no
// element covers gives nullptr.
const SheetCol* columnAt(const Book& book, int number) {
    for (const SheetCol& c : book.cols) {
        if (number >= c.min && number <= c.max)
            return &c;
    }
    return nullptr;
}

// Turns an AppError into its text so that a case can compare it. An empty result means the action
// went through; another kind of exception passes on to the caller.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // The marker keeps a missing file apart from an empty one, which failureLeavesNoWorkbook
    // expects after one of its failures.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// snprintf takes its decimal sign from the C locale in force, which makes this a probe: 1.5 reads
// "1.5" or "1,5".
QString numericText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

// The copy of the finished workbook into the target made slow, block by block, as a slow
// (network) folder makes it; or hanging at its first block, deaf to the Cancel, as a write the
// folder does not answer does, until let go.
class SlowCopy {
public:
    explicit SlowCopy(bool hangs)
        : m_state(std::make_shared<State>()) {
        // The hook takes its own share of State, so a call still waiting on the copying thread
        // does not depend on this object.
        platform::slowFillForTests(64, [state = m_state, hangs] {
            const bool first = state->blocks++ == 0;
            // Each tick sleeps 10 ms, so a normal block takes about 0.1 s and a hanging first
            // block about 15 s. That is well over the 5 s that stoppedWhileCopying allows for
            // stopping, so a quit that waited for the hung block would be noticed. release() ends
            // either wait at the next tick.
            const int ticks = hangs && first ? 1500 : 10;
            for (int waited = 0; waited < ticks && !state->released; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }
    // Only once no copy is running.
    ~SlowCopy() { platform::slowFillForTests(0, {}); }
    // The hook is set through a free function and not kept per object, so the destructor of a copy
    // would remove it while the other object still counted on it.
    SlowCopy(const SlowCopy&) = delete;
    SlowCopy& operator=(const SlowCopy&) = delete;

    bool started() const { return m_state->blocks > 0; }
    void release() { m_state->released = true; }

private:
    // Atomic because the hook changes blocks on the thread that copies while the test reads it,
    // and released goes the other way.
    struct State {
        std::atomic<int> blocks{0};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> m_state;
};

} // namespace

// Qt Test runs initTestCase first, then the slots in the order they are declared, each with the
// rows of its _data function. The layout, order, type, style and size cases share m_book and must
// leave it unchanged. The cases that need another grid or a failure write workbooks of their own.
class TestExport final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void proposedName_data();
    void proposedName();
    void fileNameRule_data();
    void fileNameRule();
    void sheetNameRule_data();
    void sheetNameRule();
    void excelSerials_data();
    void excelSerials();

    void sheetLayout();
    void rowsInDisplayOrder();
    void groupRowsMergeWithIndent();
    void cellTypes();
    void datesOutsideTheSheet_data();
    void datesOutsideTheSheet();
    void stylesFollowTheStyleSheet();
    void sizesInPixels();

    void exportTwiceReplaces();
    void cannotCreate_data();
    void cannotCreate();
    void failureLeavesNoWorkbook_data();
    void failureLeavesNoWorkbook();
    void numbersIgnoreUserLocale();
    void stoppedWhileCopying_data();
    void stoppedWhileCopying();

private:
    QTemporaryDir m_dir;
    Book m_book;
};

// Writes the grouped fixture once and reads it back for the cases that share it. If a check fails
// here, Qt Test runs none of the cases.
void TestExport::initTestCase() {
    QVERIFY(m_dir.isValid());
    const FixtureSource source = groupedFixture();
    const QString written =
        WorkbookWriter(source).write(m_dir.filePath(QStringLiteral("UnitatiAlocate.xlsx")));
    // The path as the system writes it: with backslashes on Windows.
    QCOMPARE(written, QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("UnitatiAlocate.xlsx"))));
    m_book = readBook(written);
    QVERIFY2(m_book.error.isEmpty(), qPrintable(m_book.error));
}

void TestExport::proposedName_data() {
    // The column names and types have to match the QFETCH calls of the case, which looks them up
    // by name when it runs.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("in Documents") << "/home/ana/Documents"
                                  << "UnitatiAlocate.xlsx"
                                  << QDir::toNativeSeparators("/home/ana/Documents/UnitatiAlocate.xlsx");
    // the separator stays, so the dialog's name reads as the program has always proposed it
    QTest::newRow("Documents unknown, allocated") << ""
                                                  << "UnitatiAlocate.xlsx"
                                                  << "\\UnitatiAlocate.xlsx";
    QTest::newRow("Documents unknown, available") << ""
                                                  << "UnitatiNealocate.xlsx"
                                                  << "\\UnitatiNealocate.xlsx";
}

void TestExport::proposedName() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, proposed);
    QCOMPARE(exportrules::proposedFileName(folder, name), proposed);
}

// The extension starts at the last dot of the file's own name and is replaced by .xlsx:
// arhiva.tar.gz gives arhiva.tar.xlsx. A dot in a folder, as in v1.2, does not count, an .XLSX in
// capitals stays, and a name that is nothing but .xlsx is left alone.
void TestExport::fileNameRule_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    const auto row = [](const char* tag, const char* chosen, const char* written) {
        QTest::newRow(tag) << QString::fromUtf8(chosen) << QString::fromUtf8(written);
    };
    row("proposed", "/home/ana/Documents/UnitatiAlocate.xlsx", "/home/ana/Documents/UnitatiAlocate.xlsx");
    row("no extension", "/home/ana/Raport", "/home/ana/Raport.xlsx");
    row("other extension", "/home/ana/Raport.csv", "/home/ana/Raport.xlsx");
    row("last extension only", "/home/ana/arhiva.tar.gz", "/home/ana/arhiva.tar.xlsx");
    row("trailing dot", "/home/ana/Raport.", "/home/ana/Raport.xlsx");
    row("xlsx in capitals kept", "/home/ana/Raport.XLSX", "/home/ana/Raport.XLSX");
    row("dot in a folder", "/home/ana/v1.2/Raport", "/home/ana/v1.2/Raport.xlsx");
    row("dot-file", "/home/ana/.xlsx", "/home/ana/.xlsx");
    row("relative", "Raport.xls", "Raport.xlsx");
#ifdef Q_OS_WIN
    row("slashes", "C:/Users/ana/Raport.txt", "C:\\Users\\ana\\Raport.xlsx");
#else
    row("slash is the separator", "/home/ana/a.b/c", "/home/ana/a.b/c.xlsx");
    row("backslash is a character", "/home/ana/a\\b.txt", "/home/ana/a\\b.xlsx");
#endif
}

void TestExport::fileNameRule() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // Windows writes the folders with backslashes, whichever the dialog gave.
    QCOMPARE(exportrules::workbookFileName(chosen), QDir::toNativeSeparators(written));
}

void TestExport::sheetNameRule_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    // The folder as the file name rule writes it on each system.
    const auto row = [](const char* tag, QString file, const QString& sheet) {
#ifdef Q_OS_WIN
        // Swaps the leading "/d/", three characters, for a Windows folder, so the file of each row
        // has to begin with exactly that.
        file.replace(0, 3, QStringLiteral("C:\\d\\"));
#endif
        QTest::newRow(tag) << file << sheet;
    };
    // One character short of the 31 a sheet name may have, so the next character in a row's file
    // name is the one that the cut decides on.
    const QString a30(30, QLatin1Char('a'));
    row("allocated", QStringLiteral("/d/UnitatiAlocate.xlsx"), QStringLiteral("UnitatiAlocate"));
    row("available", QStringLiteral("/d/UnitatiNealocate.xlsx"), QStringLiteral("UnitatiNealocate"));
    row("dots kept", QStringLiteral("/d/ver.1.2.xlsx"), QStringLiteral("ver.1.2"));
#ifdef Q_OS_WIN
    // There a colon ends a drive's name and a backslash a folder's: what follows is the file's.
    row("forbidden characters", QStringLiteral("/d/a[1]:b*c?.xlsx"), QStringLiteral("b c "));
    row("backslash", QStringLiteral("/d/x\\y.xlsx"), QStringLiteral("y"));
#else
    // Each forbidden character becomes one space and none are merged or trimmed: "]:" leaves two
    // spaces, and the "?" leaves one at the end.
    row("forbidden characters", QStringLiteral("/d/a[1]:b*c?.xlsx"), QStringLiteral("a 1  b c "));
    row("backslash", QStringLiteral("/d/x\\y.xlsx"), QStringLiteral("x y"));
#endif
    row("codes 0 and 3",
        QStringLiteral("/d/a") + QChar(0) + QStringLiteral("b") + QChar(3) + QStringLiteral("c.xlsx"),
        QStringLiteral("a b c"));
    row("other control kept", QStringLiteral("/d/a") + QChar(1) + QStringLiteral(".xlsx"),
        QStringLiteral("a") + QChar(1));
    row("cut to 31", QStringLiteral("/d/") + a30 + QStringLiteral("bcdef.xlsx"), a30 + QStringLiteral("b"));
    row("apostrophes at the ends", QStringLiteral("/d/''Raport'.xlsx"), QStringLiteral("Raport"));
    row("inner apostrophe kept", QStringLiteral("/d/'Ana's'.xlsx"), QStringLiteral("Ana's"));
    // The apostrophe is the 31st character and survives the cut, then goes because a name may not
    // end in one. Stripping before cutting would leave it in place.
    row("apostrophe after the cut", QStringLiteral("/d/") + a30 + QStringLiteral("'x.xlsx"), a30);
    // The emoji takes two UTF-16 units, the 31st and the 32nd. Cutting at 31 would keep half of
    // it, so the whole character is dropped and 30 remain.
    row("surrogate pair not split", QStringLiteral("/d/") + a30 + QString::fromUtf8("\U0001F600.xlsx"), a30);
    row("empty name", QStringLiteral("/d/.xlsx"), QStringLiteral("Sheet1"));
    row("only apostrophes", QStringLiteral("/d/'''.xlsx"), QStringLiteral("Sheet1"));
    row("diacritics", QString::fromUtf8("/d/Unități.xlsx"), QString::fromUtf8("Unități"));
}

void TestExport::sheetNameRule() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QCOMPARE(exportrules::worksheetName(file), sheet);
}

void TestExport::excelSerials_data() {
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<double>("serial");
    const auto at = [](int y, int m, int d, int h = 0, int min = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
    };
    // Day 1 is 1900-01-01 and the count includes a 29 February 1900 that never was. 28 February is
    // 31 + 28 = 59, 60 belongs to the missing day, and 1 March is 61.
    QTest::newRow("1900-01-01") << at(1900, 1, 1) << 1.0;
    QTest::newRow("1900-02-28") << at(1900, 2, 28) << 59.0;
    QTest::newRow("1900-03-01 after the phantom leap day") << at(1900, 3, 1) << 61.0;
    QTest::newRow("1970-01-01") << at(1970, 1, 1) << 25569.0;
    QTest::newRow("2024-03-15") << at(2024, 3, 15) << 45366.0;
    QTest::newRow("2024-03-15 18:00") << at(2024, 3, 15, 18) << 45366.75;
    // A stamp before 1970 has negative milliseconds, here -43200000, half a day. 25569 - 0.5 gives
    // 25568.5, so the time of day still counts forward from midnight.
    QTest::newRow("1969-12-31 12:00") << at(1969, 12, 31, 12) << 25568.5;
}

void TestExport::excelSerials() {
    QFETCH(QDateTime, stamp);
    QFETCH(double, serial);
    QCOMPARE(exportrules::excelDateTimeSerial(stamp.toMSecsSinceEpoch()), serial);
    // The day rule knows no time, so it is compared just for the stamps at midnight, where both
    // rules must agree.
    if (stamp.time() == QTime(0, 0))
        QCOMPARE(exportrules::excelDateSerial(static_cast<int32_t>(stamp.date().toJulianDay())), serial);
}

void TestExport::sheetLayout() {
    QCOMPARE(m_book.sheetNames, QStringList{QStringLiteral("UnitatiAlocate")});
    QVERIFY(!m_book.gridLinesHidden);
    // Two indent columns, then the visible columns in on-screen order.
    const QStringList header = {QString(),
                                QString(),
                                QStringLiteral("cod_model"),
                                QStringLiteral("cant_sold"),
                                QStringLiteral("data_doc"),
                                QStringLiteral("tip_doc"),
                                QStringLiteral("nr_doc"),
                                QStringLiteral("scv"),
                                QStringLiteral("creat")};
    QStringList got;
    for (char col = 'A'; col <= 'I'; ++col)
        got << m_book.text(QLatin1Char(col) + QStringLiteral("1"));
    QCOMPARE(got, header);
    // Nine columns are expected, two indents and seven of data, so J1 would mean something written
    // past the last one.
    QVERIFY(!m_book.cells.contains(QStringLiteral("J1")));
    // No formula anywhere, no frozen panes or filters: only plain cells.
    for (const Cell& c : std::as_const(m_book.cells))
        QVERIFY(!c.hasFormula);
}

void TestExport::rowsInDisplayOrder() {
    // The header and the nine rows of the fixture, numbered without a gap.
    QCOMPARE(m_book.rowNumbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Column B holds the "-" of level-1 groups, column C the level-1 texts and the memos.
    QCOMPARE(m_book.text(QStringLiteral("B2")), QStringLiteral("partener : Alfa"));
    QCOMPARE(m_book.text(QStringLiteral("C3")), QStringLiteral("articol : Tractor"));
    QCOMPARE(m_book.text(QStringLiteral("C4")), QStringLiteral("linia 1\nlinia 2"));
    QCOMPARE(m_book.text(QStringLiteral("F5")), QStringLiteral("+40"));
    QCOMPARE(m_book.text(QStringLiteral("C6")), QStringLiteral("articol : Plug"));
    QCOMPARE(m_book.text(QStringLiteral("C7")), QStringLiteral("-"));
    QCOMPARE(m_book.text(QStringLiteral("B8")), QStringLiteral("partener : Beta"));
    QCOMPARE(m_book.text(QStringLiteral("C9")), QStringLiteral("articol : Disc"));
    QCOMPARE(m_book.text(QStringLiteral("C10")), QString::fromUtf8("Șa"));
    QVERIFY(!m_book.cells.contains(QStringLiteral("A11")));
}

void TestExport::groupRowsMergeWithIndent() {
    // A group's text starts one column after its button and runs to the last data column: level 0
    // merges from B, level 1 from C, both to I.
    QCOMPARE(m_book.merges,
             (QStringList{QStringLiteral("B2:I2"), QStringLiteral("C3:I3"), QStringLiteral("C6:I6"),
                          QStringLiteral("B8:I8"), QStringLiteral("C9:I9")}));
    // Level 0: its button in A. Level 1: an empty indent in A, its button in B.
    QCOMPARE(m_book.text(QStringLiteral("A2")), QStringLiteral("-"));
    QCOMPARE(m_book.text(QStringLiteral("A3")), QString());
    // text() is also empty for a cell that does not exist, so the line above alone would not prove
    // that the indent cell was written.
    QVERIFY(m_book.cells.contains(QStringLiteral("A3")));
    QCOMPARE(m_book.text(QStringLiteral("B3")), QStringLiteral("-"));
    QCOMPARE(m_book.text(QStringLiteral("A8")), QStringLiteral("-"));
    QCOMPARE(m_book.text(QStringLiteral("B9")), QStringLiteral("-"));
    QCOMPARE(m_book.styleOf(QStringLiteral("B3")).horizontal, QStringLiteral("center"));
    // Data rows keep empty indent cells in the group colour.
    for (const char* ref : {"A4", "B4", "A10", "B10"}) {
        const QString r = QString::fromLatin1(ref);
        QVERIFY2(m_book.cells.contains(r) && !m_book.cells.value(r).hasValue, ref);
        QCOMPARE(m_book.styleOf(r).fill, QStringLiteral("FFF1EFE2"));
    }
    // I3 is the far end of a merged range. It needs the group's fill as well as the first cell
    // does.
    for (const char* ref : {"A2", "B2", "A3", "C3", "I3", "C9"})
        QCOMPARE(m_book.styleOf(QString::fromLatin1(ref)).fill, QStringLiteral("FFF1EFE2"));
}

void TestExport::cellTypes() {
    struct Expect {
        const char* ref;
        const char* type; // "n", "text", "empty"
        const char* value;
        int numFmt;
    };
    // Cells chosen for the ways a value can turn out: a number, a day or stamp as a serial with
    // format 14 or 22, text that must not become a number or a formula, and values left empty. The
    // numFmt is checked for the empty and text cells too, so E5 and E7 must not carry the date
    // format of their column.
    const Expect expected[] = {
        {"C4", "text", "linia 1\nlinia 2", 0},
        {"D4", "n", "12.5", 0},
        {"E4", "n", "45366", 14},
        {"F4", "text", "=SUM(A1:A3)", 0},
        {"G4", "text", "F001", 0},
        {"H4", "n", "7", 0},
        {"I4", "n", "45366.25", 22},
        {"C5", "empty", "", 0},
        {"D5", "empty", "", 0},
        {"E5", "empty", "", 0},
        {"G5", "text", "@x", 0},
        {"H5", "empty", "", 0},
        {"D7", "n", "0.1", 0},
        {"E7", "text", "01.01.1900", 0}, // before any day both LibreOffice and Excel read alike
        {"F7", "text", "-5", 0},
        {"G7", "text", "a_x0001_b", 0},
        {"H7", "n", "-3", 0},
        {"D10", "text", "NaN", 0},
        {"E10", "n", "61", 14},
        {"F10", "empty", "", 0},
        {"H10", "n", "2147483647", 0},
    };
    for (const Expect& e : expected) {
        const QString ref = QString::fromLatin1(e.ref);
        QVERIFY2(m_book.cells.contains(ref), e.ref);
        const Cell c = m_book.cells.value(ref);
        const QString type = QString::fromLatin1(e.type);
        if (type == QLatin1String("n")) {
            // Leaving out the type is the same as writing "n", so either form is accepted.
            QVERIFY2(c.type.isEmpty() || c.type == QLatin1String("n"), e.ref);
            QCOMPARE(c.value.toDouble(), QString::fromLatin1(e.value).toDouble());
        } else if (type == QLatin1String("text")) {
            QVERIFY2(c.type == QLatin1String("inlineStr") || c.type == QLatin1String("s"), e.ref);
            QCOMPARE(c.value, QString::fromUtf8(e.value));
        } else {
            QVERIFY2(!c.hasValue && c.type.isEmpty(), e.ref);
        }
        QCOMPARE(m_book.styles.at(c.style).numFmtId, e.numFmt);
    }
}

// A worksheet's day numbers begin on 1900-03-01 as Excel, openpyxl and LibreOffice Calc all
// read them (before it LibreOffice reads each one a day earlier than the others) and end with
// 9999-12-31: a day or stamp outside that is written as the text the grid shows.
void TestExport::datesOutsideTheSheet_data() {
    // The kind travels as an int and is compared with the enum's value in the case.
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("value"); // Julian day or ms since 1970
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("serial"); // 0 where the cell is text
    const auto date = [](const char* tag, qint64 jd, const char* shown, double serial) {
        QTest::newRow(tag) << int(SheetCell::Kind::Date) << jd << QString::fromLatin1(shown) << serial;
    };
    const auto stamp = [](const char* tag, qint64 ms, const char* shown, double serial) {
        QTest::newRow(tag) << int(SheetCell::Kind::DateTime) << ms << QString::fromLatin1(shown) << serial;
    };
    // QDate has no year 0 and writes 44 BC as the year -44.
    const auto jd = [](int y, int m, int d) { return QDate(y, m, d).toJulianDay(); };
    const auto ms = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toMSecsSinceEpoch();
    };
    date("1899-12-31", jd(1899, 12, 31), "31.12.1899", 0);
    date("1900-01-01", jd(1900, 1, 1), "01.01.1900", 0);
    date("1900-02-28", jd(1900, 2, 28), "28.02.1900", 0);
    date("1900-03-01", jd(1900, 3, 1), "01.03.1900", 61);
    date("9999-12-31", jd(9999, 12, 31), "31.12.9999", 2958465);
    date("10000-01-01", jd(10000, 1, 1), "01.01.10000", 0);
    date("44 BC", jd(-44, 3, 15), "15.03.0044 BC", 0);
    // The extremes of the 32-bit day and of the 64-bit milliseconds stand for the infinities, and
    // must appear as the shown text and not as a huge serial.
    date("infinity", std::numeric_limits<int32_t>::max(), "infinity", 0);
    date("-infinity", std::numeric_limits<int32_t>::min(), "-infinity", 0);
    stamp("1900-02-28 23:59", ms(1900, 2, 28, 23, 59), "28.02.1900 23:59", 0);
    // A quarter of a day after serial 61, so the first day accepted keeps its time as well.
    stamp("1900-03-01 06:00", ms(1900, 3, 1, 6, 0), "01.03.1900 06:00", 61.25);
    stamp("9999-12-31 18:00", ms(9999, 12, 31, 18, 0), "31.12.9999 18:00", 2958465.75);
    stamp("10000-01-01 00:00", ms(10000, 1, 1, 0, 0), "01.01.10000 00:00", 0);
    stamp("44 BC", ms(-44, 3, 15, 12, 30), "15.03.0044 12:30 BC", 0);
    stamp("infinity", std::numeric_limits<int64_t>::max(), "infinity", 0);
    stamp("-infinity", std::numeric_limits<int64_t>::min(), "-infinity", 0);
}

void TestExport::datesOutsideTheSheet() {
    QFETCH(int, kind);
    QFETCH(qint64, value);
    QFETCH(QString, shown);
    QFETCH(double, serial);
    // No group levels are set, so there is no indent column: the single column is A and its value
    // stands in A2, under the header.
    FixtureSource source;
    source.m_styles = devExpressStyles();
    const bool isDate = kind == int(SheetCell::Kind::Date);
    source.m_columns = {{QStringLiteral("data_doc"), isDate ? ColumnKind::Date : ColumnKind::DateTime, 78}};
    // The stamp is left invalid on purpose, which makes FixtureSource::cell() take msecs, set just
    // below. A day goes through date instead and ignores msecs.
    FixtureCell cell =
        isDate ? day(QDate::fromJulianDay(value), shown.toStdString()) : stamp({}, shown.toStdString());
    cell.msecs = value;
    source.m_rows.push_back({false, 0, {}, {cell}});
    const QString file = m_dir.filePath(QStringLiteral("Dates.xlsx"));
    WorkbookWriter(source).write(file);
    Book book = readBook(file);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const Cell got = book.cells.value(QStringLiteral("A2"));
    // 0 can mark the rows expected as text because the smallest serial written as a number is 61.
    if (serial == 0) {
        QVERIFY2(got.type == QLatin1String("inlineStr") || got.type == QLatin1String("s"),
                 qPrintable(got.value));
        QCOMPARE(got.value, shown);
        QCOMPARE(book.styles.at(got.style).numFmtId, 0);
    } else {
        QVERIFY2(got.type.isEmpty() || got.type == QLatin1String("n"), qPrintable(got.type));
        QCOMPARE(got.value.toDouble(), serial);
        QCOMPARE(book.styles.at(got.style).numFmtId, isDate ? 14 : 22);
    }
}

void TestExport::stylesFollowTheStyleSheet() {
    const QStringList thin(4, QStringLiteral("thin"));
    const QStringList shadow(4, QStringLiteral("FFA0A0A0"));
    const QString black = QStringLiteral("FF000000");
    const QString sans = QStringLiteral("MS Sans Serif");

    const Style& header = m_book.styleOf(QStringLiteral("C1"));
    QCOMPARE(header.fill, QStringLiteral("FF316AC5"));
    QCOMPARE(header.fontName, sans);
    QCOMPARE(header.fontSize, 8.0);
    QVERIFY(header.bold);
    QCOMPARE(header.fontColor, QStringLiteral("FFFFFFFF"));
    QCOMPARE(header.borders, thin);
    QCOMPARE(header.borderColors, shadow);
    // The header row runs over the indent columns too, although they have no caption.
    QCOMPARE(m_book.styleOf(QStringLiteral("A1")).fill, header.fill);

    // Even and odd by display position, group rows counted: rows 4 and 10 (display 2 and 8)
    // are even, rows 5 and 7 (display 3 and 5) odd.
    for (const char* ref : {"C4", "D4", "E4", "G10", "H10"})
        QCOMPARE(m_book.styleOf(QString::fromLatin1(ref)).fill, QStringLiteral("FFD9EAF7"));
    for (const char* ref : {"C5", "D5", "F7", "I7"})
        QCOMPARE(m_book.styleOf(QString::fromLatin1(ref)).fill, QStringLiteral("FFEAF3FB"));
    for (const char* ref : {"D4", "C5", "I7"}) {
        const Style& s = m_book.styleOf(QString::fromLatin1(ref));
        QCOMPARE(s.fontName, sans);
        QCOMPARE(s.fontSize, 8.0);
        QVERIFY(!s.bold);
        QCOMPARE(s.fontColor, black);
        QCOMPARE(s.borders, thin);
        QCOMPARE(s.borderColors, shadow);
    }
    // Wrapping belongs to the memo column, whose text can have several lines. The plain text
    // column in F does not wrap.
    const Style& memo = m_book.styleOf(QStringLiteral("C4"));
    QVERIFY(memo.wrap);
    QCOMPARE(memo.vertical, QStringLiteral("top"));
    QVERIFY(!m_book.styleOf(QStringLiteral("F4")).wrap);

    const Style& group = m_book.styleOf(QStringLiteral("C3"));
    QCOMPARE(group.fontName, sans);
    QVERIFY(!group.bold);
    QCOMPARE(group.borders, thin);

    // The exported columns stand in for the default style: cream, content font.
    for (int col = 1; col <= 9; ++col) {
        const SheetCol* c = columnAt(m_book, col);
        QVERIFY(c != nullptr);
        const Style& base = m_book.styles.at(c->style);
        QCOMPARE(base.fill, QStringLiteral("FFFFFBF0"));
        QCOMPARE(base.fontName, sans);
        QCOMPARE(base.fontSize, 8.0);
        QCOMPARE(base.fontColor, black);
        // Two forms of the same result: no border sides listed at all, or four sides with no line
        // style.
        QVERIFY(base.borders.isEmpty() || base.borders == QStringList(4, QString()));
    }
}

void TestExport::sizesInPixels() {
    // The two indents at groupIndentWidth, then the widths of the fixture's columns in order.
    const QList<int> widths = {20, 20, 71, 61, 57, 55, 100, 30, 110};
    for (int col = 1; col <= widths.size(); ++col) {
        const SheetCol* c = columnAt(m_book, col);
        QVERIFY(c != nullptr);
        QCOMPARE(widthPixels(c->width), widths.at(col - 1));
    }
    QVERIFY(columnAt(m_book, 10) == nullptr);
    // Excel counts heights in points and a pixel at 96 dpi is 0.75 point, so the 22-pixel header
    // is 16.5 points high.
    QCOMPARE(m_book.rowHeights.value(1), 22 * 0.75);
    QVERIFY(m_book.customDefaultHeight);
    QCOMPARE(m_book.defaultRowHeight, 17 * 0.75);
    // Accepts a row with a height of its own as well as one that takes the default, as long as the
    // result is 12.75 points.
    for (int row = 2; row <= 10; ++row)
        QCOMPARE(m_book.rowHeights.value(row, m_book.defaultRowHeight), 17 * 0.75);
}

void TestExport::exportTwiceReplaces() {
    QTemporaryDir dir;
    // Given without an extension, so both writes must arrive at the same Raport.xlsx by way of the
    // file name rule.
    const QString chosen = dir.filePath(QStringLiteral("Raport"));
    FixtureSource first = groupedFixture();
    WorkbookWriter(first).write(chosen);

    // Smaller than the first export and without groups, so rows or merges left over from the first
    // would show.
    FixtureSource second;
    second.m_styles = devExpressStyles();
    second.m_columns = {{QStringLiteral("articol"), ColumnKind::Text, 350}};
    second.m_rows = {{false, 0, {}, {txt("Tractor")}}};
    const QString written = WorkbookWriter(second).write(chosen);
    QCOMPARE(written, QDir::toNativeSeparators(chosen + QStringLiteral(".xlsx")));

    const Book book = readBook(written);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheetName, QStringLiteral("Raport"));
    QCOMPARE(book.rowNumbers, (QList<int>{1, 2}));
    QCOMPARE(book.text(QStringLiteral("A1")), QStringLiteral("articol"));
    QCOMPARE(book.text(QStringLiteral("A2")), QStringLiteral("Tractor"));
    QVERIFY(book.merges.isEmpty());
    // Nothing else is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Raport.xlsx")});
}

void TestExport::cannotCreate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // Tells cannotCreate to put a file at the path first and hold it open for writing while the
    // export runs.
    QTest::addColumn<bool>("locked");
#ifdef Q_OS_WIN
    // The system's own texts, as Windows words them; an office suite holds its open workbook
    // without sharing the right to write it.
    const auto text = [](DWORD code) {
        return QString::fromStdString(platform::windows::systemError(code).message);
    };
    QTest::newRow("missing folder") << QStringLiteral("lipsa/Raport.xlsx") << text(ERROR_PATH_NOT_FOUND)
                                    << false;
    QTest::newRow("a folder in its place")
        << QStringLiteral("Dosar.xlsx") << text(ERROR_ACCESS_DENIED) << false;
    QTest::newRow("held by another program")
        << QStringLiteral("Deschis.xlsx") << text(ERROR_SHARING_VIOLATION) << true;
    return;
#endif
    QTest::newRow("missing folder") << QStringLiteral("lipsa/Raport.xlsx")
                                    << QString::fromLocal8Bit(strerror(ENOENT)) << false;
    // Root may write anywhere; a folder in the file's place cannot be written by anyone.
    QTest::newRow("a folder in its place")
        << QStringLiteral("Dosar.xlsx") << QString::fromLocal8Bit(strerror(EISDIR)) << false;
    // EAGAIN is the error a non-blocking lock request gets when someone else holds the lock.
    QTest::newRow("held by another program")
        << QStringLiteral("Deschis.xlsx") << QString::fromLocal8Bit(strerror(EAGAIN)) << true;
}

void TestExport::cannotCreate() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(bool, locked);
    QTemporaryDir dir;
    // Made for each row of data, not just the one that collides with it, which is why the last
    // check expects one entry in the folder, or two when the held file is there.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Dosar.xlsx")));
    const QString path = dir.filePath(name);
    const QByteArray before("an open workbook");
    int holder = -1;
    if (locked) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        // The way an office suite holds the file it has open.
#ifdef Q_OS_WIN
        const HANDLE handle =
            CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        // The descriptor takes over the handle, so the one close() below ends the hold on each
        // system.
        holder = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR);
#else
        holder = ::open(QFile::encodeName(path).constData(), O_RDWR);
        // Zeroed fields matter here: a start and length of 0 lock the file from its beginning to
        // its end, and l_pid has to be 0 for the open file description lock asked for below.
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        // An ordinary F_SETLK lock belongs to the process and would not get in the way of a writer
        // in this same process. An open file description lock conflicts with another open of the
        // file, even from here.
        QCOMPARE(::fcntl(holder, F_OFD_SETLK, &whole), 0);
#endif
    }
    const FixtureSource source = groupedFixture();
    const QString error = errorOf([&] { WorkbookWriter(source).write(path); });
    // Let go before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the file held.
    if (holder >= 0)
        ::close(holder);
    QCOMPARE(error, QStringLiteral("Cannot create file \"") + QDir::toNativeSeparators(path) +
                        QStringLiteral("\". ") + reason);
    // The refused export must not have shortened or changed the file the other program has open.
    if (locked)
        QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
             locked ? 2 : 1);
}

void TestExport::failureLeavesNoWorkbook_data() {
    QTest::addColumn<int>("textLength");
    QTest::addColumn<size_t>("claimedRows");
    QTest::addColumn<QString>("error");
    // Whether the workbook already there ends up empty. A text that is too long does that to it,
    // while too many rows are refused with the old file left as it was.
    QTest::addColumn<bool>("emptied");
    // The text goes into tip_doc of the first data row: cell F4.
    QTest::newRow("text longer than a cell")
        << 32768 << size_t(0)
        << QStringLiteral(
               "Cannot write file \"%1\". The text of cell F4 has 32768 characters; a cell holds at most "
               "32767.")
        << true;
    QTest::newRow("text as long as a cell holds") << 32767 << size_t(0) << QString() << false;
    QTest::newRow("more rows than a sheet holds")
        << 1 << size_t(1048576)
        << QStringLiteral(
               "The list has 1048576 rows; a worksheet holds at most 1048575 rows below its header.")
        << false;
}

void TestExport::failureLeavesNoWorkbook() {
    QFETCH(int, textLength);
    QFETCH(size_t, claimedRows);
    QFETCH(QString, error);
    QFETCH(bool, emptied);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UnitatiAlocate.xlsx"));
    const FixtureSource good = groupedFixture();
    WorkbookWriter(good).write(path);
    const QByteArray before = fileBytes(path);

    FixtureSource bad = groupedFixture();
    // Ș is one character and two bytes in UTF-8, so the limit has to count characters: the
    // 32767-character text is 32768 bytes long and must still be accepted.
    bad.m_rows[2].cells[3] =
        txt(std::string(static_cast<size_t>(textLength - 1), 'x') + "\xC8\x98"); // ends in "Ș"
    // 0 leaves the true row count in force, so in those rows of data it is the text alone that
    // decides.
    bad.m_claimedRows = claimedRows;
    char previous[32];
    // Taken before the export and compared after it, to see that the decimal sign is the same
    // again even when the write ends in an error.
    std::snprintf(previous, sizeof previous, "%.1f", 0.5);
    // arg() is called just for the text that has a %1, since Qt warns when there is no place for
    // the argument.
    const QString expected =
        error.contains(QLatin1String("%1")) ? error.arg(QDir::toNativeSeparators(path)) : error;
    QCOMPARE(errorOf([&] { WorkbookWriter(bad).write(path); }), expected);
    QCOMPARE(numericText(0.5), QString::fromLatin1(previous)); // the thread's locale is back

    // No error means the longest text was accepted, so it is read back and its length compared.
    // Otherwise the bytes show whether the file was emptied or left alone.
    if (error.isEmpty())
        QCOMPARE(readBook(path).text(QStringLiteral("F4")).size(), textLength);
    else
        QCOMPARE(fileBytes(path), emptied ? QByteArray() : before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("UnitatiAlocate.xlsx")});
}

// Qt adopts the user's locale, and Romanian writes a decimal comma: the workbook's numbers
// must not follow it. The locale is built here when the system has not generated it.
void TestExport::numbersIgnoreUserLocale() {
    // Copied into a QByteArray because the string setlocale() returns may be overwritten by the
    // next call.
    const QByteArray saved = setlocale(LC_ALL, nullptr);
    QTemporaryDir locales;
    if (setlocale(LC_ALL, "ro_RO.UTF-8") == nullptr) {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            QSKIP("localedef is missing: no locale with a decimal comma can be made");
        const int status = QProcess::execute(localedef, {QStringLiteral("-i"), QStringLiteral("ro_RO"),
                                                         QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                         locales.filePath(QStringLiteral("ro_RO.UTF-8"))});
        if (status != 0)
            QSKIP("the ro_RO locale cannot be made here (the locales package is missing)");
        // Points glibc at the folder where localedef has just put the locale. The result of
        // loading it is kept and checked only after the variable is removed, so a failure does not
        // leave LOCPATH set.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        const bool made = setlocale(LC_ALL, "ro_RO.UTF-8") != nullptr;
        // Loaded now; glibc's newlocale would leak its copy of a set LOCPATH.
        qunsetenv("LOCPATH");
        QVERIFY(made);
    }
    // Proves that the decimal comma is really in force. Without it the checks below would pass and
    // say nothing.
    QCOMPARE(numericText(1.5), QStringLiteral("1,5"));

    QTemporaryDir dir;
    const FixtureSource source = groupedFixture();
    const QString error =
        errorOf([&] { WorkbookWriter(source).write(dir.filePath(QStringLiteral("Ro.xlsx"))); });
    // Read before the locale is put back, because it has to show what the export itself left
    // behind.
    const QString afterExport = numericText(1.5);
    // Restored before the checks: a failing one returns from the case, and the cases after it
    // would run with the comma.
    setlocale(LC_ALL, saved.constData());

    QCOMPARE(error, QString());
    QCOMPARE(afterExport, QStringLiteral("1,5")); // the user's locale is back
    const Book book = readBook(dir.filePath(QStringLiteral("Ro.xlsx")));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // Compared as text, so the decimal point itself is checked and not just the value.
    QCOMPARE(book.text(QStringLiteral("D4")), QStringLiteral("12.5"));
    QCOMPARE(book.text(QStringLiteral("I4")), QStringLiteral("45366.25"));
    QCOMPARE(book.defaultRowHeight, 12.75);
    QCOMPARE(widthPixels(columnAt(book, 3)->width), 71);
}

void TestExport::stoppedWhileCopying_data() {
    QTest::addColumn<bool>("quit"); // the program quits; else the user presses Cancel
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<bool>("existed");
    QTest::newRow("Cancel, new file") << false << false << false;
    QTest::newRow("Cancel, file already there") << false << false << true;
    QTest::newRow("quit, new file") << true << false << false;
    QTest::newRow("quit, file already there") << true << false << true;
    QTest::newRow("quit during a write that hangs, new file") << true << true << false;
    QTest::newRow("quit during a write that hangs, file already there") << true << true << true;
}

// The export's last step copies the finished workbook into the target, which a slow (network)
// folder makes long. A Cancel ends it within about a second, and so does quitting, which does
// not wait for a write the folder does not answer: no workbook is left (a file that was there
// before stays empty), and no temporary file.
void TestExport::stoppedWhileCopying() {
    QFETCH(bool, quit);
    QFETCH(bool, hangs);
    QFETCH(bool, existed);
#ifdef Q_OS_WIN
    // A write that never returns keeps its handle, and Windows removes or empties a held file
    // only when the process ends: platform/windows/check sees that from outside.
    if (quit && hangs)
        QSKIP("a held file goes with the process on Windows");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Copiat.xlsx"));
    if (existed) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an older workbook");
    }
    // A failing QCOMPARE in here leaves the lambda and not the case, though the case still counts
    // as failed. A missing file also has size 0, so the size check serves both situations.
    const auto filesAsPromised = [&] {
        QCOMPARE(!removedOrGoing(path), existed);
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 existed ? QStringList{QStringLiteral("Copiat.xlsx")} : QStringList{});
    };
    // The worker holds this by reference, so the case must stay until the worker is done, which
    // the wait for ended provides.
    const FixtureSource source = groupedFixture();
    // Set up before the task starts, so that the first block is already slowed, and declared
    // outside the task's block, so that the hook outlives the task object.
    SlowCopy copy(hangs);
    // Shared between the case and the worker, since after a quit during a hanging write the worker
    // can still be running when the task object is gone.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer stopping;
    {
        auto task = std::make_unique<BackgroundTask>();
        task->start([&source, path, ended] {
            // Set when the lambda is left, whether write() returns or ends with an exception.
            const ScopeExit end([ended] { *ended = true; });
            WorkbookWriter(source).write(path);
        });
        // Waits for the first block, so that the stop falls into the copying and not into the
        // building of the workbook before it.
        QTRY_VERIFY_WITH_TIMEOUT(copy.started(), 30000);
        stopping.start();
        if (quit) {
            // Destroying the task is how the case plays the program quitting. With hangs set, this
            // has to return while the first block is still waiting.
            task.reset();
        } else {
            task->cancel();
            task->wait();
            QVERIFY(task->cancelled());
        }
    }
    const qint64 took = stopping.elapsed();
    qInfo("the export stopped %lld ms after the %s", static_cast<long long>(took), quit ? "quit" : "Cancel");
    // Checked before release(), so in the hanging cases the folder has to be right while the write
    // is still stuck. The second check, after the worker has ended, shows that the late write did
    // not bring the file back or fill it.
    filesAsPromised();
    copy.release();
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 30000); // the work left to run out stops at the Cancel
    // Comes after the wait for ended, because a failure returns from the case and the worker would
    // be left with a destroyed source. A quit that sat out the hanging block would take about 15 s
    // and fail here.
    QVERIFY2(took < 5000, qPrintable(QStringLiteral("stopping took %1 ms").arg(took)));
    filesAsPromised();
}

// Supplies a main() with a QCoreApplication, so the cases run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
