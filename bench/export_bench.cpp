// bench_export [rows] [rounds] [folder]
//
// Writes an in-memory list shaped like the available units window (8 columns: a long article
// text from a few hundred values, a memo, floats, a date, short texts, an integer) twice per
// round: (a) through WorkbookWriter, with styles, merges and sizes, and (b) straight through
// libxlsxwriter in constant-memory mode with the same values and no formats at all, the
// floor any writer on that library pays. Prints wall times, the ratio a / b (best round of
// each) and the peak memory each write adds to what the process held before it.

#include "data/app_error.h"
#include "lists/export/export_rules.h"
#include "lists/export/sheet_source.h"
#include "lists/export/workbook_writer.h"
#include "lists/grid/grid_sheet_source.h"
#include "lists/grid/grid_table_view.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int columnCount = 8;

// Texts kept NUL-terminated in one arena, so the bare write can hand them to the library as
// they are; the writer gets views without the terminator, as the grid's store gives them.
class Arena {
public:
    // Returns an offset, not a pointer, because the vector may move its bytes as it grows. Offsets
    // have 32 bits, so the arena must stay below 4 GiB.
    uint32_t add(const std::string& text) {
        const auto offset = static_cast<uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back('\0');
        return offset;
    }
    const char* cstr(uint32_t offset) const { return m_bytes.data() + offset; }
    std::string_view view(uint32_t offset) const { return cstr(offset); }
    size_t bytes() const { return m_bytes.size(); }

private:
    std::vector<char> m_bytes;
};

// The generated list that both writes read, so (a) and (b) put out the same values. Rows hold
// arena offsets and plain numbers. The seed is fixed, so the same row count gives the same data in
// every run.
class BenchSource final : public SheetSource {
public:
    explicit BenchSource(size_t rows) {
        std::vector<uint32_t> articles, memos, types;
        for (int i = 0; i < 300; ++i)
            articles.push_back(m_arena.add("Tractor agricol model " + std::to_string(6000 + i * 7) +
                                           " cu incarcator frontal, cabina climatizata si priza de putere, "
                                           "varianta " +
                                           std::to_string(i)));
        for (int i = 0; i < 1000; ++i)
            memos.push_back(m_arena.add("MOD-" + std::to_string(10000 + i) + "\nserie sasiu " +
                                        std::to_string(i * 7919) + "\nmotor " + std::to_string(i * 31)));
        for (const char* t : {"NIR", "AVIZ", "FACT", "BON", "TRANSF"})
            types.push_back(m_arena.add(t));
        m_rows.reserve(rows);
        uint64_t seed = 12345;
        const auto next = [&seed] {
            // A linear congruential step that relies on unsigned overflow wrapping. The shift
            // keeps the top 31 bits, since the low bits of such a generator repeat after short
            // periods.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<uint32_t>(seed >> 33);
        };
        const int32_t firstDay = static_cast<int32_t>(QDate(2020, 1, 1).toJulianDay());
        for (size_t r = 0; r < rows; ++r) {
            Row row;
            row.article = articles[next() % articles.size()];
            // Rows 0, 7, 14 and so on get no memo and draw no number for it, so about one memo in
            // seven is null.
            row.memo = r % 7 == 0 ? noText : memos[next() % memos.size()];
            // Quarters from 0 to 3999 / 4 = 999.75, which a double holds exactly.
            row.balance = (next() % 4000) / 4.0;
            row.day = firstDay + static_cast<int32_t>(next() % 2000);
            row.type = types[next() % types.size()];
            // Different in every row, from D100000 on, unlike the other texts, which come from
            // small pools. This is the part of the arena that grows with the row count.
            row.number = m_arena.add("D" + std::to_string(100000 + r));
            row.scv = static_cast<int32_t>(next() % 1000);
            row.quantity = row.balance + (next() % 100) / 8.0;
            m_rows.push_back(row);
        }
    }

