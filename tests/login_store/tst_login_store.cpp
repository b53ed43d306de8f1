// One Qt Test executable per area, as CTest runs them, so this file is long: it holds every
// case of the remembered-file store: the cases share the golden files and the samples.
#include "data/app_error.h"
#include "signin/login_store.h"
#include "signin/login_store_reader.h"
#include "tests/support/permissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include "platform/windows/system_error.h"
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// These three bytes count in the positions of faults: a document holding nothing but the mark
// fails at 3, and the first token after it is byte 4.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

// LOGIN_STORE_TEST_DATA must be a string literal, since it is joined to "/" at compile time. A
// file that cannot be opened ends the whole run through qFatal. An empty result would be worse,
// because some rows give an empty array a meaning of its own (see
// documentsLoadAndWriteBackAsRead).
QByteArray testFile(const QString& relative) {
    QFile file(QStringLiteral(LOGIN_STORE_TEST_DATA "/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(relative));
    return file.readAll();
}

// Golden documents are compared byte for byte with what the store writes, so a change of a single
// space in one of them breaks tests. Several also serve as input.
QByteArray golden(const char* name) {
    return testFile(QStringLiteral("golden/%1.json").arg(QLatin1String(name)));
}
// Samples are input first of all. Some come back from the store unchanged, others in the form of
// the example document.
QByteArray sample(const char* name) {
    return testFile(QStringLiteral("samples/%1.json").arg(QLatin1String(name)));
}

// Each call reads the file again and returns its own copy, so callers may cut or change the
// result.
QByteArray example() {
    return golden("example");
}

// The example document with one piece replaced; the piece must be there.
QByteArray replaced(QByteArray document, const QByteArray& from, const QByteArray& to) {
    if (!document.contains(from))
        qFatal("test document lacks %s", from.constData());
    // Every occurrence is replaced, not just the first. To change one column only, the piece must
    // carry something unique to it, such as its name together with the key that follows.
    return document.replace(from, to);
}

QByteArray exampleWith(const QByteArray& from, const QByteArray& to) {
    return replaced(example(), from, to);
}

// The written document for the built-in definition with the given records and journal.
QByteArray loginDocument(const QByteArray& rows, const QByteArray& journal) {
    // The rows come without the brackets of the list, several of them separated by commas; the
    // journal comes as a whole object with its braces. Both pieces replaced here must match the
    // text of the example exactly, so a change to that golden file has to be followed here.
    QByteArray document =
        exampleWith(R"("RowList":[{"RowID":0,"Original":{"company":"Alfa","username":"ana"}}])",
                    "\"RowList\":[" + rows + "]");
    return replaced(document, R"("UpdatesJournal":{"SavePoint":1,"Changes":[]})",
                    "\"UpdatesJournal\":" + journal);
}

// Types a text into a bound edit one keystroke at a time, as the dialog reports it.
void type(LoginStore& store, LoginField field, const QString& text) {
    // "Alfa" is reported as "A", "Al", "Alf" and "Alfa". An empty text reports nothing at all, so
    // a test that erases a field has to call fieldEdited itself. The steps count UTF-16 units, so
    // a character beyond U+FFFF is reported once with only its first half.
    for (qsizetype i = 1; i <= text.size(); ++i)
        store.fieldEdited(field, text.left(i));
}

// The position is the number of bytes read when the fault was noticed, not an index from zero.
QString invalidAt(qsizetype position) {
    return QStringLiteral("[FireDAC][Stan]-719. Invalid JSON storage format. Position [%1]").arg(position);
}

// Position of the fault at the first byte of marker (the byte counts as read).
QString invalidAtMarker(const QByteArray& document, const QByteArray& marker, qsizetype offset = 0) {
    if (!document.contains(marker))
        qFatal("test document lacks %s", marker.constData());
    // indexOf counts from zero, so the 1 turns the index into a count that includes the byte
    // itself. The offset moves the fault further into the marker. Only the first occurrence
    // counts, so the marker must not appear earlier in the document.
    return invalidAt(document.indexOf(marker) + offset + 1);
}

QString cannotRead(const char* object) {
    return QStringLiteral("[FireDAC][Stan]-712. Cannot read [%1] object").arg(QLatin1String(object));
}

QString notRegistered(const char* className) {
    return QStringLiteral("[FireDAC][Stan]-715. Class [%1] is not registered").arg(QLatin1String(className));
}

// A file that cannot be opened looks like an empty one. Comparing the result with a document still
// fails then, since no expected document is empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so whatever an earlier case left at the path is gone. A short
// write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Error texts name the file by its absolute path with the separators of the platform. The path is
// built without resolving links and works for files that do not exist, which the failure cases
// need.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// An unexpected error fails the test with its text instead of ending the run.
#define STORE_NO_THROW(statement)                                                                            \
    do {                                                                                                     \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const std::exception& e) {                                                                  \
            QFAIL(e.what());                                                                                 \
        }                                                                                                    \
    } while (false)

// Saves with the permission override dropped, as an ordinary user would; the error's text, or
// an empty text when it saved.
QString saveAsAnOrdinaryUser(LoginStore& store, const QString& target) {
    try {
        // Run as root, the permission bits would not stop a save and the read-only cases would see
        // no error. The object lives to the end of the try block, so it is already destroyed when
        // the handler runs and when the caller restores the modes.
        [[maybe_unused]] const WithoutPermissionOverride asAnOrdinaryUser;
        store.save(target);
    } catch (const AppError& e) {
        // Only AppError becomes a text; an exception of another type leaves the function and
        // reaches the test.
        return e.text();
    }
    return {};
}

} // namespace

