/*
 * Runs the sign-in checks in a fixed order and throws an AppError at the first query that returns
 * no row. The registry row supplies the server, port and database of conTiv, so the company must
 * be found before the user and application queries open. The session fields in TdmCon are filled
 * only after the last check, apart from glNumeFirma, which is set at the start and stays set after
 * a refusal.
 */
#include "signin/sign_in.h"

#include "data/app_error.h"
#include "data/scope_exit.h"
#include "data/u_dmCon.h"

SignInSequence::SignInSequence(TdmCon& dm, PgQuery& registry, QString applicationKey)
    : m_dm(dm)
    , m_registry(registry)
    , m_key(std::move(applicationKey)) {}

void SignInSequence::run(const QString& company, const QString& user, const QString& password) {
    m_dm.glNumeFirma = company;
    m_registry.setParam(QStringLiteral("pNumeFirma"), company);
    m_registry.open();
    // Created once the registry query is open, so the queries are closed on every later exit,
    // refusals included.
    const ScopeExit closing([this] { closeQueries(); });

    lookUpCompany();
    checkUser(user, password);
    checkApplication();
    checkApplicationForUser(user);

    m_dm.glUser = user;
    m_dm.glUserPass = password;
    // The registry row can still be read here because closing runs only as this function leaves.
    m_dm.glDataBase = m_registry.asText(QStringLiteral("db_name"));
    m_dm.glUserRol = m_dm.dsAplicatieMobEmitent.asText(QStringLiteral("rol"));
}

void SignInSequence::lookUpCompany() {
    if (m_registry.recordCount() == 0)
        throw AppError(QStringLiteral("Companie inexistenta"));
    m_dm.conTiv.setServer(m_registry.asText(QStringLiteral("ip")));
    m_dm.conTiv.setPort(m_registry.asInteger(QStringLiteral("port")));
    m_dm.conTiv.setDatabase(m_registry.asText(QStringLiteral("db_name")));
}

void SignInSequence::checkUser(const QString& user, const QString& password) {
    PgQuery& q = m_dm.dsEmitent;
    q.close();
    q.setParam(QStringLiteral("pEmitent"), user);
    q.setParam(QStringLiteral("pP"), password);
    q.open();
    if (q.recordCount() == 0)
        throw AppError(QStringLiteral("User, Password eronate"));
}

void SignInSequence::checkApplication() {
    PgQuery& q = m_dm.dsAplicatieMob;
    q.close();
    q.setParam(QStringLiteral("pAplicatieMob"), m_key);
    q.open();
    if (q.recordCount() == 0)
        throw AppError(QStringLiteral("Aplicatia ") + m_key + QStringLiteral(" nu este disponibila"));
}

void SignInSequence::checkApplicationForUser(const QString& user) {
    PgQuery& q = m_dm.dsAplicatieMobEmitent;
    // This query may still be open from an earlier sign-in, as closeQueries leaves it alone.
    q.close();
    q.setParam(QStringLiteral("pEmitent"), user);
    q.setParam(QStringLiteral("pAplicatieMob"), m_key);
    q.open();
    if (q.recordCount() == 0)
        throw AppError(QStringLiteral("Aplicatia ") + m_key +
                       QStringLiteral(" nu este disponibila pentru user-ul ") + user);
}

void SignInSequence::closeQueries() {
    m_dm.dsAplicatieMob.close();
    m_dm.dsEmitent.close();
    m_registry.close();
}
