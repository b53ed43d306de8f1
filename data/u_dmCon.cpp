/*
 * Prepares two database connections, conTivMob and conTiv, and three parameterised queries that
 * all run on conTiv. The constructor ties each query to its SQL and column list, then fills in
 * both connections from the settings and fixed names, and publishes the object through the global
 * dmCon as its last step. No query is run here: the code that uses one supplies its parameters
 * first. dmCon does not own the module it points to.
 */
#include "data/u_dmCon.h"

// Code reached while the constructor is still running finds the earlier value here, null for the
// first module.
TdmCon* dmCon = nullptr;

namespace {

// The 65 columns read best as a table of kinds: these shorten the rows to name and kind.
BoundColumn text(const char* name, int size) {
    return boundColumn(name, ColumnKind::Text, size);
}
// No size is passed for a memo, nor by of() below, so boundColumn's default applies.
BoundColumn memo(const char* name) {
    return boundColumn(name, ColumnKind::Memo);
}
BoundColumn of(const char* name, ColumnKind kind) {
    return boundColumn(name, kind);
}

constexpr auto Boolean = ColumnKind::Boolean;
constexpr auto Integer = ColumnKind::Integer;
constexpr auto Float = ColumnKind::Float;
constexpr auto Date = ColumnKind::Date;
constexpr auto DateTime = ColumnKind::DateTime;

} // namespace

// Static and free of member access, because the constructor calls it from its initialiser list,
// before the object is complete. The query it serves reads "select *", so the kinds and text sizes
// of the fields are given here and not in the SQL.
std::vector<BoundColumn> TdmCon::emitentColumns() {
    return {text("emitent", 100),
            text("emitent_corect", 100),
            of("este_emitent", Boolean),
            of("este_operator", Boolean),
            of("este_comisionar", Boolean),
            of("este_sofer", Boolean),
            text("operator_parola", 256),
            text("cod_casier_pos", 10),
            text("banca_eu_default", 100),
            text("cont_banca_eu_default", 28),
            text("casa", 50),
            text("moneda", 3),
            text("magazie_sursa_default", 5),
            text("magazie_dest_default", 5),
            text("functie", 30),
            text("eu_punct_lucru", 50),
            text("com_int", 25),
            text("loc", 25),
            text("nr_obiect", 20),
            text("ci_nume", 30),
            text("ci_serie", 3),
            text("ci_nr", 25),
            of("ci_data_elib", Date),
            text("ci_elib", 25),
            text("cnp", 25),
            text("transport_mijloc", 25),
            text("transport_nr", 25),
            of("da_nu_schimbare_pl", Boolean),
            of("da_nu_adaugare_partener", Boolean),
            of("da_nu_adaugare_articol", Boolean),
            of("da_nu_acces_la_politica_pret", Boolean),
            of("da_nu_modif_data_listare", Boolean),
            of("da_nu_acces_limita_creditare", Boolean),
            of("prez_of_stoc_fact_cl", Boolean),
            of("prez_of_stoc_av_exp", Boolean),
            of("prez_of_stoc_bte", Boolean),
            of("prez_of_stoc_bc", Boolean),
            of("pret_fact_cl_cu_tva", Boolean),
            of("da_nu_fact_pe_calc", Boolean),
            of("da_nu_modif_nr_fact_pe_calc", Boolean),
            of("da_nu_fact_autocopy", Boolean),
            of("da_nu_aviz_autocopy", Boolean),
            of("da_nu_modif_data_livrare", Boolean),
            of("nr_zile_prezentare_doc", Integer),
            of("data_ins", Date),
            of("da_nu_fact_ci_rosu", Boolean),
            text("em_email_adr", 50),
            text("tel_fix", 30),
            text("tel_mobil", 30),
            of("proc_comisionar", Float),
            text("em_outgoing_email_server", 50),
            of("em_outgoing_email_port", Integer),
            of("em_outgoing_email_secure", Boolean),
            text("em_outgoing_email_user", 50),
            text("em_outgoing_email_psw", 50),
            of("em_outlook", Boolean),
            text("lang", 15),
            text("rol_web", 25),
            text("rol_win", 25),
            text("web_theme", 25),
            of("discontinued", Boolean),
            of("data_export", DateTime),
            of("data_import", DateTime),
            of("vede_pret_stoc", Boolean),
            of("da_nu_generare_op", Boolean)};
}

// Members are built in the order the class declares them, both connections before the queries, so
// conTiv exists when the queries receive it; destruction runs in reverse, queries first. Keep that
// order in the class. dsEmitent compares name and password exactly, and a null in either column
// matches nothing. The other two queries lower both sides of aplicatie_mob, so "Stoc" finds
// "STOC"; dsAplicatieMob also drops rows whose activ is false or null.
TdmCon::TdmCon(const Settings& settings, QObject* parent)
    : QObject(parent)
    , dsEmitent(QStringLiteral("dsEmitent"), conTiv,
                QStringLiteral("select *\n"
                               "from emitent\n"
                               "where emitent = :pEmitent\n"
                               "  and operator_parola = :pP\n"
                               ";"),
                emitentColumns())
    , dsAplicatieMob(QStringLiteral("dsAplicatieMob"), conTiv,
                     QStringLiteral("select *\n"
                                    "from aplicatie_mob\n"
                                    "where lower(aplicatie_mob) = lower(:pAplicatieMob)\n"
                                    "  and activ\n"
                                    ";"),
                     {text("aplicatie_mob", 100), of("activ", Boolean), memo("obs")})
    , dsAplicatieMobEmitent(QStringLiteral("dsAplicatieMobEmitent"), conTiv,
                            QStringLiteral("select *\n"
                                           "from aplicatie_mob_emitent\n"
                                           "where emitent = :pEmitent\n"
                                           "  and lower(aplicatie_mob) = lower(:pAplicatieMob)\n"
                                           ";"),
                            {text("aplicatie_mob", 100), text("emitent", 100), memo("rol")}) {
    setObjectName(QStringLiteral("dmCon"));
    // Both connections get the same user, password and SSL settings and differ in host, port and
    // database, so a change to settings.password reaches both.
    conTivMob.setServer(settings.registryHost);
    conTivMob.setPort(settings.registryPort);
    conTivMob.setDatabase(QStringLiteral("tiv_mob"));
    conTivMob.setUsername(QStringLiteral("tiv"));
    conTivMob.setPassword(settings.password);
    conTivMob.setSslMode(settings.sslMode);
    conTivMob.setSslRootCert(settings.sslRootCert);

    conTiv.setServer(settings.companyHost);
    // Fixed at PostgreSQL's default port, whereas conTivMob takes its port from the settings.
    conTiv.setPort(5432);
    conTiv.setDatabase(QStringLiteral("tiv1"));
    conTiv.setUsername(QStringLiteral("tiv"));
    conTiv.setPassword(settings.password);
    conTiv.setSslMode(settings.sslMode);
    conTiv.setSslRootCert(settings.sslRootCert);
    // Comes last so that dmCon never leads to a module with unset connections. If a second module
    // is created, it replaces the first here.
    dmCon = this;
}

TdmCon::~TdmCon() {
    // With modules A and then B created, dmCon points to B: destroying A leaves it alone,
    // destroying B clears it. This body runs before the members are destroyed, so the pointer is
    // already null while the queries and connections go.
    if (dmCon == this)
        dmCon = nullptr;
}
