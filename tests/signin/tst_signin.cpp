// The login dialog and the sign-in checks against the fixture registry and companies.
#include "app/startup.h"
#include "app/u_frmMenuMirtolo.h"
#include "data/u_dmCon.h"
#include "shell/shell.h"
#include "signin/u_frmLogin.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/test_support.h"
#include "tests/support/unanswered_lookups.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Drives the real login dialog the way a user would, against a test PostgreSQL server, and checks
// the message boxes, the remembered-company file and the sign-in record that result. Each test
// starts from a fresh configuration folder, fake desktop and Startup built in init(); building
// Startup sets up the global frmLogin and dmCon that the tests then use. Most tests go through
// attempt(), which fills the edits, clicks Login and waits, after which the boxes collected in
// m_desk->errors and the fields of dmCon are compared. Functions ending in _data supply the rows
// for the test of the same name.
class TestSignIn final : public QObject {
    Q_OBJECT

private:
    TestServer m_server;
    std::unique_ptr<IsolatedConfig> m_config;
    std::unique_ptr<FakeDesktop> m_desk;
    std::unique_ptr<Startup> m_startup;
    QTemporaryDir m_aliases;

    // Puts the text in with setText, so no key presses are sent; tests about what the dialog
    // remembers use typeInto() instead. Errors are cleared first, so afterwards m_desk->errors
    // holds the boxes of this attempt alone.
    void attempt(const QString& company, const QString& user, const QString& password) {
        frmLogin->Edit1->setText(company);
        frmLogin->Edit2->setText(user);
        frmLogin->Edit3->setText(password);
        m_desk->errors.clear();
        signIn();
    }

    // As the user does: Login, then wait for the checks, which run beside the window thread.
    static void signIn() {
        frmLogin->Button1->click();
        // The macro keeps processing events while it waits, which lets results from the other
        // thread reach the dialog. The 60 seconds are an upper limit; the wait ends as soon as
        // signingIn() turns false.
        QTRY_VERIFY_WITH_TIMEOUT(!frmLogin->signingIn(), 60000);
    }

    // These four fields are filled by a successful sign-in and must stay empty after a refusal.
    // glNumeFirma is left out on purpose: it takes the typed company even when the attempt is
    // refused. A failing check here returns from this helper, not from the calling test.
    void verifyRecordUntouched() {
        QVERIFY(dmCon->glUser.isEmpty());
        QVERIFY(dmCon->glUserPass.isEmpty());
        QVERIFY(dmCon->glDataBase.isEmpty());
        QVERIFY(dmCon->glUserRol.isEmpty());
    }

    QString rememberedFile() const { return m_config->path() + QStringLiteral("/Mirtolo.json"); }

