/*
 * Orders UTF-8 texts with an ICU collator opened for the locale, or byte by byte when the locale
 * is C and no collator exists. Both ways of ordering, a direct comparison and an appended sort
 * key, branch on that null collator and give the same order. ICU failures surface as AppError.
 */
#include "lists/grid/collation.h"

#include "data/app_error.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

namespace {

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status))
        throw AppError(QStringLiteral("Text collation failed (%1: %2).")
                           .arg(QLatin1String(what), QLatin1String(u_errorName(status))));
}

} // namespace

Collation::Collation(const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return;
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(locale.bcp47Name().replace(u'-', u'_').toUtf8().constData(), &status);
    check(status, "ucol_open");
    // ICU calls return at once when the status already holds a failure, so one check after the
    // four settings covers them all.
    ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // A constructor that throws never reaches the destructor, so the collator is closed here
    // before check() raises.
    if (U_FAILURE(status))
        ucol_close(m_collator);
    check(status, "ucol_setAttribute");
}

Collation::~Collation() {
    if (m_collator)
        ucol_close(m_collator);
}

int Collation::compare(std::string_view a, std::string_view b) const {
    if (!m_collator) {
        // The shared length decides first and the shorter text wins a tie, so "ab" sorts before
        // "abc".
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
    // ucol_getSortKey returns the size it needs even when the buffer is too small, so one larger
    // retry is enough. The buffer keeps its size for later texts.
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
    // Ill-formed UTF-8 becomes U+FFFD instead of failing, so damaged text still gets a place in
    // the order.
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(m_utf16.data()), static_cast<int32_t>(m_utf16.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    check(status, "u_strFromUTF8");
    return length;
}
