/*
 * Keeps the expected contents of two lists, allocated and available lines, in memory and writes
 * the SQL that brings a database to the same state. All column values are computed from a line
 * number g and a pre-order number a, by formulas that stand once in C++ and once in SQL and must
 * agree. Each row is a span of versions, so the lists can be rebuilt as of an earlier version.
 * change() returns the SQL of a random change and queues its effect on the spans; commit() must
 * follow before the next change(), which clears the queue.
 */
#include "tests/sequences/company.h"

#include <QStringList>

#include <algorithm>

namespace sequences {

// Scatters neighbouring lines over 500 articles: g = 3 gives 23757 % 500 = 257. The product
// outgrows an int when g passes about 271,000, hence the 64-bit step. lineRest() has the same
// formula plus 1, because article ids start at 1.
int article(int g) {
    return static_cast<int>((static_cast<qint64>(g) * 7919) % 500);
}
int scvOf(int g) {
    return g % 10 + 1;
}
// 42 becomes D0000042. The fixed width makes text order equal number order, which resetSql relies
// on. Numbers must stay within seven digits: lpad cuts longer ones, and this does not.
QString nrDoc(int g) {
    return u'D' + QString::number(g).rightJustified(7, u'0');
}
QString nrPrecmd(int a) {
    return u'P' + QString::number(a).rightJustified(7, u'0');
}

const char* nameOf(int which) {
    return which == Allocated ? "alocate" : "nealocate";
}

// Article, partner, day and number, in sorting order. The last value is unique within a list, so
// no two rows tie. For g = 15 and a = 3 the allocated key is 285, 4, 3, 3.
std::tuple<int, int, int, int> queryKey(int which, const Span& s) {
    if (which == Available)
        return {article(s.g), 0, s.g % 300, s.g};
    return {article(s.g), s.a % 5 + 1, s.a % 100, s.a};
}

namespace {

// Works in a query that has a column g. The date depends on g alone, so a deleted line can be
// inserted again with the same key.
QString lineKey() {
    return QStringLiteral("date '2024-01-01' + g % 300, 'NIR', 'D' || lpad(g::text, 7, '0')");
}
QString lineRest() {
    return QStringLiteral("g % 10 + 1, (g::bigint * 7919) % 500 + 1");
}
// Needs a column named a, which is why loadSql derives one from g in a LATERAL subquery.
QString preOrder() {
    return QStringLiteral("a, date '2024-06-01' + a % 100, 'P' || lpad(a::text, 7, '0'), a % 5 + 1");
}
QString list(const QStringList& values) {
    return values.join(u',');
}

} // namespace

QString Company::loadSql() {
    return QStringLiteral(
               "INSERT INTO tip_document VALUES ('NIR', 'Nota de intrare receptie', true);"
               "INSERT INTO articol (id_articol, articol, cod_model, model, an) SELECT i + 1,"
               " 'Articol ' || lpad(i::text, 3, '0'), 'Cod ' || i, 'Model ' || (i % 20), 2020 + i % 5"
               " FROM generate_series(0, 499) i;"
               "INSERT INTO partener (id_partener, partener) SELECT i, 'Partener ' || i"
               " FROM generate_series(1, 5) i;"
               "INSERT INTO document (data_doc, tip_doc, nr_doc) SELECT %1 FROM generate_series(1, %2) g;"
               "INSERT INTO document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant)"
               " SELECT %1, %3, 1 FROM generate_series(1, %2) g;"
               "INSERT INTO precomanda (id_precmd, data_precmd, nr_precmd, id_partener)"
               " SELECT %4 FROM generate_series(5, %2, 5) g, LATERAL (SELECT g / 5 AS a) p;"
               "INSERT INTO alocare (id_precmd, data_doc, tip_doc, nr_doc, scv, cant)"
               " SELECT g / 5, %1, g % 10 + 1, 1 FROM generate_series(5, %2, 5) g;"
               "ANALYZE;")
        .arg(lineKey(), QString::number(kLines), lineRest(), preOrder());
}

QString Company::checkSql() {
    return QStringLiteral(
        "SELECT (SELECT count(*) FROM document) || ' ' || (SELECT count(*) FROM document_linie)"
        " || ' ' || (SELECT max(nr_doc) FROM document_linie)"
        " || ' ' || (SELECT count(*) FROM precomanda) || ' ' || (SELECT count(*) FROM alocare)"
        " || ' ' || (SELECT count(*) FROM alocare WHERE id_precmd * 5 = substr(nr_doc, 2)::int);");
}

QString Company::checkAnswer() {
    return QStringLiteral("%1 %1 %2 %3 %3 %3").arg(kLines).arg(nrDoc(kLines)).arg(kAllocations);
}

Company::Company() {
    for (int g = 1; g <= kLines; ++g)
        openSpan(g % 5 == 0 ? Allocated : Available, g, g % 5 == 0 ? g / 5 : 0, 0);
    m_nextG = kLines + 1;
    m_nextA = kAllocations + 1;
}

std::pair<QString, QString> Company::change(std::mt19937& rng) {
    const int kind = static_cast<int>(rng() % 4);
    const int count = static_cast<int>(rng() % 20) + 1;
    m_pending.clear();
    // The floors of 1000 open rows lie far above the largest change of 20, so take() cannot run
    // out of rows. A list that has become too short is refilled instead of being drawn from.
    if (kind == 0 || m_open[Available].size() < 1000)
        return addLines(count);
    if (kind == 1)
        return removeLines(rng, count);
    if (kind == 2 || m_open[Allocated].size() < 1000)
        return allocate(rng, count);
    return release(rng, count);
}

void Company::commit() {
    // Raised first, because the queued steps read the version when they run and stamp it on the
    // spans they open and close.
    ++version;
    for (const auto& step : m_pending)
        step();
    m_pending.clear();
}

// Lines and allocations made since are deleted; those of version 0 that went come back.
QString Company::resetSql() const {
    std::vector<char> line(kLines + 1, 0);
    std::vector<char> allocation(kAllocations + 1, 0);
    // A line counts as present in whichever list it is now, since an original line may have
    // changed lists.
    for (int which : {Allocated, Available}) {
        for (size_t i : m_open[which]) {
            const Span& s = m_spans[which][i];
            if (s.g <= kLines)
                line[static_cast<size_t>(s.g)] = 1;
            if (which == Allocated && s.a <= kAllocations)
                allocation[static_cast<size_t>(s.a)] = 1;
        }
    }
    QStringList lines;
    QStringList allocated;
    for (int g = 1; g <= kLines; ++g)
        if (!line[static_cast<size_t>(g)])
            lines << QString::number(g);
    // Kept as line numbers, because the insert works out the pre-order from them: 10 gives
    // pre-order 2 again.
    for (int a = 1; a <= kAllocations; ++a)
        if (!allocation[static_cast<size_t>(a)])
            allocated << QString::number(a * 5);
    // Original pre-orders are not inserted again, because release() deletes only the allocation.
    // Lines come back before the allocations that refer to them, and an empty list becomes '{}',
    // which inserts nothing.
    return QStringLiteral(
               "DELETE FROM alocare WHERE id_precmd > %1;"
               "DELETE FROM precomanda WHERE id_precmd > %1;"
               "DELETE FROM document_linie WHERE nr_doc > '%2';"
               "DELETE FROM document WHERE nr_doc > '%2';"
               "INSERT INTO document (data_doc, tip_doc, nr_doc) SELECT %3 FROM unnest('{%4}'::int[]) g;"
               "INSERT INTO document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant)"
               " SELECT %3, %5, 1 FROM unnest('{%4}'::int[]) g;"
               "INSERT INTO alocare (id_precmd, data_doc, tip_doc, nr_doc, scv, cant)"
               " SELECT g / 5, %3, g % 10 + 1, 1 FROM unnest('{%6}'::int[]) g;")
        .arg(QString::number(kAllocations), nrDoc(kLines), lineKey(), list(lines), lineRest(),
             list(allocated));
}

// A span includes its first version but not its last: from 3 to 5 counts at 3 and 4.
size_t Company::count(int which, int at) const {
    return static_cast<size_t>(std::count_if(m_spans[which].begin(), m_spans[which].end(),
                                             [at](const Span& s) { return s.from <= at && at < s.to; }));
}

std::vector<Span> Company::rows(int which, int at) const {
    std::vector<Span> out;
    if (at == kEmpty)
        return out;
    for (const Span& s : m_spans[which])
        if (s.from <= at && at < s.to)
            out.push_back(s);
    std::sort(out.begin(), out.end(),
              [which](const Span& x, const Span& y) { return queryKey(which, x) < queryKey(which, y); });
    return out;
}

void Company::openSpan(int which, int g, int a, int from) {
    // The index is taken before the span is appended, so it is that of the new one.
    m_open[which].push_back(m_spans[which].size());
    m_spans[which].push_back({g, a, from, kNever});
}

// Takes a random open span of a list out of the open ones; it closes at the next version.
Span Company::take(std::mt19937& rng, int which) {
    std::vector<size_t>& open = m_open[which];
    const size_t i = rng() % open.size();
    const size_t span = open[i];
    // Filling the gap with the last entry avoids shifting the rest. The row leaves the open list
    // at once, so one change cannot draw it twice.
    open[i] = open.back();
    open.pop_back();
    // Holds an index and not a pointer, since spans appended before this step runs may move the
    // vector's storage.
    m_pending.push_back([this, which, span] { m_spans[which][span].to = version; });
    return m_spans[which][span];
}

void Company::opens(int which, int g, int a) {
    m_pending.push_back([this, which, g, a] { openSpan(which, g, a, version); });
}

// The numbers are used up immediately, while the rows open at commit: 3 lines from 101 take 101 to
// 103 and leave 104 as the next.
std::pair<QString, QString> Company::addLines(int count) {
    const int first = m_nextG;
    m_nextG += count;
    for (int g = first; g < m_nextG; ++g)
        opens(Available, g, 0);
    const QString range = QStringLiteral("generate_series(%1, %2) g").arg(first).arg(m_nextG - 1);
    return {QStringLiteral("INSERT INTO document (data_doc, tip_doc, nr_doc) SELECT %1 FROM %2;"
                           "INSERT INTO document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant)"
                           " SELECT %1, %3, 1 FROM %2;")
                .arg(lineKey(), range, lineRest()),
            QStringLiteral("%1 lines added").arg(count)};
}

// Draws only from available lines, so no allocation refers to what is deleted.
std::pair<QString, QString> Company::removeLines(std::mt19937& rng, int count) {
    QStringList docs;
    for (int i = 0; i < count; ++i)
        docs << u'\'' + nrDoc(take(rng, Available).g) + u'\'';
    return {QStringLiteral("DELETE FROM document_linie WHERE nr_doc IN (%1);"
                           "DELETE FROM document WHERE nr_doc IN (%1);")
                .arg(list(docs)),
            QStringLiteral("%1 available lines removed").arg(count)};
}

std::pair<QString, QString> Company::allocate(std::mt19937& rng, int count) {
    QStringList values;
    for (int i = 0; i < count; ++i) {
        const int g = take(rng, Available).g;
        const int a = m_nextA++;
        // The line closes as available and opens as allocated in the same version, so no version
        // shows it in both lists or in neither.
        opens(Allocated, g, a);
        values << QStringLiteral("(%1, %2)").arg(a).arg(g);
    }
    // The temporary table disappears at commit, so all these statements must run in one
    // transaction.
    return {QStringLiteral("CREATE TEMP TABLE n (a int, g int) ON COMMIT DROP; INSERT INTO n VALUES %1;"
                           "INSERT INTO precomanda (id_precmd, data_precmd, nr_precmd, id_partener)"
                           " SELECT %2 FROM n;"
                           "INSERT INTO alocare (id_precmd, data_doc, tip_doc, nr_doc, scv, cant)"
                           " SELECT a, %3, g % 10 + 1, 1 FROM n;")
                .arg(list(values), preOrder(), lineKey()),
            QStringLiteral("%1 lines allocated").arg(count)};
}

// The pre-order itself stays behind without an allocation; if the line is allocated again, it gets
// a new pre-order number.
std::pair<QString, QString> Company::release(std::mt19937& rng, int count) {
    QStringList preOrders;
    for (int i = 0; i < count; ++i) {
        const Span s = take(rng, Allocated);
        opens(Available, s.g, 0);
        preOrders << QString::number(s.a);
    }
    return {QStringLiteral("DELETE FROM alocare WHERE id_precmd IN (%1);").arg(list(preOrders)),
            QStringLiteral("%1 allocations removed").arg(count)};
}

} // namespace sequences
