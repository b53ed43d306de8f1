#pragma once

#include <QString>

#include <climits>
#include <functional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

// The company's rows as the sequences make them, version by version: what each list may show.
namespace sequences {

// A document line g: one line per document, so nr_doc alone tells the rows apart.
int article(int g);
int scvOf(int g);
QString nrDoc(int g);
QString nrPrecmd(int a);

constexpr int kLines = 250000; // every fifth allocated: 200,000 available, 50,000 allocated
constexpr int kAllocations = kLines / 5;
constexpr int kNever = INT_MAX;
constexpr int kEmpty = -1; // the version of a grid that never showed rows

// A row of a list while it lasts: from version `from` up to, not including, `to`. An allocated
// row carries its pre-order a; an available one has a = 0.
struct Span {
    int g = 0;
    int a = 0;
    int from = 0;
    int to = kNever;
};

enum Which { Allocated = 0, Available = 1 };
const char* nameOf(int which);

// "order by articol, partener, data_doc, tip_doc, nr_doc, scv" and
// "order by articol, partener, data_precmd, nr_precmd": names and numbers of one width, so every
// collation agrees with these numbers.
std::tuple<int, int, int, int> queryKey(int which, const Span& s);

// The rows of both lists through every version, and the SQL that makes the next version.
class Company {
public:
    int version = 0;

    // The rows of version 0, loaded into a database that has the company schema.
    static QString loadSql();
    // What the database holds at version 0, as checkSql() reads it.
    static QString checkSql();
    static QString checkAnswer();

    Company();

    // The SQL of one random change (one transaction, so a read sees all of it or none) and a
    // line saying what it does; the model follows once commit() is called. The numbers drawn
    // depend on the seed and on the changes before only.
    std::pair<QString, QString> change(std::mt19937& rng);
    void commit();
    // The SQL that takes the database from the latest version back to version 0.
    QString resetSql() const;

    size_t count(int which, int at) const;
    // The rows of a list at a version, in the query's order.
    std::vector<Span> rows(int which, int at) const;

private:
    void openSpan(int which, int g, int a, int from);
    Span take(std::mt19937& rng, int which);
    void opens(int which, int g, int a);

    std::pair<QString, QString> addLines(int count);
    std::pair<QString, QString> removeLines(std::mt19937& rng, int count);
    std::pair<QString, QString> allocate(std::mt19937& rng, int count);
    std::pair<QString, QString> release(std::mt19937& rng, int count);

    std::vector<Span> m_spans[2];
    std::vector<size_t> m_open[2]; // spans that have not closed
    std::vector<std::function<void()>> m_pending;
    int m_nextG = 0;
    int m_nextA = 0;
};

} // namespace sequences
