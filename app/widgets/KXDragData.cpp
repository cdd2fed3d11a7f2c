/*
 * Packs a kind and an id into 12 bytes for a drag and unpacks them again; the table functions go
 * through the tree ones, so both share one layout and one length check.
 */
#include "KXDragData.h"

#include <QDataStream>
#include <QDropEvent>
#include <QWidget>

namespace KXDragData {

QByteArray encodeTreeItem(qint32 kind, qint64 id)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << kind << id;
    return data;
}

bool decodeTreeItem(const QByteArray &data, qint32 *kind, qint64 *id)
{
    // Longer data is refused too, which the stream status alone would not notice.
    if (data.size() != int(sizeof(qint32) + sizeof(qint64)))
        return false;
    QDataStream in(data);
    qint32 k = 0;
    qint64 i = 0;
    in >> k >> i;
    if (in.status() != QDataStream::Ok)
        return false;
    *kind = k;
    *id = i;
    return true;
}

QByteArray encodeTableItem(qint32 kind, quint64 id)
{
    // The cast keeps all 64 bits and decodeTableItem() reverses it: the largest quint64 travels as
    // -1 and comes back whole.
    return encodeTreeItem(kind, qint64(id));
}

bool decodeTableItem(const QByteArray &data, qint32 *kind, quint64 *id)
{
    qint64 value = 0;
    if (!decodeTreeItem(data, kind, &value))
        return false;
    *id = quint64(value);
    return true;
}

bool isOwnDrop(const QDropEvent *event)
{
    return event && qobject_cast<QWidget *>(event->source()) != nullptr;
}

} // namespace KXDragData
