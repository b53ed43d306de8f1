#pragma once

#include <QMimeData>

#include <memory>
#include <optional>

class GridModel;

// A grid column being dragged between the column headers and the group-by box. The payload
// names the grid it came from, so a column never lands in another window's grid.
struct GridColumnDrag {
    const GridModel* grid = nullptr;
    int column = -1;
    bool fromGroupByBox = false;

    static QString mimeType() { return QStringLiteral("application/x-mirtolo-grid-column"); }
    std::unique_ptr<QMimeData> toMime() const;
    static std::optional<GridColumnDrag> fromMime(const QMimeData* mime, const GridModel* grid);
};
