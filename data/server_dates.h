#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <string_view>

// Days and stamps as the server writes them in the ISO date style: "2024-03-01", "0044-03-15 BC",
// "10000-01-01", "infinity" and "-infinity"; a stamp adds " HH:MM:SS[.ffffff]" and, with a zone,
// its offset, all before the " BC". A day is a Julian day number as QDate counts it, a stamp the
// milliseconds since 1970-01-01T00:00 of its wall-clock time. The server's dates begin with Julian
// day 0 (4713-11-24 BC), so the infinities can be the extremes of each: they then compare and
// sort in their places with no test of their own, and take no room beside the values.
namespace serverdates {

inline constexpr int32_t dayBeforeAll = std::numeric_limits<int32_t>::min();
inline constexpr int32_t dayAfterAll = std::numeric_limits<int32_t>::max();
inline constexpr int64_t stampBeforeAll = std::numeric_limits<int64_t>::min();
inline constexpr int64_t stampAfterAll = std::numeric_limits<int64_t>::max();
inline constexpr int64_t msecsPerDay = 86400000;
inline constexpr int32_t unixEpochDay = 2440588; // 1970-01-01

inline bool isInfinite(int32_t day) {
    return day == dayBeforeAll || day == dayAfterAll;
}
inline bool isInfinite(int64_t stamp) {
    return stamp == stampBeforeAll || stamp == stampAfterAll;
}

// The day a stamp falls on, and how far into it (0 .. msecsPerDay - 1).
inline int64_t stampDay(int64_t stamp) {
    return stamp / msecsPerDay - (stamp % msecsPerDay < 0 ? 1 : 0) + unixEpochDay;
}
inline int64_t msecsIntoDay(int64_t stamp) {
    const int64_t rest = stamp % msecsPerDay;
    return rest < 0 ? rest + msecsPerDay : rest;
}

// The server's text of a day or stamp; false for any other text. A stamp's zone is passed
// over: it is read as the wall-clock time it shows.
bool parseDay(std::string_view text, int32_t& day);
bool parseStamp(std::string_view text, int64_t& stamp);

// The text the server writes for a value (a stamp's milliseconds only where there are some).
QString dayText(int32_t day);
QString stampText(int64_t stamp);

} // namespace serverdates
