#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// Qt's own texts (the save dialog, the message boxes' buttons, the edits' context menu) in the
// first of the locale's interface languages that a catalogue exists for, from the first folder
// that has one; null when none has. The program's own texts are not translated. Installed
// while it lives.
std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale, const QStringList& folders);

// Qt's translations folder, then the catalogues built into the program for languages Qt has
// none for (Romanian).
QStringList qtTranslationsFolders();