    // The order here is the column index that cell and writeBare use, and the length must match
    // columnCount, by which writeBare walks the headers. A column added or moved has to change in
    // all of them.
    std::vector<SheetColumn> columns() const override {
        return {{QStringLiteral("articol"), ColumnKind::Text, 350},
                {QStringLiteral("cod_model"), ColumnKind::Memo, 71},
                {QStringLiteral("cant_sold"), ColumnKind::Float, 61},
                {QStringLiteral("data_doc"), ColumnKind::Date, 57},
                {QStringLiteral("tip_doc"), ColumnKind::Text, 55},
                {QStringLiteral("nr_doc"), ColumnKind::Text, 100},
                {QStringLiteral("scv"), ColumnKind::Integer, 30},
                {QStringLiteral("cant"), ColumnKind::Float, 40}};
    }
    // The list is ungrouped, so row and groupText below have nothing to tell and return empty
    // values.
    int groupLevels() const override { return 0; }
    size_t rowCount() const override { return m_rows.size(); }
    SheetRow row(size_t) const override { return {}; }
    QString groupText(size_t) const override { return {}; }
    // The row index is not checked and must be below rowCount. Text cells are made from views into
    // the arena, which does not change after construction, so the views hold as long as the source
    // lives.
    SheetCell cell(size_t r, int c) const override {
        const Row& row = m_rows[r];
        switch (c) {
        case 0:
            return SheetCell::fromText(m_arena.view(row.article));
        case 1:
            return row.memo == noText ? SheetCell::null() : SheetCell::fromText(m_arena.view(row.memo));
        case 2:
            return SheetCell::fromNumber(row.balance);
        case 3:
            return SheetCell::fromJulianDay(row.day);
        case 4:
            return SheetCell::fromText(m_arena.view(row.type));
        case 5:
            return SheetCell::fromText(m_arena.view(row.number));
        case 6:
            return SheetCell::fromNumber(row.scv);
        // Column 7, and any index not named above.
        default:
            return SheetCell::fromNumber(row.quantity);
        }
    }
    int headerHeight() const override { return 22; }
    int rowHeight() const override { return 17; }
    // The lists' own style sheet, as an export from a list window writes it.
    SheetStyles styles() const override {
        return sheetStyles(GridTableViewStyleSheetDevExpress(), GridTableView::groupIndent());
    }

    // (b): the same cells, no formats, no sizes, nulls left out.
    void writeBare(const char* path) const {
        lxw_workbook_options options = {};
        // In this mode the library keeps only the current row in memory and writes it out when a
        // later one begins, so the cells must be written row by row from the top, as the loops
        // below do.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path, &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "UnitatiNealocate");
        const std::vector<SheetColumn> heads = columns();
        for (int c = 0; c < columnCount; ++c)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), heads[c].header.toUtf8().constData(),
                                   nullptr);
        for (size_t r = 0; r < m_rows.size(); ++r) {
            const Row& row = m_rows[r];
            // Sheet row 0 holds the headers, so list row 0 goes to sheet row 1.
            const auto at = static_cast<lxw_row_t>(r + 1);
            worksheet_write_string(sheet, at, 0, m_arena.cstr(row.article), nullptr);
            if (row.memo != noText)
                worksheet_write_string(sheet, at, 1, m_arena.cstr(row.memo), nullptr);
            worksheet_write_number(sheet, at, 2, row.balance, nullptr);
            // Excel dates are numbers. With no format given, the cell shows the bare serial
            // instead of a date.
            worksheet_write_number(sheet, at, 3, exportrules::excelDateSerial(row.day), nullptr);
            worksheet_write_string(sheet, at, 4, m_arena.cstr(row.type), nullptr);
            worksheet_write_string(sheet, at, 5, m_arena.cstr(row.number), nullptr);
            worksheet_write_number(sheet, at, 6, row.scv, nullptr);
            worksheet_write_number(sheet, at, 7, row.quantity, nullptr);
        }
        // Closing assembles the file and frees the workbook, so its time belongs to the measured
        // write and book must not be used afterwards.
        if (workbook_close(book) != LXW_NO_ERROR) {
            std::fprintf(stderr, "bare write failed\n");
            std::exit(1);
        }
    }

    size_t bytes() const { return m_arena.bytes() + m_rows.capacity() * sizeof(Row); }

private:
    // Marks a missing memo. No text can start at this offset while the arena stays within its
    // 32-bit range.
    static constexpr uint32_t noText = UINT32_MAX;
    struct Row {
        uint32_t article, memo, type, number;
        int32_t day, scv;
        double balance, quantity;
    };
    Arena m_arena;
    std::vector<Row> m_rows;
};

// Kibibytes of a /proc/self/status line ("VmRSS", "VmHWM").
long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        // In a line such as "VmRSS:   12345 kB" the colon in the prefix keeps a key from matching
        // a longer name; strtol then skips the blanks and stops at the unit, giving 12345.
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    // The file could not be read or has no such line.
    return -1;
}

