/*
 * Derives the application title from the executable's path, keeps it for the whole process and
 * captions error boxes, shown through the replaceable desktop, with it.
 */
#include "shell/shell.h"

#include "shell/desktop.h"

#include "data/app_error.h"

#include <QFileInfo>

QString applicationTitleFromPath(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // "MyApp.v2.exe" is cut to "MyApp" and becomes "Myapp".
    return name.left(1) + name.mid(1).toLower();
}

namespace {
QString& titleStorage() {
    static QString title;
    return title;
}
} // namespace

const QString& applicationTitle() {
    return titleStorage();
}

void setApplicationTitle(const QString& title) {
    titleStorage() = title;
}

QString errorBoxText(const QString& text) {
    // '!' (33) lies below '.' (46), so "Failed!" stays, while "Retry?" becomes "Retry?.".
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

void showError(const QString& text) {
    desktop().errorBox(applicationTitle(), errorBoxText(text));
}

void showError(const std::exception& e) {
    showError(errorText(e));
}
