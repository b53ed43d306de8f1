#pragma once

#include <QLocale>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct UCollator;

// The order of texts in a locale, as ICU's collation gives it (the same ICU that Qt's own
// collation uses, opened the same way: tertiary strength, canonical equivalence, punctuation
// significant), with the keys' bytes open to the caller so that a million texts can be
// ordered by their leading bytes instead of a comparison each. In the C locale (a session
// without LANG) texts go by code point, as plain bytes of UTF-8.
//
// One object per thread: it keeps buffers of its own.
class Collation {
public:
    explicit Collation(const QLocale& locale);
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;

    // Appends the key of the text to out, ended by a zero byte and holding no other: keys
    // compare as C strings (strcmp) exactly as the texts collate.
    void appendKey(std::string_view utf8, std::vector<uint8_t>& out) const;

    // Ranked letters: the letters (plain Latin ones, digits, punctuation, tab and line breaks)
    // whose first-level weight in this locale is one and the same wherever they stand, no
    // contraction, expansion or context touching them. Each has a rank from 1 to 254 that orders
    // as that weight does; letters told apart only by accents or case share it. A text made of
    // ranked letters alone collates first by its ranks, letter by letter, a shorter text first;
    // only texts with the same ranks throughout need compare() to be told apart. Reading a rank
    // costs a table look-up, a collation key a few hundred nanoseconds.
    //
    // The ranks of the text's first kRankLetters letters: eight to a word from its high byte,
    // zeros past the text's end, so the words order as the ranks do. Returns the bytes those
    // letters take, so that the next ones are read from there on, or npos when a letter of the
    // text (any, not only those) has no rank: the words then mean nothing. With restRanked
    // the caller knows the text has ranks throughout, and the letters after are not read.
    static constexpr size_t kRankLetters = 24;
    static constexpr size_t npos = std::string_view::npos;
    size_t ranks(std::string_view utf8, std::array<uint64_t, 3>& words, bool restRanked = false) const;
    // Negative, zero or positive as the ranks of texts made of ranked letters alone order.
    int compareRanks(std::string_view a, std::string_view b) const;

private:
    int32_t toUtf16(std::string_view utf8) const; // into m_utf16; returns the length
    void rankLetters();
    // The rank of the letter at p, moving p past it: 0 at the end, -1 for a letter without one
    // or bytes that are no UTF-8.
    int nextRank(const uint8_t*& p, const uint8_t* end) const;

    UCollator* m_collator = nullptr; // null: code point order
    // Reused for every text: a million keys made straight into a growing array spent a tenth
    // of their time zero-filling room they did not use.
    mutable std::vector<char16_t> m_utf16;
    mutable std::vector<uint8_t> m_key;
    // Ranks of code points below U+0250 (Latin) and of U+2000 to U+20BF (general punctuation,
    // currency signs); 0: none.
    std::array<uint8_t, 0x250> m_latinRank{};
    std::array<uint8_t, 0xC0> m_punctuationRank{};
};