    static QByteArray golden(const char* name) {
        QFile f(sourcePath(QStringLiteral("tests/login_store/golden/%1.json").arg(QLatin1String(name))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A file that is missing or cannot be opened reads as an empty array, the same as an empty
    // file.
    static QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // As the user does it: select what the edit holds and type over it.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // Select-all makes the first typed character replace the old content. With an empty text
        // nothing is typed, so the old content would stay, merely selected.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // A new run of the program: everything created again, the dialog shown as Login does.
    void newRun() {
        // The new Startup is built before the assignment destroys the old one, so both exist for a
        // moment. m_config is not renewed, which is how the new run finds the file that the
        // earlier run saved.
        m_startup = std::make_unique<Startup>(Settings::load());
        m_startup->mainWindow().show();
        frmLogin->show();
    }

private slots:
    void initTestCase() {
        MIRTOLO_REQUIRE_SERVER(m_server);
        // refusals() expects this same text as the caption of the message box.
        setApplicationTitle(QStringLiteral("Mirtolo"));
        UnansweredLookups::useAliasesFile(m_aliases.filePath(QStringLiteral("aliases")));
        // Builds a company database from the Alfa fixture but without the emitent.cnp column. The
        // "Lipsa" row of failuresOfTheServer_data() relies on it to get a "Field 'cnp' not found"
        // error after the registry lookup has succeeded.
        bool ok = m_server.createCompanyDatabase(
            QStringLiteral("tiv_test_emitent64"), QStringLiteral("fixtures/company_alfa.sql"),
            QStringLiteral("ALTER TABLE emitent DROP COLUMN cnp CASCADE;"));
        QVERIFY(ok);
        // Registers that database as company "Lipsa" at the test server's own host and port.
        // Deleting the row first lets the suite run again on the same server without leaving a
        // duplicate.
        m_server.psql(QStringLiteral("tiv_mob"),
                      QStringLiteral("DELETE FROM m_firma WHERE nume_firma = 'Lipsa';"
                                     "INSERT INTO m_firma (nume_firma, ip, port, db_name, activ, m_site) "
                                     "VALUES ('Lipsa', '%1', %2, 'tiv_test_emitent64', true, false);")
                          .arg(m_server.host)
                          .arg(m_server.port),
                      &ok);
        QVERIFY(ok);
    }

    // Qt Test calls this before each test function and again for each data row. The order matters:
    // the configuration folder and the fake desktop have to be in place before Startup loads its
    // settings and the dialog is shown, since showing it reads the remembered file and may raise a
    // box.
    void init() {
        m_config = std::make_unique<IsolatedConfig>();
        m_desk = std::make_unique<FakeDesktop>();
        m_startup = std::make_unique<Startup>(Settings::load());
        m_startup->mainWindow().show();
        frmLogin->show();
    }

    // Tears down in the reverse order of init(), so Startup goes while the fake desktop and the
    // folder still exist. The quitting tests have already reset m_startup, and resetting an empty
    // pointer does nothing.
    void cleanup() {
        m_startup.reset();
        m_desk.reset();
        m_config.reset();
    }

    void rememberedFileAsTyped_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("first click with both typed") << "Alfa"
                                                     << "ana" << golden("example");
        QTest::newRow("nothing typed") << ""
                                       << "" << golden("nothing_typed");
        QTest::newRow("only the user name typed") << ""
                                                  << "ana" << golden("username_only");
    }

    void rememberedFileAsTyped() {
        QFETCH(QString, company);
        QFETCH(QString, user);
        QFETCH(QByteArray, expected);
        // Starting without a file proves that whatever is read below was written by this one
        // click.
        QVERIFY(!QFileInfo::exists(rememberedFile()));
        // An edit with no text in its row is left untouched, so the test covers a field the user
        // never visited, not one that was typed in and emptied.
        if (!company.isEmpty())
            typeInto(frmLogin->Edit1, company);
        if (!user.isEmpty())
            typeInto(frmLogin->Edit2, user);
        // A distinctive password, so that the search through the file's bytes below cannot match
        // by chance.
        typeInto(frmLogin->Edit3, QStringLiteral("secret-Pw-77"));
        signIn(); // a failed sign-in still rewrites the file
        QCOMPARE(fileBytes(rememberedFile()), expected);
        QVERIFY(!fileBytes(rememberedFile()).contains("secret-Pw-77"));
        // the next showing fills the edits from the file
        frmLogin->hide();
        // Overwrites the company so the comparison after show() can pass only if showing the
        // dialog really reloaded the file. The hide() before it is needed because show() on a
        // visible dialog would not count as a new showing.
        frmLogin->Edit1->setText(QStringLiteral("typed, not saved"));
        frmLogin->show();
        QCOMPARE(frmLogin->Edit1->text(), company);
        QCOMPARE(frmLogin->Edit2->text(), user);
    }

    void aLaterRunEditsTheRecord() {
        typeInto(frmLogin->Edit1, QStringLiteral("Alfa"));
        typeInto(frmLogin->Edit2, QStringLiteral("ana"));
        signIn();
        newRun();
        QCOMPARE(frmLogin->Edit1->text(), QStringLiteral("Alfa"));
        QCOMPARE(frmLogin->Edit2->text(), QStringLiteral("ana"));
        // Only the company is retyped; the user name "ana" comes from the file loaded at the start
        // of this run. The save must therefore change one field of the stored record and keep the
        // other.
        typeInto(frmLogin->Edit1, QStringLiteral("Beta"));
        signIn();
        QCOMPARE(fileBytes(rememberedFile()), golden("edited_later"));
        // closing the dialog without Login leaves the file as it was
        newRun();
        typeInto(frmLogin->Edit1, QStringLiteral("Gama"));
        // "Gama" was typed but Login was not clicked, so the file must still hold the record saved
        // with "Beta".
        frmLogin->reject();
        QCOMPARE(fileBytes(rememberedFile()), golden("edited_later"));
    }

    // Each password character shows as "*"; Esc, wherever the focus is, keeps the dialog and
    // what was typed, since only the close box cancels it.
    void maskAndEscape() {
        typeInto(frmLogin->Edit1, QStringLiteral("Alfa"));
        typeInto(frmLogin->Edit3, QStringLiteral("p b9"));
        // displayText() gives what is painted and text() what is stored: "p b9" has four
        // characters, the space included, so four asterisks are expected here while the real text
        // is checked at the end.
        QCOMPARE(frmLogin->Edit3->displayText(), QStringLiteral("****"));
        // Covers a plain edit, the masked edit, the button and the dialog itself. A QDialog
        // normally turns Esc into reject(), so each key press here would hide the dialog if that
        // default were still in force. The casts give the list a single element type.
        for (QWidget* target :
             {static_cast<QWidget*>(frmLogin->Edit1), static_cast<QWidget*>(frmLogin->Edit3),
              static_cast<QWidget*>(frmLogin->Button1), static_cast<QWidget*>(frmLogin)}) {
            QTest::keyClick(target, Qt::Key_Escape);
            QVERIFY(frmLogin->isVisible());
        }
        QCOMPARE(frmLogin->Edit1->text(), QStringLiteral("Alfa"));
        QCOMPARE(frmLogin->Edit3->text(), QStringLiteral("p b9"));
        QVERIFY(frmLogin->close());
        QCOMPARE(frmLogin->result(), int(QDialog::Rejected));
    }

    void aFileThatDoesNotLoad() {
        QFile f(rememberedFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Three bytes, a UTF-8 byte order mark with no JSON after it; the expected message names
        // position 3, where the content ends.
        f.write("\xEF\xBB\xBF");
        f.close();
        // Showing the dialog in init() has already happened, so the list is emptied and the dialog
        // shown again to make it read the broken file.
        m_desk->errors.clear();
        frmLogin->hide();
        frmLogin->show();
        QCOMPARE(m_desk->errors, QStringList{QStringLiteral(
                                     "[FireDAC][Stan]-719. Invalid JSON storage format. Position [3].")});
        QVERIFY(frmLogin->isVisible());
        // sign-in does not depend on the table, and the next save writes a file that loads
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("gresit"));
        QCOMPARE(m_desk->errors, QStringList{QStringLiteral("User, Password eronate.")});
        // The edits hold "Alfa" and "ana", yet the expected file is the one for nothing typed:
        // attempt() sets the text from code, and only typed input is expected in the record.
        QCOMPARE(fileBytes(rememberedFile()), golden("nothing_typed"));
        m_desk->errors.clear();
        frmLogin->hide();
        frmLogin->show();
        QCOMPARE(m_desk->errors, QStringList{});
    }

    void aFileThatCannotBeCreatedEndsTheClick() {
#ifdef Q_OS_WIN
        QSKIP("the configuration folder is the known folder there: no variable moves it");
#endif
        // the configuration folder's place is taken by a file
        QFile blocker(m_config->path() + QStringLiteral("/blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder variable now names a regular file, so no Mirtolo.json can be created beneath
        // it. It is put back straight after the click and before the checks, because a failing
        // check returns at once and would leave the variable changed.
        qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("parola1"));
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
        QCOMPARE(m_desk->errors.size(), 1);
        // Only the start of the message is compared; whatever follows the path is left open.
        QVERIFY2(m_desk->errors.first().startsWith(QStringLiteral("Cannot create file \"") +
                                                   blocker.fileName() + QStringLiteral("/Mirtolo.json\". ")),
                 qPrintable(m_desk->errors.first()));
        // refusals() shows that the company is recorded even for a refused sign-in, so an empty
        // value here means the click stopped at the failed save.
        QVERIFY(dmCon->glNumeFirma.isEmpty()); // no check ran
        QVERIFY(frmLogin->isVisible());
        QVERIFY(!dmCon->conTivMob.connected());
    }

    // The rows follow the order of the checks: company, then user and password, then the
    // application, then the user's grant. The message shows how far an attempt got, so a later row
    // also proves that the earlier checks passed.
    void refusals_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no such company") << "Nimeni"
                                         << "ana"
                                         << "parola1"
                                         << "Companie inexistenta.";
        // The company must match exactly: the fixture has "Alfa", so neither "alfa" nor "Alfa "
        // with a trailing space is found.
        QTest::newRow("company differs in case") << "alfa"
                                                 << "ana"
                                                 << "parola1"
                                                 << "Companie inexistenta.";
        QTest::newRow("empty company") << ""
                                       << "ana"
                                       << "parola1"
                                       << "Companie inexistenta.";
        QTest::newRow("untrimmed company") << "Alfa "
                                           << "ana"
                                           << "parola1"
                                           << "Companie inexistenta.";
        QTest::newRow("wrong password") << "Alfa"
                                        << "ana"
                                        << "parola2"
                                        << "User, Password eronate.";
        QTest::newRow("password differs in case") << "Alfa"
                                                  << "ana"
                                                  << "PAROLA1"
                                                  << "User, Password eronate.";
        // If the password were pasted into the SQL text, this one would make the condition true;
        // it has to be compared as plain data and refused like any wrong password.
        QTest::newRow("injection in password") << "Alfa"
                                               << "ana"
                                               << "' or '1'='1"
                                               << "User, Password eronate.";
        QTest::newRow("10,000-character password")
            << "Alfa"
            << "ana" << QString(10000, u'p') << "User, Password eronate.";
        QTest::newRow("control characters") << "Alfa" << QStringLiteral("ana\t\u0001")
                                            << QStringLiteral("parola1\r\n") << "User, Password eronate.";
        QTest::newRow("no active application") << "Beta"
                                               << "ana"
                                               << "parola1"
                                               << "Aplicatia Mirtolo nu este disponibila.";
        // The password is right for this user, so the attempt passes the user check and fails at
        // the last one, whose message carries the user name.
        QTest::newRow("no grant for the user")
            << "Alfa"
            << "mara"
            << "parola3"
            << "Aplicatia Mirtolo nu este disponibila pentru user-ul mara.";
    }

    void refusals() {
        QFETCH(QString, company);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        attempt(company, user, password);
        QCOMPARE(m_desk->errors, QStringList{shown});
        QCOMPARE(m_desk->captions.last(), QStringLiteral("Mirtolo"));
        QVERIFY(frmLogin->isVisible());
        // A refusal keeps everything typed, the password included, so the user can correct one
        // field and try again. After a success the password edit is emptied instead.
        QCOMPARE(frmLogin->Edit1->text(), company);
        QCOMPARE(frmLogin->Edit2->text(), user);
        QCOMPARE(frmLogin->Edit3->text(), password);
        QCOMPARE(dmCon->glNumeFirma, company);
        verifyRecordUntouched();
        // The datasets opened during the checks must be closed again on every refusal, whichever
        // check it came from.
        QVERIFY(!frmLogin->dsTivMobil->active());
        QVERIFY(!dmCon->dsEmitent.active());
        QVERIFY(!dmCon->dsAplicatieMob.active());
        QVERIFY(m_startup->mainWindow().PanelLogin->isVisible());
    }

    // The wrong password is deliberate: the attempt gets as far as connecting to the company's
    // database, then is refused, so the dialog stays open for the next company and conTiv can be
    // examined.
    void connectionFollowsTheRegistry() {
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("gresit"));
        QCOMPARE(dmCon->conTiv.database(), QStringLiteral("tiv_test_alfa"));
        QCOMPARE(dmCon->conTiv.port(), m_server.port);
        QVERIFY(dmCon->conTiv.connected());
        // The process number of the server backend identifies the connection, since a reconnect
        // gets a new backend. Alfa and Gama must give the same number; Beta, in tiv_test_beta,
        // must give another.
        const int alfa = backendPid(dmCon->conTiv);
        // another company on the same server and database keeps the same backend
        attempt(QStringLiteral("Gama"), QStringLiteral("ana"), QStringLiteral("gresit"));
        QCOMPARE(m_desk->errors, QStringList{QStringLiteral("User, Password eronate.")});
        QCOMPARE(backendPid(dmCon->conTiv), alfa);
        // another company moves it
        attempt(QStringLiteral("Beta"), QStringLiteral("ana"), QStringLiteral("gresit"));
        QCOMPARE(dmCon->conTiv.database(), QStringLiteral("tiv_test_beta"));
        QVERIFY(backendPid(dmCon->conTiv) != alfa);
    }

    // Getting the password refusal rather than "Companie inexistenta." shows that the registry row
    // was found.
    void inactiveRegistryRowIsStillFound() {
        attempt(QStringLiteral("Inactiva"), QStringLiteral("ana"), QStringLiteral("gresit"));
        QCOMPARE(m_desk->errors, QStringList{QStringLiteral("User, Password eronate.")});
    }

    // The accepted rows cover what quoting or encoding could spoil: a quote in the user name, a
    // password with a quote, semicolon, backslash and percent sign, and Romanian letters in all
    // three values. A null role must arrive as an empty string.
    void success_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("role");
        QTest::newRow("ana") << "ana"
                             << "parola1"
                             << "vanzari";
        QTest::newRow("null role") << "ion"
                                   << "parola2"
                                   << "";
        QTest::newRow("punctuation") << "o'brien"
                                     << "p'; --\\%ș"
                                     << "vanzari";
        QTest::newRow("romanian letters") << "Ștefan"
                                          << "ăîâșț"
                                          << "șef vânzări";
    }

