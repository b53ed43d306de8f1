/*
 * Works out the texts a list's grid and its exported sheet are due to show, from rows of the
 * company and a recorded choice. expectedDisplay() filters with Choice::passes(), sorts with
 * Choice::before() and puts a group row ahead of each group. gridRowText() and sheetRowText() then
 * write each of those rows through one column table per window, the first as the user reads it,
 * the second as typed cells. The test builds its own side with the same join functions, so both
 * sides share their separators. Nothing is kept between calls but the two constant tables.
 */
#include "tests/sequences/reference.h"

#include <algorithm>

namespace sequences {

namespace {

// A cell of a list's view, as the server sends it.
struct Cell {
    // The kind says which one of the fields below counts; the others stay at their defaults. A
    // cell made with {} is Null, a blank.
    enum class Kind { Null, Text, Number, Date };
    Kind kind = Kind::Null;
    QString text;
    double number = 0;
    QDate date;
};

Cell text(const QString& t) {
    return {Cell::Kind::Text, t, 0, {}};
}
Cell number(double n) {
    return {Cell::Kind::Number, {}, n, {}};
}
Cell date(QDate d) {
    return {Cell::Kind::Date, {}, 0, d};
}
// Takes a span it does not need, so that it fits ListColumn's function pointer.
Cell null(const Span&) {
    return {};
}

// Padded to three digits: article 7 is "Articol 007" and article 12 "Articol 012". Text order thus
// follows the number, and "articol 01%" means articles 10 to 19, as passes() has it.
QString articol(int g) {
    return QStringLiteral("Articol ") + QString::number(article(g)).rightJustified(3, u'0');
}

// The rows the test loads (Company) through the views: every quantity 1, no delivery, no
// supplier order.
Cell articolCell(const Span& s) {
    return text(articol(s.g));
}
Cell codModel(const Span& s) {
    return text(QStringLiteral("Cod %1").arg(article(s.g)));
}
Cell one(const Span&) {
    return number(1);
}
// The dates repeat every 300 lines: g = 60 and g = 360 both give 2024-03-01.
Cell dataDoc(const Span& s) {
    return date(QDate(2024, 1, 1).addDays(s.g % 300));
}
Cell tipDoc(const Span&) {
    return text(QStringLiteral("NIR"));
}
Cell nrDocCell(const Span& s) {
    return text(nrDoc(s.g));
}
Cell scv(const Span& s) {
    return number(scvOf(s.g));
}
// Five partners in turn: a = 7 gives "Partener 3".
Cell partener(const Span& s) {
    return text(QStringLiteral("Partener %1").arg(s.a % 5 + 1));
}
Cell dataPrecmd(const Span& s) {
    return date(QDate(2024, 6, 1).addDays(s.a % 100));
}
Cell nrPrecmdCell(const Span& s) {
    return text(nrPrecmd(s.a));
}
Cell model(const Span& s) {
    return text(QStringLiteral("Model %1").arg(article(s.g) % 20));
}
// The years run from 2020 to 2024: article 27 gives 2022.
Cell an(const Span& s) {
    return number(2020 + article(s.g) % 5);
}

// The name must equal the grid's header text, which the test compares with it; the function makes
// the column's cell from a row.
struct ListColumn {
    QString name;
    Cell (*value)(const Span&);
};

// The columns of each window, left to right, as its layout has them.
const std::vector<ListColumn>& columnsOf(int which) {
    // The order counts: cells are joined in it and compared as one text, so a column moved in the
    // window must move here too.
    static const std::vector<ListColumn> allocated = {{QStringLiteral("articol"), articolCell},
                                                      {QStringLiteral("cod_model"), codModel},
                                                      {QStringLiteral("partener"), partener},
                                                      {QStringLiteral("data_doc_e"), null},
                                                      {QStringLiteral("tip_doc_e"), null},
                                                      {QStringLiteral("nr_doc_e"), null},
                                                      {QStringLiteral("scv_e"), null},
                                                      {QStringLiteral("data_precmd"), dataPrecmd},
                                                      {QStringLiteral("nr_precmd"), nrPrecmdCell},
                                                      {QStringLiteral("data_cmd_f"), null},
                                                      {QStringLiteral("nr_cmd_f"), null},
                                                      {QStringLiteral("model"), model},
                                                      {QStringLiteral("an"), an},
                                                      {QStringLiteral("data_livr_estim"), null},
                                                      {QStringLiteral("data_doc"), dataDoc},
                                                      {QStringLiteral("tip_doc"), tipDoc},
                                                      {QStringLiteral("nr_doc"), nrDocCell},
                                                      {QStringLiteral("scv"), scv}};
    static const std::vector<ListColumn> available = {{QStringLiteral("articol"), articolCell},
                                                      {QStringLiteral("cod_model"), codModel},
                                                      {QStringLiteral("cant_sold"), one},
                                                      {QStringLiteral("data_doc"), dataDoc},
                                                      {QStringLiteral("tip_doc"), tipDoc},
                                                      {QStringLiteral("nr_doc"), nrDocCell},
                                                      {QStringLiteral("scv"), scv},
                                                      {QStringLiteral("cant"), one}};
    return which == Allocated ? allocated : available;
}

// While grouped, scv is told by the group rows and its own column goes. Headers and cells all ask
// here, which keeps them in step.
bool shown(const ListColumn& column, const Choice& c) {
    return !(c.grouped && column.name == QLatin1String("scv"));
}

// As a Romanian user's grid shows it.
QString gridText(const Cell& cell) {
    switch (cell.kind) {
    case Cell::Kind::Null:
        return {};
    case Cell::Kind::Text:
        return cell.text;
    case Cell::Kind::Number:
        // Six significant digits by default, so 2024 stays "2024", but a number of seven digits
        // would come out with an exponent.
        return QString::number(cell.number);
    case Cell::Kind::Date:
        return cell.date.toString(u"dd.MM.yyyy");
    }
    return {};
}

// As a workbook holds it: a date is its serial number, days since 1899-12-30.
QString sheetText(const Cell& cell) {
    // The prefix tells the text "1" from the number 1. A blank gets none, so joinSheetCells() can
    // drop it at the end of a row.
    switch (cell.kind) {
    case Cell::Kind::Null:
        return {};
    case Cell::Kind::Text:
        return QStringLiteral("s:") + cell.text;
    case Cell::Kind::Number:
        return QStringLiteral("n:") + QString::number(cell.number, 'g', 15);
    case Cell::Kind::Date:
        // For example, 2024-01-01 becomes "n:45292".
        return QStringLiteral("n:") + QString::number(QDate(1899, 12, 30).daysTo(cell.date));
    }
    return {};
}

QString groupText(const Span& row) {
    // A group row holds -scv in g, so g = -3 reads "scv : 3".
    return QStringLiteral("scv : %1").arg(-row.g);
}

} // namespace

void Choice::apply(Change change) {
    const auto sortedBy = [this](int key) {
        return std::find_if(sort.begin(), sort.end(), [key](auto k) { return k.first == key; });
    };
    switch (change) {
    case Change::ScvFilter:
        scvFiltered = !scvFiltered;
        return;
    case Change::ArticolFilter:
        articol01 = !articol01;
        return;
    case Change::SortNr: {
        const auto it = sortedBy(1);
        // Descending only if nr_doc was sorted ascending, even as the second key: articol asc,
        // nr_doc asc becomes nr_doc desc alone. The old entry is read before the assignment
        // replaces the list.
        sort = {{1, it != sort.end() && !it->second}};
        return;
    }
    case Change::SortArticolThenNr: {
        const auto it = sortedBy(0);
        // The plain click on articol drops any nr_doc key, so the Shift click after it adds nr_doc
        // ascending each time.
        sort = {{0, it != sort.end() && !it->second}, {1, false}};
        return;
    }
    case Change::Grouping:
        grouped = !grouped;
        // Cleared both ways, since expandAll() may have set it with no grouping; new groups must
        // start closed.
        expanded = false;
        return;
    }
}

bool Choice::passes(int which, const Span& s) const {
    // All three filters must let the row through. An empty scvIn means no value list, not that
    // nothing is kept.
    return (!scvFiltered || scvOf(s.g) == scvKept(which)) &&
           (scvIn.empty() || std::find(scvIn.begin(), scvIn.end(), scvOf(s.g)) != scvIn.end()) &&
           (!articol01 || (article(s.g) >= 10 && article(s.g) < 20));
}

bool Choice::before(int which, const Span& x, const Span& y) const {
    // Groups come in ascending scv whatever the sort keys say; the keys order rows only within a
    // group. expectedDisplay() needs each group's rows side by side.
    if (grouped && scvOf(x.g) != scvOf(y.g))
        return scvOf(x.g) < scvOf(y.g);
    // Comparing g stands in for comparing nr_doc, which works because the numbers are of one
    // width.
    const auto keyOf = [](const Span& s, int key) { return key == 0 ? article(s.g) : s.g; };
    for (auto [key, desc] : sort) {
        const int kx = keyOf(x, key);
        const int ky = keyOf(y, key);
        if (kx != ky)
            return desc ? kx > ky : kx < ky;
    }
    // Ties fall back to the query's order, as std::sort does not keep the order it was given. The
    // result is false for a row against itself, as a sort needs.
    return queryKey(which, x) < queryKey(which, y);
}

// For the log and failure messages, for example "scv filtered, sort nr_doc desc, grouped by scv".
QString Choice::text() const {
    QStringList parts;
    if (scvFiltered)
        parts << QStringLiteral("scv filtered");
    if (articol01)
        parts << QStringLiteral("articol like 01%");
    if (!scvIn.empty()) {
        QStringList values;
        for (int v : scvIn)
            values << QString::number(v);
        parts << QStringLiteral("scv in (%1)").arg(values.join(QStringLiteral(", ")));
    }
    for (auto [key, desc] : sort)
        parts << QStringLiteral("sort %1 %2")
                     .arg(key ? QLatin1String("nr_doc") : QLatin1String("articol"),
                          desc ? QLatin1String("desc") : QLatin1String("asc"));
    if (grouped)
        parts << (expanded ? QStringLiteral("grouped by scv, open") : QStringLiteral("grouped by scv"));
    return parts.isEmpty() ? QStringLiteral("plain") : parts.join(QStringLiteral(", "));
}

std::vector<Span> expectedDisplay(int which, const std::vector<Span>& rows, const Choice& c) {
    std::vector<Span> lines;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(lines),
                 [&](const Span& s) { return c.passes(which, s); });
    std::sort(lines.begin(), lines.end(),
              [&](const Span& x, const Span& y) { return c.before(which, x, y); });
    if (!c.grouped)
        return lines;
    std::vector<Span> display;
    // 0 means no group yet. This and the negative g of a group row rely on every scv being above
    // 0.
    int group = 0;
    for (const Span& s : lines) {
        // The rows are sorted by scv here, so a change of value starts a group. Rows of scv 3, 3,
        // 6 give group rows -3 and -6 when closed, and -3, row, row, -6, row when open.
        if (scvOf(s.g) != group) {
            group = scvOf(s.g);
            display.push_back({-group, 0, 0, kNever});
        }
        if (c.expanded)
            display.push_back(s);
    }
    return display;
}

