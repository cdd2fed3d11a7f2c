/*
 * Starts a drag when the pointer, pressed on a channel row, has moved far enough, and paints the
 * rows of such a tree. The press stores its position, and the move handler measures against it and
 * asks draggableChannelAt which channel lies there. That lookup goes through the optional proxy to
 * the shared group model and refuses channels already on a map. The delegate is independent of the
 * drag: it lets the base class prepare a row, then replaces the icon if the model supplies one
 * under kMapIconRole.
 */
#include "KXEmapTreeView.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"

namespace {

// The value of objectTypeFromIndex that marks a row as a channel; rows of other kinds are not
// dragged.
constexpr int kChannelKind = 3;

} // namespace

KXEmapTreeView::KXEmapTreeView(QWidget *parent)
    : QTreeView(parent)
{
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->hide();
    setIconSize(QSize(21, 21));
}

void KXEmapTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->localPos().toPoint();
    QTreeView::mousePressEvent(event);
}

kxChannelData *KXEmapTreeView::draggableChannelAt(const QPoint &point) const
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    QModelIndex index = indexAt(point);
    // indexAt gives an index of whatever model the view shows. The group model can only interpret
    // its own indexes, so a proxy index is translated first, and an index of any other model is
    // rejected below.
    if (m_proxy && index.model() == m_proxy)
        index = m_proxy->mapToSource(index);
    if (!groups || !index.isValid() || index.model() != groups || groups->objectTypeFromIndex(index) != kChannelKind)
        return nullptr;
    auto *channel = dynamic_cast<kxChannelData *>(groups->objectPointFromIndex(index));
    return channel && !channel->isOnMap() ? channel : nullptr;
}

QMimeData *KXEmapTreeView::mimeFor(kxChannelData *channel)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Written as a fixed 64-bit value, so a reader must extract a qint64 and turn it back into a
    // pointer. It means nothing outside this process.
    stream << qint64(quintptr(channel));
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kDragFormat), bytes);
    return mime;
}

void KXEmapTreeView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->localPos().toPoint();
    // The distance is the sum of both axes: with a start distance of 10, a move from (100, 50) to
    // (106, 55) counts 11 and starts the drag.
    if ((event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Uses the press position, not the current one, since the pointer may already be over
        // another row when the distance is reached.
        if (kxChannelData *channel = draggableChannelAt(m_pressPos)) {
            auto *drag = new QDrag(this);
            // The drag takes ownership of the payload, so it is not deleted here.
            drag->setMimeData(mimeFor(channel));
            const char *image = channel->getDome() ? "emap/emap-hotspot_ball" : "emap/emap-hotspot";
            drag->setPixmap(QPixmap(ResFun::GetPngResUrlByName(QLatin1String(image), true))
                                .scaled(44, 44, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            // Returns only when the drag has ended by a drop or a cancel; the base class sees this
            // move event after that.
            drag->exec(Qt::MoveAction);
        }
    }
    QTreeView::mouseMoveEvent(event);
}

KXEmapModelDelege::KXEmapModelDelege(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void KXEmapModelDelege::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option is const, so the focus flag is cleared on a copy.
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);
}

void KXEmapModelDelege::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base call comes first because it fills in the standard icon, which stays in place when
    // the model gives no map icon.
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->version < 4)
        return;
    option->index = index;
    const QVariant value = index.model() ? index.model()->data(index, kMapIconRole) : QVariant();
    if (!value.isValid() || value.isNull())
        return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    switch (value.userType()) {
    case QMetaType::QIcon: {
        option->icon = qvariant_cast<QIcon>(value);
        QIcon::Mode mode = QIcon::Normal;
        if (!(option->state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (option->state & QStyle::State_Selected)
            mode = QIcon::Selected;
        // An expanded row takes the icon's On image, a collapsed one the Off image. actualSize may
        // shrink the decoration but does not enlarge it beyond the size requested.
        const QIcon::State state = (option->state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        option->decorationSize = option->icon.actualSize(option->decorationSize, mode, state);
        break;
    }
    case QMetaType::QColor: {
        QPixmap pixmap(option->decorationSize);
        pixmap.fill(qvariant_cast<QColor>(value));
        option->icon = QIcon(pixmap);
        break;
    }
    case QMetaType::QImage: {
        const QImage image = qvariant_cast<QImage>(value);
        option->icon = QIcon(QPixmap::fromImage(image));
        // Images and pixmaps set the decoration to their own size, whereas a colour fills a swatch
        // of the size already chosen.
        option->decorationSize = image.size();
        break;
    }
    case QMetaType::QPixmap: {
        const QPixmap pixmap = qvariant_cast<QPixmap>(value);
        option->icon = QIcon(pixmap);
        option->decorationSize = pixmap.size();
        break;
    }
    default:
        break;
    }
}
