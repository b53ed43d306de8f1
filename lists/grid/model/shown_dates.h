#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

// A day or stamp as the grid shows it: in the locale's short format, as Qt writes it for the
// years 1 to 9999. Beyond them, where the server's dates go on (before Christ, past 9999), the
// same format with the whole year, written as the server writes it ("0044", "10000"), and " BC"
// after a date before Christ; the server's "infinity" and "-infinity" as they are.
QString shownDay(const QLocale& locale, int32_t julianDay);
QString shownStamp(const QLocale& locale, int64_t msecs);

// A day or stamp as a user types it: the server's own text (the infinities, "0044-03-15 BC",
// "10000-01-01"), the ISO form, or the locale's short or long form (the short one with a
// four-digit year too), also as the grid shows years outside 1..9999.
std::optional<int32_t> typedDay(const QLocale& locale, const QString& text);
std::optional<int64_t> typedStamp(const QLocale& locale, const QString& text);
