// Runs the Windows side of the platform layer for real (on Windows, or under wine) and checks
// the results Windows documents. Prints one line per check; exits 1 on any mismatch.
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include "platform/platform.h"
#include "platform/windows/check/classes_key.h"
#include "platform/windows/system_error.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <shellapi.h>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

int g_failures = 0;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void report(bool ok, const std::string& what, const std::string& detail) {
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.c_str());
    if (!ok)
        ++g_failures;
}

void checkFolder(const char* what, const fs::path& folder) {
    std::error_code error;
    const bool ok = !folder.empty() && folder.is_absolute() && fs::is_directory(folder, error);
    report(ok, what, folder.empty() ? "(empty)" : utf8(folder));
}

// The code the shell gives for file, and whether it came before the call returned.
int openCode(const fs::path& file, bool& atOnce) {
    int code = -1;
    platform::openWithAssociatedApplication(file, nullptr, [&code](int result) { code = result; });
    atOnce = code != -1;
    return code;
}

void checkOpen(const std::string& what, const fs::path& file, int expected) {
    bool atOnce = false;
    const int code = openCode(file, atOnce);
    report(code == expected && atOnce, what,
           "code " + std::to_string(code) + ", expected " + std::to_string(expected) +
               (atOnce ? "" : ", done not called at once"));
}

// A failed wait on a socket reports the socket layer's own code and text, which Windows keeps
// in WSAGetLastError() and not in errno: here the library was never started (Windows says
// so; wine finds no such socket first).
void checkSocketWait() {
    platform::SystemError error;
    const int ready = platform::waitReadable(0, 10, error);
    report(ready == -1 && (error.code == WSANOTINITIALISED || error.code == WSAENOTSOCK) &&
               !error.message.empty(),
           "socket wait before the socket library started",
           "result " + std::to_string(ready) + ", code " + std::to_string(error.code) + ": " + error.message);
}

fs::path selfPath() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer);
}

// The program started by the association below: proves it got the file by leaving a mark.
int markOpened(const wchar_t* file) {
    std::ofstream(fs::path(file).concat(L".opened")) << "opened\n";
    return 0;
}

