/*
 * Holds the sign-in form's company and username in a table document that can carry a journal of
 * changes. load() or readDocument() fills the document, and open() makes the built-in one usable
 * without a file. Edits collect in m_pending, apart from the table, until prepareSave() posts them
 * to the first row not deleted, or to a new row if there is none. save() posts, then writes the
 * whole document.
 */
#include "signin/login_store.h"

#include "data/app_error.h"
#include "signin/login_store_file.h"
#include "signin/login_store_reader.h"
#include "signin/login_store_writer.h"

#include <algorithm>
#include <limits>

namespace {

// Current values win because a changed record holds its new values there and may still keep the
// old ones in original. Null means the record has neither.
const StoreValues* shownValues(const StoreRecord& record) {
    if (record.current)
        return &*record.current;
    if (record.original)
        return &*record.original;
    return nullptr;
}

// Returns the index of the first column with that name, ignoring case. A missing column or another
// data type throws, so a returned index is always valid for this table.
int bindColumn(const StoreTable& table, const QString& field) {
    for (int i = 0; i < int(table.columns.size()); ++i) {
        const StoreColumn& column = table.columns[std::size_t(i)];
        if (column.name.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (column.dataType.compare(QLatin1String("WideString"), Qt::CaseInsensitive) != 0) {
            const QString actual = column.dataType.isEmpty() ? QStringLiteral("Unknown") : column.dataType;
            throw AppError(
                QStringLiteral("dsLogin: Type mismatch for field '%1', expecting: WideString actual: %2")
                    .arg(field, actual));
        }
        return i;
    }
    throw AppError(QStringLiteral("dsLogin: Field '%1' not found").arg(field));
}

} // namespace

LoginStore::LoginStore() {
    reset();
}

// Columns 0 and 1 stand for company and username in the built-in document; readDocument() replaces
// them with the positions it finds.
void LoginStore::reset() {
    m_document = builtInLoginDocument();
    m_open = false;
    m_companyColumn = 0;
    m_usernameColumn = 1;
    m_keepChanges = false;
    m_highestRowId = -1;
    m_editing = Editing::None;
    m_editRow = -1;
    m_pending.clear();
    m_changed = false;
}

void LoginStore::load(const QString& path) {
    // Done before the file is read, so a read that throws leaves the built-in document, closed,
    // and not the previous file's data.
    reset();
    readDocument(readLoginStoreFile(path, kMaxLoginStoreDocumentBytes));
}

void LoginStore::readDocument(const QByteArray& bytes) {
    reset();
    // Parsing and both column look-ups can throw, so they work on a local document. The members
    // change only when all have succeeded.
    StoreDocument document = readLoginStoreDocument(bytes);
    const int company = bindColumn(document.table, QStringLiteral("company"));
    const int username = bindColumn(document.table, QStringLiteral("username"));

    m_document = std::move(document);
    m_companyColumn = company;
    m_usernameColumn = username;
    // A document that arrives with journal entries goes on recording changes; one without has its
    // rows overwritten in place by post().
    m_keepChanges = !m_document.journal.changes.empty();
    for (const StoreRecord& record : m_document.table.rows) {
        if (record.rowId)
            m_highestRowId = std::max(m_highestRowId, *record.rowId);
    }
    m_open = true;
}

void LoginStore::open() {
    m_open = true;
}

int LoginStore::firstShownRow() const {
    const auto& rows = m_document.table.rows;
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [](const StoreRecord& record) { return record.state != RowState::Deleted; });
    return it == rows.end() ? -1 : int(it - rows.begin());
}

QString LoginStore::text(int column) const {
    if (!m_open)
        return {};
    const StoreValues* values = nullptr;
    // During an edit the pending values are shown, so the form reads back what was typed before
    // anything is posted.
    if (m_editing != Editing::None) {
        values = &m_pending;
    } else if (const int row = firstShownRow(); row >= 0) {
        values = shownValues(m_document.table.rows[std::size_t(row)]);
    }
    const QString* value = values ? findValue(*values, column) : nullptr;
    return value ? *value : QString();
}

