/*
 * Works out an export's proposed path, final path and worksheet name, and turns days and
 * timestamps into Excel serials. The path and worksheet naming both split a path through
 * fileNameStart and extensionDot, so they agree on where the name and its extension begin. The
 * workbook writer asks the range checks before it converts a value, and writes a rejected one as
 * text. Nothing is kept between calls.
 */
#include "lists/export/export_rules.h"

#include <QChar>
#include <QDir>

#include <algorithm>

namespace exportrules {

namespace {

// The Julian day of 1899-12-30, day 0 of Excel's count, and of 1970-01-01.
constexpr int32_t excelEpochJulianDay = 2415019;
constexpr int32_t unixEpochJulianDay = 2440588;
constexpr int64_t msecsPerDay = 86400000;
// Serial 61 (2415080 - 2415019), so every day that excelDateSerial moves down by one lies before
// this range.
constexpr int32_t firstSheetDay = 2415080; // 1900-03-01
constexpr int32_t lastSheetDay = 5373484;  // 9999-12-31
constexpr int sheetNameLength = 31;
const QString defaultSheetName = QStringLiteral("Sheet1");

// Where the file's own name starts: after the last folder separator (or drive colon).
qsizetype fileNameStart(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
#else
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
#endif
    // With no separator lastIndexOf gives -1, so the name starts at 0.
    return sep + 1;
}

// The position of the name's extension dot, or -1 when the name has none.
qsizetype extensionDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is not an extension: in "a.b/c" the dot is at 1 but the name starts
    // at 4.
    return dot >= fileNameStart(path) ? dot : -1;
}

bool isSheetNameBlank(QChar c) {
    switch (c.unicode()) {
    case u'[':
    case u']':
    case u':':
    case u'*':
    case u'?':
    case u'/':
    case u'\\':
    case 0:
    case 3:
        return true;
    default:
        return false;
    }
}

} // namespace

QString proposedFileName(const QString& documentsFolder, const QString& fileName) {
    if (documentsFolder.isEmpty())
        return u'\\' + fileName;
    return QDir::toNativeSeparators(documentsFolder + u'/' + fileName);
}

QString workbookFileName(const QString& dialogFileName) {
    QString name = dialogFileName;
#ifdef Q_OS_WIN
    // Must come before extensionDot, which on Windows does not see "/" as a separator.
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    const QString xlsx = QStringLiteral(".xlsx");
    const qsizetype dot = extensionDot(name);
    if (dot >= 0) {
        if (QStringView(name).mid(dot).compare(xlsx, Qt::CaseInsensitive) == 0)
            return name;
        // Only the last extension goes: "a.tar.gz" becomes "a.tar.xlsx".
        name.truncate(dot);
    }
    return name + xlsx;
}

QString worksheetName(const QString& workbookFileName) {
    const qsizetype dot = extensionDot(workbookFileName);
    const qsizetype start = fileNameStart(workbookFileName);
    QString name = workbookFileName.mid(start, dot >= 0 ? dot - start : -1);
    for (QChar& c : name) {
        if (isSheetNameBlank(c))
            c = QLatin1Char(' ');
    }
    if (name.size() > sheetNameLength) {
        // Never leave half of a surrogate pair behind.
        const bool splitsPair = name.at(sheetNameLength - 1).isHighSurrogate();
        name.truncate(splitsPair ? sheetNameLength - 1 : sheetNameLength);
    }
    // Stripped after the cut, as the cut itself can leave an apostrophe at the end.
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name.at(first) == QLatin1Char('\''))
        ++first;
    while (last > first && name.at(last - 1) == QLatin1Char('\''))
        --last;
    name = name.mid(first, last - first);
    return name.isEmpty() ? defaultSheetName : name;
}

double excelDateSerial(int32_t julianDay) {
    const int32_t days = julianDay - excelEpochJulianDay;
    // Excel counts 1900-02-29, which never was; days before 1900-03-01 (61) sit one lower.
    return days < 61 ? days - 1 : days;
}

double excelDateTimeSerial(int64_t msecsSinceEpoch) {
    int64_t days = msecsSinceEpoch / msecsPerDay;
    int64_t rest = msecsSinceEpoch % msecsPerDay;
    // Division rounds toward zero, so a stamp before 1970 needs a borrow: -1 ms gives day 0, rest
    // -1, which becomes day -1, rest 86399999.
    if (rest < 0) {
        --days;
        rest += msecsPerDay;
    }
    // The day count must fit 32 bits, which holds for stamps that passed sheetHoldsStamp.
    const double date = excelDateSerial(static_cast<int32_t>(days + unixEpochJulianDay));
    return date + static_cast<double>(rest) / msecsPerDay;
}

bool sheetHoldsDay(int32_t julianDay) {
    return julianDay >= firstSheetDay && julianDay <= lastSheetDay;
}

// The upper bound is the midnight after the last day, excluded, so 9999-12-31 23:59:59.999 still
// passes.
bool sheetHoldsStamp(int64_t msecsSinceEpoch) {
    // the infinities are the extremes of int64_t, far outside
    return msecsSinceEpoch >= (int64_t{firstSheetDay} - unixEpochJulianDay) * msecsPerDay &&
           msecsSinceEpoch < (int64_t{lastSheetDay} + 1 - unixEpochJulianDay) * msecsPerDay;
}

} // namespace exportrules
