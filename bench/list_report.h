#pragma once

#include "bench/floors.h"
#include "bench/list_session.h"
#include "bench/list_steps.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// One run on a list: the floors read just before its open, the open, and what followed it.
struct ListRun {
    ReadFigures copy;
    ReadFigures message;
    OpenFigures open;
    ReadFigures readAlone; // the data layer's read of the same query, no window
    ReadFigures readTold;  // the same told of its rows as they arrive
    std::optional<KeyFigures> keys;
    std::optional<SortFigures> sort;
    std::optional<ExportFigures> exported;
};

struct ListReport {
    std::string list;  // as the headings name it
    std::string query; // where its text comes from
    long long lines = 0;
    std::vector<ListRun> runs;
    std::optional<ReadFigures> singleRow; // once, for reference
    size_t distinctArticles = 0;
    size_t distinctCodes = 0;
    std::string exportNote; // why no run exported, when none did
};

// One line per run, for the log.
void printRun(const ListReport& report, size_t run);
// The size's table (medians, ranges, the floors beside them) and its ratio table, in Markdown,
// to stdout and, when given, to tables; each ratio also as one tab-separated "ratio" line in
// tables, for a table across sizes.
void printReport(const ListReport& report, FILE* tables);
