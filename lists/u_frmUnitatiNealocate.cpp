#include "lists/u_frmUnitatiNealocate.h"

#include "app/fonts.h"
#include "data/u_dmCon.h"

#include <QCloseEvent>
#include <QLabel>

TfrmUnitatiNealocate* frmUnitatiNealocate = nullptr;

namespace {

ListWindow::Layout windowLayout()
{
    return {"frmUnitatiNealocate",
            QStringLiteral("frmUnitatiNealocate"),
            {803, 500},
            windowsFont(QStringLiteral("Segoe UI"), 12),
            QStringLiteral("Unitati disponibile si nealocate"),
            {8, 9, 231, 18},
            {264, 8, 89, 25},
            {359, 13, 70, 17},
            {438, 13},
            {8, 39, 787, 453}};
}

} // namespace

TfrmUnitatiNealocate::TfrmUnitatiNealocate(QWidget* parent) : ListWindow(windowLayout(), parent)
{
    frmUnitatiNealocate = this;
}

TfrmUnitatiNealocate::~TfrmUnitatiNealocate()
{
    if (frmUnitatiNealocate == this)
        frmUnitatiNealocate = nullptr;
}

QString TfrmUnitatiNealocate::sql()
{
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

std::vector<BoundColumn> TfrmUnitatiNealocate::boundColumns()
{
    auto c = [](const char* name, ColumnKind kind, int size = 0) {
        return BoundColumn{QString::fromLatin1(name), kind, size};
    };
    using K = ColumnKind;
    return {c("data_doc", K::Date),    c("tip_doc", K::Text, 7),   c("nr_doc", K::Text, 15),
            c("scv", K::Integer),      c("articol", K::Text, 200), c("cant", K::Float),
            c("cant_sold", K::Float),  c("partener", K::Text, 100), c("cod_model", K::Memo)};
}

void TfrmUnitatiNealocate::bindDataModule(TdmCon& dm)
{
    setQuery(std::make_unique<PgQuery>(QStringLiteral("dsNealocate"), dm.conTiv, sql(), boundColumns()));
}

void TfrmUnitatiNealocate::FormClose() { LabelLinkExportExcel->clear(); }

void TfrmUnitatiNealocate::closeEvent(QCloseEvent* event)
{
    FormClose();
    ListWindow::closeEvent(event);
}