// Processor seconds (user and system) the process has used.
double cpuSeconds() {
    // RUSAGE_SELF adds up all threads of the process, so the processor time of a write can exceed
    // its wall time when several threads work at once.
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
    double seconds = 0;
    double cpu = 0;
    long extraKiB = 0;
    long long fileBytes = 0;
};

// Runs one write and gathers its figures. The file name serves only to read the size, once the
// write has returned and the file is complete.
Run measure(const std::function<void()>& write, const QString& file) {
    // Reset the peak to the current size, so VmHWM afterwards is the peak of this write.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The temporary stream above closes at the end of its statement, so the reset has been handed
    // to the kernel before this reading.
    const long before = statusKiB("VmRSS");
    const double cpuStart = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    write();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Run run;
    run.seconds = took.count();
    run.cpu = cpuSeconds() - cpuStart;
    // Subtracting the earlier size leaves out the source and whatever else was resident. Memory
    // the heap kept from a previous write is in that size too, so a later round can show a smaller
    // increase.
    run.extraKiB = statusKiB("VmHWM") - before;
    run.fileBytes = QFileInfo(file).size();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 rows, which writes only the header. The round count is
    // raised to at least 1, so the best figures below always come from a real run.
    const size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    // Without a folder argument both files go away with this directory when main returns; in a
    // given folder they stay, and each round writes over the last.
    QTemporaryDir temp;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temp.path();
    const QString styledFile = QDir(folder).filePath(QStringLiteral("UnitatiNealocate.xlsx"));
    const QString bareFile = QDir(folder).filePath(QStringLiteral("bare.xlsx"));

    const auto built = std::chrono::steady_clock::now();
    // Built once, outside both measurements, and const, so no write can change what the next one
    // reads.
    const BenchSource source(rows);
    const std::chrono::duration<double> building = std::chrono::steady_clock::now() - built;
    std::printf("rows %zu, source %.1f MiB built in %.2f s, writing into %s\n", rows,
                source.bytes() / 1048576.0, building.count(), qPrintable(folder));

    // Larger than any real time, so the first round replaces them.
    double bestStyled = 1e300, bestBare = 1e300, bestStyledCpu = 1e300, bestBareCpu = 1e300;
    long peakStyled = 0, peakBare = 0;
    try {
        for (int round = 1; round <= rounds; ++round) {
            // The library takes the path as bytes in the file system's encoding. The array is a
            // named local because the pointer passed to writeBare must stay valid during the call.
            const QByteArray bare = QFile::encodeName(bareFile);
            const Run b = measure([&] { source.writeBare(bare.constData()); }, bareFile);
            const Run a = measure([&] { WorkbookWriter(source).write(styledFile); }, styledFile);
            std::printf(
                "round %d: (a) writer %.2f s wall, %.2f s cpu, +%.1f MiB peak, %.1f MiB file | (b) bare "
                "%.2f s wall, %.2f s cpu, +%.1f MiB peak, %.1f MiB file\n",
                round, a.seconds, a.cpu, a.extraKiB / 1024.0, a.fileBytes / 1048576.0, b.seconds, b.cpu,
                b.extraKiB / 1024.0, b.fileBytes / 1048576.0);
            std::fflush(stdout);
            // Times keep the lowest round, since other work on the machine can slow a round down;
            // memory keeps the highest, since the target is a limit on the peak.
            bestStyled = std::min(bestStyled, a.seconds);
            bestBare = std::min(bestBare, b.seconds);
            bestStyledCpu = std::min(bestStyledCpu, a.cpu);
            bestBareCpu = std::min(bestBareCpu, b.cpu);
            peakStyled = std::max(peakStyled, a.extraKiB);
            peakBare = std::max(peakBare, b.extraKiB);
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The two bests may come from different rounds. With 6.00 s for (a) and 5.00 s for (b) the
    // ratio is 1.200, just within the target.
    std::printf("best wall: (a) %.2f s, (b) %.2f s, ratio a/b %.3f (target <= 1.2)\n", bestStyled, bestBare,
                bestStyled / bestBare);
    std::printf("best cpu:  (a) %.2f s, (b) %.2f s, ratio a/b %.3f\n", bestStyledCpu, bestBareCpu,
                bestStyledCpu / bestBareCpu);
    std::printf("peak extra memory: (a) %.1f MiB, (b) %.1f MiB (target < 64 MiB)\n", peakStyled / 1024.0,
                peakBare / 1024.0);
    return 0;
}
