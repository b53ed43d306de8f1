// Longer than the others on purpose: the tokenizer, the walk over the fixed key tables and the
// byte positions the -719 messages report all share one cursor over the bytes, and splitting
// them would spread that cursor over several files.
#include "signin/login_store_reader.h"

#include "data/app_error.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace {

const QString kUnknownObject = QStringLiteral("<unknown>");

// The position counts from the start of the input, a byte order mark included. It is the one-based
// number of a faulty byte, or the number of bytes consumed when a complete token is rejected.
[[noreturn]] void invalidFormat(qsizetype position) {
    throw AppError(
        QStringLiteral("[FireDAC][Stan]-719. Invalid JSON storage format. Position [%1]").arg(position));
}

[[noreturn]] void cannotRead(const QString& object) {
    throw AppError(QStringLiteral("[FireDAC][Stan]-712. Cannot read [%1] object").arg(object));
}

[[noreturn]] void notRegistered(const QString& className) {
    throw AppError(QStringLiteral("[FireDAC][Stan]-715. Class [%1] is not registered").arg(className));
}

// Takes an int so that the -1 which current() gives at the end of the input simply counts as no
// digit.
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

int hexValue(int c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Judges by the first byte alone whether some value begins, not whether it is valid. requireStart
// uses this to tell a value of the wrong kind from broken text.
bool startsValue(int c) {
    return c == '{' || c == '[' || c == '"' || c == '-' || isDigit(c) || c == 't' || c == 'f' || c == 'n';
}

// Column positions by case-folded name, ascending, for matching the keys of value objects.
using ColumnIndex = QHash<QString, std::vector<int>>;

// Columns whose names differ only in case share one list, ascending because the loop counts up:
// columns A, b, a give "a" the positions 0 and 2, and "b" position 1. The search in readValues
// relies on that order.
ColumnIndex indexColumns(const std::vector<StoreColumn>& columns) {
    ColumnIndex index;
    for (int i = 0; i < int(columns.size()); ++i)
        index[columns[i].name.toCaseFolded()].push_back(i);
    return index;
}

// The members of one object being read: the key under the cursor, or the end.
struct Members {
    QString key;
    bool ended = false;
};

// Keeps a table together with the journal found inside it until readManager has settled which
// table is used.
struct TableRead {
    StoreTable table;
    StoreJournal journal;
};

// A recursive descent over the bytes with one cursor that never moves back. Members of an object
// are taken in a fixed order: beginObject() reads the first key, at() tests it, a read method
// consumes its value and advance() fetches the next key. An absent optional key is simply not
// matched, while an unknown or misplaced one stays under the cursor until require() or endObject()
// rejects it. The bytes are borrowed and must outlive the reader.
class DocumentReader {
public:
    explicit DocumentReader(const QByteArray& bytes)
        : m_data(bytes.constData())
        , m_size(bytes.size()) {}

    StoreDocument read() {
        // Whatever the real size, the position reported is the first byte beyond the limit.
        if (m_size > kMaxLoginStoreDocumentBytes)
            invalidFormat(kMaxLoginStoreDocumentBytes + 1);
        // The byte order mark is skipped but still counted, so a wrong byte right after it is
        // reported at position 4.
        if (m_size >= 3 && uchar(m_data[0]) == 0xEF && uchar(m_data[1]) == 0xBB && uchar(m_data[2]) == 0xBF)
            m_pos = 3;
        // Tested here rather than through objectValue(), so that input opening with another kind
        // of value, such as a list, is a format error and not an unreadable object.
        if (peek() != '{')
            badByte();
        Members outer = beginObject();
        // The wrapper is optional. When the first key is something else, the outer object itself
        // is the body, and its key, already read, is handed on in outer.
        if (at(outer, "FDBS")) {
            Members fdbs = objectValue();
            return readBody(fdbs);
        }
        return readBody(outer);
    }

private:
    // ---- bytes and tokens

    int current() const { return m_pos < m_size ? uchar(m_data[m_pos]) : -1; }

    // Skips whitespace but leaves the byte it returns unread. Bytes are widened as unsigned, so -1
    // can only mean the end of the input.
    int peek() {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            ++m_pos;
        }
        return current();
    }

    // The byte under the cursor is the fault; it counts as read. At the end, nothing more was.
    [[noreturn]] void badByte() const { invalidFormat(m_pos < m_size ? m_pos + 1 : m_size); }

    void expect(char c) {
        if (peek() != c)
            badByte();
        ++m_pos;
    }

    // Fails at the first letter that differs. What follows the word is not looked at: in nullx the
    // x is rejected by the advance() that comes after the value.
    void readKeyword(const char* word) {
        for (; *word; ++word) {
            if (current() != *word)
                badByte();
            ++m_pos;
        }
    }

    // Reads any JSON number but accepts only integers that fit. A fraction or exponent is consumed
    // to its end before it is refused, so the position reported is the number's last byte; 1.0 and
    // 1e2 fail although their values are whole.
    qint64 readInteger() {
        const bool negative = current() == '-';
        if (negative)
            ++m_pos;
        if (!isDigit(current()))
            badByte();
        // A negative number may reach 2^63, a positive one only 2^63 - 1, hence the unsigned type.
        const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                       : quint64(std::numeric_limits<qint64>::max());
        quint64 magnitude = 0;
        bool fits = true;
        // A leading zero stands alone: in 012 the cursor stops at the 1, which then fails as a
        // separator.
        if (current() == '0') {
            ++m_pos;
        } else {
            while (isDigit(current())) {
                const quint64 digit = quint64(current() - '0');
                // Tested before multiplying, so the magnitude cannot overflow. For a positive
                // number at 922337203685477580, the digit 7 still fits, while 8 lowers the bound
                // to 922337203685477579 and fails. Later digits are then consumed without being
                // added.
                fits = fits && magnitude <= (limit - digit) / 10;
                if (fits)
                    magnitude = magnitude * 10 + digit;
                ++m_pos;
            }
        }
        bool integral = true;
        if (current() == '.') {
            integral = false;
            ++m_pos;
            skipDigits();
        }
        if (current() == 'e' || current() == 'E') {
            integral = false;
            ++m_pos;
            if (current() == '+' || current() == '-')
                ++m_pos;
            skipDigits();
        }
        if (!integral || !fits)
            invalidFormat(m_pos);
        // Negated while unsigned, because a magnitude of 2^63 has no positive qint64 to negate.
        return negative ? qint64(0 - magnitude) : qint64(magnitude);
    }

    void skipDigits() {
        if (!isDigit(current()))
            badByte();
        while (isDigit(current()))
            ++m_pos;
    }

    // A text ends at U+0000 as the writer ends it, so that the store holds what it will write
    // (keys left out at their default, names matched); the rest is read but not kept.
    QString readText() {
        ++m_pos; // the opening quote
        QString text;
        bool ended = false;
        for (;;) {
            const int c = current();
            if (c < 0)
                badByte();
            if (c == '"') {
                ++m_pos;
                return text;
            }
            char16_t unit = 0;
            if (c == '\\') {
                unit = readEscape();
            } else if (c < 0x80) {
                unit = char16_t(c);
                ++m_pos;
            } else {
                unit = readUtf8();
            }
            ended = ended || unit == 0;
            if (!ended)
                text.append(QChar(unit));
        }
    }

    char16_t readEscape() {
        ++m_pos; // the backslash
        const int c = current();
        char16_t unit = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            unit = char16_t(c);
            break;
        case 'b':
            unit = 0x08;
            break;
        case 'f':
            unit = 0x0C;
            break;
        case 'n':
            unit = 0x0A;
            break;
        case 'r':
            unit = 0x0D;
            break;
        case 't':
            unit = 0x09;
            break;
        case 'u':
            ++m_pos;
            // Exactly four digits make one UTF-16 unit, 0041 running through 0, 0, 4 to 65. A
            // character written as two escaped surrogates therefore takes two calls, and its
            // halves join in the text. The cursor is already past the last digit, so this case
            // returns without the final step.
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(current());
                if (digit < 0)
                    badByte();
                unit = char16_t(unit * 16 + digit);
                ++m_pos;
            }
            return unit;
        default:
            badByte();
        }
        ++m_pos;
        return unit;
    }

    // Two- and three-byte sequences; surrogate halves come through as the units they encode,
    // which is how the writer stores characters beyond the Basic Multilingual Plane.
    char16_t readUtf8() {
        const int lead = current();
        // Leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
        // have a one-byte form.
        if (lead >= 0xC2 && lead <= 0xDF) {
            ++m_pos;
            const int c1 = continuation(0x80);
            // For example, the bytes C3 A9 give 3 * 64 + 41 = 233, the letter é.
            return char16_t(((lead & 0x1F) << 6) | (c1 & 0x3F));
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            ++m_pos;
            // After 0xE0, a second byte below 0xA0 would encode a value below 0x800, which has a
            // two-byte form.
            const int c1 = continuation(lead == 0xE0 ? 0xA0 : 0x80);
            const int c2 = continuation(0x80);
            return char16_t(((lead & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F));
        }
        // Stray continuation bytes and leads from 0xF0 upwards end here as well.
        badByte();
    }

    // At the end of the input current() is -1, which is below either bound, so a truncated
    // sequence fails here too.
    int continuation(int lowest) {
        const int c = current();
        if (c < lowest || c > 0xBF)
            badByte();
        ++m_pos;
        return c;
    }

    // ---- objects and lists

    Members beginObject() {
        ++m_pos; // the opening brace
        Members members;
        // Unless the object is empty, the first key and its colon are consumed, leaving the cursor
        // before the value.
        if (peek() == '}') {
            ++m_pos;
            members.ended = true;
        } else {
            readKey(members);
        }
        return members;
    }

    // Also runs after each comma, so a comma followed by a closing brace fails at the brace.
    void readKey(Members& members) {
        if (peek() != '"')
            badByte();
        members.key = readText();
        expect(':');
    }

    // The ended flag has to be tested because the key keeps the last name read after the object
    // has closed.
    static bool at(const Members& members, const char* key) {
        return !members.ended && members.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
    }

    // Call it only once the current key's value has been consumed; it expects a comma or the
    // closing brace next.
    void advance(Members& members) {
        const int c = peek();
        if (c == ',') {
            ++m_pos;
            readKey(members);
        } else if (c == '}') {
            ++m_pos;
            members.ended = true;
        } else {
            badByte();
        }
    }

    // Consumes nothing. The error names the key that was due, not the one found in its place.
    static void require(const Members& members, const char* key) {
        if (!at(members, key))
            cannotRead(QLatin1String(key));
    }

    // A key left over, whether unknown, repeated or out of order, is reported under the name of
    // the object around it.
    static void endObject(const Members& members, const QString& object) {
        if (!members.ended)
            cannotRead(object);
    }

    // Where an object or list is due: a value of another kind is "<unknown>"; bytes that start
    // no value at all are a format fault.
    void requireStart(char open) {
        const int c = peek();
        if (c == open)
            return;
        if (startsValue(c))
            cannotRead(kUnknownObject);
        badByte();
    }

    Members objectValue() {
        requireStart('{');
        return beginObject();
    }

    // The item reader starts before an item and must consume it entirely, because a comma or the
    // closing bracket is looked for next. Items that are objects make sure of this with
    // endObject().
    template <class F>
    void readList(F&& readItem) {
        requireStart('[');
        ++m_pos;
        if (peek() == ']') {
            ++m_pos;
            return;
        }
        for (;;) {
            readItem();
            const int c = peek();
            if (c == ']') {
                ++m_pos;
                return;
            }
            if (c != ',')
                badByte();
            ++m_pos;
            // A comma must be followed by another item: [{},] fails at its closing bracket.
            if (peek() == ']')
                badByte();
        }
    }

    // An item of a typed list: opens with "class" naming its kind; kind null means that no kind
    // is registered for the list.
    Members beginTypedItem(const char* kind) {
        Members members = objectValue();
        // A missing or null class leaves this empty, which matches no kind and is reported as
        // Class [].
        QString className;
        if (at(members, "class")) {
            readScalar(className);
            advance(members);
        }
        // With a null kind this throws for any item, so RelationList, ConstraintList and ViewList
        // are accepted only when empty.
        if (!kind || className.compare(QLatin1String(kind), Qt::CaseInsensitive) != 0)
            notRegistered(className);
        return members;
    }

    // ---- scalars; each returns false for null, which leaves the default in place

    bool readScalar(bool& value) {
        const int c = peek();
        if (c == 'n') {
            readKeyword("null");
            return false;
        }
        if (c == 't') {
            readKeyword("true");
            value = true;
        } else if (c == 'f') {
            readKeyword("false");
            value = false;
        } else {
            badByte();
        }
        return true;
    }

    // The overloads convert nothing: a quoted number, or a number where a flag is due, is a format
    // error at its first byte.
    bool readScalar(qint64& value) {
        const int c = peek();
        if (c == 'n') {
            readKeyword("null");
            return false;
        }
        if (c != '-' && !isDigit(c))
            badByte();
        value = readInteger();
        return true;
    }

    bool readScalar(QString& value) {
        const int c = peek();
        if (c == 'n') {
            readKeyword("null");
            return false;
        }
        if (c != '"')
            badByte();
        value = readText();
        return true;
    }

    void readState(RowState& state) {
        QString name;
        if (!readScalar(name))
            return;
        const std::optional<RowState> named = rowStateFromName(name);
        // The text has been consumed, so the position is that of its closing quote.
        if (!named)
            invalidFormat(m_pos);
        state = *named;
    }

    // Walks the key table and the object's keys side by side, once. A table object with TabID
    // before Name gets past TabID, but Name then matches nothing further down, and the caller
    // fails with Cannot read [ColumnList] object. The order of the key tables is thus part of the
    // format.
    template <class T, std::size_t N>
    void readScalars(Members& members, T& object, const ScalarKey<T> (&keys)[N]) {
        for (const ScalarKey<T>& key : keys) {
            bool given = false;
            if (at(members, key.name)) {
                // The type of the member pointer picks the readScalar overload.
                given = std::visit([&](auto member) { return readScalar(object.*member); }, key.member);
                advance(members);
            }
            // Relies on AutoInc standing before AutoIncrement in kColumnKeys, so that autoInc is
            // final by now. With AutoInc true, a missing or null AutoIncrement becomes true, while
            // an explicit false is kept. The compile-time test is needed because the other types
            // have no such members.
            if constexpr (std::is_same_v<T, StoreColumn>) {
                if (!given && key.rule == KeyRule::DefaultsToAutoInc)
                    object.autoIncrement = object.autoInc;
            }
        }
    }

    // ---- the document's shape

    StoreDocument readBody(Members& members) {
        qint64 version = 16; // not tested: documents of every version are read by one set of rules
        if (at(members, "Version")) {
            readScalar(version);
            advance(members);
        }
        require(members, "Manager");
        Members manager = objectValue();
        return readManager(manager);
    }

    // The scalar keys come first because UpdatesRegistry decides where a journal is accepted: here
    // after the lists, or inside each table.
    StoreDocument readManager(Members& members) {
        StoreDocument document;
        readScalars(members, document.manager, kManagerKeys);
        const bool registry = document.manager.updatesRegistry;

        require(members, "TableList");
        std::optional<TableRead> chosen;
        bool chosenIsNamed = false;
        readList([&] {
            Members table = beginTypedItem("Table");
            TableRead read = readTable(table, registry);
            const bool named = read.table.name.compare(QLatin1String("dsLogin"), Qt::CaseInsensitive) == 0;
            // The first table named dsLogin wins, else the first in the list: from A, dsLogin, B,
            // A is held until dsLogin replaces it, and B is dropped. Tables not chosen are still
            // read in full, so an error in one of them fails the document.
            if (!chosenIsNamed && (named || !chosen)) {
                chosen = std::move(read);
                chosenIsNamed = named;
            }
        });
        advance(members);

        require(members, "RelationList");
        readList([&] { beginTypedItem(nullptr); });
        advance(members);

        // The journal is optional; without it the save point stays 0 and there are no changes.
        // Without the registry flag the key is not taken here, and endObject() rejects it.
        if (registry && at(members, "UpdatesJournal")) {
            Members journal = objectValue();
            document.journal = readJournal(journal, true);
            advance(members);
        }
        endObject(members, QStringLiteral("Manager"));

        // An empty TableList is valid as a list and is caught only here, after the rest of the
        // manager.
        if (!chosen)
            cannotRead(QStringLiteral("Table"));
        document.table = std::move(chosen->table);
        if (!registry)
            document.journal = std::move(chosen->journal);
        return document;
    }

    TableRead readTable(Members& members, bool registry) {
        TableRead read;
        StoreTable& table = read.table;
        readScalars(members, table, kTableKeys);

        require(members, "ColumnList");
        readList([&] {
            Members column = beginTypedItem("Column");
            StoreColumn definition;
            readScalars(column, definition, kColumnKeys);
            endObject(column, QStringLiteral("Column"));
            table.columns.push_back(std::move(definition));
        });
        advance(members);
        for (const char* list : {"ConstraintList", "ViewList"}) {
            require(members, list);
            readList([&] { beginTypedItem(nullptr); });
            advance(members);
        }

        require(members, "RowList");
        // Built once the column list is complete, because records store values by position in that
        // list.
        const ColumnIndex index = indexColumns(table.columns);
        readList([&] { table.rows.push_back(readRecord(index)); });
        advance(members);

        // The reverse of the test in readManager, so that a journal is accepted in just one of the
        // two places.
        if (!registry && at(members, "UpdatesJournal")) {
            Members journal = objectValue();
            read.journal = readJournal(journal, false);
            advance(members);
        }
        endObject(members, QStringLiteral("Table"));
        return read;
    }

    StoreRecord readRecord(const ColumnIndex& index) {
        Members members = objectValue();
        StoreRecord record;
        if (at(members, "RowID")) {
            qint64 id = 0;
            if (readScalar(id)) {
                // Zero is a valid id; a missing or null RowID leaves the record's id unset
                // instead.
                if (id < 0)
                    invalidFormat(m_pos);
                record.rowId = id;
            }
            advance(members);
        }
        if (at(members, "RowState")) {
            readState(record.state);
            advance(members);
        }
        if (at(members, "RowPriorState")) {
            readState(record.priorState);
            advance(members);
        }
        // Recognised only to be named in the error; otherwise endObject() would report RowList.
        if (at(members, "Exception"))
            cannotRead(QStringLiteral("Exception"));
        const std::pair<const char*, std::optional<StoreValues> StoreRecord::*> versions[] = {
            {"Original", &StoreRecord::original},
            {"Current", &StoreRecord::current},
            {"Proposed", &StoreRecord::proposed},
        };
        // A version that is present sets its optional even when it is an empty object, so "no
        // values" stays distinct from "no such version". Null is not accepted here, unlike for
        // scalars.
        for (const auto& [key, version] : versions) {
            if (at(members, key)) {
                record.*version = readValues(index, QLatin1String(key));
                advance(members);
            }
        }
        endObject(members, QStringLiteral("RowList"));
        return record;
    }

    // Keys follow the column order, as everything in the document does; a key that names no
    // later column stands out of place.
    StoreValues readValues(const ColumnIndex& index, const QString& object) {
        Members members = objectValue();
        StoreValues values;
        // The lowest column position the next key may name.
        int next = 0;
        while (!members.ended) {
            const auto named = index.constFind(members.key.toCaseFolded());
            if (named == index.constEnd())
                cannotRead(object);
            // Picks the first column of that name not yet passed. With columns A, b, a, the keys
            // "a", "a" go to positions 0 and 2, while "b" after them finds nothing and fails.
            const auto column = std::lower_bound(named->begin(), named->end(), next);
            if (column == named->end())
                cannotRead(object);
            QString text;
            if (readScalar(text))
                values.emplace_back(*column, std::move(text));
            // Moves on for a null value too, though it adds no entry. As this only grows, the
            // appended values are ascending, as findValue() needs them.
            next = *column + 1;
            advance(members);
        }
        return values;
    }

    StoreJournal readJournal(Members& members, bool withTabId) {
        StoreJournal journal;
        if (at(members, "SavePoint")) {
            readScalar(journal.savePoint);
            advance(members);
        }
        // A journal that is present must carry this list, even if empty, whereas SavePoint may be
        // missing.
        require(members, "Changes");
        readList([&] {
            Members item = objectValue();
            StoreChange change;
            const std::pair<const char*, qint64 StoreChange::*> keys[] = {
                {"TabID", &StoreChange::tabId},
                {"RowID", &StoreChange::rowId},
                {"ChangeNumber", &StoreChange::changeNumber},
            };
            for (const auto& [key, member] : keys) {
                // In a table's own journal TabID is no known key: tabId stays -1, and a TabID
                // given there fails in endObject().
                if (member == &StoreChange::tabId && !withTabId)
                    continue;
                if (at(item, key)) {
                    readScalar(change.*member);
                    advance(item);
                }
            }
            endObject(item, QStringLiteral("Changes"));
            journal.changes.push_back(change);
        });
        advance(members);
        endObject(members, QStringLiteral("UpdatesJournal"));
        return journal;
    }

    const char* m_data;
    qsizetype m_size;
    // Index of the next unread byte, and so also the number of bytes consumed, which is why it can
    // serve directly as an error position.
    qsizetype m_pos = 0;
};

} // namespace

// Either returns a filled document or throws; a partly read one never reaches the caller.
StoreDocument readLoginStoreDocument(const QByteArray& bytes) {
    return DocumentReader(bytes).read();
}
