#include "data/row_filer.h"

#include <utility>

RowFiler::RowFiler(ColumnStore& store)
    : m_store(store)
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

void RowFiler::file(const Batch& batch) {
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