    void success() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, role);
        // Hidden first because here the dialog is opened through the main window's own button, as
        // in normal use.
        frmLogin->hide();
        // Queued before the click because click() runs the dialog's modal loop and returns only
        // when the dialog ends. The timer fires inside that loop, and the captured locals are
        // still alive then.
        QTimer::singleShot(0, frmLogin, [&] {
            attempt(QStringLiteral("Alfa"), user, password);
            if (frmLogin->isVisible())
                frmLogin->reject(); // a refusal: end the modal loop so the test reports it
        });
        m_startup->mainWindow().ButtonLogin->click();
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(frmLogin->result(), int(QDialog::Accepted));
        QVERIFY(frmLogin->Edit3->text().isEmpty());
        QCOMPARE(dmCon->glNumeFirma, QStringLiteral("Alfa"));
        QCOMPARE(dmCon->glUser, user);
        QCOMPARE(dmCon->glUserPass, password);
        QCOMPARE(dmCon->glDataBase, QStringLiteral("tiv_test_alfa"));
        QCOMPARE(dmCon->glUserRol, role);
        // Of the datasets used by the checks, only this one stays open after a success; the other
        // three must be closed.
        QVERIFY(dmCon->dsAplicatieMobEmitent.active());
        QVERIFY(!dmCon->dsAplicatieMob.active());
        QVERIFY(!dmCon->dsEmitent.active());
        QVERIFY(!frmLogin->dsTivMobil->active());
        QVERIFY(m_startup->mainWindow().PanelMenu->isVisible());
        QVERIFY(!m_startup->mainWindow().PanelLogin->isVisible());
    }

    void failuresOfTheServer_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing emitent column") << "Lipsa"
                                                << "dsEmitent: Field 'cnp' not found.";
        QTest::newRow("missing database") << "FaraBaza"
                                          << "database \"tiv_test_missing\" does not exist";
        // The registry's database name contains what look like connection options. The server's
        // error quotes the whole text as one name, which proves that neither sslmode nor host was
        // taken from it.
        QTest::newRow("options in db_name")
            << "Injectie"
            << "database \"tiv_test_alfa sslmode=disable host=evil\" does not exist";
        QTest::newRow("null port is 5432") << "Delta"
                                           << "port 5432 failed";
    }

    void failuresOfTheServer() {
        QFETCH(QString, company);
        QFETCH(QString, expected);
        attempt(company, QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors.size(), 1);
        QVERIFY2(m_desk->errors.first().contains(expected), qPrintable(m_desk->errors.first()));
        // The box passes on the server's own error text, and the password used for the database
        // must not appear in it.
        QVERIFY(!m_desk->errors.first().contains(m_server.tivPassword));
        QVERIFY(frmLogin->isVisible());
        verifyRecordUntouched();
        // the dialog stays usable: the next attempt goes through
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors, QStringList{});
    }

    // No wording is expected, only that one box appears before the wait in attempt() runs out; the
    // time and the text are logged for whoever reads the run.
    void nullServerAndDatabaseDoNotHang() {
        QElapsedTimer timer;
        timer.start();
        attempt(QStringLiteral("NullIp"), QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors.size(), 1);
        qInfo("ended after %lld ms with: %s", static_cast<long long>(timer.elapsed()),
              qPrintable(m_desk->errors.first()));
    }

    void cancelledAgainstASilentRegistry_data() {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("close box") << false;
        QTest::newRow("quitting") << true;
    }

    // A registry that accepts the connection and never answers: the dialog stays alive, shows
    // it works, and its close box (or quitting) ends the attempt at once; nobody is signed in
    // and the next attempt goes through.
    void cancelledAgainstASilentRegistry() {
        QFETCH(bool, quitting);
        SilentListener listener;
        // Redirects the registry connection after Startup has configured it, so only this attempt
        // meets the silent listener.
        dmCon->conTivMob.setServer(QStringLiteral("127.0.0.1"));
        dmCon->conTivMob.setPort(listener.port());
        frmLogin->Edit1->setText(QStringLiteral("Alfa"));
        frmLogin->Edit2->setText(QStringLiteral("ana"));
        frmLogin->Edit3->setText(QStringLiteral("parola1"));
        // attempt() cannot be used here, as it waits for the end of the checks and this test has
        // to act while they are still running.
        frmLogin->Button1->click();
        QVERIFY(frmLogin->signingIn());
        QTest::qWait(300); // the connect is under way
        QVERIFY(frmLogin->signingIn());
        for (QWidget* w : std::initializer_list<QWidget*>{frmLogin->Edit1, frmLogin->Edit2, frmLogin->Edit3,
                                                          frmLogin->Button1})
            QVERIFY(!w->isEnabled());
        QElapsedTimer timer;
        timer.start();
        if (quitting) {
            // Destroys the whole program in the middle of an attempt. The dialog and dmCon must
            // not be touched after this, so this branch checks only the time and the fake desktop,
            // then returns.
            m_startup.reset();
            const qint64 quit = timer.elapsed();
            qInfo("quit after %lld ms", static_cast<long long>(quit));
            // far below the silent listener's connect time-out (15 s)
            QVERIFY2(quit < 5000, qPrintable(QStringLiteral("quit took %1 ms").arg(quit)));
            QCOMPARE(m_desk->errors, QStringList{});
            return;
        }
        frmLogin->close();
        // Closing only asks the attempt to stop; its end is reported through events, so the test
        // waits for signingIn() to turn false before looking at the result.
        QTRY_VERIFY_WITH_TIMEOUT(!frmLogin->signingIn(), 5000);
        qInfo("the attempt ended %lld ms after the close box", static_cast<long long>(timer.elapsed()));
        QCOMPARE(frmLogin->result(), int(QDialog::Rejected));
        QVERIFY(!frmLogin->isVisible());
        QCOMPARE(m_desk->errors, QStringList{});
        verifyRecordUntouched();
        QVERIFY(frmLogin->Button1->isEnabled());
        // Points the same connection back at the real registry, to prove that the cancelled
        // attempt left it usable. The dialog must also be shown again, since closing hid it.
        dmCon->conTivMob.setServer(m_server.host);
        dmCon->conTivMob.setPort(m_server.port);
        frmLogin->show();
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(frmLogin->result(), int(QDialog::Accepted));
        QCOMPARE(dmCon->glUser, QStringLiteral("ana"));
    }

    void cancelledDuringAHostLookup_data() {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("close box") << false;
        QTest::newRow("quitting") << true;
    }

    // A registry whose host name the resolver never answers for: the close box (or quitting)
    // ends the attempt at once all the same, leaving the lookup to the resolver's time-out;
    // nobody is signed in, no box shows, and the next attempt goes through.
    void cancelledDuringAHostLookup() {
        QFETCH(bool, quitting);
        if (!UnansweredLookups::available())
            QSKIP("no lookup can be made to hang on this system");
        UnansweredLookups lookups(m_aliases.filePath(QStringLiteral("aliases")), std::chrono::seconds(30));
        QVERIFY(lookups.ready());
        dmCon->conTivMob.setServer(UnansweredLookups::host());
        frmLogin->Edit1->setText(QStringLiteral("Alfa"));
        frmLogin->Edit2->setText(QStringLiteral("ana"));
        frmLogin->Edit3->setText(QStringLiteral("parola1"));
        frmLogin->Button1->click();
        // Waits until the lookup is really hanging; cancelling earlier could end the attempt
        // before it reached the resolver and prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(lookups.waiting(), 1, 10000);
        QElapsedTimer timer;
        timer.start();
        if (quitting) {
            m_startup.reset();
        } else {
            frmLogin->close();
            QTRY_VERIFY_WITH_TIMEOUT(!frmLogin->signingIn(), 5000);
        }
        const qint64 took = timer.elapsed();
        qInfo("the attempt ended %lld ms after the %s", static_cast<long long>(took),
              quitting ? "quit" : "close box");
        // far below the resolver's time-out
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("it took %1 ms").arg(took)));
        QCOMPARE(lookups.waiting(), 1); // not waited for: the lookup still hangs
        QCOMPARE(m_desk->errors, QStringList{});
        // Lets the abandoned lookup finish and waits for it in both cases, quitting included, so
        // that none is left hanging when the next test starts.
        lookups.release();
        QTRY_COMPARE(lookups.waiting(), 0);
        if (quitting)
            return;
        QCOMPARE(frmLogin->result(), int(QDialog::Rejected));
        verifyRecordUntouched();
        // Only the host was changed in this test, so the port needs no restoring.
        dmCon->conTivMob.setServer(m_server.host);
        frmLogin->show();
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(frmLogin->result(), int(QDialog::Accepted));
    }

    void registryHostForms_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("shownFrom");
        // The .invalid domain is reserved and never resolves, so this row fails at the name lookup
        // and the other rows at the connection.
        QTest::newRow("name nobody knows")
            << "mirtolo-no-such-host.invalid" << 5432
            << "could not translate host name \"mirtolo-no-such-host.invalid\" to address: ";
        // The expected text stops at the bracket because the address after it depends on whether
        // localhost resolves to IPv4 or IPv6.
        QTest::newRow("name of a closed port")
            << "localhost" << 1 << "connection to server at \"localhost\" (";
        QTest::newRow("IPv4 address")
            << "127.0.0.1" << 1 << "connection to server at \"127.0.0.1\", port 1 failed: ";
        QTest::newRow("IPv6 address") << "::1" << 1 << "connection to server at \"::1\", port 1 failed: ";
        // The PostgreSQL client takes a host that begins with a slash as a socket folder and
        // builds the file name from the port: port 1 gives /nonexistent/.s.PGSQL.1.
        QTest::newRow("socket folder")
            << "/nonexistent" << 1 << "connection to server on socket \"/nonexistent/.s.PGSQL.1\" failed: ";
    }

    // However the registry's host is written, the box says what the client says of it.
    void registryHostForms() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, shownFrom);
        dmCon->conTivMob.setServer(host);
        dmCon->conTivMob.setPort(port);
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors.size(), 1);
        QVERIFY2(m_desk->errors.first().startsWith(shownFrom), qPrintable(m_desk->errors.first()));
        QVERIFY(frmLogin->isVisible());
        verifyRecordUntouched();
    }

    void registryUnreachable() {
        // The port is read while Settings::load() runs, so the variable is changed just around it
        // and then set to the test server's port for the tests that follow.
        qputenv("MIRTOLO_REGISTRY_PORT", "1");
        m_startup = std::make_unique<Startup>(Settings::load());
        qputenv("MIRTOLO_REGISTRY_PORT", QByteArray::number(m_server.port));
        frmLogin->show();
        attempt(QStringLiteral("Alfa"), QStringLiteral("ana"), QStringLiteral("parola1"));
        QCOMPARE(m_desk->errors.size(), 1);
        QVERIFY2(m_desk->errors.first().contains(QStringLiteral("Connection refused")),
                 qPrintable(m_desk->errors.first()));
        // The company is recorded before the registry answers, so it is set even though the
        // connection was refused.
        QCOMPARE(dmCon->glNumeFirma, QStringLiteral("Alfa"));
        QVERIFY(!frmLogin->dsTivMobil->active());
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in this source file, not in a header, so its generated moc code has to be included after it.
QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
