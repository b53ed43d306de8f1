#include "lists/grid/model/collation.h"

#include "data/app_error.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status))
        throw AppError(QStringLiteral("Text collation failed (%1: %2).")
                           .arg(QLatin1String(what), QLatin1String(u_errorName(status))));
}

} // namespace

Collation::Collation(const QLocale& locale) {
    if (locale.language() == QLocale::C) {
        rankLetters();
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(locale.bcp47Name().replace(u'-', u'_').toUtf8().constData(), &status);
    check(status, "ucol_open");
    ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        ucol_close(m_collator);
    check(status, "ucol_setAttribute");
    rankLetters();
}

void Collation::rankLetters() {
    if (!m_collator) {
        for (size_t c = 1; c < 0x80; ++c)
            m_latinRank[c] = static_cast<uint8_t>(c); // code point order: an ASCII letter is its own rank
        return;
    }
    constexpr char32_t kPunctuation = 0x2000;
    UErrorCode status = U_ZERO_ERROR;
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(m_collator, contractions, expansions, true, &status);
    // the letters that may get a rank; tab and line breaks among them, for texts of several
    // lines (a model code)
    const auto candidate = [&](UChar32 c) {
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c < 0x7F) ||
               (c >= 0xA0 && static_cast<size_t>(c) < m_latinRank.size()) ||
               (c >= static_cast<UChar32>(kPunctuation) &&
                static_cast<size_t>(c) < kPunctuation + m_punctuationRank.size());
    };
    // A letter after the first of a contraction ("l·" in the root) or of a context weighs by
    // what stands before it; the first weighs alone unless the rest follows, and the rest then
    // has no rank. Contractions with a letter that cannot have a rank never match in a text of
    // ranked letters: the root's script boundaries (U+FDD1 and a letter) are such. Ranges of
    // single letters get no rank, whatever they stand for.
    std::vector<bool> contextual(kPunctuation + m_punctuationRank.size());
    std::vector<UChar> text(64);
    std::vector<UChar32> letters;
    for (int32_t i = 0, items = U_SUCCESS(status) ? uset_getItemCount(contractions) : 0; i < items; ++i) {
        UChar32 start = 0, end = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        int32_t length = uset_getItem(contractions, i, &start, &end, text.data(),
                                      static_cast<int32_t>(text.size()), &itemStatus);
        if (itemStatus == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(static_cast<size_t>(length));
            itemStatus = U_ZERO_ERROR;
            length = uset_getItem(contractions, i, &start, &end, text.data(), length, &itemStatus);
        }
        if (U_FAILURE(itemStatus)) {
            status = itemStatus;
            break;
        }
        if (length == 0) {
            for (UChar32 c = start; c <= end; ++c) {
                if (candidate(c))
                    contextual[static_cast<size_t>(c)] = true;
            }
            continue;
        }
        letters.clear();
        for (int32_t at = 0; at < length;) {
            UChar32 c = 0;
            U16_NEXT(text.data(), at, length, c);
            letters.push_back(c);
        }
        if (std::all_of(letters.begin(), letters.end(), candidate)) {
            for (size_t l = 1; l < letters.size(); ++l)
                contextual[static_cast<size_t>(letters[l])] = true;
        }
    }
    std::vector<std::pair<std::string, char32_t>> weights; // first-level key bytes of each letter
    if (U_SUCCESS(status)) {
        std::array<uint8_t, 64> key{};
        const auto weigh = [&](char32_t c) {
            if (contextual[c] || uset_contains(expansions, static_cast<UChar32>(c)))
                return; // a letter of more than one weight: "ß" weighs as "ss"
            const auto unit = static_cast<UChar>(c);
            const int32_t length =
                ucol_getSortKey(m_collator, &unit, 1, key.data(), static_cast<int32_t>(key.size()));
            if (length <= 0 || length > static_cast<int32_t>(key.size()))
                return;
            // the first level runs up to the level separator; empty for a letter it ignores
            const auto* first = key.data();
            const auto* separator = std::find(first, first + length, uint8_t{1});
            if (separator != first)
                weights.emplace_back(std::string(first, separator), c);
        };
        for (char32_t c = 0; c < m_latinRank.size(); ++c) {
            if (candidate(static_cast<UChar32>(c)))
                weigh(c);
        }
        for (char32_t c = kPunctuation; c < kPunctuation + m_punctuationRank.size(); ++c)
            weigh(c);
    }
    uset_close(contractions);
    uset_close(expansions);
    std::sort(weights.begin(), weights.end());
    int rank = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (i == 0 || weights[i].first != weights[i - 1].first) {
            if (++rank > 254)
                break; // the heaviest letters go by their keys: ranks stay below a word of all ones
        }
        const char32_t c = weights[i].second;
        (c < kPunctuation ? m_latinRank[c] : m_punctuationRank[c - kPunctuation]) =
            static_cast<uint8_t>(rank);
    }
}

