#include "lists/grid/model/shown_dates.h"

#include "data/server_dates.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

namespace {

const QString bcSuffix = QStringLiteral(" BC");

bool yearQtWrites(const QDate& date) {
    return date.year() >= 1 && date.year() <= 9999;
}

// The locale's format with each year field made the whole year: everything else is Qt's own
// writing of a stand-in date, the same day of a year that falls on the same weekdays (the
// calendar repeats every 400 years), so names of days and months stay the locale's.
QString withWholeYear(const QLocale& locale, const QString& format, const QDate& date, const QTime& time) {
    const int astronomical = date.year() < 0 ? date.year() + 1 : date.year();
    const int standIn = 2000 + ((astronomical - 2000) % 400 + 400) % 400;
    const QDateTime stand(QDate(standIn, date.month(), date.day()), time, Qt::UTC);
    const QString year = QStringLiteral("%1").arg(std::abs(date.year()), 4, 10, QLatin1Char('0'));
    QString shown, part;
    const auto flush = [&] {
        if (!part.isEmpty())
            shown += locale.toString(stand, part);
        part.clear();
    };
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (!quoted && c == QLatin1Char('y')) {
            flush();
            while (i < format.size() && format.at(i) == QLatin1Char('y'))
                ++i;
            shown += year;
            continue;
        }
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        part += c;
        ++i;
    }
    flush();
    return date.year() < 0 ? shown + bcSuffix : shown;
}

std::optional<int> infinity(const QString& text) {
    if (text.compare(QLatin1String("infinity"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("-infinity"), Qt::CaseInsensitive) == 0)
        return -1;
    return std::nullopt;
}

int64_t floorMod(int64_t a, int64_t b) {
    return (a % b + b) % b;
}

// A typed text as the grid shows a year outside 1..9999 (" BC" after it, or five or more digits),
// made one the locale reads: its year, the one run of four or more digits, becomes the year at
// the same place of the 400-year cycle in 2000..2399 (so that a leap day stays one), and the
// cycles between the two are what the value read must be moved by.
struct StandIn {
    QString text;
    int64_t cycles = 0;
};

std::optional<StandIn> standIn(const QString& text) {
    const bool bc = text.endsWith(bcSuffix, Qt::CaseInsensitive);
    QString t = bc ? text.chopped(bcSuffix.size()).trimmed() : text;
    static const QRegularExpression longNumber(QStringLiteral("[0-9]{4,}"));
    QRegularExpressionMatchIterator runs = longNumber.globalMatch(t);
    if (!runs.hasNext())
        return std::nullopt;
    const QRegularExpressionMatch year = runs.next();
    bool ok = false;
    const qlonglong y = year.captured().toLongLong(&ok);
    if (runs.hasNext() || !ok || y < 1 || y > 9999999 || (!bc && y <= 9999))
        return std::nullopt;
    const int64_t astronomical = bc ? 1 - y : y;
    const int64_t stand = 2000 + floorMod(astronomical - 2000, 400);
    t.replace(year.capturedStart(), year.capturedLength(), QString::number(stand));
    return StandIn{t, (astronomical - stand) / 400};
}

constexpr int64_t daysPerCycle = 146097;

// A short date format with a four-digit year, so "01.03.2024" and "3/1/2024" read back as the
// dates they show rather than as dates of the 1900s.
QString fourDigitYear(QString format) {
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QDate localeDate(const QLocale& locale, const QString& t) {
    for (const QDate& d : {QDate::fromString(t, Qt::ISODate),
                           locale.toDate(t, fourDigitYear(locale.dateFormat(QLocale::ShortFormat))),
                           locale.toDate(t, QLocale::ShortFormat), locale.toDate(t, QLocale::LongFormat)}) {
        if (d.isValid())
            return d;
    }
    return {};
}

QDateTime localeStamp(const QLocale& locale, const QString& t) {
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = locale.toDateTime(t, QLocale::ShortFormat);
    if (!dt.isValid()) {
        if (const QDate d = localeDate(locale, t); d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

} // namespace

QString shownDay(const QLocale& locale, int32_t julianDay) {
    if (serverdates::isInfinite(julianDay))
        return serverdates::dayText(julianDay);
    const QDate date = QDate::fromJulianDay(julianDay);
    if (yearQtWrites(date))
        return locale.toString(date, QLocale::ShortFormat);
    return withWholeYear(locale, locale.dateFormat(QLocale::ShortFormat), date, QTime(0, 0));
}

QString shownStamp(const QLocale& locale, int64_t msecs) {
    if (serverdates::isInfinite(msecs))
        return serverdates::stampText(msecs);
    const QDate date = QDate::fromJulianDay(serverdates::stampDay(msecs));
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(serverdates::msecsIntoDay(msecs)));
    if (yearQtWrites(date))
        return locale.toString(QDateTime(date, time, Qt::UTC), QLocale::ShortFormat);
    return withWholeYear(locale, locale.dateTimeFormat(QLocale::ShortFormat), date, time);
}

std::optional<int32_t> typedDay(const QLocale& locale, const QString& text) {
    const QString t = text.trimmed();
    if (const auto sign = infinity(t))
        return *sign < 0 ? serverdates::dayBeforeAll : serverdates::dayAfterAll;
    int32_t day = 0;
    if (serverdates::parseDay(t.toUtf8().toStdString(), day))
        return day;
    const std::optional<StandIn> stand = standIn(t);
    const QDate date = localeDate(locale, stand ? stand->text : t);
    if (!date.isValid())
        return std::nullopt;
    const int64_t julian = date.toJulianDay() + (stand ? stand->cycles * daysPerCycle : 0);
    if (julian < 0 || julian >= serverdates::dayAfterAll)
        return std::nullopt;
    return static_cast<int32_t>(julian);
}

std::optional<int64_t> typedStamp(const QLocale& locale, const QString& text) {
    const QString t = text.trimmed();
    if (const auto sign = infinity(t))
        return *sign < 0 ? serverdates::stampBeforeAll : serverdates::stampAfterAll;
    int64_t stamp = 0;
    if (serverdates::parseStamp(t.toUtf8().toStdString(), stamp))
        return stamp;
    const std::optional<StandIn> stand = standIn(t);
    const QDateTime dt = localeStamp(locale, stand ? stand->text : t);
    if (!dt.isValid())
        return std::nullopt;
    // Stamps hold the server's wall-clock time as if it were UTC.
    const int64_t julian = dt.date().toJulianDay() + (stand ? stand->cycles * daysPerCycle : 0);
    return (julian - serverdates::unixEpochDay) * serverdates::msecsPerDay + dt.time().msecsSinceStartOfDay();
}
