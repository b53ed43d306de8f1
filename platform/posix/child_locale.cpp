#include "platform/posix/child_locale.h"

#include <QString>
#include <QStringList>

namespace {

const QString kAll = QStringLiteral("LC_ALL");
const QString kCharacterType = QStringLiteral("LC_CTYPE");
const QString kLanguage = QStringLiteral("LANG");

bool isUtf8(const QString& locale) {
    const QString codeset = locale.section(QLatin1Char('.'), 1).section(QLatin1Char('@'), 0, 0);
    return codeset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
           codeset.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
}

// The locale a category takes, as setlocale(LC_CTYPE, "") finds it: LC_ALL, then the
// category's own variable, then LANG; the first that is set and not empty.
QString effective(const QProcessEnvironment& environment, const QString& category) {
    for (const QString& name : {kAll, category, kLanguage}) {
        const QString value = environment.value(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

QProcessEnvironment platform::posix::withUtf8CharacterType(QProcessEnvironment environment) {
    if (isUtf8(effective(environment, kCharacterType)))
        return environment;
    // LC_ALL overrides every category, LC_CTYPE included: it becomes LANG, which every other
    // category then falls back to exactly as before, since LC_ALL had hidden their own
    // variables.
    const QString all = environment.value(kAll);
    if (!all.isEmpty()) {
        const QStringList names = environment.keys();
        for (const QString& name : names) {
            if (name.startsWith(QLatin1String("LC_")))
                environment.remove(name);
        }
        environment.insert(kLanguage, all);
    }
    environment.insert(kCharacterType, QStringLiteral("C.UTF-8"));
    return environment;
}