// Inlined: it runs once a letter, for ten million texts of twenty letters.
[[gnu::always_inline]] inline int Collation::nextRank(const uint8_t*& p, const uint8_t* end) const {
    if (p == end)
        return 0;
    const uint8_t lead = *p;
    uint8_t rank = 0;
    if (lead < 0x80) {
        rank = m_latinRank[lead];
        ++p;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        if (end - p < 2 || (p[1] & 0xC0) != 0x80)
            return -1;
        const size_t c = size_t{lead & 0x1FU} << 6 | (p[1] & 0x3FU);
        rank = c < m_latinRank.size() ? m_latinRank[c] : 0;
        p += 2;
    } else if (lead == 0xE2) { // U+2000 to U+20BF: E2 80..82 xx
        if (end - p < 3 || p[1] < 0x80 || p[1] > 0x82 || (p[2] & 0xC0) != 0x80)
            return -1;
        rank = m_punctuationRank[size_t{p[1] & 0x3FU} << 6 | (p[2] & 0x3FU)];
        p += 3;
    }
    return rank != 0 ? rank : -1;
}

size_t Collation::ranks(std::string_view utf8, std::array<uint64_t, 3>& words, bool restRanked) const {
    const auto* begin = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto* end = begin + utf8.size();
    const auto* p = begin;
    words = {};
    for (size_t i = 0; i < kRankLetters; ++i) {
        const int rank = nextRank(p, end);
        if (rank < 0)
            return npos;
        words[i / 8] = words[i / 8] << 8 | static_cast<uint64_t>(rank);
    }
    const auto taken = static_cast<size_t>(p - begin);
    while (!restRanked && p != end) {
        if (*p < 0x80 && m_latinRank[*p] != 0)
            ++p; // most letters are ASCII: no call for them
        else if (nextRank(p, end) < 0)
            return npos;
    }
    return taken;
}

int Collation::compareRanks(std::string_view a, std::string_view b) const {
    const auto* p = reinterpret_cast<const uint8_t*>(a.data());
    const auto* q = reinterpret_cast<const uint8_t*>(b.data());
    const auto* pEnd = p + a.size();
    const auto* qEnd = q + b.size();
    for (;;) {
        const int x = nextRank(p, pEnd);
        const int y = nextRank(q, qEnd);
        if (x != y)
            return x < y ? -1 : 1;
        if (x <= 0)
            return 0;
    }
}

Collation::~Collation() {
    if (m_collator)
        ucol_close(m_collator);
}

int Collation::compare(std::string_view a, std::string_view b) const {
    if (!m_collator) {
        const int byBytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        return byBytes != 0 ? byBytes : (a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(m_collator, a.data(), static_cast<int32_t>(a.size()),
                                                     b.data(), static_cast<int32_t>(b.size()), &status);
    check(status, "ucol_strcollUTF8");
    return result;
}

void Collation::appendKey(std::string_view utf8, std::vector<uint8_t>& out) const {
    if (!m_collator) {
        // Text read from the server holds no zero byte, so the terminator keeps strcmp exact.
        out.insert(out.end(), utf8.begin(), utf8.end());
        out.push_back(0);
        return;
    }
    const int32_t length = toUtf16(utf8);
    const auto* chars = reinterpret_cast<const UChar*>(m_utf16.data());
    const auto made = [&] {
        return ucol_getSortKey(m_collator, chars, length, m_key.data(), static_cast<int32_t>(m_key.size()));
    };
    if (m_key.size() < 256)
        m_key.resize(256);
    int32_t needed = made();
    if (needed > static_cast<int32_t>(m_key.size())) {
        m_key.resize(static_cast<size_t>(needed));
        needed = made();
    }
    if (needed <= 0)
        throw AppError(QStringLiteral("Text collation failed (ucol_getSortKey)."));
    out.insert(out.end(), m_key.data(), m_key.data() + needed); // the count includes the terminating zero
}

int32_t Collation::toUtf16(std::string_view utf8) const {
    if (m_utf16.size() < utf8.size() + 1)
        m_utf16.resize(utf8.size() + 1); // UTF-16 never takes more code units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(m_utf16.data()), static_cast<int32_t>(m_utf16.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    check(status, "u_strFromUTF8");
    return length;
}
