/*
 * Times user actions on one open grid list and prints them to stdout as a Markdown table. One
 * Steps object passes through the scenario functions; each adds its rows, times actions into them
 * and, in some, has the server run a matching query. The scenarios share one live list, so each
 * starts from what the one before left: the filter is cleared before the sorts, and grouping is
 * undone before the refresh, which runs last and leaves its own filter, sort and grouping on.
 */
#include "bench/grid_bench_steps.h"

#include "bench/bench_util.h"
#include "bench/floors.h"
#include "bench/list_session.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// One table row. Either sample set may stay empty, as cold does for the ungroup step, and server
// and serverMs stay empty for a step with no server comparison.
struct Step {
    std::string name;
    Samples cold;
    Samples warm;
    double stallMs = 0;
    std::string server;
    Samples serverMs;
};

// PQescapeLiteral adds the surrounding quotes itself, so the result goes into a query as it
// stands: AB'1 comes back as 'AB''1'.
QByteArray literal(PGconn* conn, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<char, void (*)(void*)> quoted(PQescapeLiteral(conn, utf8.constData(), utf8.size()),
                                                        PQfreemem);
    if (!quoted)
        fail(std::string("cannot quote a literal: ") + PQerrorMessage(conn));
    // QByteArray copies the characters here, before the smart pointer hands libpq's buffer to
    // PQfreemem.
    return quoted.get();
}

class Steps {
public:
    Steps(ListSession& list, StallProbe& probe, PGconn* bare, QByteArray query)
        : m_list(list)
        , m_probe(probe)
        , m_bare(bare)
        , m_query(std::move(query)) {}

    Step& add(std::string name) { return m_steps.emplace_back(Step{std::move(name), {}, {}, 0, {}, {}}); }

    void time(Step& step, bool cold, const std::function<void()>& action) {
        // Runs the event loop for 20 ms before the clock starts, so that events the previous step
        // left posted are handled outside this measurement.
        QTest::qWait(20);
        double stall = 0;
        const double ms = userStep(
            m_list.grid(), m_probe, action, [this] { return m_list.busy(); }, stall);
        (cold ? step.cold : step.warm).add(ms);
        // Cold and warm actions share this one figure: stalls of 12, 40 and 9 ms leave 40.
        step.stallMs = std::max(step.stallMs, stall);
    }

    // The list's query wrapped in what the server is asked, three times.
    void server(Step& step, const std::string& what, const QByteArray& around, int rows) {
        step.server = what;
        // The newline ends a trailing -- comment in the list's query, which would otherwise
        // swallow the closing parenthesis.
        const QByteArray sql = "SELECT * FROM (" + m_query + "\n) AS list " + around;
        for (int i = 0; i < 3; ++i) {
            const ReadFigures f = singleRowFetch(m_bare, sql);
            if (f.rows != static_cast<size_t>(rows))
                fail(what + ": the server returned " + std::to_string(f.rows) + " rows; the grid shows " +
                     std::to_string(rows));
            step.serverMs.add(f.wallMs);
        }
    }

    void print(int rows) const {
        std::printf("\n### the grid's other steps: available units, %s rows, one window\n\n",
                    thousands(rows).c_str());
        std::printf(
            "| step | cold, ms | warm, ms: median (min–max) | window-thread stall, worst, ms | compared "
            "with: the server asked the same | its ms: median (min–max) |\n|---|---|---|---|---|---|\n");
        for (const Step& s : m_steps)
            std::printf("| %s | %s | %s | %s | %s | %s |\n", s.name.c_str(), medianRange(s.cold).c_str(),
                        medianRange(s.warm).c_str(), fmtMs(s.stallMs).c_str(), s.server.c_str(),
                        medianRange(s.serverMs).c_str());
        std::fflush(stdout);
    }

private:
    ListSession& m_list;
    StallProbe& m_probe;
    PGconn* m_bare;
    QByteArray m_query;
    std::deque<Step> m_steps; // a step is filled while later ones are added
};

void scrolling(Steps& steps, ListGrid& grid) {
    QScrollBar* scroll = grid.view()->verticalScrollBar();
    Step& s = steps.add("scroll bar set to its end: cold the first time, warm again from the top");
    steps.time(s, true, [&] { scroll->setValue(scroll->maximum()); });
    for (int i = 0; i < 3; ++i) {
        // Goes back to the top outside the timing. A scroll bar ignores a value it already has, so
        // without this the next jump to the end would do nothing.
        scroll->setValue(0);
        steps.time(s, false, [&] { scroll->setValue(scroll->maximum()); });
    }
    scroll->setValue(0);
}

