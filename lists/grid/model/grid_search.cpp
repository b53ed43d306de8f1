/*
 * Finds the next cell whose shown text contains a text, treating the grid as one ring of cells
 * numbered row by row. findInGrid() walks the ring and asks one matcher per shown column, which
 * remembers its answers per distinct value. GridSearch does that walk at once for a small grid,
 * otherwise as a Job on a frozen copy in its background task. One job runs while at most one waits
 * in m_next, and ended() decides whether to start the waiting one, repeat the search on changed
 * rows or emit the answer.
 */
#include "lists/grid/model/grid_search.h"

#include "data/background_task.h"
#include "data/task_control.h"
#include "lists/grid/model/grid_filter.h"
#include "lists/grid/model/grid_model.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Whether the cells of one grid column contain the text, remembered per distinct value.
class CellMatcher {
public:
    // The needle must be folded already and must outlive the matcher, which keeps only a reference
    // to it.
    CellMatcher(const GridModel& model, int column, const std::string& needle)
        : m_model(model)
        , m_column(column)
        , m_bound(model.boundColumn(column))
        , m_needle(needle) {
        // One slot per dictionary id, so that textMatches() can index by id directly.
        if (m_bound && m_bound->isText())
            m_byId.assign(m_bound->dictionary().size(), kUnknown);
    }

    bool matches(int row) {
        if (!m_bound)
            return false;
        const auto record = static_cast<size_t>(m_model.record(row));
        if (m_bound->isNull(record))
            return false;
        if (m_bound->isText())
            return textMatches(m_bound->textId(record));
        return valueMatches(row, record);
    }

private:
    static constexpr signed char kUnknown = -1;
    // Numbers and dates repeat too, but a column of prices may hold millions of values: only
    // so many are remembered.
    static constexpr size_t kRememberedValues = 65536;

    bool contains(std::string_view utf8) {
        // One buffer serves every call; without the clear, an earlier cell's text would still be
        // in it and could match.
        m_folded.clear();
        appendFoldedUtf8(utf8, m_folded);
        return std::search(m_folded.begin(), m_folded.end(), m_needle.begin(), m_needle.end()) !=
               m_folded.end();
    }

    bool textMatches(uint32_t id) {
        signed char& known = m_byId[id];
        if (known == kUnknown)
            known = contains(m_bound->dictionary().view(id)) ? 1 : 0;
        return known == 1;
    }

    // As the screen shows it: the locale's digits, the short date format.
    bool valueMatches(int row, size_t record) {
        const double key = m_bound->number(record);
        // Keyed by the bits, since a NaN is unequal even to itself and would never be found again
        // as a double.
        uint64_t bits = 0;
        std::memcpy(&bits, &key, sizeof bits);
        if (const auto it = m_byValue.find(bits); it != m_byValue.end())
            return it->second;
        const bool found = contains(m_model.displayText(row, m_column).toStdString());
        // Past the limit a new value is still tested, only not remembered: the answer is the same,
        // just slower.
        if (m_byValue.size() < kRememberedValues)
            m_byValue.emplace(bits, found);
        return found;
    }

    const GridModel& m_model;
    int m_column;
    const Column* m_bound;
    const std::string& m_needle;
    std::vector<signed char> m_byId;
    std::unordered_map<uint64_t, bool> m_byValue;
    LargeVector<char> m_folded;
};

} // namespace

