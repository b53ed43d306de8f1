#pragma once

#include <QString>

// Where the two connections go and how they sign in. Read from Mirtolo.ini in the user's
// configuration folder; each value can be overridden by its environment variable.
struct Settings {
    QString registryHost = QStringLiteral("localhost"); // MIRTOLO_REGISTRY_HOST, [registry] host
    int registryPort = 5432;                            // MIRTOLO_REGISTRY_PORT, [registry] port
    QString companyHost = QStringLiteral("localhost");  // MIRTOLO_COMPANY_HOST, [company] host
    QString password;                                   // MIRTOLO_DB_PASSWORD, [database] password
    QString sslMode = QStringLiteral("prefer");         // MIRTOLO_SSLMODE, [database] sslmode
    QString sslRootCert; // MIRTOLO_SSLROOTCERT, [database] sslrootcert; empty: libpq's default

    // The INI file's path: the configuration folder joined with "Mirtolo.ini".
    static QString iniPath();
    // Reads the INI file when it exists, then the environment.
    static Settings load();
    static Settings load(const QString& iniPath);
};
