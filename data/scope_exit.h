#pragma once

#include <utility>

// Runs its action when the scope ends, however it ends: a handler's closing steps.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F action)
        : m_action(std::move(action)) {}
    ~ScopeExit() noexcept {
        try {
            m_action();
        } catch (...) {
            // A closing step must not replace the error that is already on its way.
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_action;
};
