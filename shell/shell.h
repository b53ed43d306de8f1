#pragma once

#include "data/scope_exit.h"

#include <QString>
#include <exception>
#include <utility>

// The application title: the executable's file name without its folder, cut at the first
// ".", every character after the first lower-cased. Captions every box and is the
// application key of sign-in.
QString applicationTitleFromPath(const QString& executablePath);
const QString& applicationTitle();
void setApplicationTitle(const QString& title);

// The text of an error box: the error's own text, with a "." when its last character's
// code is above that of ".".
QString errorBoxText(const QString& text);

// Shows an error in the error box, captioned with the application title.
void showError(const QString& text);
void showError(const std::exception& e);

// Runs a handler so that no exception reaches Qt: an error ends the handler, the closing
// steps the handler arranged with ScopeExit run as the stack unwinds, and the error box
// shows the text. Returns false when the handler failed.
template <class F>
bool guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    return false;
}
