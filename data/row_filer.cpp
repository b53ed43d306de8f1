/*
 * Gathers lines of COPY text in one byte buffer and, once that holds 64 KiB, cuts them into fields
 * and appends these to the store column by column. The fields and text views point into the
 * buffer, so they hold only until the batch is cleared. After the last line the caller must call
 * finish(), or a partly filled batch never reaches the store.
 */
#include "data/row_filer.h"

#include "data/app_error.h"

#include <cstring>
#include <utility>

RowFiler::RowFiler(ColumnStore& store, std::vector<int> lineFields, size_t fieldCount,
                   std::function<void()> filed)
    : m_store(store)
    , m_lineFields(std::move(lineFields))
    , m_lineFieldCount(fieldCount)
    , m_filed(std::move(filed)) {
    // room for a whole batch at once: a batch grown line by line would be copied over and over
    m_bytes.reserve(BatchBytes + 4096);
    m_lengths.reserve(BatchBytes / 16);
}

void RowFiler::addLine(const char* line, size_t length) {
    if (length > 0 && line[length - 1] == '\n')
        --length;
    m_bytes.append(line, length);
    // Lines lie in m_bytes with nothing between them, so this length alone tells where one ends.
    m_lengths.push_back(static_cast<int32_t>(length));
    if (m_bytes.size() >= BatchBytes)
        fileBatch();
}

void RowFiler::finish() {
    // Counts lines, not bytes: a batch of empty lines has no bytes but still has rows.
    if (!m_lengths.empty())
        fileBatch();
}

void RowFiler::fileBatch() {
    const size_t lines = m_lengths.size();
    m_fields.resize(lines * m_lineFieldCount);
    char* line = m_bytes.data();
    // Every line is split before a column is touched, so a misshapen one throws with nothing of
    // its batch filed.
    for (size_t r = 0; r < lines; ++r) {
        char* const end = line + m_lengths[r];
        splitLine(line, end, m_fields.data() + r * m_lineFieldCount);
        line = end;
    }
    for (size_t c = 0; c < m_lineFields.size(); ++c)
        fileColumn(m_store.column(c), static_cast<size_t>(m_lineFields[c]), lines);
    m_store.commitRows(lines);
    m_bytes.clear();
    m_lengths.clear();
    // Runs after the commit and the clearing, so if it throws, a later finish() files no row
    // twice.
    if (m_filed)
        m_filed();
}

void RowFiler::fileColumn(Column& column, size_t field, size_t lines) {
    // Tested before unescaping, which would turn \N into a plain N; a text that really reads \N
    // arrives with its backslash doubled.
    const auto isNull = [](const std::pair<char*, size_t>& f) {
        return f.second == 2 && f.first[0] == '\\' && f.first[1] == 'N';
    };
    if (!column.isText()) {
        // Fields lie line by line: with three to a line, field 1 is found at 1, 4, 7.
        for (size_t f = field; f < m_fields.size(); f += m_lineFieldCount) {
            const auto [text, size] = m_fields[f];
            const bool null = isNull(m_fields[f]);
            column.append(null ? nullptr : text, null ? 0 : unescapeCopyText(text, size));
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
        // Only the last field may lack a tab after it: of three, "a, b" fails at the second and
        // "a, b, c, d" at the third.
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
    // Each escape shrinks from two bytes to one, so out never overtakes in: the four bytes a\tb
    // become three.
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