// Qt Test calls the private slots in the order of declaration and runs a slot once for each row
// that the slot of the same name with _data adds. The rows are the table of cases; the slot
// fetches them by column name, so the names in addColumn and QFETCH must agree, and so must the
// types.
class TestLoginStore final : public QObject {
    Q_OBJECT

private slots:
    void firstSaveWritesTheExampleDocuments_data();
    void firstSaveWritesTheExampleDocuments();
    void laterRunsEditTheRememberedRecord();
    void documentsLoadAndWriteBackAsRead_data();
    void documentsLoadAndWriteBackAsRead();
    void editsFollowTheLoadedBookkeeping_data();
    void editsFollowTheLoadedBookkeeping();
    void textsAreWrittenUnitByUnit_data();
    void textsAreWrittenUnitByUnit();
    void textsAreRead_data();
    void textsAreRead();
    void malformedDocumentsFail_data();
    void malformedDocumentsFail();
    void failedLoadLeavesAnEmptyBuiltInTable();
    void saveFailuresKeepThePreviousFile_data();
    void saveFailuresKeepThePreviousFile();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void lockedFileIsNeitherReadNorReplaced();
    void saveReplacesTheFileALinkNames();

private:
    // One folder serves the whole object, so a file saved by one case or row is still there for
    // the next. Cases that use path() remove or overwrite the file first; those that change
    // permissions or make links take a folder of their own.
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Mirtolo.json")); }
};

// An empty list means the field was never touched. That differs from a list that ends with an
// empty text, which means the field was filled and then erased.
void TestLoginStore::firstSaveWritesTheExampleDocuments_data() {
    QTest::addColumn<QStringList>("company"); // successive texts of the edit
    QTest::addColumn<QStringList>("username");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("both typed") << QStringList{QStringLiteral("Alfa")} << QStringList{QStringLiteral("ana")}
                                << golden("example");
    QTest::newRow("nothing typed") << QStringList{} << QStringList{} << golden("nothing_typed");
    QTest::newRow("only the user name")
        << QStringList{} << QStringList{QStringLiteral("ana")} << golden("username_only");
    // The erased company stays in the record as an empty text; its key is not left out.
    QTest::newRow("company typed, then erased")
        << QStringList{QStringLiteral("Alfa"), QString()} << QStringList{QStringLiteral("ana")}
        << loginDocument(R"({"RowID":0,"Original":{"company":"","username":"ana"}})",
                         R"({"SavePoint":1,"Changes":[]})");
}

void TestLoginStore::firstSaveWritesTheExampleDocuments() {
    QFETCH(QStringList, company);
    QFETCH(QStringList, username);
    QFETCH(QByteArray, expected);
    // The previous row saved to the same path. Without the removal this would not be a first save,
    // and a save that wrote nothing could be judged by an old file.
    QFile::remove(path());

    LoginStore store;
    // No file is read here: open() starts from the built-in definition. It has to come before the
    // edits, because a store that is not open ignores them.
    store.open();
    for (const QString& text : company) {
        // type() reports nothing for an empty text, so the erasing is reported directly. The call
        // to type() below then does nothing for that text.
        if (text.isEmpty())
            store.fieldEdited(LoginField::Company, text);
        type(store, LoginField::Company, text);
    }
    for (const QString& text : username)
        type(store, LoginField::Username, text);
    // When the save throws, the QFAIL in the macro returns from the test function itself, so the
    // checks below do not run on a file that was not written. For the same reason the macro fits
    // only functions that return void.
    STORE_NO_THROW(store.save(path()));

    const QByteArray written = readFile(path());
    QCOMPARE(written, expected);
    // A password must not reach the file in any spelling of the key, whether as "password" or
    // "Password", so the search is done in lower case over the whole document.
    QVERIFY(!written.toLower().contains("pass"));

    LoginStore next;
    STORE_NO_THROW(next.load(path()));
    // QString treats a null and an empty text as equal, so an untouched company and an erased one
    // both pass here; only the document comparison above tells them apart.
    QCOMPARE(next.company(), company.isEmpty() ? QString() : company.last());
    QCOMPARE(next.username(), username.isEmpty() ? QString() : username.last());
}

// Three stores in turn stand for three runs of the program over the same file; what passes from
// one to the next is only what the file holds.
void TestLoginStore::laterRunsEditTheRememberedRecord() {
    QVERIFY(writeFile(path(), golden("example")));

    LoginStore second;
    STORE_NO_THROW(second.load(path()));
    QCOMPARE(second.company(), QStringLiteral("Alfa"));
    QCOMPARE(second.username(), QStringLiteral("ana"));
    type(second, LoginField::Company, QStringLiteral("Beta"));
    STORE_NO_THROW(second.save(path()));
    QCOMPARE(readFile(path()), golden("edited_later"));

    // A Login click without typing posts nothing: the file is written again as read.
    LoginStore third;
    STORE_NO_THROW(third.load(path()));
    STORE_NO_THROW(third.save(path()));
    QCOMPARE(readFile(path()), golden("edited_later"));

    // Each click that follows typing is one post, however many keystrokes it took.
    type(third, LoginField::Username, QStringLiteral("ion"));
    STORE_NO_THROW(third.save(path()));
    type(third, LoginField::Username, QStringLiteral("ioana"));
    STORE_NO_THROW(third.save(path()));
    // SavePoint counts posts: it is 1 in the example, Beta makes it 2, "ion" 3 and "ioana" 4. The
    // save without typing added nothing, and neither did the single keystrokes.
    QCOMPARE(
        readFile(path()),
        loginDocument(
            R"({"RowID":0,"RowPriorState":"Unchanged","Original":{"company":"Beta","username":"ioana"}})",
            R"({"SavePoint":4,"Changes":[]})"));
}

