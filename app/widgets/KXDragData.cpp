#include "KXDragData.h"

#include <QDataStream>
#include <QDropEvent>
#include <QWidget>

#include <cstring>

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

QByteArray encodeTableItem(quint64 id)
{
    return QByteArray(reinterpret_cast<const char *>(&id), sizeof id);
}

bool decodeTableItem(const QByteArray &data, quint64 *id)
{
    if (data.size() != int(sizeof(quint64)))
        return false;
    std::memcpy(id, data.constData(), sizeof(quint64));
    return true;
}

bool isOwnDrop(const QDropEvent *event)
{
    return event && qobject_cast<QWidget *>(event->source()) != nullptr;
}

} // namespace KXDragData
