/*
 * Exercises the platform layer on a POSIX desktop: where the settings and documents folders are
 * found, how opening a file through its associated application reports its outcome, what locale
 * the helper programs receive, what a held file leaves behind, and how page reservations grow. The
 * desktop tests share one temporary folder, which initTestCase fills before the tests run, so its
 * steps have to succeed first. Tests that depend on environment variables change them through a
 * scope object whose destructor puts them back, so rows don't affect one another. The tests of
 * files and memory build what they need themselves. Most behaviour is driven by data rows that
 * pair an input with the expected result.
 */
#include "platform/platform.h"
#include "platform/posix/child_locale.h"
#include "tests/support/permissions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Environment = std::map<QByteArray, std::optional<QByteArray>>; // nullopt: unset

// Sets variables for one test and puts the previous values back afterwards.
class EnvironmentScope {
public:
    // The old value is recorded before the new one is applied; the other way round, the destructor
    // would put the test's own value back. The map's keys are unique, so a name is saved once.
    explicit EnvironmentScope(const Environment& changes) {
        for (const auto& [name, value] : changes) {
            // qgetenv gives an empty array both for an unset variable and for one set to nothing,
            // so presence is asked separately. Without that, an unset variable would come back as
            // an empty one.
            m_saved[name] = qEnvironmentVariableIsSet(name.constData())
                                ? std::optional<QByteArray>(qgetenv(name.constData()))
                                : std::nullopt;
            apply(name, value);
        }
    }
    // Runs on an early return too, which matters because a failing QVERIFY or QCOMPARE returns
    // from the test function at once.
    ~EnvironmentScope() {
        for (const auto& [name, value] : m_saved)
            apply(name, value);
    }
    Q_DISABLE_COPY_MOVE(EnvironmentScope)

private:
    // nullopt removes the variable, while an empty array sets it to an empty value; the folder
    // tests rely on the two being different states.
    static void apply(const QByteArray& name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    Environment m_saved;
};

// Uses the encoding Qt itself applies to file names, so that the platform layer and the QFile
// calls in these tests mean the same file.
fs::path toPath(const QString& text) {
    return fs::path(QFile::encodeName(text).toStdString());
}

// The home folder from the password database, independent of HOME. It is the expected fallback in
// the rows where HOME is unset or relative. Without an entry for the user the result is empty.
QString accountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? QFile::decodeName(entry->pw_dir) : QString();
}

// A failed check returns from this helper alone: the test is marked as failed, but the caller goes
// on to its next line. An existing file is truncated in place, not replaced, so a file someone
// already holds stays the same file. Leaving the function closes the file, which writes out what
// Qt has buffered.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, and calls a slot ending in _data to
// make the rows for the slot of the same name without that ending.
class TestPlatform final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void roamingAppDataFolder_data();
    void roamingAppDataFolder();
    void documentsFolder_data();
    void documentsFolder();
    void openWithAssociatedApplication_data();
    void openWithAssociatedApplication();
    void helpersReadNamesAsUtf8_data();
    void helpersReadNamesAsUtf8();
    void leftoversOfAHeldFile_data();
    void leftoversOfAHeldFile();
    void reservedPagesGrowInPlace();
    void reservationsAsLargeAsTheMachine();

private:
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    Environment desktopEnvironment() const;
    QString fileType(const QString& file) const;

    // Lives as long as the test object, and its destructor deletes the tree. The files in it are
    // shared by the rows, so a test that changed them would affect later ones.
    QTemporaryDir m_root;
};