// Rows with an empty expected document must come back byte for byte. The others show what the
// reader tolerates and the writer then puts in its own form.
void TestLoginStore::documentsLoadAndWriteBackAsRead_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // empty: the input itself
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("username");

    const QString alfa = QStringLiteral("Alfa");
    const QString ana = QStringLiteral("ana");
    for (const char* name : {"example", "nothing_typed", "username_only", "edited_later"}) {
        const bool empty = qstrcmp(name, "nothing_typed") == 0;
        // Company is null for nothing_typed and username_only, "Beta" for edited_later and "Alfa"
        // for example. The user name is "ana" in each golden file but nothing_typed.
        const QString company = empty || qstrcmp(name, "username_only") == 0 ? QString()
                                : qstrcmp(name, "edited_later") == 0         ? QStringLiteral("Beta")
                                                                             : alfa;
        QTest::newRow(name) << golden(name) << QByteArray() << company << (empty ? QString() : ana);
    }
    QTest::newRow("keys in other case, no byte-order mark")
        << sample("other_case") << example() << alfa << ana;
    QTest::newRow("no FDBS wrapper") << sample("no_wrapper") << example() << alfa << ana;
    QTest::newRow("white space between tokens") << sample("whitespace") << example() << alfa << ana;
    // The version read is not kept: the document is written with 16 whether it said 11 or had no
    // version.
    QTest::newRow("version 11, or none")
        << exampleWith(R"({"FDBS":{"Version":16,)", R"({"FDBS":{"Version":11,)") << example() << alfa << ana;
    QTest::newRow("no version") << exampleWith(R"("Version":16,)", "") << example() << alfa << ana;
    // A null counts as if its key were not there. The company then has no value, and neither the
    // value nor the null SourceName and RowState are written back. The chained replace calls are
    // those of QByteArray, without the check that the piece is there.
    QTest::newRow("null for scalars and values")
        << exampleWith(R"("Name":"company","SourceID":1,"DataType")",
                       R"("Name":"company","SourceName":null,"SourceID":1,"DataType")")
               .replace(R"("company":"Alfa")", R"("company":null)")
               .replace(R"("RowID":0,)", R"("RowID":0,"RowState":null,)")
        << golden("username_only") << QString() << ana;
    // In the raw string the escape stays six characters for the reader to decode, not a zero byte.
    // The text ends at U+0000, so SourceName is read as empty although an x follows, and it is not
    // written.
    QTest::newRow("a text cut at U+0000 to its default is left out")
        << exampleWith(R"("Name":"company",)", R"("Name":"company","SourceName":"\u0000x",)") << example()
        << alfa << ana;
    // Both records are kept and written back; the second is merely not shown.
    QTest::newRow("two records: the edits show the first")
        << sample("two_records") << QByteArray() << alfa << ana;
    QTest::newRow("extra columns with every key")
        << sample("extra_columns") << QByteArray() << alfa << QString();
    QTest::newRow("non-empty change list")
        << sample("change_list") << QByteArray() << QStringLiteral("Beta") << ana;
    QTest::newRow("journal kept in the table") << sample("table_journal") << QByteArray() << alfa << ana;
    QTest::newRow("manager and table keys off their defaults")
        << sample("manager_keys") << QByteArray() << QString() << QString();
    // The table named dsLogin is taken although another stands before it. The other table is
    // dropped on writing, while the chosen one keeps the TabID 1 it was read with.
    QTest::newRow("table chosen by name")
        << exampleWith(
               R"("TableList":[)",
               R"("TableList":[{"class":"Table","Name":"other","ColumnList":[],"ConstraintList":[],"ViewList":[],"RowList":[]},)")
               .replace(R"("TabID":0,)", R"("TabID":1,)")
        << exampleWith(R"("TabID":0,)", R"("TabID":1,)") << alfa << ana;
    // Without a dsLogin the first table serves and keeps its own name in the written document; the
    // second table is dropped.
    QTest::newRow("first table when none is dsLogin")
        << exampleWith(R"("Name":"dsLogin")", R"("Name":"Remembered")")
               .replace(
                   R"(}]}],"RelationList")",
                   R"(}]},{"class":"Table","ColumnList":[],"ConstraintList":[],"ViewList":[],"RowList":[]}],"RelationList")")
        << exampleWith(R"("Name":"dsLogin")", R"("Name":"Remembered")") << alfa << ana;
    // Reading ends with the Manager object, so even a byte that can never occur in UTF-8 does no
    // harm after it.
    QTest::newRow("anything after the Manager object")
        << example() + "trailing \xFF bytes" << example() << alfa << ana;
}

void TestLoginStore::documentsLoadAndWriteBackAsRead() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QString, company);
    QFETCH(QString, username);
    // An empty expected document stands for the input itself, so a row cannot ask for empty
    // output.
    if (expected.isEmpty())
        expected = input;

    LoginStore store;
    STORE_NO_THROW(store.readDocument(input));
    QVERIFY(store.isOpen());
    QCOMPARE(store.company(), company);
    QCOMPARE(store.username(), username);
    const QByteArray written = store.writeDocument();
    QCOMPARE(written, expected);

    // What the store writes must read back to the very same bytes. For rows whose input was not in
    // the written form, this shows that one pass settles the document and later runs do not keep
    // changing it.
    LoginStore again;
    STORE_NO_THROW(again.readDocument(written));
    QCOMPARE(again.writeDocument(), written);
}

