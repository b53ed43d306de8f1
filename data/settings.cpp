/*
 * Builds the settings in layers: the defaults of the struct, then the INI file if there is one,
 * then the environment, so the later source wins. load() without a path takes the one from
 * iniPath().
 */
#include "data/settings.h"

#include "data/file_paths.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

void overrideFromEnvironment(QString& value, const char* variable) {
    // A variable that is set but empty counts too, and replaces the value with an empty one.
    if (qEnvironmentVariableIsSet(variable))
        value = qEnvironmentVariable(variable);
}

} // namespace

QString Settings::iniPath() {
    const std::filesystem::path folder = platform::roamingAppDataFolder();
    // Without a folder the path stays empty, which load() takes as no file; joining the name
    // anyway would give a path relative to the working directory.
    if (folder.empty())
        return {};
    return QDir(fromPath(folder)).filePath(QStringLiteral("Mirtolo.ini"));
}

Settings Settings::load() {
    return load(iniPath());
}

Settings Settings::load(const QString& path) {
    Settings s;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const QSettings ini(path, QSettings::IniFormat);
        // The current value is passed as the fallback, so a key missing from the file keeps its
        // default.
        s.registryHost = ini.value(QStringLiteral("registry/host"), s.registryHost).toString();
        s.registryPort = ini.value(QStringLiteral("registry/port"), s.registryPort).toInt();
        s.companyHost = ini.value(QStringLiteral("company/host"), s.companyHost).toString();
        s.password = ini.value(QStringLiteral("database/password"), s.password).toString();
        s.sslMode = ini.value(QStringLiteral("database/sslmode"), s.sslMode).toString();
        s.sslRootCert = ini.value(QStringLiteral("database/sslrootcert"), s.sslRootCert).toString();
    }
    overrideFromEnvironment(s.registryHost, "MIRTOLO_REGISTRY_HOST");
    // The port goes through text because the helper takes strings; with no variable set, 5432
    // becomes "5432" and then 5432 again.
    QString port = QString::number(s.registryPort);
    overrideFromEnvironment(port, "MIRTOLO_REGISTRY_PORT");
    s.registryPort = port.toInt();
    overrideFromEnvironment(s.companyHost, "MIRTOLO_COMPANY_HOST");
    overrideFromEnvironment(s.password, "MIRTOLO_DB_PASSWORD");
    overrideFromEnvironment(s.sslMode, "MIRTOLO_SSLMODE");
    overrideFromEnvironment(s.sslRootCert, "MIRTOLO_SSLROOTCERT");
    return s;
}
