#include "shell/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QRawFont>

#include <algorithm>
#include <array>

namespace {

// A face the windows name that cannot draw every screen: its scalable successors, first found
// first, and its line height for each pixel of its height.
struct StandIn {
    QLatin1StringView face;
    std::array<QLatin1StringView, 2> successors;
    int line;
    int perPixels;
};

// MS Sans Serif is a set of bitmaps: on a scaled screen its glyphs keep their 100% size over
// scaled advances, and it lacks "Ș" and "Ț", which a fallback face draws at another size.
// Windows' own successor is Microsoft Sans Serif; Liberation Sans has Arial's widths, within a
// pixel a letter of MS Sans Serif's at 8 pt, and every Romanian letter. MS Sans Serif's line
// is 13 pixels at its 8 pt (11 pixels high), one more than Liberation Sans's.
const StandIn kStandIns[] = {
    {QLatin1StringView("MS Sans Serif"),
     {QLatin1StringView("Microsoft Sans Serif"), QLatin1StringView("Liberation Sans")},
     13,
     11},
};

const StandIn* standInFor(const QString& family) {
    for (const StandIn& s : kStandIns) {
        if (family.compare(s.face, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

// Romanian with both the comma-below letters and the older cedilla ones.
bool holdsRomanian(const QString& family) {
    if (!QFontDatabase::isSmoothlyScalable(family))
        return false;
    QFont font(family);
    font.setPixelSize(11);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return false;
    const QString letters = QStringLiteral("ĂăÂâÎîȘșȚțŞşŢţ");
    return std::all_of(letters.begin(), letters.end(), [&](QChar c) { return raw.supportsCharacter(c); });
}

} // namespace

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

QString scalableFace(const QString& family) {
    // asked at every cell painted: the font database is asked once a face
    static QHash<QString, QString> chosen;
    if (const auto found = chosen.constFind(family); found != chosen.constEnd())
        return *found;
    QString face = family;
    const StandIn* standIn = standInFor(family);
    if (standIn && !holdsRomanian(family)) {
        for (QLatin1StringView successor : standIn->successors) {
            if (QFontDatabase::hasFamily(successor)) {
                face = successor;
                break;
            }
        }
    }
    chosen.insert(family, face);
    return face;
}

QFont scalableFont(const QString& family, int pixelHeight, bool bold) {
    QFont font = windowsFont(family, pixelHeight, bold);
    const QString face = scalableFace(family);
    // the face it stands for stays named after it, for its line height
    if (face != family)
        font.setFamilies({face, family});
    return font;
}

int layoutLineHeight(const QFont& font) {
    const int own = QFontMetrics(font).height();
    const QStringList faces = font.families();
    const StandIn* standIn = faces.size() > 1 ? standInFor(faces.back()) : nullptr;
    if (!standIn || font.pixelSize() <= 0)
        return own;
    return std::max(own, (font.pixelSize() * standIn->line + standIn->perPixels / 2) / standIn->perPixels);
}

void growToText(QLabel* label) {
    const QSize hint = label->sizeHint();
    // A 100x20 label with a hint of 120x16 becomes 120x20.
    label->resize(std::max(label->width(), hint.width()), std::max(label->height(), hint.height()));
}
