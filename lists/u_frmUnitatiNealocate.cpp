/*
 * Configures ListWindow for units that have a balance and no partner, and adds one behaviour of
 * its own: closing the window empties the last-file link. The layout is used during construction,
 * while the query arrives later through bindDataModule(). Reading, exporting and cancelling stay
 * in the base class.
 */
#include "lists/u_frmUnitatiNealocate.h"

#include "data/u_dmCon.h"
#include "shell/fonts.h"

#include "lists/last_file_link.h"
#include <QCloseEvent>

TfrmUnitatiNealocate* frmUnitatiNealocate = nullptr;

namespace {

// The caption's rectangle ends at pixel 428 (359 + 70 - 1), so ListWindow's minimum link position
// is 428 + 6 = 434 and the link stays at 438 unless the caption grows by more than 4 pixels.
ListWindow::Layout windowLayout() {
    return {.objectName = "frmUnitatiNealocate",
            .caption = QStringLiteral("frmUnitatiNealocate"),
            .clientSize = {803, 500},
            .font = windowsFont(QStringLiteral("Segoe UI"), 12),
            .title = QStringLiteral("Unitati disponibile si nealocate"),
            .titleGeometry = {8, 9, 231, 18},
            .exportGeometry = {264, 8, 89, 25},
            .lastFileLabelGeometry = {359, 13, 70, 17},
            .linkPosition = {438, 13},
            .gridGeometry = {8, 39, 787, 453},
            .proposedFileName = QStringLiteral("UnitatiNealocate.xlsx"),
            .columns = {{QStringLiteral("articol"), 350},
                        {QStringLiteral("cod_model"), 71},
                        {QStringLiteral("cant_sold"), 61},
                        {QStringLiteral("data_doc"), 57},
                        {QStringLiteral("tip_doc"), 55},
                        {QStringLiteral("nr_doc"), 100},
                        {QStringLiteral("scv"), 30},
                        {QStringLiteral("cant"), 40}},
            .hiddenButtons = {NavigatorButton::Insert, NavigatorButton::Append, NavigatorButton::Delete,
                              NavigatorButton::Post},
            .infoPanel = true,
            .textOperators = false};
}

} // namespace

TfrmUnitatiNealocate::TfrmUnitatiNealocate(QWidget* parent)
    : ListWindow(windowLayout(), parent) {
    frmUnitatiNealocate = this;
}

TfrmUnitatiNealocate::~TfrmUnitatiNealocate() {
    // Clears the pointer only if it still names this window, not one created later.
    if (frmUnitatiNealocate == this)
        frmUnitatiNealocate = nullptr;
}

QString TfrmUnitatiNealocate::sql() {
    // A null cant_sold fails the comparison just as 0 does. Since partener is null in each row
    // returned, rows of one articol are in effect ordered from data_doc onwards.
    return QStringLiteral("select * \n"
                          "from view_intrari_unitati\n"
                          "where cant_sold > 0\n"
                          "  and partener is null\n"
                          "order by articol,\n"
                          "         partener,\n"
                          "         data_doc,\n"
                          "         tip_doc,\n"
                          "         nr_doc,\n"
                          "         scv\n"
                          ";");
}

// Binds the eight fields the layout shows plus partener, which has no column there.
std::vector<BoundColumn> TfrmUnitatiNealocate::boundColumns() {
    const auto c = [](const char* name, ColumnKind kind, int size = 0) {
        return boundColumn(name, kind, size);
    };
    using K = ColumnKind;
    return {c("data_doc", K::Date),   c("tip_doc", K::Text, 7),    c("nr_doc", K::Text, 15),
            c("scv", K::Integer),     c("articol", K::Text, 200),  c("cant", K::Float),
            c("cant_sold", K::Float), c("partener", K::Text, 100), c("cod_model", K::Memo)};
}

// Until this has run, showing the window reads nothing.
void TfrmUnitatiNealocate::bindDataModule(TdmCon& dm) {
    bindQuery(dm, QStringLiteral("dsNealocate"), sql(), boundColumns());
}

void TfrmUnitatiNealocate::FormClose() {
    LabelLinkExportExcel->setPath(QString());
}

void TfrmUnitatiNealocate::closeEvent(QCloseEvent* event) {
    // Hiding without closing keeps the link. An export still running when the window closes does
    // not refill it: the hide that follows cancels the export, and exportEnded() sets no path
    // after a cancel.
    FormClose();
    ListWindow::closeEvent(event);
}