// A whole article typed in capitals, timed at its last letter; then cleared with Escape.
void filtering(Steps& steps, ListSession& list, int articol, PGconn* bare) {
    ListGrid& grid = list.grid();
    GridModel& model = grid.model();
    // Takes the article of the middle row, row 500 of 1,000; in capitals, it finds lower-case data
    // only if the filter ignores case.
    const QString article = model.displayText(model.rowCount() / 2, articol).toUpper();
    FilterRowEdit* edit = grid.view()->filterRowHeader()->filterEdit(articol);
    for (qsizetype i = 0; i + 1 < article.size(); ++i)
        type(edit, article.at(i));
    // The loop stops one letter short, typing A, B and 1 of AB12. Waiting here keeps the work
    // those letters started out of the timed last one.
    list.waitIdle();
    Step& s = steps.add("filter row: the last letter of a whole article in capitals");
    steps.time(s, false, [&] { type(edit, article.back()); });
    if (model.filterRowText(articol) != article)
        fail("the filter row holds \"" + model.filterRowText(articol).toStdString() + "\"");
    const int rows = model.recordCount();
    s.name += " (" + thousands(rows) + " rows)";
    steps.server(s, "`lower(articol) = lower(...)`",
                 "WHERE lower(articol) = lower(" + literal(bare, article) + ")", rows);
    Step& c = steps.add("filter row cleared with Escape");
    steps.time(c, false, [&] { QTest::keyClick(edit, Qt::Key_Escape); });
}

// Besides labelling the step, name is pasted unquoted into ORDER BY, so it must be a plain SQL
// column name and match the column index passed with it.
void sorting(Steps& steps, ListGrid& grid, int column, const char* name) {
    Step& s = steps.add(std::string("header click: sort by ") + name + " (the next clicks toggle)");
    steps.time(s, true, [&] { clickHeader(grid, column); });
    for (int i = 0; i < 3; ++i)
        steps.time(s, false, [&] { clickHeader(grid, column); });
    steps.server(s, std::string("`ORDER BY ") + name + " COLLATE \"ro-RO-x-icu\"`",
                 QByteArray("ORDER BY ") + name + " COLLATE \"ro-RO-x-icu\"", grid.model().recordCount());
}

void grouping(Steps& steps, GridModel& model, int column) {
    Step& g = steps.add("group by tip_doc (GridModel::groupBy; groups collapsed)");
    Step& u = steps.add("ungroup tip_doc");
    // Each grouping is undone before the next, so every groupBy starts with the column ungrouped,
    // and the list is left that way.
    for (int i = 0; i < 3; ++i) {
        steps.time(g, i == 0, [&] { model.groupBy(column); });
        steps.time(u, false, [&] { model.ungroup(column); });
    }
}

// The refresh (the window shown again) keeping the filter `S%`, a sort and a grouping.
void refreshing(Steps& steps, ListSession& list, int articol, int tipDoc) {
    ListGrid& grid = list.grid();
    GridModel& model = grid.model();
    // Pasting enters both characters as one edit, where typing them would change the filter text
    // twice.
    QGuiApplication::clipboard()->setText(QStringLiteral("S%"));
    QTest::keyClick(grid.view()->filterRowHeader()->filterEdit(articol), Qt::Key_V, Qt::ControlModifier);
    clickHeader(grid, articol);
    model.groupBy(tipDoc);
    // Lets the filter, sort and grouping finish first, so the cold refresh is not timed with their
    // work still running.
    list.waitIdle();
    Step& s = steps.add("refresh keeping filter `S%`, sort by articol, grouping by tip_doc");
    for (int i = 0; i < 3; ++i)
        steps.time(s, i == 0, [&] { list.window().FormShow(); });
    if (model.filterRowText(articol) != QStringLiteral("S%") ||
        model.groupedColumns() != std::vector<int>{tipDoc})
        fail("the refresh lost the filter or the grouping");
    steps.server(s, "`articol ILIKE 'S%' ORDER BY tip_doc, articol`",
                 "WHERE articol ILIKE 'S%' ORDER BY tip_doc, articol COLLATE \"ro-RO-x-icu\"",
                 model.recordCount());
}

} // namespace

void olderSteps(const ListKind& kind, TdmCon& dm, PGconn* bare, StallProbe& probe) {
    const Settling settling;
    ListSession list(kind, dm);
    const int rows = list.open(probe, settling).rows;
    ListGrid& grid = list.grid();
    const int articol = list.column("articol");
    Steps steps(list, probe, bare, listQuery(kind.sql));
    scrolling(steps, grid);
    filtering(steps, list, articol, bare);
    sorting(steps, grid, articol, "articol");
    sorting(steps, grid, list.column("cod_model"), "cod_model");
    grouping(steps, grid.model(), list.column("tip_doc"));
    refreshing(steps, list, articol, list.column("tip_doc"));
    steps.print(rows);
}
