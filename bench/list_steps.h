#pragma once

#include "bench/bench_util.h"

#include <QString>

class BenchDesktop;
class ListSession;
class StallProbe;

// Filter-row keystrokes that leave rows, on an open list: a paste of "S%" into the empty
// editor of articol (its eight kinds of article start with eight different letters, so an
// eighth of the rows stay), then the letters that make it "Semănăto%", each keeping the same
// rows. The filter is cleared afterwards.
struct KeyFigures {
    double coldMs = 0; // the paste: the first keystroke after the open
    double coldStallMs = 0;
    Samples warmMs;
    double warmStallMs = 0; // the longest of the letters'
    int rowsBefore = 0;
    int rowsCold = 0;
    int rowsWarm = 0;
};
KeyFigures filterKeystrokes(ListSession& list, StallProbe& probe);

// The first sort of cod_model (a text per row, each different), clicked as soon as the rows
// show: until the sorted rows show, and the window thread's longest stall meanwhile.
struct SortFigures {
    double sortMs = 0;
    double stallMs = 0;
};
SortFigures sortRightAfterShown(ListSession& list, StallProbe& probe);

// The window's own export of every row it shows (its save dialog answered), from the click to
// the written workbook; then a bare libxlsxwriter write of the same cells. Both files are read
// back: each must hold the header row and every row the grid shows.
struct ExportFigures {
    double windowMs = 0;
    double windowStallMs = 0;
    double bareMs = 0;
    size_t rows = 0;
    qint64 windowBytes = 0;
    qint64 bareBytes = 0;
};
ExportFigures exportRows(ListSession& list, BenchDesktop& desktop, StallProbe& probe, const QString& folder);
