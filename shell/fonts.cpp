/*
 * Loads substitute font files where the system lacks the expected families, builds fonts by pixel
 * height and widens labels to fit their text. Fonts should be loaded before labels are measured,
 * since a size hint depends on the face in use.
 */
#include "shell/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>

#include <algorithm>

void loadWindowsFonts() {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const struct {
        const char* family;
        const char* file;
    } faces[] = {{"Tahoma", "/usr/share/wine/fonts/tahoma.ttf"},
                 {"Tahoma", "/usr/share/wine/fonts/tahomabd.ttf"},
                 {"MS Sans Serif", "/usr/share/wine/fonts/ms_sans_serif.ttf"}};
    // Asked before the loop adds anything: once tahoma.ttf is loaded the family exists, and a
    // fresh check alone would skip the second Tahoma file, tahomabd.ttf.
    const bool haveTahoma = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    const bool haveSansSerif = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"));
    for (const auto& face : faces) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(face.family)) &&
            (qstrcmp(face.family, "Tahoma") == 0 ? haveTahoma : haveSansSerif))
            continue;
        if (QFile::exists(QString::fromLatin1(face.file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(face.file));
    }
}

QFont windowsFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void growToText(QLabel* label) {
    const QSize hint = label->sizeHint();
    // A 100x20 label with a hint of 120x16 becomes 120x20.
    label->resize(std::max(label->width(), hint.width()), std::max(label->height(), hint.height()));
}
