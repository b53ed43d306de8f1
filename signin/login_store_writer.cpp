/*
 * Turns a StoreDocument into the bytes that readLoginStoreDocument takes back, appending to one
 * buffer with no tree in between. writeLoginStoreDocument sets the nesting and calls down through
 * table, record, values and journal, while DocumentWriter places the commas and drops scalars
 * equal to their defaults. The order of the calls is the order of the keys in the file, which the
 * reader holds fixed, so moving a call changes the format.
 */
#include "signin/login_store_writer.h"

#include <type_traits>

void appendStoreText(QByteArray& out, const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.append('"');
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        if (u == 0)
            break;
        switch (u) {
        case 0x08:
            out.append("\\b");
            continue;
        case 0x09:
            out.append("\\t");
            continue;
        case 0x0A:
            out.append("\\n");
            continue;
        case 0x0C:
            out.append("\\f");
            continue;
        case 0x0D:
            out.append("\\r");
            continue;
        case '"':
        case '\\':
        case '/':
            out.append('\\').append(char(u));
            continue;
        default:
            break;
        }
        if (u < 0x20) {
            out.append("\\u00").append(kHex[u >> 4]).append(kHex[u & 0xF]);
        } else if (u < 0x80) {
            out.append(char(u));
        } else if (u < 0x800) {
            // Five high bits go into the lead byte and six into the next: U+0219 becomes C8 99.
            out.append(char(0xC0 | (u >> 6))).append(char(0x80 | (u & 0x3F)));
        } else {
            // Four, six and six bits: the surrogate unit 0xD83D becomes ED A0 BD. A pair thus
            // takes six bytes, not the four of standard UTF-8.
            out.append(char(0xE0 | (u >> 12)))
                .append(char(0x80 | ((u >> 6) & 0x3F)))
                .append(char(0x80 | (u & 0x3F)));
        }
    }
    out.append('"');
}

namespace {

// Builds one object at a time; commas go between members.
class DocumentWriter {
public:
    // Gives the buffer away, so it must be the last call on the writer.
    QByteArray take() { return std::move(m_out); }

    void open(char bracket) {
        m_out.append(bracket);
        m_first = true;
    }

    // One flag serves all depths without a stack: the bracket that has just closed was itself a
    // member or item, so whatever encloses it is no longer empty and its next entry needs a comma.
    void close(char bracket) {
        m_out.append(bracket);
        m_first = false;
    }

    void key(const char* name) {
        separate();
        m_out.append('"').append(name).append("\":");
    }

    void key(const QString& name) {
        separate();
        appendStoreText(m_out, name);
        m_out.append(':');
    }

    // A list item, like a key, follows its predecessor after a comma.
    void item() { separate(); }

    void value(bool v) { m_out.append(v ? "true" : "false"); }
    void value(qint64 v) { m_out.append(QByteArray::number(v)); }
    void value(const QString& v) { appendStoreText(m_out, v); }
    // Written without escaping, so it suits fixed names only. Without this overload a string
    // literal would convert to bool and come out as true.
    void value(const char* v) { m_out.append('"').append(v).append('"'); }

    template <class V>
    void member(const char* name, const V& v) {
        key(name);
        value(v);
    }

    template <class T, std::size_t N>
    void scalars(const T& object, const ScalarKey<T> (&keys)[N]) {
        static const T defaults{};
        for (const ScalarKey<T>& key : keys) {
            std::visit(
                [&](auto field) {
                    if (written(object, key, field, defaults))
                        member(key.name, object.*field);
                },
                key.member);
        }
    }

private:
    void separate() {
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }

    // Tells whether a scalar differs from what its absence would mean. For a DefaultsToAutoInc key
    // that is the column's own autoInc: with autoInc true, a true field is left out and a false
    // one written. The two text rules drop a value equal to the column's name or dataType;
    // otherwise the comparison with a default-constructed object decides.
    template <class T, class V>
    static bool written(const T& object, const ScalarKey<T>& key, V T::*member, const T& defaults) {
        if constexpr (std::is_same_v<T, StoreColumn>) {
            if constexpr (std::is_same_v<V, bool>) {
                if (key.rule == KeyRule::DefaultsToAutoInc)
                    return object.*member != object.autoInc;
            }
            if constexpr (std::is_same_v<V, QString>) {
                if (key.rule == KeyRule::OmitWhenName && object.*member == object.name)
                    return false;
                if (key.rule == KeyRule::OmitWhenDataType && object.*member == object.dataType)
                    return false;
            }
        }
        return object.*member != defaults.*member;
    }