// A private desktop: its own configuration and data folders holding two applications, one
// whose program succeeds (true) and one whose program fails (false), each the default for the
// type of one of the test files, and a third file of a type nothing handles. No desktop
// environment is announced, so xdg-utils take their generic path, which needs a display name
// to consider applications at all; none is ever contacted.
Environment TestPlatform::desktopEnvironment() const {
    // Variables to be absent are listed with nullopt, because EnvironmentScope leaves names it
    // isn't given as they are, and the session running the tests may have set them. The bus
    // address leads to a socket that doesn't exist, which keeps helpers away from a real session
    // bus.
    return {
        {"HOME", QFile::encodeName(path(QStringLiteral("home")))},
        {"XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config")))},
        {"XDG_CONFIG_DIRS", QFile::encodeName(path(QStringLiteral("config-dirs")))},
        {"XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data")))},
        {"XDG_DATA_DIRS", QFile::encodeName(path(QStringLiteral("data-dirs")))},
        {"DISPLAY", QByteArray(":4097")},
        {"DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/mirtolo-bus")},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XDG_CURRENT_DESKTOP", std::nullopt},
        {"DESKTOP_SESSION", std::nullopt},
        {"KDE_FULL_SESSION", std::nullopt},
        {"KDE_SESSION_VERSION", std::nullopt},
        {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
        {"MATE_DESKTOP_SESSION_ID", std::nullopt},
        {"LXQT_SESSION_CONFIG", std::nullopt},
        {"BROWSER", std::nullopt},
    };
}

// Asks xdg-mime for the type under the same private desktop that the tests use. An empty result
// stands for a query that didn't start, took longer than 30 seconds or exited with an error.
QString TestPlatform::fileType(const QString& file) const {
    // Has to come before the query starts: the child process takes its environment from this one
    // at that moment.
    const EnvironmentScope environment(desktopEnvironment());
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), file});
    if (!query.waitForFinished(30000) || query.exitCode() != 0)
        return {};
    // Drops parameters after the type: "text/plain; charset=us-ascii" becomes "text/plain".
    return QString::fromUtf8(query.readAllStandardOutput()).section(QLatin1Char(';'), 0, 0).trimmed();
}

