#pragma once

#include "tests/sequences/company.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// What a list window must show for a version of the company's rows and the choice the user
// made, worked out from the test's own record of the actions, never from the grid.
namespace sequences {

// The filter, sort and grouping the user chose, as far as the sequences make them, and
// whether the groups are open.
struct Choice {
    enum class Change { ScvFilter, ArticolFilter, SortNr, SortArticolThenNr, Grouping };

    bool scvFiltered = false;               // the filter row's scv cell holds scvKept()
    bool articol01 = false;                 // the filter row's articol cell holds "articol 01%"
    std::vector<std::pair<int, bool>> sort; // 0 articol, 1 nr_doc; descending
    std::vector<int> scvIn;                 // scv's value list: the values checked, ascending
    bool grouped = false;                   // by scv
    bool expanded = false;                  // the groups are open

    // What the action does to the choice: a filter cell toggles between empty and its text;
    // a plain header click sorts by that column alone, toggling it when it was sorted; a
    // Shift click adds a column ascending or toggles it; grouping anew closes the groups.
    void apply(Change change);
    // The export opens every group.
    void expandAll() { expanded = true; }

    // The scv the filter keeps: one that the list's rows of version 0 have.
    static int scvKept(int which) { return which == Allocated ? 6 : 3; }
    bool passes(int which, const Span& s) const;
    // The order of the display rows: groups, then the sort keys, then the query's order.
    bool before(int which, const Span& x, const Span& y) const;
    QString text() const;
    bool operator==(const Choice&) const = default;
};

// Display rows: a row of the list for a data row; a group row is a span with g = -scv. A
// closed group's rows are not among them.
std::vector<Span> expectedDisplay(int which, const std::vector<Span>& rows, const Choice& c);

// The data columns the grid shows, left to right: the window's columns but the grouped one.
QStringList shownColumns(int which, const Choice& c);

// A display row as the grid shows it: its shown cells' texts, or a group row's state and text.
QString joinCells(const QStringList& cells);
QString groupRowText(bool expanded, const QString& text);
QString gridRowText(int which, const Span& row, const Choice& c);

// A row of the exported sheet: each cell as "s:text" or "n:number", a blank as an empty text,
// trailing blanks left out; the header row, then the display rows with every group open.
QString joinSheetCells(QStringList cells);
QString sheetHeaderText(int which, const Choice& c);
QString sheetRowText(int which, const Span& row, const Choice& c);

} // namespace sequences