// A null text leaves the field alone. The rows differ mainly in whether the loaded change list is
// empty: if it is, an edit overwrites the Original values; if not, the edit is kept as a change
// beside them.
void TestLoginStore::editsFollowTheLoadedBookkeeping_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("company"); // typed when not null
    QTest::addColumn<QString>("username");
    QTest::addColumn<QByteArray>("expected");

    QByteArray twoRecords = sample("two_records");
    // The values are overwritten in place and the change list stays empty; only RowPriorState
    // appears and SavePoint goes from 3 to 4. The second record is not touched.
    QTest::newRow("two records: only the first is edited")
        << twoRecords << QString() << QStringLiteral("maria")
        << replaced(
               replaced(
                   twoRecords, R"({"RowID":0,"Original":{"company":"Alfa","username":"ana"}})",
                   R"({"RowID":0,"RowPriorState":"Unchanged","Original":{"company":"Alfa","username":"maria"}})"),
               R"("SavePoint":3)", R"("SavePoint":4)");

    // Keeping changes: the record stays Modified, keeps its committed values, and its entry
    // moves to the end of the change list with the new change number.
    QTest::newRow("change list: the record stays Modified")
        << sample("change_list") << QStringLiteral("Gama") << QString()
        << loginDocument(
               R"({"RowID":0,"RowState":"Modified","RowPriorState":"Modified","Original":{"company":"Alfa","username":"ana"},"Current":{"company":"Gama","username":"ana"}},)"
               R"({"RowID":1,"RowState":"Inserted","Current":{"username":"ion"}})",
               R"({"SavePoint":5,"Changes":[{"TabID":0,"RowID":1,"ChangeNumber":4},{"TabID":0,"RowID":0,"ChangeNumber":5}]})");

    const QByteArray deleted = R"({"RowID":4,"RowState":"Deleted","Original":{"company":"Vechi"}})";
    // The only record is deleted, so there is none to edit and typing adds one. Its id is 4 + 1 =
    // 5 and its change number 7 + 1 = 8, which is also the new SavePoint. It has Current values
    // but no Original ones, since nothing of it was committed before.
    QTest::newRow("change list: an added record stays Inserted")
        << loginDocument(deleted, R"({"SavePoint":7,"Changes":[{"TabID":0,"RowID":4,"ChangeNumber":7}]})")
        << QString() << QStringLiteral("ana")
        << loginDocument(
               deleted + R"(,{"RowID":5,"RowState":"Inserted","Current":{"username":"ana"}})",
               R"({"SavePoint":8,"Changes":[{"TabID":0,"RowID":4,"ChangeNumber":7},{"TabID":0,"RowID":5,"ChangeNumber":8}]})");

    // This is the same deleted record with an empty change list, so the new record is written with
    // Original values and no RowState. A journal without a SavePoint counts from 0, and the one
    // post makes it 1.
    QTest::newRow("a deleted record is not shown; the new one takes the next id")
        << loginDocument(deleted, R"({"Changes":[]})") << QStringLiteral("Nou") << QString()
        << loginDocument(deleted + R"(,{"RowID":5,"Original":{"company":"Nou"}})",
                         R"({"SavePoint":1,"Changes":[]})");

    // The change entry of record 0 is renumbered from 1 to 2 rather than joined by a second one.
    // Entries in a table's own journal carry no TabID.
    QTest::newRow("journal in the table follows the table")
        << sample("table_journal") << QStringLiteral("Beta") << QString()
        << replaced(
               replaced(
                   sample("table_journal"), R"("Original":{"company":"Alfa","username":"ana"})",
                   R"("RowState":"Modified","RowPriorState":"Unchanged","Original":{"company":"Alfa","username":"ana"},"Current":{"company":"Beta","username":"ana"})"),
               R"({"SavePoint":1,"Changes":[{"RowID":0,"ChangeNumber":1}]})",
               R"({"SavePoint":2,"Changes":[{"RowID":0,"ChangeNumber":2}]})");

    // The column has Size 200, so of the 205 units typed the last 5 are lost.
    QTest::newRow("text cut at the column's size")
        << golden("nothing_typed") << QString(205, QLatin1Char('x')) << QString()
        << loginDocument("{\"RowID\":0,\"Original\":{\"company\":\"" + QByteArray(200, 'x') + "\"}}",
                         R"({"SavePoint":1,"Changes":[]})");
    // The text has 199 + 2 = 201 units. A cut at 200 would keep only the first half of the pair,
    // so the whole character goes and 199 units remain.
    QTest::newRow("cut never splits a surrogate pair")
        << golden("nothing_typed") << QString(199, QLatin1Char('x')) + QStringLiteral("\U0001F600")
        << QString()
        << loginDocument("{\"RowID\":0,\"Original\":{\"company\":\"" + QByteArray(199, 'x') + "\"}}",
                         R"({"SavePoint":1,"Changes":[]})");
}

void TestLoginStore::editsFollowTheLoadedBookkeeping() {
    QFETCH(QByteArray, input);
    QFETCH(QString, company);
    QFETCH(QString, username);
    QFETCH(QByteArray, expected);

    LoginStore store;
    STORE_NO_THROW(store.readDocument(input));
    // The test is for null, not for empty: in these rows null means that the field was not typed
    // in.
    if (!company.isNull())
        type(store, LoginField::Company, company);
    if (!username.isNull())
        type(store, LoginField::Username, username);
    // Posting the typed texts comes before writing: the row states, change numbers and SavePoint
    // the rows expect come from that post. No file is involved.
    store.prepareSave();
    QCOMPARE(store.writeDocument(), expected);
}

void TestLoginStore::textsAreWrittenUnitByUnit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("readBack");

    // Without a text of its own to read back, a row expects the typed text again. Only a text that
    // is lost in part needs the last argument.
    auto row = [](const char* name, const QString& typed, const QByteArray& written,
                  const QString& readBack = {}) {
        QTest::newRow(name) << typed << written << (readBack.isNull() ? typed : readBack);
    };
    row("slash", QStringLiteral("A/S"), R"("A\/S")");
    row("quote and backslash", QStringLiteral("a\"b\\c"), R"("a\"b\\c")");
    row("s with comma below", QStringLiteral("\u0219"), "\"\xC8\x99\"");
    row("a with breve", QStringLiteral("\u0103"), "\"\xC4\x83\"");
    // These are the last and first characters of each length: U+007F takes one byte, U+0080 and
    // U+07FF take two, U+0800 and U+FFFF take three.
    row("two and three bytes at their edges", QStringLiteral("\u007F\u0080\u07FF\u0800\uFFFF"),
        "\"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\"");
    // U+1F600 is the pair D83D DE00 in UTF-16. Each half is written as a three-byte sequence, ED
    // A0 BD and ED B8 80, not as the four bytes F0 9F 98 80 of standard UTF-8. The reader refuses
    // that four-byte form, so QString::toUtf8 could not stand in for the store's own encoding.
    row("beyond the BMP as two surrogate halves", QStringLiteral("\U0001F600"),
        "\"\xED\xA0\xBD\xED\xB8\x80\"");
    // A half without its partner is kept as it is, not replaced by U+FFFD, and so it survives
    // reading back.
    row("a lone surrogate half", QString(QChar(0xDC00)), "\"\xED\xB0\x80\"");
    row("short escapes", QStringLiteral("\b\t\n\f\r"), R"("\b\t\n\f\r")");
    // Control characters without a short escape take four hexadecimal digits, with the letters in
    // upper case.
    row("other control characters", QStringLiteral("\x01\x0B\x0E\x1F"), R"("\u0001\u000B\u000E\u001F")");
    // The length of 5 is needed, since fromUtf16 would otherwise stop at the zero itself and the
    // store would never see it.
    row("U+0000 ends the text", QString::fromUtf16(u"ab\0cd", 5), R"("ab")", QStringLiteral("ab"));
    row("empty", QString(QLatin1String("")), R"("")");
}

