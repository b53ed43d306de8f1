#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// What differs between Windows and POSIX desktops, behind one plain C++ interface so that
// the Windows side also builds without Qt.
namespace platform {

// The user's roaming application-data folder (Windows) or XDG configuration folder
// (POSIX: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config). Empty when it cannot
// be determined.
std::filesystem::path roamingAppDataFolder();

// The user's Documents folder (POSIX: XDG_DOCUMENTS_DIR of user-dirs.dirs in the configuration
// folder, else ~/Documents). Empty when it cannot be determined.
std::filesystem::path documentsFolder();

// Result codes of opening a file, as the Windows shell reports them; above 32 means opened.
enum OpenResult : int {
    OpenOutOfResources = 0,
    OpenFileNotFound = 2,
    OpenPathNotFound = 3,
    OpenAccessDenied = 5,
    OpenOutOfMemory = 8,
    OpenShareViolation = 26,
    OpenAssociationIncomplete = 27,
    OpenNoAssociation = 31,
    OpenDone = 42,
};

// Opens the file with the application the desktop associates with its type. done receives
// the result code: at once on Windows; on POSIX, checks that fail are reported at once and
// the opener's own outcome when it ends, from the event loop, without blocking the caller.
//
// ownerWindow is the native handle of the window that owns any dialog the shell shows (an
// HWND on Windows, such as QWidget::winId()), or null; POSIX ignores it. On POSIX a running
// QCoreApplication event loop is needed for the outcome to arrive. done must not throw.
void openWithAssociatedApplication(const std::filesystem::path& file, void* ownerWindow,
                                   std::function<void(int)> done);

// The file a chain of symbolic links ends at (the path itself when it is no link): replacing
// a link would cut it, so the file it names is the one to replace, as writing in place would.
std::filesystem::path linkedFile(std::filesystem::path file);

// Why a file operation failed: the system's code (errno on POSIX, GetLastError() on Windows)
// and the system's own text for it, in UTF-8. A code of 0 means it did not fail.
struct SystemError {
    int code = 0;
    std::string message;

    explicit operator bool() const { return code != 0; }
};

// Waits until the socket has data to read: 1 when it has, 0 when the time ran out first,
// -1 on an error, which error then holds (errno on POSIX, WSAGetLastError() on Windows).
int waitReadable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error);
// The same for room to write, as a connection being made needs.
int waitWritable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error);

// Zero-filled memory for the large arrays of a result (a column of a million rows), straight
// from the system: on Linux in huge pages where the system offers them, since a million-row
// result read into small pages spends more time in page faults than in reading. nullptr when
// the system has no memory to give. freePages takes the size allocatePages was asked for.
void* allocatePages(std::size_t bytes);
void freePages(void* block, std::size_t bytes);
// Grows or shrinks a block of allocatePages, keeping its content: on Linux by moving pages
// rather than copying bytes. nullptr when there is no memory (the block is then left whole).
void* resizePages(void* block, std::size_t oldBytes, std::size_t newBytes);

// Runs work on a thread of its own that nobody waits for (a cancel request to the server, a
// connection step left to run out). On Windows the thread is the system's own: the POSIX threads
// of mingw-w64 now and then lose a thread detached before it was first scheduled, whose work then
// never runs. work must not throw.
void runDetached(std::function<void()> work);

// Gives the system back the whole pages inside a block about to be freed, a piece at a time.
// Freeing hundreds of megabytes at once holds the process's address space for a tenth of a
// second, and any thread that maps memory meanwhile (the window thread making a small array)
// waits for it; pieces let it in between. POSIX only: the Windows heap frees as it does.
void discardPages(void* block, std::size_t bytes);

// Address space for an array that must never move while it grows, because another thread
// reads it meanwhile: reserved whole without memory behind it, then backed by memory from its
// start as the array grows (on Linux with the huge-page hint allocatePages gives), released
// whole when destroyed. Memory committed is only taken from the system as it is written.
class PageReservation {
public:
    PageReservation() = default;
    // Reserves at least bytes of address space; data() is nullptr when the system refuses.
    explicit PageReservation(std::size_t bytes);
    ~PageReservation();
    PageReservation(PageReservation&& other) noexcept { swap(other); }
    PageReservation& operator=(PageReservation&& other) noexcept {
        PageReservation(std::move(other)).swap(*this);
        return *this;
    }
    void swap(PageReservation& other) noexcept;

    void* data() const { return m_block; }
    std::size_t size() const { return m_size; }
    // How many bytes from the start may be used (zero-filled until written).
    std::size_t committed() const { return m_committed; }
    // Makes at least the first bytes usable, rounded up to the system's unit (huge pages
    // from a huge page on); false when they lie past the reservation or the system has no
    // memory to give (what was committed stays).
    bool commit(std::size_t bytes);

private:
    void* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_committed = 0;
};

