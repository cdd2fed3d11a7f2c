/*
 * Paints view items in two stages: paint() drops the focus state and hands over to the Qt base
 * class, which calls back initStyleOption() to prepare the text and the picture. The picture is
 * whatever the model returns for m_decorationRole, turned into an icon and a decoration size. If
 * that role holds nothing, the option stays as the base class filled it.
 */
#include "KxItemDelegate.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

KxItemDelegate::KxItemDelegate() : QStyledItemDelegate(nullptr) {}

KxItemDelegate::KxItemDelegate(int decorationRole, QObject *parent)
    : QStyledItemDelegate(parent), m_decorationRole(decorationRole)
{
}

void KxItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option arrives const, so the focus flag is cleared on a copy.
    QStyleOptionViewItem withoutFocus(option);
    withoutFocus.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, withoutFocus, index);
}

void KxItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->version < 4)
        return;
    option->index = index;
    if (!index.model())
        return;
    const QVariant value = index.data(m_decorationRole);
    if (!value.isValid() || value.isNull())
        return;
    // The base class sets this feature only when Qt::DecorationRole has a value; without it the
    // style would draw no icon.
    option->features |= QStyleOptionViewItem::HasDecoration;
    switch (value.userType()) {
    case QMetaType::QPixmap: {
        const QPixmap pixmap = qvariant_cast<QPixmap>(value);
        option->icon = QIcon(pixmap);
        option->decorationSize = pixmap.size();
        break;
    }
    case QMetaType::QColor: {
        // A colour has no size of its own, so the swatch takes the size already in the option.
        QPixmap swatch(option->decorationSize);
        swatch.fill(qvariant_cast<QColor>(value));
        option->icon = QIcon(swatch);
        break;
    }
    case QMetaType::QIcon: {
        const QIcon icon = qvariant_cast<QIcon>(value);
        const QIcon::Mode mode = !(option->state & QStyle::State_Enabled) ? QIcon::Disabled
                                 : (option->state & QStyle::State_Selected) ? QIcon::Selected
                                                                             : QIcon::Normal;
        const QIcon::State state = (option->state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        option->icon = icon;
        // actualSize() never gives more than the proposed size: an icon holding only a 16 x 16
        // pixmap stays 16 x 16 in a 32 x 32 proposal.
        option->decorationSize = icon.actualSize(option->decorationSize, mode, state);
        break;
    }
    case QMetaType::QImage: {
        const QImage image = qvariant_cast<QImage>(value);
        option->icon = QIcon(QPixmap::fromImage(image));
        option->decorationSize = image.size();
        break;
    }
    default:
        break;
    }
}
