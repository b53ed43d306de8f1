/*
 * Shared helpers of the benchmarks: an aborting failure exit, elapsed milliseconds, statistics
 * over runs and number formatting. medianRange joins the last two by passing a Samples' median,
 * minimum and maximum through one formatter. PgConn connects in its constructor and aborts on
 * failure, so code that holds one starts with an open connection.
 */
#include "bench/bench_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void fail(const std::string& message) {
    // abort does not flush stdio, so figures already printed would be lost without this.
    std::fflush(stdout);
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::abort();
}

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Like max and median, needs at least one value; medianRange checks for none first.
double Samples::min() const {
    return *std::min_element(values.begin(), values.end());
}

double Samples::max() const {
    return *std::max_element(values.begin(), values.end());
}

double Samples::median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string thousands(long long value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // For 1234567 a comma goes before indexes 1 and 4, where 6 and 3 digits remain: 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

namespace {

std::string printed(const char* format, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string fmtMs(double ms) {
    if (ms < 10)
        return printed("%.2f", ms);
    if (ms < 100)
        return printed("%.1f", ms);
    return thousands(static_cast<long long>(ms + 0.5));
}

std::string fmtSeconds(double ms) {
    return printed("%.2f", ms / 1000);
}

std::string fmtMiB(double kib) {
    return printed("%.1f", kib / 1024);
}

std::string fmtRatio(double ratio) {
    return printed("%.2f", ratio);
}

std::string medianRange(const Samples& s, std::string (*format)(double)) {
    if (s.empty())
        return "";
    if (s.size() == 1)
        return format(s.values[0]);
    return format(s.median()) + " (" + format(s.min()) + "–" + format(s.max()) + ")";
}

PgConn::PgConn(const char* conninfo)
    : m_conn(PQconnectdb(conninfo)) {
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
        fail(std::string("cannot connect: ") + PQerrorMessage(m_conn.get()));
}