// Starts from a copy of the shown row, so columns the form doesn't edit keep their values when
// post() writes the whole set back. Calls during an edit do nothing, which protects text already
// typed.
void LoginStore::beginEdit() {
    if (m_editing != Editing::None)
        return;
    m_editRow = firstShownRow();
    m_pending.clear();
    if (m_editRow < 0) {
        m_editing = Editing::Insert;
    } else {
        m_editing = Editing::Edit;
        if (const StoreValues* values = shownValues(m_document.table.rows[std::size_t(m_editRow)]))
            m_pending = *values;
    }
    m_changed = false;
}

void LoginStore::fieldEdited(LoginField field, const QString& text) {
    if (!m_open)
        return;
    // Must come before m_changed is set, since starting an edit clears that flag.
    beginEdit();
    const int column = field == LoginField::Company ? m_companyColumn : m_usernameColumn;
    const qint64 size = m_document.table.columns[std::size_t(column)].size;
    QString value = text;
    if (size > 0 && value.size() > size) {
        value.truncate(qsizetype(size));
        // Size counts UTF-16 units. If a cut at 10 falls inside a surrogate pair, the tenth unit
        // is a lone high half, and dropping it leaves 9 valid units.
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    setValue(m_pending, column, value);
    m_changed = true;
}

void LoginStore::prepareSave() {
    if (!m_open || m_editing == Editing::None)
        return;
    // An edit begun but never typed into is discarded, leaving the rows, the save point and the
    // journal as they were.
    if (m_changed)
        post();
    m_editing = Editing::None;
    m_editRow = -1;
    m_pending.clear();
    m_changed = false;
}

// With 4 as the highest id the next is 5; with no ids the mark is -1 and the first row gets 0.
qint64 LoginStore::nextRowId() const {
    if (m_highestRowId < 0)
        return 0;
    return m_highestRowId < std::numeric_limits<qint64>::max() ? m_highestRowId + 1 : m_highestRowId;
}

void LoginStore::post() {
    // Advanced before the row is touched because registerChange() stamps its entry with this
    // number. It stops at the maximum instead of overflowing.
    qint64& counter = m_document.journal.savePoint;
    if (counter < std::numeric_limits<qint64>::max())
        ++counter;

    auto& rows = m_document.table.rows;
    if (m_editing == Editing::Insert) {
        StoreRecord record;
        record.rowId = nextRowId();
        m_highestRowId = *record.rowId;
        if (m_keepChanges) {
            record.state = RowState::Inserted;
            record.current = m_pending;
        } else {
            record.original = m_pending;
        }
        rows.push_back(std::move(record));
        // Registered from the stored row, as the local record has been moved from.
        if (m_keepChanges)
            registerChange(rows.back());
        return;
    }

    StoreRecord& record = rows[std::size_t(m_editRow)];
    const RowState began = record.state;
    record.priorState = began;
    record.proposed.reset();
    if (m_keepChanges) {
        // A row still recorded as inserted stays so after further edits; others become modified
        // and keep their original values beside the current ones.
        if (began != RowState::Inserted)
            record.state = RowState::Modified;
        record.current = m_pending;
        registerChange(record);
    } else {
        record.state = RowState::Unchanged;
        record.original = m_pending;
        // Without this, shownValues() would go on preferring the old current values to the ones
        // just saved.
        record.current.reset();
    }
}

// One entry per changed record, moved to the end with the number of its latest change. A
// journal kept in the table names no table.
void LoginStore::registerChange(const StoreRecord& record) {
    StoreChange change;
    change.tabId = m_document.manager.updatesRegistry ? m_document.table.tabId : -1;
    change.rowId = record.rowId.value_or(-1);
    change.changeNumber = m_document.journal.savePoint;
    auto& changes = m_document.journal.changes;
    // With entries for row 3 (change 1) and row 5 (change 2), editing row 3 at save point 3 leaves
    // row 5 (2), then row 3 (3).
    changes.erase(std::remove_if(changes.begin(), changes.end(),
                                 [&](const StoreChange& c) {
                                     return c.tabId == change.tabId && c.rowId == change.rowId;
                                 }),
                  changes.end());
    changes.push_back(change);
}

QByteArray LoginStore::writeDocument() const {
    return writeLoginStoreDocument(m_document);
}

void LoginStore::save(const QString& path) {
    // Pending text reaches the table first, since writeDocument() writes only the document. If
    // writing then throws, the edit is already posted in memory and text() still shows it.
    prepareSave();
    writeLoginStoreFile(path, writeDocument());
}