void TestLoginStore::textsAreWrittenUnitByUnit() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    QFETCH(QString, readBack);

    LoginStore store;
    store.open();
    // The whole text goes in as one edit. Through type() the row with the empty text would report
    // nothing, and its company key would be missing from the document.
    store.fieldEdited(LoginField::Company, typed);
    store.prepareSave();
    const QByteArray document = store.writeDocument();
    QCOMPARE(document, loginDocument("{\"RowID\":0,\"Original\":{\"company\":" + written + "}}",
                                     R"({"SavePoint":1,"Changes":[]})"));

    LoginStore next;
    STORE_NO_THROW(next.readDocument(document));
    QCOMPARE(next.company(), readBack);
}

void TestLoginStore::textsAreRead_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("\\u in lower case") << QByteArray(R"("\u00e9\u021b")") << QStringLiteral("\u00E9\u021B");
    QTest::newRow("\\u in upper case") << QByteArray(R"("\u00E9\u021B")") << QStringLiteral("\u00E9\u021B");
    // The reader takes both the plain and the escaped slash, though the store writes only the
    // escaped one.
    QTest::newRow("every short escape")
        << QByteArray(R"("\"\\\/\b\f\n\r\t")") << QStringLiteral("\"\\/\b\f\n\r\t");
    QTest::newRow("two- and three-byte UTF-8")
        << QByteArray("\"\xC8\x99\xE2\x82\xAC\"") << QStringLiteral("\u0219\u20AC");
    // Two neighbouring halves of three bytes each become the two units of one pair, which is the
    // same text as the escaped form in the next row.
    QTest::newRow("surrogate halves")
        << QByteArray("\"\xED\xA0\xBD\xED\xB8\x80\"") << QStringLiteral("\U0001F600");
    QTest::newRow("escaped surrogate pair")
        << QByteArray(R"("\uD83D\uDE00")") << QStringLiteral("\U0001F600");
    QTest::newRow("U+0000 ends the text") << QByteArray(R"("Al\u0000fa")") << QStringLiteral("Al");
    // A bare control byte is accepted on reading, although the store itself writes a tab as an
    // escape.
    QTest::newRow("raw tab byte") << QByteArray("\"a\tb\"") << QStringLiteral("a\tb");
}

void TestLoginStore::textsAreRead() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);

    LoginStore store;
    // The value replaces the text together with its quotes, so each row brings its own.
    STORE_NO_THROW(store.readDocument(exampleWith(R"("company":"Alfa")", "\"company\":" + value)));
    QCOMPARE(store.company(), text);
}

