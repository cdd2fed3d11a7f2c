#pragma once

#include <QPoint>
#include <QStyledItemDelegate>
#include <QTreeView>

class QMimeData;
class QSortFilterProxyModel;
class kxChannelData;

/** The group and channel tree of the e-map page: the source of the drag that places a channel on a map.
 *  A channel already on a map is not dragged. The payload lives only inside this process: the address of
 *  the channel item, which the map editor checks against the group tree before use. Thread: GUI thread. */
class KXEmapTreeView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr const char *kDragFormat = "DragChannel_emap";

    explicit KXEmapTreeView(QWidget *parent = nullptr);
    void setProxyModel(QSortFilterProxyModel *proxy) { m_proxy = proxy; }
    void setParent1(QWidget *page) { m_page = page; }

    /** The channel a drag from the row at viewport point would carry: null for a group row, no row or a
     *  channel already placed on a map. */
    kxChannelData *draggableChannelAt(const QPoint &point) const;
    /** The drag payload of channel. */
    static QMimeData *mimeFor(kxChannelData *channel);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QWidget *m_page = nullptr;
    QPoint m_pressPos;
    QSortFilterProxyModel *m_proxy = nullptr;
};

/** Paints the tree's rows without a focus frame, with the map variants of the channel icons. */
class KXEmapModelDelege : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kMapIconRole = Qt::UserRole + 112;

    explicit KXEmapModelDelege(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
