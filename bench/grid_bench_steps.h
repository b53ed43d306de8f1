#pragma once

#include <libpq-fe.h>

struct ListKind;
class StallProbe;
class TdmCon;

// The grid's other steps on one open list, once cold and again warm: scrolling to the end, a
// filter that keeps one article, clearing it, sorts, grouping, and a refresh that keeps a
// filter, a sort and a grouping. Each is set against the server asked the same through a bare
// single-row fetch, which must return as many rows as the grid shows. Printed to the log only.
void olderSteps(const ListKind& kind, TdmCon& dm, PGconn* bare, StallProbe& probe);