void TestLoginStore::malformedDocumentsFail_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    auto row = [](const char* name, const QByteArray& input, const QString& error) {
        QTest::newRow(name) << input << error;
    };
    // The position is worked out from the changed document, so these rows stay right when the
    // example grows or shrinks before the fault.
    auto mutated = [&](const char* name, const QByteArray& from, const QByteArray& to,
                       const QByteArray& marker, qsizetype offset = 0) {
        const QByteArray input = exampleWith(from, to);
        row(name, input, invalidAtMarker(input, marker, offset));
    };

    // Format faults: the position counts the bytes read, the offending one included.
    row("empty file", QByteArray(), invalidAt(0));
    row("byte-order mark only", kBom, invalidAt(3));
    // Three bytes of the mark and four of white space make 7: the fault is the end of the input,
    // so everything was read.
    row("white space only", kBom + " \r\n\t", invalidAt(7));
    row("first token not an object", "[]", invalidAt(1));
    row("first token after the mark not an object", kBom + "\"FDBS\"", invalidAt(4));
    row("document cut short", example().left(100), invalidAt(100));
    // The brace is byte 1, the quoted key bytes 2 to 7, the colon 8 and the offending character 9.
    row("not a token", R"({"FDBS":@)", invalidAt(9));
    row("missing colon", R"({"FDBS" {)", invalidAt(9));
    // The fault is the letter after the backslash, not the backslash, hence the offset of 1.
    mutated("bad escape", R"("Alfa")", R"("Al\qfa")", R"(\qfa)", 1);
    mutated("bad \\u digit", R"("Alfa")", R"("Al\u00G1")", "G1");
    // The byte C8 promises a second one, and the "f" after it is the fault. The literals are split
    // because "\xC8fa" would take the two letters as further hexadecimal digits.
    mutated("continuation byte missing", R"("Alfa")",
            "\"Al\xC8"
            "fa\"",
            "\xC8"
            "fa",
            1);
    mutated("stray continuation byte", R"("Alfa")", "\"Al\x99\"", "\x99");
    // C0 can only begin an overlong form, so the first byte is already the fault. In the next row
    // E0 may begin a valid sequence, and only the second byte shows that this one is overlong.
    mutated("overlong two-byte form", R"("Alfa")", "\"\xC0\x80\"", "\xC0\x80");
    mutated("overlong three-byte form", R"("Alfa")", "\"\xE0\x80\x80\"", "\xE0\x80\x80", 1);
    mutated("four-byte sequence", R"("Alfa")", "\"\xF0\x9F\x98\x80\"", "\xF0\x9F");
    // The index of "Alfa" equals the number of bytes kept before it. The two bytes added are read
    // as well, and the fault is the missing third.
    row("UTF-8 cut by the end", example().left(example().indexOf("Alfa")) + "\xE2\x82",
        invalidAt(example().indexOf("Alfa") + 2));
    mutated("text where a number is due", R"("SourceID":1)", R"("SourceID":"1")", R"("1")");
    // The quoted key takes 12 characters and the colon one, so the digit stands at offset 13.
    mutated("number where a boolean is due", R"("Searchable":true)", R"("Searchable":1)", R"("Searchable":1)",
            13);
    mutated("bad keyword", R"("UpdatesRegistry":true)", R"("UpdatesRegistry":trve)", "trve", 2);
    // The fault lies at the last character of the number, the 5, not at the point.
    mutated("fraction where an integer is due", R"("MinimumCapacity":50)", R"("MinimumCapacity":50.5)", ".5",
            1);
    // This is one more than a signed 64-bit integer can hold. It has 19 digits, and offset 18 is
    // the last of them.
    mutated("integer out of range", R"("MinimumCapacity":50)", R"("MinimumCapacity":9223372036854775808)",
            "9223372036854775808", 18);
    mutated("negative row id", R"("RowID":0)", R"("RowID":-1)", "-1", 1);
    // The whole text is read before it is compared with the known states, so the fault is the
    // closing quote: the opening quote and seven letters come before it.
    mutated("unknown row state", R"("RowID":0,)", R"("RowID":0,"RowState":"Changed",)", R"("Changed")", 8);
    mutated("trailing comma in a list", R"("Original":{"company":"Alfa","username":"ana"}})",
            R"("Original":{"company":"Alfa","username":"ana"}},])", ",]", 1);
    // The kind of the value is judged from its first character, so the fault is the 1 and the 2 is
    // not read.
    mutated("value of another kind in a value object", R"("company":"Alfa")", R"("company":12)", ":12", 1);
    // The first bracket is byte 20 and already the fault. The other 99,999 must not be followed,
    // because a reader that went one call deeper for each could run out of stack.
    row("deep nesting where a value is due", R"({"FDBS":{"Version":)" + QByteArray(100000, '['),
        invalidAt(20));
    row("deep nesting at the top", QByteArray(100000, '['), invalidAt(1));
    // One byte above the cap is enough, and the position is the size at which the cap is passed.
    row("larger than the cap", QByteArray(kMaxLoginStoreDocumentBytes + 1, ' '),
        invalidAt(kMaxLoginStoreDocumentBytes + 1));

    // Objects missing or out of place.
    row("no Manager", R"({"FDBS":{"Version":16}})", cannotRead("Manager"));
    // "<unknown>" is reported when the value is of the wrong kind. When a key is missing or out of
    // place, the text names an object instead.
    row("Manager not an object", R"({"FDBS":{"Version":16,"Manager":5}})", cannotRead("<unknown>"));
    row("FDBS not an object", R"({"FDBS":[]})", cannotRead("<unknown>"));
    row("deep nesting where an item is due", R"({"Manager":{"TableList":)" + QByteArray(100000, '['),
        cannotRead("<unknown>"));
    // Keys are taken in a fixed order. At one that does not fit, the reader names the next thing
    // it still requires: here the Manager, after UpdatesRegistry the TableList. Where nothing more
    // is required, it names the object it is in, such as Column.
    row("unexpected key before Manager", exampleWith(R"("Version":16,)", R"("Version":16,"Extra":1,)"),
        cannotRead("Manager"));
    row("unexpected key in Manager",
        exampleWith(R"("UpdatesRegistry":true,)", R"("UpdatesRegistry":true,"Extra":1,)"),
        cannotRead("TableList"));
    // Once MinimumCapacity has been read, the place for EnforceConstraints is past. The reader
    // then wants the next required list, which is ColumnList.
    row("key out of order",
        exampleWith(R"("EnforceConstraints":false,"MinimumCapacity":50)",
                    R"("MinimumCapacity":50,"EnforceConstraints":false)"),
        cannotRead("ColumnList"));
    row("unexpected key in a column", exampleWith(R"("OInWhere":true})", R"("OInWhere":true,"Extra":true})"),
        cannotRead("Column"));
    // A value object takes only keys that name a column, so a password cannot come in with a
    // record.
    row("unexpected key in a value object",
        exampleWith(R"("username":"ana")", R"("username":"ana","password":"x")"), cannotRead("Original"));
    row("values out of column order",
        exampleWith(R"({"company":"Alfa","username":"ana"})", R"({"username":"ana","company":"Alfa"})"),
        cannotRead("Original"));
    // A required list must be there even when it has no items.
    row("missing required list", exampleWith(R"("ViewList":[],)", ""), cannotRead("ViewList"));
    row("missing change list", exampleWith(R"({"SavePoint":1,"Changes":[]})", R"({"SavePoint":1})"),
        cannotRead("Changes"));
    row("list where an object is due",
        exampleWith(R"("UpdatesJournal":{"SavePoint":1,"Changes":[]})", R"("UpdatesJournal":[])"),
        cannotRead("<unknown>"));
    // Null may stand for a scalar or for a single value, but not for an object.
    row("null where a value object is due", exampleWith(R"({"company":"Alfa","username":"ana"})", "null"),
        cannotRead("<unknown>"));
    row("record not an object", exampleWith(R"("RowList":[{)", R"("RowList":[1,{)"), cannotRead("<unknown>"));
    row("record with an Exception", exampleWith(R"("RowID":0,)", R"("RowID":0,"Exception":{},)"),
        cannotRead("Exception"));
    // The three braces close the Manager, FDBS and the outermost object. The rest of the example
    // then trails behind and does not matter, so the fault is the missing table alone.
    row("no table", exampleWith(R"("TableList":[)", R"("TableList":[],"RelationList":[]}}})"),
        cannotRead("Table"));
    // The journal has one place, the manager or the table. In the other it is an unexpected key
    // and is reported for the object that holds it.
    row("journal in the table when the manager keeps it",
        exampleWith(R"(]}],"RelationList")", R"(],"UpdatesJournal":{"Changes":[]}}],"RelationList")"),
        cannotRead("Table"));
    row("journal in the manager when the table keeps it",
        replaced(sample("table_journal"), R"("RelationList":[])",
                 R"("RelationList":[],"UpdatesJournal":{"Changes":[]})"),
        cannotRead("Manager"));
    row("TabID in a table's change list",
        replaced(sample("table_journal"), R"({"RowID":0,"ChangeNumber":1})",
                 R"({"TabID":0,"RowID":0,"ChangeNumber":1})"),
        cannotRead("Changes"));

    // Classes.
    row("unregistered table class", exampleWith(R"("class":"Table")", R"("class":"Tabel")"),
        notRegistered("Tabel"));
    row("a constraint", exampleWith(R"("ConstraintList":[])", R"("ConstraintList":[{"class":"Unique"}])"),
        notRegistered("Unique"));
    row("a relation", exampleWith(R"("RelationList":[])", R"("RelationList":[{"class":"Relation"}])"),
        notRegistered("Relation"));
    // A missing class is treated as an empty class name, so the text shows empty brackets.
    row("item without a class", exampleWith(R"({"class":"Column","Name":"company")", R"({"Name":"company")"),
        notRegistered(""));

    // The bound fields.
    row("no company column",
        exampleWith(
            R"({"class":"Column","Name":"company","SourceID":1,"DataType":"WideString","Size":200,"Searchable":true,"AllowNull":true,"Base":true,"OAllowNull":true,"OInUpdate":true,"OInWhere":true},)",
            "")
            .replace(R"("company":"Alfa",)", ""),
        QStringLiteral("dsLogin: Field 'company' not found"));
    // The value has to go with the column name. Left in the record it would be a key without a
    // column, and reading would stop at Original before the bound fields are checked.
    row("no username column",
        exampleWith(R"("Name":"username")", R"("Name":"user")").replace(R"(,"username":"ana")", ""),
        QStringLiteral("dsLogin: Field 'username' not found"));
    row("company of another type",
        exampleWith(R"("Name":"company","SourceID":1,"DataType":"WideString")",
                    R"("Name":"company","SourceID":1,"DataType":"Int32")"),
        QStringLiteral("dsLogin: Type mismatch for field 'company', expecting: WideString actual: Int32"));
    // A column that gives no DataType is not taken for text: its type is reported as Unknown.
    row("company without a type",
        exampleWith(R"("Name":"company","SourceID":1,"DataType":"WideString",)",
                    R"("Name":"company","SourceID":1,)"),
        QStringLiteral("dsLogin: Type mismatch for field 'company', expecting: WideString actual: Unknown"));
}

