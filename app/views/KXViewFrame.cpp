/*
 * Shows one cell with a caption for its channel and lets cells be dragged onto each other. A left
 * press records the start point, a long enough move starts a drag with this frame as its source,
 * and the receiving frame checks that source before it emits switchViewFrame. The frames exchange
 * nothing themselves: whoever receives the signal has to call setChannel on both. The channel is
 * kept as a plain pointer, so it must be unbound before the channel is destroyed.
 */
#include "KXViewFrame.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

#include "devices/kxChannelData.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kEmptyCellText = 1134;
constexpr int kCaptionText = 563;
constexpr int kMainStreamText = 564;
constexpr int kSubStreamText = 565;
constexpr int kMobileStreamText = 566;

QString streamLabel(quint64 stream)
{
    // Any stream number other than 0, 1 or 2 gives an empty label, so the caption then names no
    // stream.
    switch (stream) {
    case 0:
        return LoadStringFromID(kMainStreamText);
    case 1:
        return LoadStringFromID(kSubStreamText);
    case 2:
        return LoadStringFromID(kMobileStreamText);
    default:
        return QString();
    }
}

} // namespace

KXViewFrame::KXViewFrame(QWidget *parent) : QFrame(parent)
{
    m_pLabel = new QLabel(LoadStringFromID(kEmptyCellText), this);
    m_pLabel->setObjectName(QStringLiteral("m_pLabCaption"));
    m_pLabel->setAlignment(Qt::AlignCenter);
    m_pLabel->setWordWrap(true);
    // The editor is drawn dark, as the live grid it plans.
    m_pLabel->setStyleSheet(QStringLiteral("color: rgb(230, 230, 230);"));
    // Without this Qt delivers neither drag enter nor drop events to the frame.
    setAcceptDrops(true);
}

KXViewFrame::~KXViewFrame() = default;

void KXViewFrame::setChannel(kxChannelData *channel)
{
    m_pChannel = channel;
    if (channel) {
        m_pLabel->clear();
        updateLabInfo(channel);
    } else {
        m_pLabel->setText(LoadStringFromID(kEmptyCellText));
    }
}

void KXViewFrame::updateLabInfo(kxChannelData *channel)
{
    // Null leaves the caption as it is; setChannel puts up the empty cell text itself.
    if (!channel)
        return;
    m_pLabel->setText(
        LoadStringFromID(kCaptionText).arg(channel->itemName()).arg(streamLabel(channel->getStreamType())));
}

QString KXViewFrame::caption() const
{
    return m_pLabel->text();
}

void KXViewFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPoint = event->pos();
    event->accept();
}

void KXViewFrame::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry no single button, so the held buttons are tested. An unbound frame starts
    // no drag, though it can still receive one.
    if (!m_pChannel || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // The distance is the sum of both offsets. With a start distance of 10, a move of 4 across and
    // 5 down is 9 and does nothing, while 6 and 4 make 10 and start the drag.
    if ((event->pos() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // The drop side takes the frame from the drag's source, never from the payload.
    auto *data = new QMimeData;
    data->setData(QLatin1String(frameFormat()), QByteArrayLiteral("frame"));
    // The drag takes over the mime data and Qt deletes the drag when it is done, so neither is
    // deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setHotSpot(QPoint(20, 13));
    // Returns when the drag has ended. The result is not needed, since the receiving frame has
    // announced the swap by then.
    drag->exec(Qt::MoveAction);
}

void KXViewFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The label is in no layout and is placed by hand. A frame of 100 by 80 gets a label of 97 by
    // 77 at (1, 1), which leaves the frame's edge free.
    m_pLabel->setGeometry(1, 1, width() - 3, height() - 3);
}

KXViewFrame *KXViewFrame::sourceFrame(const QDropEvent *event) const
{
    // Only a frame of this editor may start the drag: other programs can offer the same format.
    auto *source = qobject_cast<KXViewFrame *>(event->source());
    // For a drag from another program source() is null and the cast fails; comparing the parents
    // rules out frames of another editor in this process.
    if (!source || source->parent() != parent() ||
        !event->mimeData()->hasFormat(QLatin1String(frameFormat())))
        return nullptr;
    return source;
}

void KXViewFrame::dragEnterEvent(QDragEnterEvent *event)
{
    if (!sourceFrame(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void KXViewFrame::dropEvent(QDropEvent *event)
{
    KXViewFrame *source = sourceFrame(event);
    if (!source) {
        event->ignore();
        return;
    }
    // A frame dropped on itself is accepted without a signal, so receivers always get two
    // different frames.
    if (source != this)
        emit switchViewFrame(source, this);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
