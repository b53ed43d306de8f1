#include "platform/platform.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

struct platform::ThreadCNumericLocale::State {
    int previousMode = -1;
    std::string previousNumeric;
};

// The thread gets a locale of its own, a copy of the program's, whose numeric rules become
// C's; other threads keep the program's locale. A C runtime without per-thread locales (the
// old msvcrt) changes the program's numeric rules instead: the program runs its handlers on
// one thread, so nothing else formats numbers meanwhile.
platform::ThreadCNumericLocale::ThreadCNumericLocale()
    : m_state(std::make_unique<State>()) {
    m_state->previousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    m_state->previousNumeric = numeric != nullptr ? numeric : "C";
    if (std::setlocale(LC_NUMERIC, "C") == nullptr) {
        m_error = {EINVAL, std::strerror(EINVAL)};
        m_state->previousNumeric.clear();
    }
}

platform::ThreadCNumericLocale::~ThreadCNumericLocale() {
    if (!m_state->previousNumeric.empty())
        std::setlocale(LC_NUMERIC, m_state->previousNumeric.c_str());
    if (m_state->previousMode != -1)
        _configthreadlocale(m_state->previousMode);
}