void TestLoginStore::malformedDocumentsFail() {
    QFETCH(QByteArray, input);
    QFETCH(QString, error);

    LoginStore store;
    try {
        store.readDocument(input);
        // QFAIL returns from the function and throws nothing, so the handler below cannot swallow
        // it.
        QFAIL("the document was accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.text(), error);
    }
    // Wherever the reading stopped, nothing read so far may stay: the store is closed and writes
    // the document of an untouched built-in table.
    QVERIFY(!store.isOpen());
    QCOMPARE(store.writeDocument(), golden("nothing_typed"));
}

void TestLoginStore::failedLoadLeavesAnEmptyBuiltInTable() {
    QVERIFY(writeFile(path(), exampleWith(R"("Alfa")", R"("Al\qfa")")));
    LoginStore store;
    // The store first holds a good record, so that the failed load has something to clear away.
    STORE_NO_THROW(store.readDocument(example()));
    QCOMPARE(store.company(), QStringLiteral("Alfa"));

    QVERIFY_THROWS_EXCEPTION(AppError, store.load(path()));
    QVERIFY(!store.isOpen());
    QCOMPARE(store.company(), QString());
    store.fieldEdited(LoginField::Company, QStringLiteral("Beta")); // the closed table takes no edit
    // Saving after a failed load is allowed. It puts the empty document in place of the malformed
    // one, and the Beta of the ignored edit is not in it.
    STORE_NO_THROW(store.save(path()));
    QCOMPARE(readFile(path()), golden("nothing_typed"));

    // The file is now well formed, so the same store loads it and opens again.
    STORE_NO_THROW(store.load(path()));
    QVERIFY(store.isOpen());
}

void TestLoginStore::saveFailuresKeepThePreviousFile_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("folder missing") << QStringLiteral("missing");
    QTest::newRow("path through a file") << QStringLiteral("notdir");
    QTest::newRow("folder and file read-only") << QStringLiteral("readonly folder");
    QTest::newRow("file read-only") << QStringLiteral("readonly file");
    QTest::newRow("write fails after the file was created") << QStringLiteral("write fails");
}

void TestLoginStore::saveFailuresKeepThePreviousFile() {
    QFETCH(QString, situation);
    // Each row has a folder of its own, because the rows change permissions and count the files in
    // it.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    QString target = folder + QStringLiteral("/Mirtolo.json");
    QVERIFY(writeFile(target, example()));
    QString reason;

    LoginStore store;
    STORE_NO_THROW(store.readDocument(example()));
    // The pending edit makes the new document differ from the old one. Without it a file that was
    // replaced after all would look untouched.
    type(store, LoginField::Company, QStringLiteral("Beta"));

#ifdef Q_OS_UNIX
    // The limit holds for the whole process, so it is remembered here and put back right after the
    // save, before anything else needs to write.
    struct rlimit previousLimit {};
    bool limited = false;
#endif
    if (situation == QLatin1String("missing")) {
        // A missing folder is an error; the save is not expected to create it.
        target = dir.filePath(QStringLiteral("absent/Mirtolo.json"));
        reason = QStringLiteral("No such file or directory");
#ifdef Q_OS_WIN
        reason = QString::fromStdString(platform::windows::systemError(ERROR_PATH_NOT_FOUND).message);
#endif
    } else if (situation == QLatin1String("notdir")) {
        // The existing file is used as if it were a folder, so the target can be neither opened
        // nor created.
        target = folder + QStringLiteral("/Mirtolo.json/Mirtolo.json");
        reason = QStringLiteral("Not a directory");
#ifdef Q_OS_WIN
        reason = QString::fromStdString(platform::windows::systemError(ERROR_PATH_NOT_FOUND).message);
#endif
    } else if (situation.startsWith(QLatin1String("readonly"))) {
#ifdef Q_OS_WIN
        QSKIP("permission bits are POSIX (and wine run as root writes a read-only file)");
#endif
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        // In the first of the two rows the folder takes no new file either. In the second only the
        // file is read-only: POSIX would let a rename replace it, since that needs only rights on
        // the folder, but the save must still respect the mode of the file.
        if (situation == QLatin1String("readonly folder"))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                              QFileDevice::ExeOwner | QFileDevice::ExeUser);
        reason = QStringLiteral("Permission denied");
    } else {
#ifdef Q_OS_UNIX
        // A file size limit makes the write fail after the temporary file was created, as a
        // full disk would, whoever runs the test.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previousLimit);
        // Only the soft limit is lowered, so it can be raised again without privileges. The
        // document is longer than 100 bytes, so writing it crosses the limit. With SIGXFSZ
        // ignored, the write then returns an error instead of the signal ending the process.
        struct rlimit small = previousLimit;
        small.rlim_cur = 100;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        limited = true;
        reason = QStringLiteral("File too large");
#else
        QSKIP("needs a POSIX file size limit");
#endif
    }

    // The error is only kept for now. A check that failed here would return at once and leave the
    // limit and the permissions changed.
    const QString error = saveAsAnOrdinaryUser(store, target);
