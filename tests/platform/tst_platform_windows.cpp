// The platform layer's Windows side, run for real (on Windows, or under wine): the known
// folders, the shell's Open verb and its result codes, and the holds on files that keep other
// programs from writing what the program reads or replaces.
#include <winsock2.h>

#include "platform/platform.h"
#include "platform/windows/check/classes_key.h"
#include "platform/windows/system_error.h"

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path) {
    return fs::path(QDir::toNativeSeparators(path).toStdWString());
}

QString fromPath(const fs::path& path) {
    return QDir::fromNativeSeparators(QString::fromStdWString(path.wstring()));
}

// Wine's shell reports a missing folder as a missing file (2) where Windows says 3.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

QString environmentFolder(const char* name) {
    return QDir::fromNativeSeparators(qEnvironmentVariable(name));
}

// Another program's hold on a file: the access it asked for and what it lets others do.
class ForeignHold {
public:
    ForeignHold(const QString& file, DWORD access, DWORD share)
        : m_handle(CreateFileW(toPath(file).c_str(), access, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ForeignHold() {
        if (valid())
            CloseHandle(m_handle);
    }
    Q_DISABLE_COPY_MOVE(ForeignHold)
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

} // namespace

class TestPlatform final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    // The user's roaming application-data folder (where Mirtolo.json and Mirtolo.ini live), not
    // the local one nor the profile: the folder the system's own APPDATA names.
    void roamingAppDataFolder() {
        const QString folder = fromPath(platform::roamingAppDataFolder());
        QVERIFY(!environmentFolder("APPDATA").isEmpty());
        QCOMPARE(folder, environmentFolder("APPDATA"));
        QVERIFY(folder.endsWith(QLatin1String("/AppData/Roaming"), Qt::CaseInsensitive));
        QVERIFY(QFileInfo(folder).isDir());
    }

    // The user's Documents folder, where the export proposes its workbook.
    void documentsFolder() {
        const QString folder = fromPath(platform::documentsFolder());
        QCOMPARE(folder.toLower(),
                 (environmentFolder("USERPROFILE") + QStringLiteral("/Documents")).toLower());
        QVERIFY(QFileInfo(folder).isDir());
    }

    void openWithAssociatedApplication_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << "absent.mirtolo-ok" << int(platform::OpenFileNotFound);
        QTest::newRow("missing folder") << "absent/book.mirtolo-ok" << int(platform::OpenPathNotFound);
        QTest::newRow("type without an associated application")
            << "book.mirtolo-none" << int(platform::OpenNoAssociation);
        QTest::newRow("associated application") << "Unități alocate.mirtolo-ok" << int(platform::OpenDone);
    }

    // The shell's own result codes, reported before the call returns; an associated program is
    // started on that very file (its command leaves a mark beside it).
    void openWithAssociatedApplication() {
        QFETCH(QString, file);
        QFETCH(int, code);
        const ClassesKey type(L".mirtolo-ok");
        const ClassesKey progId(L"Mirtolo.TestOpened");
        QVERIFY(type.setDefault(L"", L"Mirtolo.TestOpened"));
        QVERIFY(progId.setDefault(L"shell\\open\\command", L"cmd.exe /c type nul > \"%1.opened\""));
        const QString path = m_root.filePath(file);
        if (!file.startsWith(QLatin1String("absent")))
            writeFile(path, "Mirtolo\n");
        int reported = -1;
        platform::openWithAssociatedApplication(toPath(path), nullptr,
                                                [&reported](int result) { reported = result; });
        if (code == platform::OpenDone) {
            QVERIFY2(reported > 32, qPrintable(QString::number(reported)));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path + QStringLiteral(".opened")), 30000);
        } else if (code == platform::OpenPathNotFound && underWine()) {
            QCOMPARE(reported, int(platform::OpenFileNotFound));
        } else {
            QCOMPARE(reported, code);
        }
    }

    // A file being read is held against writers: a replacement waits its turn and says why.
    void aFileBeingReadCannotBeReplaced() {
        const QString file = m_root.filePath(QStringLiteral("Mirtolo.json"));
        writeFile(file, "before");
        const ForeignHold reader(file, GENERIC_READ, FILE_SHARE_READ);
        QVERIFY(reader.valid());
        const platform::SystemError error = platform::replaceFileContents(toPath(file), "after");
        QCOMPARE(error.code, int(ERROR_SHARING_VIOLATION));
        QCOMPARE(QString::fromStdString(error.message),
                 QString::fromStdString(platform::windows::systemError(ERROR_SHARING_VIOLATION).message));
        QCOMPARE(contents(file), QByteArray("before"));
    }

    void readsWhileOthersRead_data() {
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("code");
        QTest::newRow("another reader") << int(FILE_SHARE_READ) << 0;
        QTest::newRow("a writer that lets others read")
            << int(FILE_SHARE_READ | FILE_SHARE_WRITE) << int(ERROR_SHARING_VIOLATION);
        QTest::newRow("an exclusive holder") << 0 << int(ERROR_SHARING_VIOLATION);
    }

    // Reading shares the file with other readers only: a program writing it meanwhile keeps
    // the read from starting rather than leaving it half old, half new.
    void readsWhileOthersRead() {
        QFETCH(int, share);
        QFETCH(int, code);
        const QString file = m_root.filePath(QStringLiteral("Mirtolo.ini"));
        writeFile(file, "[Registry]\nHost=registry\n");
        const DWORD access = share == FILE_SHARE_READ ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        const ForeignHold other(file, access, static_cast<DWORD>(share));
        QVERIFY(other.valid());
        std::string bytes;
        const platform::SystemError error = platform::readFileShared(toPath(file), 1 << 20, bytes);
        QCOMPARE(error.code, code);
        QCOMPARE(QByteArray::fromStdString(bytes),
                 code == 0 ? QByteArray("[Registry]\nHost=registry\n") : QByteArray());
    }

    // While the program holds its export's target, no other program opens it, for reading or
    // writing; once the program lets go, others can.
    void aHeldFileIsHeldExclusively() {
        const QString file = m_root.filePath(QStringLiteral("Unitati alocate.xlsx"));
        {
            platform::HeldFile held(toPath(file));
            QVERIFY(!held.error());
            for (const DWORD access : {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE)}) {
                const ForeignHold other(file, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
                QVERIFY(!other.valid());
                QCOMPARE(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
            }
            const platform::HeldFile second(toPath(file));
            QCOMPARE(second.error().code, int(ERROR_SHARING_VIOLATION));
        }
        const ForeignHold after(file, GENERIC_READ, FILE_SHARE_READ);
        QVERIFY(after.valid());
    }

private:
    QTemporaryDir m_root;
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform_windows.moc"