// Associates a type of our own with this program and opens a file of it: the shell must
// report success and the program must be started on that very file.
void checkOpenAssociated(const fs::path& scratch) {
    const ClassesKey type(L".mirtolo-ok-xyz");
    const ClassesKey progId(L"Mirtolo.CheckOpened");
    const std::wstring command = L"\"" + selfPath().wstring() + L"\" --opened \"%1\"";
    if (!type.setDefault(L"", L"Mirtolo.CheckOpened") ||
        !progId.setDefault(L"shell\\open\\command", command)) {
        report(false, "file of an associated type", "cannot register the association");
        return;
    }
    const fs::path file = scratch / L"Unități alocate.mirtolo-ok-xyz"; // wide all the way through
    std::ofstream(file) << "Mirtolo\n";
    bool atOnce = false;
    const int code = openCode(file, atOnce);
    fs::path mark = file;
    mark += L".opened";
    std::error_code error;
    for (int i = 0; i < 300 && !fs::exists(mark, error); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool opened = fs::exists(mark, error);
    report(code > 32 && atOnce && opened, "file of an associated type",
           "code " + std::to_string(code) + ", expected above 32" +
               (opened ? "" : ", program not started on it"));
}

// A type whose class has no open command: shown only, wine and Windows versions differ.
void showOpenIncomplete(const fs::path& scratch) {
    const ClassesKey type(L".mirtolo-bad-xyz");
    const ClassesKey progId(L"Mirtolo.CheckIncomplete");
    if (!type.setDefault(L"", L"Mirtolo.CheckIncomplete") || !progId.setDefault(L"", L"Mirtolo check"))
        return;
    const fs::path file = scratch / "x.mirtolo-bad-xyz";
    std::ofstream(file) << "Mirtolo\n";
    bool atOnce = false;
    std::printf("info file of a type whose class has no open command: code %d\n", openCode(file, atOnce));
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replacing a file keeps no trace of a temporary file, refuses while another program has the
// file open, and reads back bounded; a held file refuses a second holder and gets the whole of
// its source.
void checkFiles(const fs::path& scratch) {
    const fs::path file = scratch / L"Conectări.ini";
    platform::SystemError error = platform::replaceFileContents(file, "first");
    error = error ? error : platform::replaceFileContents(file, "second, longer");
    std::string read;
    const platform::SystemError readError = platform::readFileShared(file, 6, read);
    std::error_code listError;
    const auto entries = std::distance(fs::directory_iterator(scratch, listError), fs::directory_iterator());
    report(!error && !readError && read == "second" && contents(file) == "second, longer", "replace and read",
           error       ? error.message
           : readError ? readError.message
                       : "read \"" + read + "\"");
    {
        const HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        const platform::SystemError refused = platform::replaceFileContents(file, "third");
        CloseHandle(reader);
        report(refused.code == ERROR_SHARING_VIOLATION && !refused.message.empty() &&
                   contents(file) == "second, longer",
               "replace of a file open elsewhere", std::to_string(refused.code) + " " + refused.message);
    }
    const fs::path book = scratch / "book.xlsx";
    {
        platform::HeldFile held(book);
        const platform::HeldFile second(book);
        const platform::TemporaryFile temp(book);
        std::ofstream(temp.path(), std::ios::binary) << "workbook bytes";
        const platform::SystemError filled = held.error() ? held.error() : held.fillFrom(temp);
        report(!filled && second.error().code == ERROR_SHARING_VIOLATION && !temp.error() &&
                   contents(book) == "workbook bytes",
               "held file", filled ? filled.message : std::to_string(second.error().code));
    }
    std::error_code countError;
    const auto after = std::distance(fs::directory_iterator(scratch, countError), fs::directory_iterator());
    report(after == entries + 1, "temporary files removed", std::to_string(after - entries - 1) + " left");
}

// Runs this program again with the arguments; its exit code, or -1 when it could not run.
long runSelf(const std::wstring& arguments) {
    std::wstring command = L"\"" + selfPath().wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? static_cast<long>(code) : -1;
}

// As a program that quits while its export sits in a step no Cancel reaches: the target held,
// the temporary written by the workbook library under a name of its own (its fopen shares
// reading and writing, not deleting), the leftovers removed as quitting removes them, and the
// process ended at once, so that no destructor runs and the system closes the handles.
// copying: the library is done, and the copy into the target is part-way.
int leaveBehind(const fs::path& target, bool copying) {
    platform::HeldFile held(target);
    const platform::TemporaryFile temp(target);
    if (held.error() || temp.error())
        return 2;
    FILE* library = _wfopen(temp.path().c_str(), L"wb");
    if (library == nullptr)
        return 3;
    std::fputs("PK, the workbook the library writes", library);
    std::fflush(library);
    const std::shared_ptr<const platform::LeftoverFile> leftovers[] = {temp.leftover(), held.leftover()};
    const auto quit = [&leftovers] {
        for (const auto& file : leftovers)
            file->remove();
        std::_Exit(0);
    };
    if (!copying)
        quit();
    std::fclose(library);
    int blocks = 0;
    platform::slowFillForTests(4, [&blocks, &quit] {
        if (++blocks == 3)
            quit();
    });
    held.fillFrom(temp);
    return 4; // the copy went on to its end
}

std::ptrdiff_t exportTemporaries() {
    std::error_code error;
    std::ptrdiff_t count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(error), error))
        count += entry.path().filename().wstring().starts_with(L"mirtolo-export.");
    return count;
}

