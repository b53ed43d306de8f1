#pragma once

#include <QString>

class PgQuery;
class TdmCon;

// The sign-in checks, without any window: find the company in the registry, point the
// company connection at it, then check the user, the application and the application per
// user. A refusal raises an AppError with its fixed text; so does any failure of the
// database layer. The queries the checks opened are closed however the sequence ends,
// except the application-per-user query, which stays open as the record of the grant.
class SignInSequence {
public:
    SignInSequence(TdmCon& dm, PgQuery& registry, QString applicationKey);

    void run(const QString& company, const QString& user, const QString& password);

private:
    void lookUpCompany();
    void checkUser(const QString& user, const QString& password);
    void checkApplication();
    void checkApplicationForUser(const QString& user);
    void closeQueries();

    TdmCon& m_dm;
    PgQuery& m_registry;
    QString m_key;
};
