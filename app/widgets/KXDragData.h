#pragma once

#include <QByteArray>
#include <QtGlobal>

class QDropEvent;

/** The client's own drag formats. They carry ids, never addresses, and a receiver takes a drop only when
 *  it comes from a widget of this process. GUI thread only. */
namespace KXDragData {

/** Tree rows: QDataStream (big-endian) of an int32 kind (1 group, 2 device, 3 channel) and an int64 id. */
constexpr const char *kTreeFormat = "DragedIndex";
/** Table rows: as tree rows, the row's item kind (3 channel) and id. */
constexpr const char *kTableFormat = "table-item-drag";

QByteArray encodeTreeItem(qint32 kind, qint64 id);
/** False (outputs untouched) when data is not exactly one kind and one id. */
bool decodeTreeItem(const QByteArray &data, qint32 *kind, qint64 *id);
QByteArray encodeTableItem(qint32 kind, quint64 id);
/** False (outputs untouched) when data is not exactly one kind and one id. */
bool decodeTableItem(const QByteArray &data, qint32 *kind, quint64 *id);

/** Whether the drop comes from a drag that a widget of this process started (other programs can offer
 *  the same formats). */
bool isOwnDrop(const QDropEvent *event);

} // namespace KXDragData
