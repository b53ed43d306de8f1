#include "lists/u_frmUnitatiAlocate.h"

#include "app/fonts.h"
#include "data/u_dmCon.h"

TfrmUnitatiAlocate* frmUnitatiAlocate = nullptr;

namespace {

ListWindow::Layout windowLayout()
{
    return {"frmUnitatiAlocate",
            QStringLiteral("frmUnitatiAlocate"),
            {967, 542},
            windowsFont(QStringLiteral("Tahoma"), 11),
            QStringLiteral("Unitati alocate"),
            {8, 9, 110, 18},
            {144, 8, 89, 25},
            {239, 14, 61, 17},
            {306, 13},
            {8, 40, 951, 494}};
}

} // namespace

TfrmUnitatiAlocate::TfrmUnitatiAlocate(QWidget* parent) : ListWindow(windowLayout(), parent)
{
    frmUnitatiAlocate = this;
}

TfrmUnitatiAlocate::~TfrmUnitatiAlocate()
{
    if (frmUnitatiAlocate == this)
        frmUnitatiAlocate = nullptr;
}

QString TfrmUnitatiAlocate::sql()
{
    return QStringLiteral("select *\n"
                          "from view_e_alocare\n"
                          "order by articol,\n"
                          "         partener,\n"
                          "         data_precmd,\n"
                          "         nr_precmd\n"
                          ";");
}

std::vector<BoundColumn> TfrmUnitatiAlocate::boundColumns()
{
    auto c = [](const char* name, ColumnKind kind, int size = 0) {
        return BoundColumn{QString::fromLatin1(name), kind, size};
    };
    using K = ColumnKind;
    return {c("data_precmd", K::Date),    c("nr_precmd", K::Text, 15), c("partener", K::Text, 100),
            c("data_cmd_f", K::Date),     c("nr_cmd_f", K::Text, 15),  c("model", K::Text, 200),
            c("an", K::Integer),          c("data_livr_estim", K::Date), c("articol", K::Text, 200),
            c("cod_model", K::Memo),      c("data_doc", K::Date),      c("tip_doc", K::Text, 7),
            c("nr_doc", K::Text, 15),     c("scv", K::Integer),        c("data_doc_e", K::Date),
            c("tip_doc_e", K::Text, 7),   c("nr_doc_e", K::Text, 15),  c("scv_e", K::Integer),
            c("cant", K::Float)};
}

void TfrmUnitatiAlocate::bindDataModule(TdmCon& dm)
{
    setQuery(std::make_unique<PgQuery>(QStringLiteral("dsAlocari"), dm.conTiv, sql(), boundColumns()));
}
