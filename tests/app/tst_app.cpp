// The shell: application title, error box text, start-up state, sign-in swap of the panels
// and the show rule of the list windows.
#include "app/startup.h"
#include "app/u_frmMenuMirtolo.h"
#include "data/app_error.h"
#include "data/u_dmCon.h"
#include "lists/last_file_link.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "shell/desktop.h"
#include "shell/qt_translations.h"
#include "shell/shell.h"
#include "signin/login_store_reader.h"
#include "signin/u_frmLogin.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <new>
#include <stdexcept>
#include <vector>

// Qt Test calls the private slots one at a time, and a slot with a "_data" partner runs once per
// row of that partner's table. The early tests check plain functions that turn a path or message
// into shown text. Tests that must not open real boxes put a FakeDesktop on the stack first and
// read what it recorded, while the tests of real dialogs block in a modal loop and have a timer
// answer from inside it. The start-up tests build a Startup and then reach the windows through
// globals such as frmLogin and dmCon, so those are read only while it is alive.
class TestApp final : public QObject {
    Q_OBJECT

private slots:
    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/opt/m/Mirtolo"
                               << "Mirtolo";
        QTest::newRow("windows exe") << "C:/Program Files/Mirtolo.exe"
                                     << "Mirtolo";
        QTest::newRow("upper case with suffix") << "/x/MIRTOLO.test"
                                                << "Mirtolo";
        QTest::newRow("lower case") << "mirtolo"
                                    << "mirtolo";
        // The name ends at its first dot, not its last: "MirTolo.v2.exe" gives "MirTolo", then
        // "Mirtolo". The first letter keeps its case and the rest go to lower case, which is why
        // "mirtolo" above stays as it is.
        QTest::newRow("several dots") << "/x/MirTolo.v2.exe"
                                      << "Mirtolo";
        // Nothing stands before the first dot here, so the title is empty.
        QTest::newRow("leading dot") << "/x/.Mirtolo"
                                     << "";
        QTest::newRow("non-ASCII letters") << "/x/ȘTIRBEI.exe"
                                           << "Știrbei";
        // Dots in folder names must not count, so the folders have to be dropped before the name
        // is cut.
        QTest::newRow("folder with dots") << "/a.b/c.d/Mirtolo"
                                          << "Mirtolo";
    }

    void title() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFromPath(path), title);
    }

    // The rows pin one rule: a period is added when the last character's code is above that of the
    // period itself (46). Letters and digits qualify, while "!" (33) and the blank (32) do not.
    void errorText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Companie inexistenta"
                                << "Companie inexistenta.";
        QTest::newRow("digit") << "Error 42"
                               << "Error 42.";
        QTest::newRow("exclamation") << "Fisier Inexistent!"
                                     << "Fisier Inexistent!";
        QTest::newRow("blank") << "ends in a blank "
                               << "ends in a blank ";
        QTest::newRow("period") << "Done."
                                << "Done.";
        // "/" is 47, one above the period, and "-" is 45, one below. The two rows hold the
        // comparison to its exact border.
        QTest::newRow("slash is above the period") << "a/"
                                                   << "a/.";
        QTest::newRow("hyphen is below") << "a-"
                                         << "a-";
        // There is no last character to compare, so empty text must come back empty.
        QTest::newRow("empty") << ""
                               << "";
        // "ș" is code 537, so the comparison must work on the whole character and not only on
        // ASCII letters.
        QTest::newRow("non-ASCII letter") << "user-ul Ștefan ș"
                                          << "user-ul Ștefan ș.";
    }

    void errorText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(text), shown);
    }

    // Qt's own buttons speak the user's language when Qt has a catalogue for it; the
    // program's own texts do not change.
    void qtTextsInTheUsersLanguage_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("German, from Qt") << QLocale(QLocale::German, QLocale::Germany) << true << "Abbrechen";
        QTest::newRow("Romanian, built in")
            << QLocale(QLocale::Romanian, QLocale::Romania) << true << QStringLiteral("Anulează");
        QTest::newRow("no catalogue for the language")
            << QLocale(QLocale::Basque, QLocale::Spain) << false << "Cancel";
        QTest::newRow("English needs none")
            << QLocale(QLocale::English, QLocale::UnitedStates) << false << "Cancel";
    }

    void qtTextsInTheUsersLanguage() {
        QFETCH(QLocale, locale);
        QFETCH(bool, loaded);
        QFETCH(QString, cancel);
        // The translator goes in before the box is built, so that the standard buttons find their
        // texts in it. A null result means no catalogue was loaded, and the button then keeps Qt's
        // English "Cancel".
        const auto translator = installQtTranslations(locale, qtTranslationsFolders());
        QCOMPARE(translator != nullptr, loaded);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // A platform may put a shortcut mark in the button text, as in "&Cancel", so "&" is
        // removed before comparing.
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), cancel);
        // Built while the translator is still in place, so a program text that wrongly went
        // through it would show up here.
        TfrmMenuMirtolo menu;
        QCOMPARE(menu.ButtonLogin->text(), QStringLiteral("Login"));
    }

    void guardShowsTheErrorAndRunsClosingSteps() {
        FakeDesktop desk;
        setApplicationTitle(QStringLiteral("Mirtolo"));
        bool closed = false;
        // The closing step is set up before the throw and runs as the stack unwinds. The guard
        // then reports the failure as false instead of letting the exception out.
        const bool ok = guarded([&] {
            const ScopeExit closing([&] { closed = true; });
            throw AppError(QStringLiteral("User, Password eronate"));
        });
        QVERIFY(!ok);
        QVERIFY(closed);
        // The thrown text has no period. The box adds one because "e" sorts above it.
        QCOMPARE(desk.errors, QStringList{QStringLiteral("User, Password eronate.")});
        QCOMPARE(desk.captions, QStringList{QStringLiteral("Mirtolo")});
    }

    void guardNamesRunningOutOfMemory_data() {
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<QString>("shown");
        const QString outOfMemory =
            QStringLiteral("Randurile nu incap in memorie. Grila a pastrat ce arata.");
        QTest::newRow("an allocation") << "bad_alloc" << outOfMemory;
        QTest::newRow("an array too long to allocate") << "bad_array_new_length" << outOfMemory;
        QTest::newRow("a container grown past its most") << "length_error" << outOfMemory;
        // An AppError keeps its own words even when they speak of memory. It ends in "!", so no
        // period is added either.
        QTest::newRow("the program's own text") << "AppError"
                                                << "Insuficienta memorie!";
    }

    // Running out of memory, wherever it happens, reads in the program's words, not the
    // library's ("std::bad_alloc").
    void guardNamesRunningOutOfMemory() {
        QFETCH(QString, thrown);
        QFETCH(QString, shown);
        FakeDesktop desk;
        setApplicationTitle(QStringLiteral("Mirtolo"));
        // The row names the exception as text, and this maps it to a real throw. A name that
        // matches none of the three falls through to the AppError at the end.
        guarded([&] {
            if (thrown == QLatin1String("bad_alloc"))
                throw std::bad_alloc();
            if (thrown == QLatin1String("bad_array_new_length"))
                throw std::bad_array_new_length();
            if (thrown == QLatin1String("length_error")) {
                std::vector<char> rows;
                // One more than the vector's limit makes reserve throw length_error at once,
                // without trying to allocate anything.
                rows.reserve(rows.max_size() + 1);
            }
            throw AppError(QStringLiteral("Insuficienta memorie!"));
        });
        QCOMPARE(desk.errors, QStringList{shown});
    }

    void realBoxesShowTextAsItIs_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        // what a crafted remembered sign-in file makes the reader say
        QFile sample(sourcePath(QStringLiteral("tests/login_store/samples/two_records.json")));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QByteArray crafted = sample.readAll();
        // The replacement matches exact bytes. If the sample's spacing or class name changes,
        // nothing is replaced and the check on readerText below fails, rather than the row testing
        // harmless text.
        crafted.replace(R"("class":"Table")", R"("class":"<b>bold</b><img src=x>")");
        QString readerText;
        try {
            readLoginStoreDocument(crafted);
        } catch (const AppError& e) {
            readerText = e.text();
        }
        QVERIFY(readerText.contains(QStringLiteral("<b>bold</b>")));
        QTest::newRow("error box, a remembered file's class") << true << readerText;
        QTest::newRow("error box, a path") << true << QStringLiteral("Cannot create /tmp/<i>x</i>/a.xlsx");
        QTest::newRow("message box") << false << QStringLiteral("<h1>Fisierul</h1> a fost &amp; exportat");
    }

    // The real boxes show a text from outside (a file, a server, a user, a path) exactly as it
    // is: never guessed to be markup and drawn bold, as an image or with entities resolved.
    void realBoxesShowTextAsItIs() {
        QFETCH(bool, error);
        QFETCH(QString, text);
        setDesktop(nullptr);
        QString shown;
        // Starts as AutoText, with an empty text above, so a run in which no box was ever seen
        // fails both comparisons at the end.
        Qt::TextFormat format = Qt::AutoText;
        QTimer answer;
        // The call that shows the box does not return until the box closes, so the label has to be
        // read and the box accepted from a timer. A tick that comes before the box is up finds no
        // modal widget and leaves the work to the next one.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // This is the object name Qt itself gives the label holding the message. If it is
                // not found, the format stays AutoText and the test fails without touching a null
                // pointer.
                const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                shown = label ? label->text() : QString();
                format = label ? label->textFormat() : Qt::AutoText;
                box->accept();
            }
        });
        answer.start(20);
        if (error)
            showError(text);
        else
            desktop().infoBox(applicationTitle(), text);
        answer.stop();
        // Only the error box goes through the period rule: the path row ends in "x" and is shown
        // with a period after it.
        QCOMPARE(shown, error ? errorBoxText(text) : text);
        QCOMPARE(format, Qt::PlainText);
    }

    // The last-file link shows the path it is given as it is, in the system's separators.
    void lastFileLinkShowsThePathAsItIs() {
        LinkLabel link;
        const QString path = QStringLiteral("/tmp/<b>bold</b>&amp;/UnitatiAlocate.xlsx");
        link.setPath(path);
        QCOMPARE(link.text(), QDir::toNativeSeparators(path));
        QCOMPARE(link.textFormat(), Qt::PlainText);
        // A plain label with the same font and text serves as the measure. Had the link measured
        // the text as markup, the tags would take no room and the size hints would differ.
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(link.font());
        plain.setText(QDir::toNativeSeparators(path));
        QCOMPARE(link.sizeHint(), plain.sizeHint()); // laid out as the characters it holds
    }

    // The real save dialog takes a name that exists as it is: exporting twice to the same name
    // replaces the first workbook, with no question in between.
    void saveDialogReplacesWithoutAsking() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("UnitatiAlocate.xlsx"));
        QFile file(existing);
        // Opening for writing creates the empty file, so the name really exists when the dialog is
        // asked to take it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QStringList questions;
        bool accepted = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The message box is looked for first, since a question would lie on top of the file
            // dialog and be the active modal widget. Its text is noted and it is refused, so the
            // test can go on and report it.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                questions << box->text();
                box->reject();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (accepted) {
                    dialog->reject(); // it asked and was told no: it stays open
                    return;
                }
                accepted = true;
                dialog->selectFile(existing);
                // what the Save button does, from an event of its own: a question it asks
                // runs its own loop, where this timer must tick again to see it
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        answer.start(50);
        const QString chosen = desktop().saveFileName(nullptr, QStringLiteral("*.xlsx"), existing);
        answer.stop();
        QCOMPARE(questions, QStringList{});
        // Compared as file infos, so another spelling of the same path still matches. A cancelled
        // dialog would give an empty name and fail.
        QCOMPARE(QFileInfo(chosen), QFileInfo(existing));
    }

    void startUpShowsOnlyTheLoginStrip() {
        FakeDesktop desk;
        Startup startup{Settings{}};
        TfrmMenuMirtolo& w = startup.mainWindow();
        w.show();
        // Visibility and geometry are checked only once the window system has really shown the
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("frmMenuMirtolo"));
        QVERIFY(w.ButtonLogin->isVisible());
        QVERIFY(w.Label1->isVisible());
        QCOMPARE(w.Label1->text(), QStringLiteral("mirtolo v. 2025-04-08"));
        QVERIFY(!w.PanelMenu->isVisible());
        QVERIFY(!w.ButtonUnitatiAlocate->isVisible());
        QVERIFY(!frmLogin->isVisible());
        QVERIFY(!frmUnitatiAlocate->isVisible());
        QVERIFY(!dmCon->conTiv.connected() && !dmCon->conTivMob.connected());
        QCOMPARE(w.PanelLogin->height(), 41);
        // the version label keeps to the top right as the window widens
        const int right = w.width() - w.Label1->geometry().right();
        w.resize(w.width() + 100, w.height());
        QCOMPARE(w.width() - w.Label1->geometry().right(), right);
    }

    void cancelledLoginChangesNothing_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("closed") << false;
        QTest::newRow("accepted") << true;
    }

    void cancelledLoginChangesNothing() {
        QFETCH(bool, accept);
        FakeDesktop desk;
        Startup startup{Settings{}};
        TfrmMenuMirtolo& w = startup.mainWindow();
        w.show();
        // Queued before the click, because the click runs the login's own event loop and returns
        // only when the login has closed. The zero timer fires inside that loop and ends the
        // dialog directly, with no user or password typed.
        QTimer::singleShot(0, frmLogin, [accept] { accept ? frmLogin->accept() : frmLogin->reject(); });
        w.ButtonLogin->click();
        // The two panels swap: after the click exactly one of them is visible, the login strip
        // when closed and the menu when accepted.
        QCOMPARE(w.PanelLogin->isVisible(), !accept);
        QCOMPARE(w.PanelMenu->isVisible(), accept);
        if (accept) {
            // The menu panel must fill the whole client area, leaving no gap where the login strip
            // was.
            QCOMPARE(w.PanelMenu->geometry(), w.rect());
            QVERIFY(w.Label2->isVisible());
            QVERIFY(w.ButtonUnitatiAlocate->isVisible() && w.ButtonUnitatiNealocate->isVisible());
        }
    }

    void listWindowsAreRealWindows() {
        FakeDesktop desk;
        Startup startup{Settings{}};
        QCOMPARE(frmUnitatiAlocate->windowTitle(), QStringLiteral("frmUnitatiAlocate"));
        QCOMPARE(frmUnitatiAlocate->size(), QSize(967, 542));
        QCOMPARE(frmUnitatiNealocate->windowTitle(), QStringLiteral("frmUnitatiNealocate"));
        QCOMPARE(frmUnitatiNealocate->size(), QSize(803, 500));
        QCOMPARE(frmLogin->size(), QSize(353, 158));
        // A top-level window, not a child drawn inside the main window.
        QVERIFY(frmUnitatiAlocate->isWindow());
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc file is included
// after it because a class with Q_OBJECT defined in a source file needs its meta-object code
// compiled in the same place.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