QStringList shownColumns(int which, const Choice& c) {
    QStringList names;
    for (const ListColumn& column : columnsOf(which))
        if (shown(column, c))
            names << column.name;
    return names;
}

QString joinCells(const QStringList& cells) {
    return cells.join(QStringLiteral(" | "));
}

QString groupRowText(bool expanded, const QString& text) {
    return (expanded ? QStringLiteral("[-] ") : QStringLiteral("[+] ")) + text;
}

QString gridRowText(int which, const Span& row, const Choice& c) {
    // Only a negative g marks a group row; g = 0 is treated as a data row.
    if (row.g < 0)
        return groupRowText(c.expanded, groupText(row));
    QStringList cells;
    for (const ListColumn& column : columnsOf(which))
        if (shown(column, c))
            cells << gridText(column.value(row));
    return joinCells(cells);
}

QString joinSheetCells(QStringList cells) {
    // Only blanks at the end go; inner ones hold their column's place. "s:a", "", "s:b", ""
    // becomes "s:a |  | s:b", and a row of blanks an empty text. The list is a copy, so the
    // caller's stays whole.
    while (!cells.isEmpty() && cells.back().isEmpty())
        cells.removeLast();
    return joinCells(cells);
}

QString sheetHeaderText(int which, const Choice& c) {
    QStringList cells;
    // Grouping puts a column for the groups' state in front. Its header is blank, yet it stays,
    // since texts follow it.
    if (c.grouped)
        cells << QString();
    for (const QString& name : shownColumns(which, c))
        cells << QStringLiteral("s:") + name;
    return joinSheetCells(cells);
}

// A group row: its open group's "-", then its text merged across the rest of the row.
QString sheetRowText(int which, const Span& row, const Choice& c) {
    // For g = -6 this gives "s:- | s:scv : 6".
    if (row.g < 0)
        return joinSheetCells({QStringLiteral("s:-"), QStringLiteral("s:") + groupText(row)});
    QStringList cells;
    // Blank under the state column, so that data cells line up with their headers.
    if (c.grouped)
        cells << QString();
    for (const ListColumn& column : columnsOf(which))
        if (shown(column, c))
            cells << sheetText(column.value(row));
    return joinSheetCells(cells);
}

} // namespace sequences
