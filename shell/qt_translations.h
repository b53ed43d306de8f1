#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>

// Qt's own texts (the save dialog, the message boxes' buttons) in the first of the locale's
// interface languages that Qt has a catalogue for, from folder; null when none has one. The
// program's own texts are not translated. Installed while it lives.
std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale, const QString& folder);

// Qt's translations folder.
QString qtTranslationsFolder();