#ifdef Q_OS_UNIX
    if (limited)
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
#endif
    // The rights come back before the checks, which read the file, and before QTemporaryDir has to
    // delete the folder. Rows that changed no rights are not harmed by this.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(folder + QStringLiteral("/Mirtolo.json"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The text names the file the caller asked for, not a temporary one.
    QCOMPARE(error, QStringLiteral("Cannot create file \"%1\". %2").arg(shown(target), reason));
    QCOMPARE(readFile(folder + QStringLiteral("/Mirtolo.json")), example());
    // A failed save must leave no temporary file behind; hidden files are listed too, so one with
    // a leading dot would show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mirtolo.json")});
}

// A folder the user may not write (a profile folder an administrator locked down) with a file
// in it the user may write: the file is written in place. With no file there, nothing can be.
void TestLoginStore::readOnlyFolder_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("writable file") << true;
    QTest::newRow("no file yet") << false;
}

void TestLoginStore::readOnlyFolder() {
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    QSKIP("permission bits are POSIX: Windows lets a read-only folder take new files");
#endif
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/Mirtolo.json");
    if (fileExists)
        QVERIFY(writeFile(target, example()));
    // The folder can be listed and entered but takes no new entries, so a temporary file next to
    // the target cannot be created.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    LoginStore store;
    STORE_NO_THROW(store.readDocument(example()));
    type(store, LoginField::Company, QStringLiteral("Beta"));
    const QString error = saveAsAnOrdinaryUser(store, target);
    // The rights are restored before the first check, so that a failing one still leaves a folder
    // that can be deleted.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    if (fileExists) {
        QCOMPARE(error, QString());
        QCOMPARE(readFile(target), store.writeDocument());
        // Both sides of the comparison above come from the same store, so this makes sure that the
        // edit really reached the file.
        QVERIFY(readFile(target).contains("\"Beta\""));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Mirtolo.json")});
    } else {
        QCOMPARE(error, QStringLiteral("Cannot create file \"%1\". Permission denied").arg(shown(target)));
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestLoginStore::lockedFileIsNeitherReadNorReplaced() {
#ifdef Q_OS_UNIX
    QVERIFY(writeFile(path(), example()));
    const QString busy = QStringLiteral("Resource temporarily unavailable");
    {
        // Another program reading the file: a save must not replace it meanwhile.
        QFile reader(path());
        QVERIFY(reader.open(QIODevice::ReadOnly));
        // A flock belongs to the open file, not to the process. The store opens the file anew, so
        // this lock stands in its way just as one held by another program would.
        QVERIFY(::flock(reader.handle(), LOCK_SH) == 0);
        LoginStore store;
        STORE_NO_THROW(store.load(path())); // reading alongside is fine
        type(store, LoginField::Company, QStringLiteral("Beta"));
        try {
            store.save(path());
            QFAIL("the save went through");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot create file \"%1\". %2").arg(shown(path()), busy));
        }
        // The reader still holds its lock here; it is released when the block ends and the file is
        // closed.
        QCOMPARE(readFile(path()), example());
    }
    {
        // Another program writing it: a load waits for nothing and reports.
        QFile writer(path());
        QVERIFY(writer.open(QIODevice::ReadOnly));
        // The exclusive lock shuts out readers too, unlike the shared one above, beside which the
        // load succeeded.
        QVERIFY(::flock(writer.handle(), LOCK_EX) == 0);
        LoginStore store;
        try {
            store.load(path());
            QFAIL("the load went through");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot open file \"%1\". %2").arg(shown(path()), busy));
        }
    }
    // With both locks gone the same steps succeed, so the errors above came from the locks and not
    // from the file.
    LoginStore store;
    STORE_NO_THROW(store.load(path()));
    type(store, LoginField::Company, QStringLiteral("Beta"));
    STORE_NO_THROW(store.save(path()));
    QVERIFY(readFile(path()).contains(R"("company":"Beta")"));
#else
    QSKIP("advisory locks are POSIX");
#endif
}

void TestLoginStore::saveReplacesTheFileALinkNames() {
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("kept/Mirtolo.json"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("kept"))));
    QVERIFY(writeFile(real, example()));
    const QString link = dir.filePath(QStringLiteral("Mirtolo.json"));
    // The target of the link is relative and is resolved from the folder of the link, not from the
    // current folder of the process.
    QVERIFY(QFile::link(QStringLiteral("kept/Mirtolo.json"), link));

    LoginStore store;
    STORE_NO_THROW(store.load(link));
    type(store, LoginField::Company, QStringLiteral("Beta"));
    STORE_NO_THROW(store.save(link));
    // Renaming a new file onto the path of the link would have put a plain file in its place and
    // left the real one unchanged. The link must remain, and the new content must arrive behind
    // it.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(real), golden("edited_later"));
    // The real folder holds just the one file, so no temporary file stayed there.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("kept"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Mirtolo.json")});
#else
    QSKIP("symbolic links are POSIX here");
#endif
}

// The tests run on a QCoreApplication and need no display. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLoginStore)
#include "tst_login_store.moc"