// The order matters: the MIME database is built before any type is asked for, and the types are
// known before mimeapps.list is written, since they are its keys. A failed check here makes Qt
// Test skip the test functions.
void TestPlatform::initTestCase() {
    QVERIFY(m_root.isValid());
    const QDir root(m_root.path());
    for (const char* folder : {"home", "config", "config-dirs", "data/applications", "data/mime/packages",
                               "data-dirs", "files/closed-folder"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));

    // The types by name, for a system whose xdg-mime asks the shared MIME database; the
    // contents differ too, for one whose xdg-mime asks file(1) and its magic.
    writeFile(
        path(QStringLiteral("data/mime/packages/mirtolo-test.xml")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-mirtolo-ok\"><glob pattern=\"*.mirtolo-ok\"/></mime-type>\n"
        "  <mime-type type=\"application/x-mirtolo-bad\"><glob pattern=\"*.mirtolo-bad\"/></mime-type>\n"
        "  <mime-type type=\"application/x-mirtolo-none\"><glob pattern=\"*.mirtolo-none\"/></mime-type>\n"
        "</mime-info>\n");
    {
        const EnvironmentScope environment(desktopEnvironment()); // else it warns of a folder unused
        QCOMPARE(
            QProcess::execute(QStringLiteral("update-mime-database"), {path(QStringLiteral("data/mime"))}),
            0);
    }

    writeFile(path(QStringLiteral("files/book.mirtolo-ok")), "Mirtolo\n");
    writeFile(path(QStringLiteral("files/Unitati alocate ț.mirtolo-ok")), "Mirtolo\n");
    writeFile(path(QStringLiteral("files/book.mirtolo-bad")),
              QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    writeFile(path(QStringLiteral("files/book.mirtolo-none")), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    writeFile(path(QStringLiteral("files/closed.mirtolo-ok")), "Mirtolo\n");
    writeFile(path(QStringLiteral("files/closed-folder/book.mirtolo-ok")), "Mirtolo\n");
    // Permissions are taken away after the files are written, because a file can't be created
    // inside a folder without search and write permission.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("files/closed.mirtolo-ok")), {}));
    QVERIFY(QFile::setPermissions(path(QStringLiteral("files/closed-folder")), {}));

    // The types are asked for, not assumed, because the answer may come from the name or from the
    // contents depending on the system. The defaults below have to use whatever this system
    // answers.
    const QString okType = fileType(path(QStringLiteral("files/book.mirtolo-ok")));
    const QString badType = fileType(path(QStringLiteral("files/book.mirtolo-bad")));
    const QString noneType = fileType(path(QStringLiteral("files/book.mirtolo-none")));
    // If two files had the same type, they would share one default application, and the rows for
    // success, failure and no association could no longer be told apart.
    QVERIFY2(!okType.isEmpty() && okType != badType && okType != noneType && badType != noneType,
             qPrintable(QStringLiteral("types: %1, %2, %3").arg(okType, badType, noneType)));

    // The exit status of the command decides the outcome: true ignores the file name and succeeds,
    // and false below fails the same way.
    writeFile(path(QStringLiteral("data/applications/mirtolo-ok.desktop")),
              "[Desktop Entry]\nType=Application\nName=Mirtolo ok\nExec=true %f\n");
    writeFile(path(QStringLiteral("data/applications/mirtolo-bad.desktop")),
              "[Desktop Entry]\nType=Application\nName=Mirtolo bad\nExec=false %f\n");
    // With the shared MIME database the first entry reads
    // "application/x-mirtolo-ok=mirtolo-ok.desktop". The third type is left out on purpose, so
    // that nothing is the default for it.
    writeFile(path(QStringLiteral("config/mimeapps.list")), "[Default Applications]\n" + okType.toUtf8() +
                                                                "=mirtolo-ok.desktop\n" + badType.toUtf8() +
                                                                "=mirtolo-bad.desktop\n");
}

// Without its permissions the closed folder can't be listed or emptied, so deleting the tree would
// fail there. The closed file needs no such step, because deleting a file depends on the
// permissions of its folder.
void TestPlatform::cleanupTestCase() {
    // Let the temporary folder remove what is inside.
    QFile::setPermissions(path(QStringLiteral("files/closed-folder")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The columns are optional so that a row can tell an unset variable from an empty one.
// XDG_CONFIG_HOME counts when it is absolute; otherwise the answer is .config under HOME, or under
// the account's home when HOME is no use either.
void TestPlatform::roamingAppDataFolder_data() {
    QTest::addColumn<std::optional<QByteArray>>("xdgConfigHome");
    QTest::addColumn<std::optional<QByteArray>>("home");
    QTest::addColumn<QString>("expected");

    const std::optional<QByteArray> unset;
    const std::optional<QByteArray> home("/home/ana");
    QTest::newRow("set") << std::optional<QByteArray>("/srv/ana/cfg") << home << "/srv/ana/cfg";
    QTest::newRow("set, without a home")
        << std::optional<QByteArray>("/srv/ana/cfg") << unset << "/srv/ana/cfg";
    QTest::newRow("unset") << unset << home << "/home/ana/.config";
    QTest::newRow("empty") << std::optional<QByteArray>("") << home << "/home/ana/.config";
    QTest::newRow("relative value is ignored")
        << std::optional<QByteArray>("cfg") << home << "/home/ana/.config";
    // "ana" isn't absolute, so HOME is passed over as if it were unset, and the password database
    // supplies the folder.
    QTest::newRow("relative home: the account's")
        << unset << std::optional<QByteArray>("ana") << accountHome() + "/.config";
    QTest::newRow("no home: the account's") << unset << unset << accountHome() + "/.config";
}

void TestPlatform::roamingAppDataFolder() {
    QFETCH(std::optional<QByteArray>, xdgConfigHome);
    QFETCH(std::optional<QByteArray>, home);
    QFETCH(QString, expected);

    const EnvironmentScope environment({{"XDG_CONFIG_HOME", xdgConfigHome}, {"HOME", home}});
    QCOMPARE(platform::roamingAppDataFolder(), toPath(expected));
}

void TestPlatform::documentsFolder_data() {
    QTest::addColumn<bool>("configUnderHome"); // XDG_CONFIG_HOME unset: the file is in ~/.config
    QTest::addColumn<std::optional<QByteArray>>("userDirs"); // nullopt: no user-dirs.dirs
    QTest::addColumn<QString>("expected");                   // "~" stands for the home folder

    const std::optional<QByteArray> none;
    const auto dirs = [](const char* text) { return std::optional<QByteArray>(text); };
    QTest::newRow("no user-dirs.dirs") << false << none << "~/Documents";
    QTest::newRow("relative to home")
        << false << dirs("XDG_DOCUMENTS_DIR=\"$HOME/Documente\"\n") << "~/Documente";
    QTest::newRow("absolute, with a blank")
        << false << dirs("XDG_DOCUMENTS_DIR=\"/srv/Shared Docs\"\n") << "/srv/Shared Docs";
    QTest::newRow("home itself") << false << dirs("XDG_DOCUMENTS_DIR=\"$HOME\"\n") << "~";
    // Of five lines two count, and the later gives Second. XDG_DOCUMENTS_DIR_X begins with the
    // wanted key but is a different one, so matching by prefix would be wrong.
    QTest::newRow("last setting wins, comments and other keys skipped")
        << false
        << dirs("# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR_X=\"$HOME/Other\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Second\"\n")
        << "~/Second";
    // After the C++ escapes the file holds "$HOME/My \"Docs\" \$1". The backslashes go, and the
    // escaped dollar sign stays an ordinary character.
    QTest::newRow("escaped characters")
        << false << dirs("XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\$1\"\n") << "~/My \"Docs\" $1";
    QTest::newRow("non-ASCII") << false << dirs("XDG_DOCUMENTS_DIR=\"$HOME/Documente ș\"\n")
                               << "~/Documente ș";
    QTest::newRow("relative value is invalid")
        << false << dirs("XDG_DOCUMENTS_DIR=\"Docs\"\n") << "~/Documents";
    // $HOMEDIR begins with $HOME, but the name goes on; a home prefix has to be followed by a
    // slash or by the end of the value.
    QTest::newRow("other variable is invalid")
        << false << dirs("XDG_DOCUMENTS_DIR=\"$HOMEDIR/Docs\"\n") << "~/Documents";
    // A bad value is skipped and doesn't reset the setting, so the earlier Good stands, not the
    // default.
    QTest::newRow("invalid after valid keeps valid")
        << false << dirs("XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=\"Bad\"\n") << "~/Good";
    QTest::newRow("in ~/.config without XDG_CONFIG_HOME")
        << true << dirs("XDG_DOCUMENTS_DIR=\"$HOME/Acte\"\n") << "~/Acte";
}

void TestPlatform::documentsFolder() {
    QFETCH(bool, configUnderHome);
    QFETCH(std::optional<QByteArray>, userDirs);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    // In the rows with a separate configuration folder, the home folder itself is not created. The
    // expected path is therefore returned without the folder having to exist.
    const QString config = configUnderHome ? home + "/.config" : root.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config));
    if (userDirs)
        writeFile(config + "/user-dirs.dirs", *userDirs);

    const EnvironmentScope environment(
        {{"HOME", QFile::encodeName(home)},
         {"XDG_CONFIG_HOME", configUnderHome ? std::nullopt : std::optional(QFile::encodeName(config))}});
    // "~/Second" becomes the temporary home followed by "/Second", and "~" alone becomes the home
    // itself. An absolute path such as "/srv/Shared Docs" stays as written.
    if (expected.startsWith(QLatin1Char('~')))
        expected.replace(0, 1, home);
    QCOMPARE(platform::documentsFolder(), toPath(expected));
}

// The rows with atOnce set have their code before the call returns; the others wait for a program
// to finish. A missing folder (3) and a missing file in an existing folder (2) are told apart.
void TestPlatform::openWithAssociatedApplication_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("desktop"); // XDG_CURRENT_DESKTOP; empty: none announced
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("atOnce"); // refused by the checks before anything runs

    const QByteArray none;
    QTest::newRow("missing folder") << "files/absent/book.mirtolo-ok" << none << 3 << true;
    QTest::newRow("missing file") << "files/absent.mirtolo-ok" << none << 2 << true;
    QTest::newRow("unreadable file") << "files/closed.mirtolo-ok" << none << 5 << true;
    QTest::newRow("file in a folder that cannot be searched")
        << "files/closed-folder/book.mirtolo-ok" << none << 5 << true;
    QTest::newRow("type without an associated application")
        << "files/book.mirtolo-none" << none << 31 << false;
    QTest::newRow("associated application fails") << "files/book.mirtolo-bad" << none << 27 << false;
    QTest::newRow("associated application succeeds") << "files/book.mirtolo-ok" << none << 42 << false;
    QTest::newRow("name with blanks and non-ASCII")
        << "files/Unitati alocate ț.mirtolo-ok" << none << 42 << false;
    // Under a desktop environment xdg-open hands over to the desktop's launcher, which fails
    // the same way whether it found no application or one that failed.
    const QByteArray gnome("GNOME");
    QTest::newRow("GNOME: type without an associated application")
        << "files/book.mirtolo-none" << gnome << 31 << false;
    QTest::newRow("GNOME: associated application") << "files/book.mirtolo-ok" << gnome << 42 << false;
}

void TestPlatform::openWithAssociatedApplication() {
    QFETCH(QString, file);
    QFETCH(QByteArray, desktop);
    QFETCH(int, expected);
    QFETCH(bool, atOnce);

    Environment environment = desktopEnvironment();
    if (!desktop.isEmpty())
        environment["XDG_CURRENT_DESKTOP"] = desktop;
    // Stays in place until the test returns, so it covers the wait as well as the call.
    const EnvironmentScope scope(environment);
    // Shared, so that an outcome arriving after a failed wait has somewhere to go.
    const auto result = std::make_shared<int>(-1);
    {
        const WithoutPermissionOverride asAnOrdinaryUser;
        if (expected == platform::OpenAccessDenied) { // the case must be real, not the test's wish
            // Permission bits don't stop a privileged account such as root, so the file is really
            // opened here. If that works, the row fails with a clear message instead of blaming
            // the platform layer.
            const int fd = ::open(QFile::encodeName(path(file)).constData(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
            QVERIFY2(fd < 0, "the file can be read");
        }
        platform::openWithAssociatedApplication(toPath(path(file)), nullptr,
                                                [result](int code) { *result = code; });
    }
    // -1 means that no outcome has arrived. Nothing between the call and this line runs the event
    // loop, so a value here was reported during the call itself; the rows that start a program
    // must still show -1.
    QCOMPARE(*result != -1, atOnce);
    // Keeps processing events while it waits, which lets a later outcome be delivered. After 30
    // seconds the test fails and returns, while the callback's copy of the pointer keeps the
    // integer alive.
    QTRY_VERIFY_WITH_TIMEOUT(*result != -1, 30000);
    QCOMPARE(*result, expected);
}

// Creates a QCoreApplication, which provides an event loop without needing a display.
QTEST_GUILESS_MAIN(TestPlatform)
// The helpers that open a file see its name as UTF-8 whatever the session's locale, and keep
// the user's language for everything else.
void TestPlatform::helpersReadNamesAsUtf8_data() {
    QTest::addColumn<QStringList>("session");
    QTest::addColumn<QStringList>("helper");
    QTest::newRow("no locale at all") << QStringList{} << QStringList{"LC_CTYPE=C.UTF-8"};
    QTest::newRow("LANG=C") << QStringList{"LANG=C"} << QStringList{"LANG=C", "LC_CTYPE=C.UTF-8"};
    // LANG names no UTF-8 encoding, so LC_CTYPE is added. LANG and LC_TIME stay, which keeps the
    // user's language and time format.
    QTest::newRow("Romanian in ISO 8859-2")
        << QStringList{"LANG=ro_RO", "LC_TIME=en_GB.UTF-8"}
        << QStringList{"LANG=ro_RO", "LC_CTYPE=C.UTF-8", "LC_TIME=en_GB.UTF-8"};
    QTest::newRow("Romanian in UTF-8 is kept")
        << QStringList{"LANG=ro_RO.UTF-8"} << QStringList{"LANG=ro_RO.UTF-8"};
    QTest::newRow("utf8 spelling is kept")
        << QStringList{"LANG=C", "LC_CTYPE=ro_RO.utf8"} << QStringList{"LANG=C", "LC_CTYPE=ro_RO.utf8"};
    // LC_ALL outranks LANG and the other LC_ variables, so an added LC_CTYPE would have no effect
    // beside it. It is therefore removed and its value moves to LANG. LC_MESSAGES goes as well: it
    // was overridden before and would otherwise start to count.
    QTest::newRow("LC_ALL=POSIX overrides the rest")
        << QStringList{"LANG=ro_RO.UTF-8", "LC_ALL=POSIX", "LC_MESSAGES=ro_RO.UTF-8"}
        << QStringList{"LANG=POSIX", "LC_CTYPE=C.UTF-8"};
    QTest::newRow("LC_ALL in UTF-8 is kept")
        << QStringList{"LC_ALL=ro_RO.UTF-8", "LANG=C"} << QStringList{"LANG=C", "LC_ALL=ro_RO.UTF-8"};
}

// HOME is added to show that unrelated variables pass through unchanged. Each entry is split at
// its first equals sign, and both lists are sorted so that their order doesn't affect the
// comparison.
void TestPlatform::helpersReadNamesAsUtf8() {
    QFETCH(QStringList, session);
    QFETCH(QStringList, helper);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/ana"));
    for (const QString& entry : session)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QStringList expected = helper;
    expected << QStringLiteral("HOME=/home/ana");
    expected.sort();
    QStringList actual = platform::posix::withUtf8CharacterType(environment).toStringList();
    actual.sort();
    QCOMPARE(actual, expected);
}

void TestPlatform::leftoversOfAHeldFile_data() {
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("replaced"); // another program has put a file of its own in its place
    QTest::newRow("created by the hold") << false << false;
    QTest::newRow("there before") << true << false;
    QTest::newRow("there before, another file in its place meanwhile") << true << true;
}

// What quitting does while an export still holds its files: the temporary file goes, and so does
// a target the export created; one that was there before is emptied through the hold, so that
// a file another program has since put under its name is left whole.
void TestPlatform::leftoversOfAHeldFile() {
    QFETCH(bool, existed);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Raport.xlsx"));
    if (existed)
        writeFile(target, "an older workbook");
    const platform::HeldFile held(toPath(target));
    QVERIFY(!held.error());
    const platform::TemporaryFile temp(toPath(target));
    QVERIFY(!temp.error());
    writeFile(QFile::decodeName(temp.path().c_str()), "the workbook being written");
    // Opened before any rename, so this descriptor stays with the original file and can show its
    // size even after the name is gone or leads elsewhere.
    QFile heldFile(target); // the held file, whatever its name leads to later
    QVERIFY(heldFile.open(QIODevice::ReadWrite));
    QCOMPARE(heldFile.write("part of it"), qint64(10));
    // Bytes still in Qt's buffer would reach the file after the removal below, and a file that had
    // been emptied would seem to hold ten bytes again.
    QVERIFY(heldFile.flush());
    if (replaced) {
        // The rename puts a different file under the target's name in one step, while the hold and
        // heldFile stay on the old one.
        writeFile(dir.filePath(QStringLiteral("saved.xlsx")), "another program's workbook");
        QCOMPARE(::rename(QFile::encodeName(dir.filePath(QStringLiteral("saved.xlsx"))).constData(),
                          QFile::encodeName(target).constData()),
                 0);
    }

    // Both leftovers are taken while the holders are still alive, before either is removed.
    for (const auto& leftover : {temp.leftover(), held.leftover()})
        leftover->remove();

    QVERIFY(!QFile::exists(QFile::decodeName(temp.path().c_str())));
    // A file that was there before is emptied, so its size is 0. One created by the hold is
    // unlinked but not emptied, so the open descriptor still sees the ten bytes written above.
    QCOMPARE(heldFile.size(), existed ? qint64(0) : qint64(10));
    // The other program's text is 26 bytes long, so this size shows that its file was left whole.
    // Without a replacement, the name survives just when it existed before.
    if (replaced)
        QCOMPARE(QFile(target).size(), qint64(26));
    else
        QCOMPARE(QFile::exists(target), existed);
}

namespace {

// How many of the pages from block on are in memory.
std::size_t residentPages(const void* block, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, so the length is rounded up: 36 MiB in pages of 4096 bytes
    // needs 9216 entries. The block has to start on a page boundary.
    std::vector<unsigned char> in((bytes + page - 1) / page);
    // A failed query gives a count no real block could have, so a test expecting zero pages fails
    // instead of passing by accident.
    if (::mincore(const_cast<void*>(block), bytes, in.data()) != 0)
        return SIZE_MAX;
    std::size_t resident = 0;
    // Just the lowest bit says whether the page is in memory; the other bits are undefined.
    for (const unsigned char p : in)
        resident += p & 1U;
    return resident;
}

} // namespace

// A reservation stays where it was made as more of it is committed, keeps what was written,
// reads zero where nothing was, takes memory only for what is written, refuses to commit past
// its end, and goes with its owner.
void TestPlatform::reservedPagesGrowInPlace() {
    const std::size_t size = std::size_t{64} << 20;
    platform::PageReservation reserved(size);
    QVERIFY(reserved.data() != nullptr);
    QVERIFY(reserved.size() >= size);
    QCOMPARE(reserved.committed(), std::size_t(0));
    auto* const bytes = static_cast<unsigned char*>(reserved.data());

    // The argument is the total wanted from the start, not an addition, and the committed amount
    // may be rounded up beyond it.
    QVERIFY(reserved.commit(1000));
    QVERIFY(reserved.committed() >= 1000 &&
            reserved.committed() < (std::size_t{2} << 20)); // no huge page yet
    std::memset(bytes, 0xAB, 1000);
    QVERIFY(reserved.commit(std::size_t{40} << 20));
    QCOMPARE(reserved.data(), static_cast<void*>(bytes));
    QVERIFY(reserved.committed() >= (std::size_t{40} << 20));
    // Index 999 is the last byte written and 1000 the first one not written, so the two checks
    // meet at the edge of the old contents.
    QCOMPARE(bytes[999], 0xAB);
    QCOMPARE(bytes[1000], 0);
    // 40 MiB less 4 MiB leaves 36 MiB to examine. The first 4 MiB are skipped because the accesses
    // above brought memory in there, possibly as a larger page. The check has to come before the
    // write to the last committed byte, which makes a page in this range resident.
    const std::size_t untouched = (std::size_t{40} << 20) - (std::size_t{4} << 20);
    QCOMPARE(residentPages(bytes + (std::size_t{4} << 20), untouched), std::size_t(0));
    bytes[(std::size_t{40} << 20) - 1] = 1;

    // A refused commit must leave the amount as it was. One byte past the end is refused, while
    // exactly the full size is accepted and its last byte can be written.
    const std::size_t committed = reserved.committed();
    QVERIFY(!reserved.commit(reserved.size() + 1));
    QCOMPARE(reserved.committed(), committed);
    QVERIFY(reserved.commit(reserved.size()));
    QCOMPARE(reserved.committed(), reserved.size());
    bytes[reserved.size() - 1] = 2;

    // Moving hands over the same address, so bytes stays valid and now belongs to the new owner.
    // The old object is used afterwards on purpose: it must have no data and refuse to commit.
    platform::PageReservation moved(std::move(reserved));
    QCOMPARE(moved.data(), static_cast<void*>(bytes));
    QCOMPARE(reserved.data(), nullptr);
    QVERIFY(!reserved.commit(1));
    QCOMPARE(bytes[(std::size_t{40} << 20) - 1], 1);
}

// What an array of unknown size reserves is at least the machine's memory, and a result's
// many arrays can each hold such a reservation at once.
void TestPlatform::reservationsAsLargeAsTheMachine() {
    // For example, 4194304 pages of 4096 bytes make 16 GiB.
    const std::size_t physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t largest = platform::largestReservation();
    QVERIFY2(largest >= physical, qPrintable(QStringLiteral("%1 < %2").arg(largest).arg(physical)));
    // Keeps the reservations alive together. On a machine with 16 GiB, 64 of them take at least 1
    // TiB of addresses, yet 4096 bytes are committed in each, 256 KiB altogether.
    std::vector<platform::PageReservation> arrays;
    for (int i = 0; i < 64; ++i) {
        arrays.emplace_back(largest);
        QVERIFY(arrays.back().data() != nullptr);
        QVERIFY(arrays.back().commit(4096));
        // Writing a byte shows that the committed page can really be used, beyond the commit
        // having reported success.
        static_cast<char*>(arrays.back().data())[0] = 1;
    }
}

#include "tst_platform.moc"
