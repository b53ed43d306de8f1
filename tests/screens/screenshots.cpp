// Takes pictures of the windows on a real display (xvfb-run), signed in to the demo
// database: scripts/screenshots runs it. Not a test: the pictures are for looking at.
#include "app/startup.h"
#include "app/u_frmMenuMirtolo.h"
#include "data/settings.h"
#include "lists/export/workbook_writer.h"
#include "lists/grid/model/grid_sheet_source.h"
#include "lists/grid/view/columns_dialog.h"
#include "lists/grid/view/find_bar.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"
#include "lists/grid/view/value_list_popup.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "signin/u_frmLogin.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace {

// The output folder, set by main() before the first snap(). It is joined to each name with a "/",
// so it needs no slash at its end.
QString g_out;

void snap(QWidget* w, const char* name) {
    // Pending show, layout and paint events are handled first, or the picture would have the
    // widget as it was before the last change.
    QApplication::processEvents();
    // grab() renders the widget itself, not the screen, so a window lying over it does not get
    // into the picture.
    w->grab().save(g_out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// A list reads beside the window thread: its picture waits for the rows.
void settle(ListWindow* w) {
    QElapsedTimer waited;
    waited.start();
    // Events must keep running here, as the window thread takes the rows in through them. After 60
    // s the picture is taken of whatever is there.
    while (w->busy() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// A column hidden while its filter stays, the "Columns" list, and Find on a text of the rows
// (its next match, after F3).
void columnsAndFind(ListWindow* window, ListGrid* grid) {
    GridModel& model = grid->model();
    const int tipDoc = model.columnIndex(QStringLiteral("tip_doc"));
    const int articol = model.columnIndex(QStringLiteral("articol"));
    // Rows 0 and 3 are read below, hence at least four rows.
    if (tipDoc < 0 || articol < 0 || model.rowCount() < 4)
        return;
    // The filter text comes from the first row itself, so it is a value the data really holds.
    model.setFilterRowText(tipDoc, model.displayText(0, tipDoc));
    model.setColumnVisible(tipDoc, false);
    snap(window, "available-hidden-column");
    ColumnsDialog* dialog = openColumnsDialog(model, grid->view());
    snap(dialog, "columns");
    dialog->close();
    // Filter and hidden column are undone before Find, so that it runs over the whole list again.
    model.clearFilter();
    model.showAllColumns();
    FindBar* find = grid->findBar();
    grid->view()->setFocus();
    // Five characters of the fourth row's articol, such as "Tract" from "Tractor", give a search
    // text known to occur in the rows.
    find->findText(model.displayText(3, articol).left(5));
    while (find->search().searching())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The next match is asked for only once the first search has ended.
    find->findNext();
    while (find->search().searching())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    snap(window, "available-find");
    find->close();
}

// The value list behind the articles' header, counted, a few values checked; then the list it
// leaves in force, as the filter box words it.
void valueList(ListWindow* window, ListGrid* grid) {
    GridModel& model = grid->model();
    const int articol = model.columnIndex(QStringLiteral("articol"));
    if (articol < 0)
        return;
    GridTableView* view = grid->view();
    // The lower left corner of the articol header, in screen coordinates: a section at x = 120
    // under a header 24 high gives the point (120, 24) of the header.
    const QPoint at = view->horizontalHeader()->mapToGlobal(QPoint(
        view->horizontalHeader()->sectionViewportPosition(articol), view->horizontalHeader()->height()));
    ValueListPopup* popup = openValueList(model, articol, view, at);
    QElapsedTimer waited;
    waited.start();
    while (popup->counting() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ValueListModel* values = popup->values();
    // Row 0 stands for all the values. Clearing it first leaves just the rows checked below, 2 and
    // 3, as the chosen list.
    values->setData(values->index(0), Qt::Unchecked, Qt::CheckStateRole); // (Select all) off
    for (int row : {2, 3})
        if (row < values->rowCount())
            values->setData(values->index(row), Qt::Checked, Qt::CheckStateRole);
    popup->list()->setCurrentIndex(values->index(3));
    // The popup is pictured before apply() puts its choice in force, and the window after it.
    snap(popup, "value-list");
    popup->apply();
    snap(window, "allocated-value-list");
    // Leaves the grid unfiltered, so the filter main() sets next stands alone.
    model.clearFilter();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Counted after QApplication has taken its own options, such as -platform, out of argc and
    // argv.
    if (argc < 5) {
        qWarning("usage: screenshots <out folder> <company> <user> <password>");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    setApplicationTitle(QStringLiteral("Mirtolo"));
    loadWindowsFonts();
    // Declared after app, so it is destroyed before it. The windows used below exist from here on.
    Startup startup(Settings::load());
    TfrmMenuMirtolo& menu = startup.mainWindow();
    menu.show();
    snap(&menu, "main-signed-out");

    // Set before the click below, because the login dialog is answered from inside that click. The
    // picture is taken before the password is filled in.
    QTimer::singleShot(300, frmLogin, [&] {
        frmLogin->Edit1->setText(QString::fromLocal8Bit(argv[2]));
        frmLogin->Edit2->setText(QString::fromLocal8Bit(argv[3]));
        snap(frmLogin, "login");
        frmLogin->Edit3->setText(QString::fromLocal8Bit(argv[4]));
        frmLogin->Button1->click();
    });
    menu.ButtonLogin->click();
    snap(&menu, "main-signed-in");

    menu.ButtonUnitatiAlocate->click();
    settle(frmUnitatiAlocate);
    snap(frmUnitatiAlocate, "allocated");
    menu.ButtonUnitatiNealocate->click();
    settle(frmUnitatiNealocate);
    snap(frmUnitatiNealocate, "available");
    columnsAndFind(frmUnitatiNealocate, frmUnitatiNealocate->cxGrid1);

    valueList(frmUnitatiAlocate, frmUnitatiAlocate->cxGrid1);
    GridModel& model = frmUnitatiAlocate->cxGrid1->model();
    model.setFilterRowText(model.columnIndex(QStringLiteral("articol")), QStringLiteral("Tractor%"));
    snap(frmUnitatiAlocate, "allocated-filtered");
    // The Tractor filter is still in force, so the groups are made of its rows only.
    model.groupBy(model.columnIndex(QStringLiteral("partener")));
    model.expandAll();
    snap(frmUnitatiAlocate, "allocated-grouped");
    // the same grid as a workbook, to set beside its picture
    WorkbookWriter(frmUnitatiAlocate->cxGrid1->sheetSource())
        .write(g_out + QStringLiteral("/allocated-grouped.xlsx"));

    // As with the login, the timer is set first: it runs while showFilterBuilder() has the dialog
    // open. The builder is found among the visible top-level dialogs, and reject() closes it
    // without accepting it, which lets the call return.
    QTimer::singleShot(300, frmUnitatiAlocate, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d != frmLogin) {
                snap(d, "filter-builder");
                d->reject();
            }
    });
    frmUnitatiAlocate->cxGrid1->showFilterBuilder();
    return 0;
}
