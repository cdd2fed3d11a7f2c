/*
 * Decodes the picture bytes anew at every paint and keeps no decoded copy.
 */
#include "KXFacePicWidget.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "ResFun.h"

KXFacePicWidget::KXFacePicWidget(QWidget *parent) : QWidget(parent) {}

KXFacePicWidget::~KXFacePicWidget() = default;

void KXFacePicWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const QImage image = QImage::fromData(m_picData);
    {
        // The block ends this painter before the next one begins, since a widget takes one active
        // painter at a time.
        QPainter painter(this);
        if (!image.isNull())
            painter.drawPixmap(QRect(0, 0, w, h), QPixmap::fromImage(image));
    }
    if (!m_bPlayMark)
        return;
    QPainter mark(this);
    if (m_picData.isEmpty()) {
        mark.setBrush(QColor(18, 27, 35));
        mark.drawRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)));
        return;
    }
    const QPixmap button(ResFun::GetPngResUrlByName(QStringLiteral("file/video_playBtn"), true));
    // 19 is half of 38, which centres the button: in a widget 100 wide it starts at x = 31.
    mark.drawPixmap(QRect(w / 2 - 19, h / 2 - 19, 38, 38), button);
}
