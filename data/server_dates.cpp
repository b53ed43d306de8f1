#include "data/server_dates.h"

#include <QDate>

#include <cstdlib>

namespace serverdates {

namespace {

// Reads a text from left to right; every step says whether the text went on as it asked.
class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text) {}
    bool done() const { return m_at == m_text.size(); }
    bool next(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }
    bool take(char c) {
        if (!next(c))
            return false;
        ++m_at;
        return true;
    }
    bool take(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    // Up to most digits; how many there were.
    int digits(int most, int64_t& value) {
        value = 0;
        int count = 0;
        for (; count < most && m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; ++count)
            value = value * 10 + (m_text[m_at++] - '0');
        return count;
    }
    bool number(int least, int most, int64_t& value) { return digits(most, value) >= least; }
    // Exactly count digits: the fixed fields, read without a loop's tests.
    bool fixed(int count, int64_t& value) {
        if (m_text.size() - m_at < static_cast<size_t>(count))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned digit = static_cast<unsigned>(m_text[m_at + static_cast<size_t>(i)] - '0');
            if (digit > 9)
                return false;
            value = value * 10 + digit;
        }
        m_at += static_cast<size_t>(count);
        return true;
    }
    // Whether c stands offset characters ahead.
    bool ahead(size_t offset, char c) const {
        return m_at + offset < m_text.size() && m_text[m_at + offset] == c;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

bool isLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The Julian day of a day of the proleptic Gregorian calendar, its year counted astronomically
// (1 BC is year 0); the caller keeps the year above -4800, where the count is plain arithmetic.
int64_t julianDay(int64_t year, int64_t month, int64_t day) {
    const int64_t a = (14 - month) / 12;
    const int64_t y = year + 4800 - a;
    const int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// "YYYY-MM-DD" with four to seven digits of year; the " BC" that may follow the whole value is
// the caller's to read.
bool readDay(Cursor& in, int64_t& year, int64_t& month, int64_t& day) {
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // almost every year has four digits: read at fixed places, a million dates a result
    const bool year4 = in.ahead(4, '-') ? in.fixed(4, year) : in.number(5, 7, year);
    return year4 && in.take('-') && in.fixed(2, month) && in.take('-') && in.fixed(2, day) && year >= 1 &&
           month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1];
}

// The day read, once its era is known; false where the leap day does not exist or the day is
// out of the server's range.
bool dayOf(int64_t year, int64_t month, int64_t day, bool bc, int64_t& julian) {
    const int64_t astronomical = bc ? 1 - year : year;
    if (astronomical < -4712 || (month == 2 && day == 29 && !isLeap(astronomical)))
        return false;
    julian = julianDay(astronomical, month, day);
    return julian >= 0 && julian < dayAfterAll; // from 4713-11-24 BC, where the server's dates begin
}

bool readInfinity(std::string_view text, int& sign) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
        return false; // a day, as nearly every value is
    sign = text == "infinity" ? 1 : text == "-infinity" ? -1 : 0;
    return sign != 0;
}

// A zone's offset: +hh, +hh:mm or +hh:mm:ss (the server's local mean times have seconds).
bool skipZone(Cursor& in) {
    if (!in.take('+') && !in.take('-'))
        return true;
    int64_t part = 0;
    if (!in.number(2, 2, part))
        return false;
    for (int i = 0; i < 2 && in.take(':'); ++i) {
        if (!in.number(2, 2, part))
            return false;
    }
    return true;
}

QString yearMonthDay(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(std::abs(date.year()), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString era(const QDate& date) {
    return date.year() < 0 ? QStringLiteral(" BC") : QString();
}

} // namespace

bool parseDay(std::string_view text, int32_t& day) {
    int sign = 0;
    if (readInfinity(text, sign)) {
        day = sign < 0 ? dayBeforeAll : dayAfterAll;
        return true;
    }
    Cursor in(text);
    int64_t y = 0, m = 0, d = 0, julian = 0;
    if (!readDay(in, y, m, d))
        return false;
    const bool bc = !in.done() && in.take(" BC");
    if (!in.done() || !dayOf(y, m, d, bc, julian))
        return false;
    day = static_cast<int32_t>(julian);
    return true;
}

bool parseStamp(std::string_view text, int64_t& stamp) {
    int sign = 0;
    if (readInfinity(text, sign)) {
        stamp = sign < 0 ? stampBeforeAll : stampAfterAll;
        return true;
    }
    Cursor in(text);
    int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, julian = 0;
    if (!readDay(in, y, mo, d) || !in.take(' ') || !in.fixed(2, h) || !in.take(':') || !in.fixed(2, mi) ||
        !in.take(':') || !in.fixed(2, s) || h > 23 || mi > 59 || s > 59)
        return false;
    if (in.take('.')) {
        // the server sends up to six digits; a stamp keeps its milliseconds
        static constexpr int64_t tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
        int64_t fraction = 0;
        const int count = in.digits(6, fraction);
        if (count == 0)
            return false;
        ms = fraction * 1000 / tens[count];
    }
    if (!skipZone(in))
        return false;
    const bool bc = !in.done() && in.take(" BC");
    if (!in.done() || !dayOf(y, mo, d, bc, julian))
        return false;
    stamp = (julian - unixEpochDay) * msecsPerDay + ((h * 60 + mi) * 60 + s) * 1000 + ms;
    return true;
}

QString dayText(int32_t day) {
    if (isInfinite(day))
        return day == dayBeforeAll ? QStringLiteral("-infinity") : QStringLiteral("infinity");
    const QDate date = QDate::fromJulianDay(day);
    return yearMonthDay(date) + era(date);
}

QString stampText(int64_t stamp) {
    if (isInfinite(stamp))
        return stamp == stampBeforeAll ? QStringLiteral("-infinity") : QStringLiteral("infinity");
    const QDate date = QDate::fromJulianDay(stampDay(stamp));
    const int64_t into = msecsIntoDay(stamp);
    QString time = QStringLiteral(" %1:%2:%3")
                       .arg(into / 3600000, 2, 10, QLatin1Char('0'))
                       .arg(into / 60000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(into / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (const int64_t ms = into % 1000) {
        QString fraction = QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        time += QLatin1Char('.') + fraction;
    }
    return yearMonthDay(date) + time + era(date);
}

} // namespace serverdates
