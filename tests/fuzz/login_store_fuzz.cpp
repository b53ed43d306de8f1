// libFuzzer target for the remembered sign-in file's reader. Any input must either fail
// with an AppError or give a store whose document reads back and writes the same bytes, also
// after the dialog's usual edit and post. Built and run by scripts/fuzz.

#include "data/app_error.h"
#include "signin/login_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "login_store_fuzz: %s\n", what);
        std::abort();
    }
}

// A text as it comes back from the file: U+0000 ends it there.
QString asWritten(const QString& text) {
    const qsizetype end = text.indexOf(QChar(u'\0'));
    return end < 0 ? text : text.left(end);
}

// The written bytes must load and write back unchanged; returns them.
QByteArray stableWrite(const LoginStore& store) {
    const QByteArray written = store.writeDocument();
    LoginStore again;
    try {
        again.readDocument(written);
    } catch (const AppError& e) {
        std::fprintf(stderr, "login_store_fuzz: written document rejected: %s\n", e.what());
        std::abort();
    }
    check(again.writeDocument() == written, "written document does not write back the same bytes");
    check(again.company() == asWritten(store.company()) && again.username() == asWritten(store.username()),
          "written document shows other texts");
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoginStore store;
    try {
        store.readDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const AppError&) {
        check(!store.isOpen(), "a failed load left the table open");
        return 0;
    }
    stableWrite(store);

    // Typing into the edits and saving: the result must load again just as well.
    const QString company = store.company();
    store.fieldEdited(LoginField::Company, company + QStringLiteral("\u0219/\"\U0001F600"));
    store.fieldEdited(LoginField::Username, QString());
    store.prepareSave();
    stableWrite(store);
    return 0;
}
