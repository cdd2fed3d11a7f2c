// A widget that drags one channel in the channel table's format when pressed and moved: the tests' stand-in
// for a drag source of this process, and the body of the helper program that offers the same drag from
// another process.
#pragma once

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

#include "widgets/KXDragData.h"

namespace kxtest {

class DragSource : public QWidget
{
public:
    DragSource(quint64 channelId, std::function<void(Qt::DropAction)> finished = {})
        : m_channelId(channelId), m_finished(std::move(finished))
    {
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::darkCyan));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressAt = event->pos(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->pos() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(QLatin1String(KXDragData::kTableFormat),
                      KXDragData::encodeTableItem(3 /* channel */, m_channelId));
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::MoveAction);
        if (m_finished)
            m_finished(action);
    }

private:
    quint64 m_channelId;
    std::function<void(Qt::DropAction)> m_finished;
    QPoint m_pressAt;
};

} // namespace kxtest
