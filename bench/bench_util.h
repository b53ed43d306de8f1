#pragma once

#include <libpq-fe.h>

#include <QElapsedTimer>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A figure that only looks right proves nothing: anything unexpected ends the program.
[[noreturn]] void fail(const std::string& message);

double msSince(const QElapsedTimer& clock);

// The figures of one kind over the runs. Printed as the median with its range, never the best.
struct Samples {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    bool empty() const { return values.empty(); }
    size_t size() const { return values.size(); }
    double min() const;
    double max() const;
    double median() const;
};

std::string thousands(long long value);
// Milliseconds with three significant digits below 100, whole above.
std::string fmtMs(double ms);
std::string fmtSeconds(double ms);
std::string fmtMiB(double kib);
std::string fmtRatio(double ratio);
// "median (min–max)" in the given format, or "median" alone for one run; empty for none.
std::string medianRange(const Samples& s, std::string (*format)(double) = fmtMs);

// A libpq connection of the benchmark's own, for the floors and the server's answers.
class PgConn {
public:
    explicit PgConn(const char* conninfo);
    PGconn* get() const { return m_conn.get(); }

private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> m_conn;
};

struct PgResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;