FindResult findInGrid(const GridModel& model, const FindRequest& request) {
    const std::string needle = foldedUtf8(request.text);
    const std::vector<int> columns = model.shownColumns();
    const auto width = columns.size();
    const auto total = static_cast<size_t>(std::max(model.rowCount(), 0)) * width;
    // Also keeps the divisions by total and width below from dividing by zero when no column is
    // shown.
    if (needle.empty() || total == 0)
        return {};
    std::vector<CellMatcher> matchers;
    matchers.reserve(width);
    for (int c : columns)
        matchers.emplace_back(model, c, needle);
    const auto at = std::find(columns.begin(), columns.end(), request.from.column);
    // A start column that is not shown counts as the leftmost one; a start row out of range begins
    // at cell 0 whatever the column.
    const size_t startColumn = at == columns.end() ? 0 : static_cast<size_t>(at - columns.begin());
    const size_t start = request.from.row < 0 || request.from.row >= model.rowCount()
                             ? 0
                             : static_cast<size_t>(request.from.row) * width + startColumn;
    const size_t first = request.includeStart || request.from.row < 0 ? 0 : 1;
    // With 12 cells, k runs 0 to 11 when the start cell is looked at first, and 1 to 12 when it is
    // skipped, so that it comes last. Either way each cell is visited once.
    const size_t last = first == 0 ? total - 1 : total; // round to the start cell again
    for (size_t k = first; k <= last; ++k) {
        if (k % 4096 == 0)
            stopIfCancelled();
        // Backward with total 12 and start 2, k = 3 gives (2 + 12 - 3) % 12 = 11, the last cell.
        // Adding total first keeps the unsigned difference from going below zero.
        const size_t cell = request.forward ? (start + k) % total : (start + total - k % total) % total;
        const auto row = static_cast<int>(cell / width);
        // Group rows still take up width numbers in the ring, so that dividing by width gives the
        // display row.
        if (model.rowKind(row) == GridModel::RowKind::Group)
            continue;
        if (matchers[cell % width].matches(row)) {
            // Forward from 10 of 12 cells, k = 2 reaches cell 0 and has wrapped; backward from 2,
            // k = 2 is still cell 0 and k = 3 has wrapped.
            const bool wrapped = request.forward ? start + k >= total : k > start;
            return {true, {row, columns[cell % width]}, wrapped};
        }
    }
    return {};
}

// ---- GridSearch -------------------------------------------------------------------------------

// A search beside the window thread: the rows as they were asked about, frozen, and its answer.
struct GridSearch::Job {
    FindRequest request;
    std::shared_ptr<const GridModel> rows; // made and dropped on the window thread
    FindResult result;
};

GridSearch::GridSearch(GridModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_task(new BackgroundTask(this)) {
    connect(m_task, &BackgroundTask::finished, this, &GridSearch::ended);
    // Display rows found in rows no longer shown would point at other records.
    connect(&m_model, &GridModel::aboutToChangeRows, this, [this] {
        if (!searching())
            return;
        // The flag outlasts the start of a job waiting in m_next, whose frozen rows are stale too,
        // so that one is also repeated when it ends.
        m_restart = true;
        m_task->cancel();
    });
}

GridSearch::~GridSearch() {
    m_task->stop();
}

bool GridSearch::searching() const {
    return m_task->running() || m_next;
}

void GridSearch::cancel() {
    m_task->cancel();
    // Left set, these would make ended() start another search once the stopped task winds down.
    m_next.reset();
    m_restart = false;
}

void GridSearch::find(FindRequest request) {
    cancel();
    if (m_model.arriving()) // searched once the whole result is in, as it is exported
        return;
    const auto cells = static_cast<size_t>(m_model.rowCount()) * m_model.shownColumns().size();
    if (cells < m_besideCells) {
        // Here finished() is emitted before find() returns.
        const FindResult result = findInGrid(m_model, request);
        emit finished(request, result);
        return;
    }
    auto job = std::make_shared<Job>(
        Job{std::move(request), std::shared_ptr<const GridModel>(m_model.frozenCopy()), {}});
    if (m_task->running())
        m_next = std::move(job); // once the cancelled one has stopped, within milliseconds
    else
        start(std::move(job));
}

void GridSearch::start(std::shared_ptr<Job> job) {
    m_running = job;
    m_task->start([job = std::move(job)] { job->result = findInGrid(*job->rows, job->request); });
}

void GridSearch::ended() {
    const std::shared_ptr<Job> job = std::exchange(m_running, nullptr);
    if (m_next) {
        start(std::exchange(m_next, nullptr));
        return;
    }
    if (m_restart && job) {
        m_restart = false;
        FindRequest again = job->request;
        // The rows may be fewer now: row 40 of a grid cut to 10 becomes row 9, and with no rows it
        // becomes -1, no start cell.
        again.from.row = std::min(again.from.row, m_model.rowCount() - 1);
        find(std::move(again));
        return;
    }
    if (job && m_task->succeeded())
        emit finished(job->request, job->result);
}
