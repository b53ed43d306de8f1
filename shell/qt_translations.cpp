/*
 * Tries the folders in order and keeps the first translator that both loads and installs; one that
 * fails is destroyed before the next folder is tried. The caller must hold the result, because a
 * QTranslator's destructor removes it from the application.
 */
#include "shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale, const QStringList& folders) {
    for (const QString& folder : folders) {
        auto translator = std::make_unique<QTranslator>();
        // qtbase_<language> holds the widgets' texts; English needs none.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator.get()))
            return translator;
    }
    return nullptr;
}

QStringList qtTranslationsFolders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral(":/translations")};
}
