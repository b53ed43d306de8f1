/*
 * Packs a column drag into a text payload of three space-separated fields and reads it back, so
 * toMime and fromMime must agree on the fields and their order.
 */
#include "lists/grid/view/grid_column_drag.h"

#include <QStringList>

std::unique_ptr<QMimeData> GridColumnDrag::toMime() const {
    auto mime = std::make_unique<QMimeData>();
    const QString payload = QStringLiteral("%1 %2 %3")
                                .arg(reinterpret_cast<quintptr>(grid))
                                .arg(column)
                                .arg(fromGroupByBox ? 1 : 0);
    mime->setData(mimeType(), payload.toLatin1());
    return mime;
}

std::optional<GridColumnDrag> GridColumnDrag::fromMime(const QMimeData* mime, const GridModel* grid) {
    if (!mime || !mime->hasFormat(mimeType()))
        return std::nullopt;
    const QStringList parts = QString::fromLatin1(mime->data(mimeType())).split(u' ');
    // The address is only compared as a number and never dereferenced; another grid's number gives
    // nullopt.
    if (parts.size() != 3 || parts[0].toULongLong() != reinterpret_cast<quintptr>(grid))
        return std::nullopt;
    return GridColumnDrag{grid, parts[1].toInt(), parts[2] == u"1"};
}
