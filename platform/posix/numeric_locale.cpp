/*
 * Switches the constructing thread to a copy of the global locale with C numerics; destruction
 * switches back, so it must happen on that same thread.
 */
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <locale.h>

struct platform::ThreadCNumericLocale::State {
    locale_t locale = locale_t(0);
    locale_t previous = locale_t(0);
};

platform::ThreadCNumericLocale::ThreadCNumericLocale()
    : m_state(std::make_unique<State>()) {
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base != locale_t(0)) {
        // On success newlocale takes over base; only after a failure is it still ours to free.
        m_state->locale = newlocale(LC_NUMERIC_MASK, "C", base);
        if (m_state->locale == locale_t(0))
            freelocale(base);
    }
    if (m_state->locale == locale_t(0)) {
        const int code = errno;
        m_error = {code, std::strerror(code)};
        return;
    }
    m_state->previous = uselocale(m_state->locale);
}

platform::ThreadCNumericLocale::~ThreadCNumericLocale() {
    if (m_state->locale == locale_t(0))
        return;
    // Switched back first, since a locale still in use must not be freed.
    uselocale(m_state->previous);
    freelocale(m_state->locale);
}
