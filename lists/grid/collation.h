#pragma once

#include <QLocale>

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

private:
    int32_t toUtf16(std::string_view utf8) const; // into m_utf16; returns the length

    UCollator* m_collator = nullptr; // null: code point order
    // Reused for every text: a million keys made straight into a growing array spent a tenth
    // of their time zero-filling room they did not use.
    mutable std::vector<char16_t> m_utf16;
    mutable std::vector<uint8_t> m_key;
};
