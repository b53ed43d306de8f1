#pragma once

#include "data/grid_style_sheet.h"
#include "data/pg_connection.h"
#include "data/pg_query.h"
#include "data/settings.h"

#include <QObject>
#include <QString>

// The data module: the two connections, the company sign-in queries and the sign-in record
// that the windows share. Nothing connects when it is created; destroying it closes both
// connections.
class TdmCon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TdmCon)

public:
    explicit TdmCon(const Settings& settings, QObject* parent = nullptr);
    ~TdmCon() override;

    PgConnection conTivMob{QStringLiteral("conTivMob")};
    PgConnection conTiv{QStringLiteral("conTiv")};

    PgQuery dsEmitent;
    PgQuery dsAplicatieMob;
    PgQuery dsAplicatieMobEmitent;

    // The look every list grid takes.
    ::GridTableViewStyleSheetDevExpress GridTableViewStyleSheetDevExpress;

    // The sign-in record.
    QString glNumeFirma;
    QString glUser;
    QString glUserPass;
    QString glDataBase;
    QString glUserRol;

    static std::vector<BoundColumn> emitentColumns();
};

extern TdmCon* dmCon;