    QByteArray m_out;
    bool m_first = true;
};

// Each value is keyed by its column's name, looked up by position in columns, so the index must
// lie inside that vector; the subscript does not check it.
void writeValues(DocumentWriter& out, const char* key, const StoreValues& values,
                 const std::vector<StoreColumn>& columns) {
    out.key(key);
    out.open('{');
    for (const auto& [column, text] : values) {
        out.key(columns[std::size_t(column)].name);
        out.value(text);
    }
    out.close('}');
}

void writeRecord(DocumentWriter& out, const StoreRecord& record, const std::vector<StoreColumn>& columns) {
    out.item();
    out.open('{');
    if (record.rowId)
        out.member("RowID", *record.rowId);
    if (record.state != RowState::Unchanged)
        out.member("RowState", rowStateName(record.state));
    if (record.priorState != RowState::Detached)
        out.member("RowPriorState", rowStateName(record.priorState));
    if (record.original)
        writeValues(out, "Original", *record.original, columns);
    if (record.current)
        writeValues(out, "Current", *record.current, columns);
    if (record.proposed)
        writeValues(out, "Proposed", *record.proposed, columns);
    out.close('}');
}

// withTabId is true only for the journal at manager level; inside a table TabID is left out. A
// zero save point and numbers of -1 are left out too, but the Changes list is written even when
// empty.
void writeJournal(DocumentWriter& out, const StoreJournal& journal, bool withTabId) {
    out.key("UpdatesJournal");
    out.open('{');
    if (journal.savePoint != 0)
        out.member("SavePoint", journal.savePoint);
    out.key("Changes");
    out.open('[');
    for (const StoreChange& change : journal.changes) {
        out.item();
        out.open('{');
        if (withTabId && change.tabId != -1)
            out.member("TabID", change.tabId);
        if (change.rowId != -1)
            out.member("RowID", change.rowId);
        if (change.changeNumber != -1)
            out.member("ChangeNumber", change.changeNumber);
        out.close('}');
    }
    out.close(']');
    out.close('}');
}

void writeEmptyList(DocumentWriter& out, const char* key) {
    out.key(key);
    out.open('[');
    out.close(']');
}

void writeTable(DocumentWriter& out, const StoreDocument& document) {
    const StoreTable& table = document.table;
    out.item();
    out.open('{');
    out.member("class", "Table");
    out.scalars(table, kTableKeys);
    out.key("ColumnList");
    out.open('[');
    for (const StoreColumn& column : table.columns) {
        out.item();
        out.open('{');
        out.member("class", "Column");
        out.scalars(column, kColumnKeys);
        out.close('}');
    }
    out.close(']');
    writeEmptyList(out, "ConstraintList");
    writeEmptyList(out, "ViewList");
    out.key("RowList");
    out.open('[');
    for (const StoreRecord& record : table.rows)
        writeRecord(out, record, table.columns);
    out.close(']');
    // writeLoginStoreDocument tests the same flag the other way round, so the journal lands in
    // exactly one of the two places.
    if (!document.manager.updatesRegistry)
        writeJournal(out, document.journal, false);
    out.close('}');
}

} // namespace

QByteArray writeLoginStoreDocument(const StoreDocument& document) {
    DocumentWriter out;
    out.open('{');
    out.key("FDBS");
    out.open('{');
    // The cast picks the integer overload; a plain int would be ambiguous between bool and qint64.
    out.member("Version", qint64(16));
    out.key("Manager");
    out.open('{');
    out.scalars(document.manager, kManagerKeys);
    out.key("TableList");
    out.open('[');
    writeTable(out, document);
    out.close(']');
    writeEmptyList(out, "RelationList");
    if (document.manager.updatesRegistry)
        writeJournal(out, document.journal, true);
    out.close('}');
    out.close('}');
    out.close('}');
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.take();
}
