/*
 * Plays a user's steps on a list window (typing in the filter row, clicking a header, exporting)
 * and times each through userStep, which runs the event loop until the given busy test turns
 * false. The outcome of each is then checked against the model or the written file, so a step that
 * did nothing cannot pass for a fast one. filterKeystrokes needs rows already read and clears its
 * filter again, while sortRightAfterShown takes in the window's first read itself and leaves the
 * list sorted.
 */
#include "bench/list_steps.h"

#include "bench/list_session.h"
#include "bench/workbook_floor.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

namespace {

void expectFilter(const GridModel& model, int column, const QString& text) {
    if (model.filterRowText(column) != text)
        fail("the filter row holds \"" + model.filterRowText(column).toStdString() + "\", not \"" +
             text.toStdString() + "\"");
}

// The sheet has one row more than the grid, its header: 3 grid rows must read back as 4.
void expectRows(const QString& xlsx, size_t gridRows) {
    const size_t rows = worksheetRows(xlsx);
    if (rows != gridRows + 1)
        fail(xlsx.toStdString() + " holds " + std::to_string(rows) + " rows; the grid shows " +
             std::to_string(gridRows) + " and a header");
}

// A keystroke comes a while after the last one's paint: what that posted runs first.
constexpr int KeyGapMs = 20;

} // namespace

KeyFigures filterKeystrokes(ListSession& list, StallProbe& probe) {
    ListGrid& grid = list.grid();
    GridModel& model = grid.model();
    const int articol = list.column("articol");
    FilterRowEdit* edit = grid.view()->filterRowHeader()->filterEdit(articol);
    const auto deriving = [&] { return model.deriving(); };
    KeyFigures f;
    f.rowsBefore = model.recordCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("S%"));
    QTest::qWait(KeyGapMs);
    f.coldMs = userStep(
        grid, probe, [&] { QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); }, deriving, f.coldStallMs);
    expectFilter(model, articol, QStringLiteral("S%"));
    f.rowsCold = model.recordCount();
    // The paste leaves the cursor after the "%"; one step left makes the letters land inside the
    // pattern: "Se%", "Sem%", up to "Semănăto%".
    QTest::keyClick(edit, Qt::Key_Left); // before the "%"
    for (const QChar ch : QStringLiteral("emănăto")) {
        QTest::qWait(KeyGapMs);
        double stall = 0;
        f.warmMs.add(userStep(
            grid, probe, [&] { type(edit, ch); }, deriving, stall));
        // Each letter gets its own stall, so the longest is gathered here.
        f.warmStallMs = std::max(f.warmStallMs, stall);
    }
    expectFilter(model, articol, QStringLiteral("Semănăto%"));
    f.rowsWarm = model.recordCount();
    QTest::keyClick(edit, Qt::Key_Escape);
    // Clearing makes the model derive again, so the count is compared only once that has ended.
    list.waitIdle();
    if (model.recordCount() != f.rowsBefore)
        fail("clearing the filter row left " + std::to_string(model.recordCount()) + " rows");
    return f;
}

SortFigures sortRightAfterShown(ListSession& list, StallProbe& probe) {
    const int codModel = list.column("cod_model");
    QTest::qWait(KeyGapMs);
    QElapsedTimer clock;
    clock.start();
    // The read's own figures are dropped. The click follows with no gap, so work still pending
    // after the rows' paint can count in the sort's time.
    list.showRows(clock, cpuMs());
    SortFigures f;
    GridModel& model = list.grid().model();
    f.sortMs = userStep(
        list.grid(), probe, [&] { clickHeader(list.grid(), codModel); }, [&] { return model.deriving(); },
        f.stallMs);
    if (model.sortKeys() != std::vector<GridModel::SortKey>{{codModel, Qt::AscendingOrder}})
        fail("the header click did not sort by cod_model");
    list.waitIdle();
    return f;
}

ExportFigures exportRows(ListSession& list, BenchDesktop& desktop, StallProbe& probe, const QString& folder) {
    ListGrid& grid = list.grid();
    ExportFigures f;
    desktop.saveAs = QDir(folder).filePath(QStringLiteral("UnitatiNealocate.xlsx"));
    // The desktop's counter runs on across exports, so only its growth by exactly one proves this
    // export's message.
    const int infoBoxes = desktop.infoBoxes;
    QTest::qWait(KeyGapMs);
    f.windowMs = userStep(
        grid, probe, [&] { list.window().ButtonExportExcelClick(); }, [&] { return list.busy(); },
        f.windowStallMs);
    if (desktop.infoBoxes != infoBoxes + 1)
        fail("the window's export did not end with its message");
    f.rows = static_cast<size_t>(grid.model().rowCount());
    expectRows(desktop.saveAs, f.rows);
    f.windowBytes = QFileInfo(desktop.saveAs).size();

    const QString bare = QDir(folder).filePath(QStringLiteral("bare.xlsx"));
    QElapsedTimer clock;
    clock.start();
    writeBareWorkbook(grid.sheetSource(), bare);
    // Taken before the file is read back, which keeps the check out of the time.
    f.bareMs = msSince(clock);
    expectRows(bare, f.rows);
    f.bareBytes = QFileInfo(bare).size();
    QFile::remove(desktop.saveAs);
    QFile::remove(bare);
    return f;
}