// The most memory this machine could ever hold for one process: physical memory plus swap
// (POSIX), the system's commit limit (Windows). What a reservation for an array of unknown
// size takes. A ThreadSanitizer build, whose memory layout leaves mappings 1.5 TiB of address
// space, takes at most 1 GiB: the arrays of all the results a test holds must fit in it.
std::size_t largestReservation();

// Reads at most maxBytes bytes of the file into bytes, holding it meanwhile so that other
// programs may read it but replaceFileContents cannot replace it.
SystemError readFileShared(const std::filesystem::path& file, std::size_t maxBytes, std::string& bytes);

// Writes bytes to a new temporary file in the target's folder, flushes it to disk and puts it
// in the target's place, so that a failure at any step leaves the previous file whole. A
// symbolic link is followed: the file it names is replaced. An existing target must be
// writable and held by no other reader or writer of this kind. Where the folder refuses new
// files but the file may be written, the file is rewritten in place and flushed instead.
SystemError replaceFileContents(const std::filesystem::path& file, std::string_view bytes);

// Until destroyed, the calling thread formats and reads numbers by the C locale's rules (a '.'
// decimal point) and keeps the rest of its locale. Check error() once constructed.
class ThreadCNumericLocale {
public:
    ThreadCNumericLocale();
    ~ThreadCNumericLocale();
    ThreadCNumericLocale(const ThreadCNumericLocale&) = delete;
    ThreadCNumericLocale& operator=(const ThreadCNumericLocale&) = delete;

    const SystemError& error() const { return m_error; }

    struct State;

private:
    std::unique_ptr<State> m_state;
    SystemError m_error;
};

// What quitting does with a file that work left half made in a step it cannot stop: a file the
// work created is removed, one that was there before is emptied. Made by the file's holder, it
// still reaches the file once the holder is out of reach (on a thread left to run out), through
// a hold of its own where the system needs one: Windows removes no file by name while another
// has it open, but marks it through a handle, and the name goes at the latest with the process.
class LeftoverFile {
public:
    ~LeftoverFile();
    LeftoverFile(const LeftoverFile&) = delete;
    LeftoverFile& operator=(const LeftoverFile&) = delete;

    // Quietly, from any thread, and as often as asked: the work may have made the file again.
    void remove() const noexcept;

private:
    friend class TemporaryFile;
    friend class HeldFile;
    LeftoverFile(std::filesystem::path path, std::intptr_t handle, bool keepEmpty);

    std::filesystem::path m_path;
    std::intptr_t m_handle; // its own hold on the open file, or -1
    bool m_keepEmpty;
};

// A new empty file, beside target when its folder allows (on the disk the target is bound
// for), else in the system's temporary folder; removed again when destroyed. Other code may
// open it by path() and write it while it is held here. Check error() once constructed.
//
// On Windows it is always in the system's temporary folder: code that opens it by name without
// sharing the right to delete (the C library's fopen) keeps anyone from removing it until that
// code, or its process, lets it go. What a process that ended left there goes with the next
// temporary file made.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const SystemError& error() const { return m_error; }
    const std::filesystem::path& path() const { return m_path; }
    // The descriptor (POSIX) or HANDLE (Windows), -1 when not open.
    std::intptr_t handle() const { return m_handle; }
    // What quitting removes while the file is still being written (on Windows not before the
    // process has ended; see above).
    std::shared_ptr<const LeftoverFile> leftover() const;

private:
    std::filesystem::path m_path;
    std::intptr_t m_handle = -1;
    SystemError m_error;
};

// A file created, or emptied, and held with exclusive access until filled: emptied only once
// no other program holds it, so such a file is left as it was. Check error() once constructed.
// On POSIX the hold is an advisory lock, as exclusive as the system allows.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& file);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const SystemError& error() const { return m_error; }
    // Copies the whole of source in, from its start, and lets the file go. On any failure the
    // file is left empty, never holding part of the content. betweenBlocks runs before each
    // block is written: should it throw, the copy stops there, the file is left empty and still
    // held (for discard()), and the exception goes on.
    SystemError fillFrom(const TemporaryFile& source, const std::function<void()>& betweenBlocks = {});
    // Lets the file go unfilled: removed when this hold created it, else left empty.
    void discard();
    bool created() const { return m_created; }
    // What quitting does with the file before it is filled: as discard() does, through a hold
    // of its own.
    std::shared_ptr<const LeftoverFile> leftover() const;

private:
    std::filesystem::path m_path;
    std::intptr_t m_handle = -1;
    bool m_created = false;
    SystemError m_error;
};

// For tests only: HeldFile::fillFrom copies in blocks of blockBytes and runs pause before it
// writes each, as a slow (network) folder takes its time; an empty pause restores the usual
// copy. Set it while no file is being filled.
void slowFillForTests(std::size_t blockBytes, std::function<void()> pause);

} // namespace platform
