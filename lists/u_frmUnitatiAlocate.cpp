/*
 * Supplies what sets the allocated-units list apart from the shared ListWindow: its layout, its
 * query and the types of its fields. Construction builds the window without data; bindDataModule()
 * then attaches the query, after which the base class runs reads and exports. Field names link the
 * layout to the bound columns, so a renamed field has to change in both as well as in the SQL
 * view.
 */
#include "lists/u_frmUnitatiAlocate.h"

#include "data/u_dmCon.h"
#include "shell/fonts.h"

// Null while no window is registered; the constructor and destructor maintain it.
TfrmUnitatiAlocate* frmUnitatiAlocate = nullptr;

namespace {

// The grid rectangle also fixes the resize margins: 967 - (8 + 951) leaves 8 pixels at the right
// and 542 - (40 + 494) leaves 8 below, which ListWindow keeps as the window changes.
ListWindow::Layout windowLayout() {
    // Designated initializers must follow the declaration order of Layout's members.
    return {.objectName = "frmUnitatiAlocate",
            .caption = QStringLiteral("frmUnitatiAlocate"),
            .clientSize = {967, 542},
            .font = windowsFont(QStringLiteral("Tahoma"), 11),
            .title = QStringLiteral("Unitati alocate"),
            .titleGeometry = {8, 9, 110, 18},
            .exportGeometry = {144, 8, 89, 25},
            .lastFileLabelGeometry = {239, 14, 61, 17},
            .linkPosition = {306, 13},
            .gridGeometry = {8, 40, 951, 494},
            .proposedFileName = QStringLiteral("UnitatiAlocate.xlsx"),
            .columns = {{QStringLiteral("articol"), 350},
                        {QStringLiteral("cod_model"), 70},
                        {QStringLiteral("partener"), 131},
                        {QStringLiteral("data_doc_e"), 78},
                        {QStringLiteral("tip_doc_e"), 64},
                        {QStringLiteral("nr_doc_e"), 85},
                        {QStringLiteral("scv_e"), 43},
                        {QStringLiteral("data_precmd"), 85},
                        {QStringLiteral("nr_precmd"), 80},
                        {QStringLiteral("data_cmd_f"), 74},
                        {QStringLiteral("nr_cmd_f"), 80},
                        {QStringLiteral("model"), 155},
                        {QStringLiteral("an"), 40},
                        {QStringLiteral("data_livr_estim"), 91},
                        {QStringLiteral("data_doc"), 65},
                        {QStringLiteral("tip_doc"), 55},
                        {QStringLiteral("nr_doc"), 86},
                        {QStringLiteral("scv"), 40}},
            .hiddenButtons = {NavigatorButton::Insert, NavigatorButton::Append, NavigatorButton::Delete,
                              NavigatorButton::Edit, NavigatorButton::Post},
            .infoPanel = false,
            .textOperators = true};
}

} // namespace

TfrmUnitatiAlocate::TfrmUnitatiAlocate(QWidget* parent)
    : ListWindow(windowLayout(), parent) {
    frmUnitatiAlocate = this;
}

TfrmUnitatiAlocate::~TfrmUnitatiAlocate() {
    // If window B was created after A, destroying A must leave the pointer on B.
    if (frmUnitatiAlocate == this)
        frmUnitatiAlocate = nullptr;
}

QString TfrmUnitatiAlocate::sql() {
    // The server sorts the rows; nr_precmd settles the order among rows equal in the three fields
    // before it.
    return QStringLiteral("select *\n"
                          "from view_e_alocare\n"
                          "order by articol,\n"
                          "         partener,\n"
                          "         data_precmd,\n"
                          "         nr_precmd\n"
                          ";");
}

// Every field the layout shows is bound here, in a different order; cant is bound as well but has
// no column in the layout.
std::vector<BoundColumn> TfrmUnitatiAlocate::boundColumns() {
    // Only the text fields pass a length; the other kinds keep size 0.
    const auto c = [](const char* name, ColumnKind kind, int size = 0) {
        return boundColumn(name, kind, size);
    };
    using K = ColumnKind;
    return {c("data_precmd", K::Date),  c("nr_precmd", K::Text, 15),   c("partener", K::Text, 100),
            c("data_cmd_f", K::Date),   c("nr_cmd_f", K::Text, 15),    c("model", K::Text, 200),
            c("an", K::Integer),        c("data_livr_estim", K::Date), c("articol", K::Text, 200),
            c("cod_model", K::Memo),    c("data_doc", K::Date),        c("tip_doc", K::Text, 7),
            c("nr_doc", K::Text, 15),   c("scv", K::Integer),          c("data_doc_e", K::Date),
            c("tip_doc_e", K::Text, 7), c("nr_doc_e", K::Text, 15),    c("scv_e", K::Integer),
            c("cant", K::Float)};
}

// Call this before the first showing: FormShow() starts no read while there is no query.
void TfrmUnitatiAlocate::bindDataModule(TdmCon& dm) {
    bindQuery(dm, QStringLiteral("dsAlocari"), sql(), boundColumns());
}