// Quitting while an export sits in a step it cannot stop leaves nothing in the user's folder: a
// workbook it created is gone once the process has ended, one that was there before is empty.
void checkLeftBehind(const fs::path& scratch) {
    struct Case {
        const char* what;
        bool copying;
        bool existed;
    };
    const Case cases[] = {
        {"quit while the library finishes a new workbook", false, false},
        {"quit while the library finishes over an existing workbook", false, true},
        {"quit while a new workbook is copied in", true, false},
        {"quit while a workbook is copied over an existing one", true, true},
    };
    for (const Case& c : cases) {
        std::error_code error;
        const fs::path folder = scratch / ("left-" + std::to_string(&c - cases));
        fs::create_directories(folder, error);
        const fs::path target = folder / L"Unități.xlsx";
        if (c.existed)
            std::ofstream(target, std::ios::binary) << "an older workbook";
        const long code = runSelf(L"--left-behind \"" + target.wstring() + L"\" " +
                                  (c.copying ? L"copying" : L"finishing"));
        const bool there = fs::exists(target, error);
        const auto size = there ? fs::file_size(target, error) : 0;
        const auto entries = std::distance(fs::directory_iterator(folder, error), fs::directory_iterator());
        report(code == 0 && there == c.existed && size == 0 && entries == (c.existed ? 1 : 0), c.what,
               "exit " + std::to_string(code) + ", target " +
                   (there ? std::to_string(size) + " bytes" : std::string("gone")) + ", " +
                   std::to_string(entries) + " file(s) in its folder");
    }
}

// The library's open by name keeps the temporary from being removed until that process has
// ended; the next temporary file sweeps what ended processes left, and leaves a live one be.
void checkTemporariesSwept(const fs::path& scratch) {
    const auto left = exportTemporaries();
    const platform::TemporaryFile next(scratch / "next.xlsx");
    const auto afterNext = exportTemporaries();
    const platform::TemporaryFile another(scratch / "another.xlsx");
    std::error_code error;
    const bool kept = fs::exists(next.path(), error);
    report(left > 0 && afterNext == 1 && kept && exportTemporaries() == 2,
           "temporaries of ended exports swept",
           std::to_string(left) + " left, " + std::to_string(afterNext) + " after the next" +
               (kept ? "" : ", a live one swept too"));
}

