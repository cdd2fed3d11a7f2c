/*
 * Draws the latest picture across the whole widget and lets the operator drag two child labels
 * over it. Pictures come in through drawPic and are kept in image, from which paintEvent draws;
 * label texts and places come in through InitFormat, UpdataTime and InitPos. The areas nameArea
 * and timeArea mirror the labels' geometry for the hit test in event, so code that moves or
 * resizes a label has to update its area and stored position with it.
 */
#include "PreviewPicStream.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "KXChannelSettingRules.h"

PreviewPicStream::PreviewPicStream(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PreviewPicStream"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    timeLabel =
        new QLabel(QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")), this);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    // Sized for the longer 12-hour text, so that switching formats never cuts the label.
    timeLabel->setText(QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy hh:mm:ss AP")));
    timeLabel->adjustSize();
    timeLabel->setText(QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")));
    for (QLabel *label : {nameLabel, timeLabel}) {
        label->move(0, 0);
        label->setStyleSheet(QStringLiteral("color: red"));
    }
    nameArea = nameLabel->geometry();
    timeArea = timeLabel->geometry();
}

PreviewPicStream::~PreviewPicStream() = default;

void PreviewPicStream::drawPic(const unsigned char *data, int length)
{
    // Decoded into a local first, so that empty or unreadable bytes leave the present picture on
    // screen.
    QImage decoded;
    if (!data || length <= 0 || !decoded.loadFromData(data, length))
        return;
    image = decoded;
    update();
}

void PreviewPicStream::drawPic(QImage picture)
{
    image = picture;
    update();
}

void PreviewPicStream::UpdataTime(QDateTime time)
{
    const QString pattern = KXChannelSettingRules::timeLabelPattern(dateFormat, timeFormat);
    if (!pattern.isEmpty())
        timeLabel->setText(time.toString(pattern));
}

void PreviewPicStream::InitFormat(int date, int time)
{
    dateFormat = date;
    timeFormat = time;
}

void PreviewPicStream::InitPos(QString name, QPoint name_, QPoint time)
{
    nameLabel->setText(name);
    // The label takes its size from the new text before ModifyPoint runs, because the clamp
    // depends on that size; with the old size a longer name could end partly outside the widget.
    nameLabel->adjustSize();
    nameLabel->setMinimumSize(nameLabel->size());
    ModifyPoint(name_, nameLabel->width(), nameLabel->height());
    nameLabel->move(name_);
    namePos = name_;
    ModifyPoint(time, timeLabel->width(), timeLabel->height());
    timeLabel->move(time);
    timePos = time;
    nameArea = QRect(namePos, nameLabel->size());
    timeArea = QRect(timePos, timeLabel->size());
}

void PreviewPicStream::ModifyPoint(QPoint &point, int w, int h)
{
    point = KXChannelSettingRules::clampLabel(point, size(), QSize(w, h));
}

void PreviewPicStream::setPreviewID(devBase *device, void *session)
{
    m_device = device;
    m_session = session;
}

void PreviewPicStream::HideOrShowLab(bool show)
{
    nameLabel->setVisible(show);
    timeLabel->setVisible(show);
}

bool PreviewPicStream::event(QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent *>(e)->localPos().toPoint();
        dragging = false;
        dragTarget = -1;
        lastPos = at;
        // Where the two overlap, the name wins.
        if (nameArea.contains(at)) {
            dragging = true;
            dragTarget = 0;
        } else if (timeArea.contains(at)) {
            dragging = true;
            dragTarget = 1;
        }
    } else if (e->type() == QEvent::MouseMove && dragging && (dragTarget == 0 || dragTarget == 1)) {
        const QPoint at = static_cast<QMouseEvent *>(e)->localPos().toPoint();
        QLabel *label = dragTarget == 0 ? nameLabel : timeLabel;
        const QPoint candidate = label->pos() + (at - lastPos);
        // A step that would push the label over an edge is dropped whole and lastPos stays, so the
        // label waits until the pointer comes back: a 100 pixel label in a 352 pixel widget may
        // reach x 252, so from 250 a step of 5 is refused and one of 2 accepted.
        if (candidate.x() < 0 || candidate.x() > width() - label->width() || candidate.y() < 0 ||
            candidate.y() > height() - label->height())
            return true;
        label->move(candidate);
        if (dragTarget == 0) {
            namePos = candidate;
            nameArea = label->geometry();
        } else {
            timePos = candidate;
            timeArea = label->geometry();
        }
        lastPos = at;
    }
    return QWidget::event(e);
}

void PreviewPicStream::paintEvent(QPaintEvent *e)
{
    if (!image.isNull()) {
        // The picture is stretched to the widget without keeping its proportions. The painter
        // lives in this block only, so it is finished before the base class paints.
        QPainter painter(this);
        painter.drawImage(rect(), image);
    }
    QWidget::paintEvent(e);
}
