#include "data/row_filer.h"

#include "data/app_error.h"

#include <cstring>
#include <utility>

RowFiler::RowFiler(ColumnStore& store)
    : m_store(store)
    , m_thread([this] { run(); }) {
    reserveBatch();
}

RowFiler::RowFiler(ColumnStore& store, std::vector<int> lineFields, size_t fieldCount)
    : m_store(store)
    , m_lines(true)
    , m_lineFields(std::move(lineFields))
    , m_lineFieldCount(fieldCount)
    , m_thread([this] { run(); }) {
    reserveBatch();
}

RowFiler::~RowFiler() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queued.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void RowFiler::add(const PGresult& rows, const std::vector<int>& fieldOf) {
    PGresult* r = const_cast<PGresult*>(&rows); // libpq's getters take no const
    const int count = PQntuples(r);
    for (int row = 0; row < count; ++row) {
        for (const int f : fieldOf) {
            // a null reads as an empty value, so only empty values are asked about null
            const int length = PQgetlength(r, row, f);
            if (length == 0 && PQgetisnull(r, row, f)) {
                m_filling.lengths.push_back(-1);
                continue;
            }
            m_filling.bytes.append(PQgetvalue(r, row, f), static_cast<size_t>(length));
            m_filling.lengths.push_back(length);
        }
        if (m_filling.bytes.size() >= BatchBytes)
            handOver();
    }
}

void RowFiler::addLine(const char* line, size_t length) {
    if (length > 0 && line[length - 1] == '\n')
        --length;
    m_filling.bytes.append(line, length);
    m_filling.lengths.push_back(static_cast<int32_t>(length));
    if (m_filling.bytes.size() >= BatchBytes)
        handOver();
}

void RowFiler::handOver() {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queued.size() < MaxQueued || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_queued.push_back(std::move(m_filling)); // leaves it empty
        if (!m_spare.empty()) {
            m_filling = std::move(m_spare.back()); // its room serves again
            m_spare.pop_back();
        }
    }
    m_changed.notify_all();
    m_filling.bytes.clear();
    m_filling.lengths.clear();
    reserveBatch();
}

// Room for a whole batch at once: a batch grown value by value would be copied over and over.
void RowFiler::reserveBatch() {
    m_filling.bytes.reserve(BatchBytes + 4096);
    m_filling.lengths.reserve(BatchBytes / 8);
}

void RowFiler::finish() {
    if (!m_filling.lengths.empty())
        handOver();
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_filingDone; });
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void RowFiler::run() {
    std::unique_lock lock(m_mutex);
    while (!m_failure) {
        m_changed.wait(lock, [&] { return !m_queued.empty() || m_closed; });
        if (m_queued.empty())
            break;
        Batch batch = std::move(m_queued.front());
        m_queued.pop_front();
        lock.unlock();
        m_changed.notify_all(); // room in the queue
        std::exception_ptr failure;
        try {
            file(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        m_spare.push_back(std::move(batch));
    }
    m_filingDone = true;
    lock.unlock();
    m_changed.notify_all();
}

void RowFiler::file(Batch& batch) {
    if (m_lines)
        fileLines(batch);
    else
        fileValues(batch);
}

void RowFiler::fileValues(const Batch& batch) {
    const size_t columns = m_store.columnCount();
    const char* text = batch.bytes.data();
    for (size_t v = 0; v < batch.lengths.size();) {
        for (size_t c = 0; c < columns; ++c, ++v) {
            const int32_t length = batch.lengths[v];
            if (length < 0) {
                m_store.column(c).append(nullptr, 0);
                continue;
            }
            m_store.column(c).append(text, static_cast<size_t>(length));
            text += length;
        }
        m_store.commitRow();
    }
}

// Splits every line of the batch first, then files it column by column: one column's
// dictionary stays in the cache while its values go in, where row by row the dictionaries of
// all the columns would take turns evicting each other.
void RowFiler::fileLines(Batch& batch) {
    const size_t lines = batch.lengths.size();
    m_fields.resize(lines * m_lineFieldCount);
    char* line = batch.bytes.data();
    for (size_t r = 0; r < lines; ++r) {
        char* const end = line + batch.lengths[r];
        splitLine(line, end, &m_fields[r * m_lineFieldCount]);
        line = end;
    }
    for (size_t c = 0; c < m_lineFields.size(); ++c)
        fileColumn(m_store.column(c), static_cast<size_t>(m_lineFields[c]), lines);
    m_store.commitRows(lines);
}

void RowFiler::fileColumn(Column& column, size_t field, size_t lines) {
    const auto isNull = [](const std::pair<char*, size_t>& f) {
        return f.second == 2 && f.first[0] == '\\' && f.first[1] == 'N';
    };
    if (!column.isText()) {
        for (size_t f = field; f < m_fields.size(); f += m_lineFieldCount) {
            const auto [text, size] = m_fields[f];
            column.append(isNull(m_fields[f]) ? nullptr : text, unescapeCopyText(text, size));
        }
        return;
    }
    m_texts.resize(lines);
    for (size_t r = 0, f = field; r < lines; ++r, f += m_lineFieldCount) {
        const auto [text, size] = m_fields[f];
        m_texts[r] =
            isNull(m_fields[f]) ? std::string_view() : std::string_view(text, unescapeCopyText(text, size));
    }
    column.appendTexts(m_texts.data(), lines);
}

void RowFiler::splitLine(char* line, char* end, std::pair<char*, size_t>* fields) const {
    char* field = line;
    for (size_t f = 0; f < m_lineFieldCount; ++f) {
        auto* tab = static_cast<char*>(std::memchr(field, '\t', static_cast<size_t>(end - field)));
        if ((tab == nullptr) != (f + 1 == m_lineFieldCount))
            throw AppError(QStringLiteral("The server sent a row of another shape than its columns"));
        char* const stop = tab ? tab : end;
        fields[f] = {field, static_cast<size_t>(stop - field)};
        field = stop + 1;
    }
}

size_t unescapeCopyText(char* text, size_t length) {
    char* out = static_cast<char*>(std::memchr(text, '\\', length));
    if (!out)
        return length;
    const char* in = out;
    const char* const end = text + length;
    while (in < end) {
        if (*in != '\\') {
            *out++ = *in++;
            continue;
        }
        if (++in == end)
            break; // a backslash the server never ends a field with
        switch (const char c = *in++) {
        case 'b':
            *out++ = '\b';
            break;
        case 'f':
            *out++ = '\f';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        case 'v':
            *out++ = '\v';
            break;
        default:
            *out++ = c;
        }
    }
    return static_cast<size_t>(out - text);
}