// Why the temporary is held without the right to delete: the library's open by name would be
// refused then.
void showLibraryOpenBesideADeleteRight(const fs::path& scratch) {
    const fs::path file = scratch / "delete-right.tmp";
    const HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    FILE* library = _wfopen(file.c_str(), L"wb");
    std::printf("info the library's open of a file held with the right to delete: %s\n",
                library != nullptr ? "allowed" : std::strerror(errno));
    if (library != nullptr)
        std::fclose(library);
    CloseHandle(holder);
    // Built with MSVC, the library opens its output through minizip's Win32 functions, sharing
    // nothing; a mingw build goes through fopen, as above.
    const platform::TemporaryFile temp(scratch / "msvc.xlsx");
    const HANDLE msvcOpen =
        CreateFileW(temp.path().c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::printf("info the open of an MSVC build of the library beside a temporary file's hold: %s\n",
                msvcOpen != INVALID_HANDLE_VALUE
                    ? "allowed"
                    : platform::windows::systemError(GetLastError()).message.c_str());
    if (msvcOpen != INVALID_HANDLE_VALUE)
        CloseHandle(msvcOpen);
}

void checkNumericLocale() {
    // A comma locale makes the check bite; wine may lack it, then "C" stays.
    const char* set = std::setlocale(LC_NUMERIC, "French_France.1252");
    const std::string previous = set != nullptr ? set : "(none)";
    char text[32] = {};
    {
        const platform::ThreadCNumericLocale numeric;
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        report(numeric.error().code == 0, "numeric locale pinned", std::to_string(numeric.error().code));
        report(std::string(text) == "1.5", "numbers written with a decimal point", text);
    }
    const char* after = std::setlocale(LC_NUMERIC, nullptr);
    report(after != nullptr && previous == after, "numeric locale restored", previous);
    std::setlocale(LC_NUMERIC, "C");
}

void checkPages() {
    const std::size_t size = std::size_t{3} << 20;
    auto* block = static_cast<unsigned char*>(platform::allocatePages(size));
    report(block != nullptr && block[0] == 0 && block[size - 1] == 0, "pages allocated zero-filled",
           std::to_string(size) + " bytes");
    if (!block)
        return;
    for (std::size_t i = 0; i < size; i += 4096)
        block[i] = static_cast<unsigned char>(i / 4096);
    auto* grown = static_cast<unsigned char*>(platform::resizePages(block, size, 2 * size));
    bool kept = grown != nullptr && grown[2 * size - 1] == 0;
    for (std::size_t i = 0; kept && i < size; i += 4096)
        kept = grown[i] == static_cast<unsigned char>(i / 4096);
    report(kept, "pages grown with their content", std::to_string(2 * size) + " bytes");
    platform::freePages(grown ? grown : block, grown ? 2 * size : size);
}

// Address space reserved, committed a part at a time where it lies, and released whole: what
// arrays read while they grow stand on.
void checkReservation() {
    const std::size_t largest = platform::largestReservation();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    report(largest >= status.ullTotalPhys, "largest reservation at least the physical memory",
           std::to_string(largest) + " bytes");
    const std::size_t size = std::size_t{64} << 20;
    platform::PageReservation reserved(size);
    auto* const bytes = static_cast<unsigned char*>(reserved.data());
    report(bytes != nullptr && reserved.size() >= size && reserved.committed() == 0, "address space reserved",
           std::to_string(reserved.size()) + " bytes");
    if (!bytes)
        return;
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(bytes, &info, sizeof info);
    report(info.State == MEM_RESERVE, "reserved without memory", std::to_string(info.State));
    bool ok = reserved.commit(1000) && reserved.committed() >= 1000 && reserved.committed() < size;
    if (ok)
        std::memset(bytes, 0xAB, 1000);
    ok = ok && reserved.commit(std::size_t{40} << 20) && reserved.data() == bytes && bytes[999] == 0xAB &&
         bytes[1000] == 0 && bytes[(std::size_t{40} << 20) - 1] == 0;
    VirtualQuery(bytes + reserved.committed(), &info, sizeof info);
    ok = ok && info.State == MEM_RESERVE;
    report(ok, "reservation committed in place", std::to_string(reserved.committed()) + " bytes");
    const std::size_t committed = reserved.committed();
    report(!reserved.commit(reserved.size() + 1) && reserved.committed() == committed &&
               reserved.commit(reserved.size()),
           "no commit past the reservation", std::to_string(reserved.size()) + " bytes");
    platform::PageReservation machine(largest);
    report(machine.data() != nullptr && machine.commit(4096), "a reservation as large as the machine",
           std::to_string(largest) + " bytes");
}

fs::path scratchFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return {};
    return fs::path(temp) / ("mirtolo-check-" + std::to_string(GetCurrentProcessId()));
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr && argc == 3 && std::wstring(argv[1]) == L"--opened")
        return markOpened(argv[2]);
    if (argv != nullptr && argc == 4 && std::wstring(argv[1]) == L"--left-behind")
        return leaveBehind(argv[2], std::wstring(argv[3]) == L"copying");
    LocalFree(argv);

    checkFolder("roaming application-data folder", platform::roamingAppDataFolder());
    checkFolder("documents folder", platform::documentsFolder());

    const fs::path scratch = scratchFolder();
    std::error_code error;
    fs::create_directories(scratch, error);
    report(!scratch.empty() && !error, "scratch folder", utf8(scratch));
    if (scratch.empty() || error)
        return 1;

    const fs::path unassociated = scratch / "x.mirtolo-none-xyz";
    std::ofstream(unassociated) << "Mirtolo\n";

    checkOpen("missing file", scratch / "absent.xlsx", platform::OpenFileNotFound);
    checkOpen("file of a type with no association", unassociated, platform::OpenNoAssociation);

    checkFiles(scratch);
    checkLeftBehind(scratch);
    checkTemporariesSwept(scratch);
    showLibraryOpenBesideADeleteRight(scratch);
    checkNumericLocale();
    checkPages();
    checkReservation();
    checkSocketWait();
    checkOpenAssociated(scratch);
    showOpenIncomplete(scratch);

    // Windows answers 2 or 3 here depending on the version; only show it.
    bool atOnce = false;
    const int missingFolder = openCode(scratch / "absent-folder" / "x.xlsx", atOnce);
    std::printf("info file in a missing folder: code %d\n", missingFolder);

    fs::remove_all(scratch, error);
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
