#pragma once

#include <QProcessEnvironment>

namespace platform::posix {

// The environment for a helper program that is handed file names as bytes: unchanged when its
// character type is UTF-8 already, else with LC_CTYPE set to C.UTF-8. A session started with
// no LANG (su -, ssh, cron) has the POSIX locale, where xdg-mime and the programs it runs
// cannot read a name with a Romanian letter in it. Only the character type changes: the
// application finally opened keeps the user's language for its messages, dates and numbers.
QProcessEnvironment withUtf8CharacterType(QProcessEnvironment environment);

} // namespace platform::posix
