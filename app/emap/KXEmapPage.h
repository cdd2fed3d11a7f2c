#pragma once

#include <QFrame>
#include <QModelIndex>

#include "KXEmap.h"

class KXEmapTreeView;
class KXSelMapWidget;
class QStackedWidget;
class kxTreeModelProxy;

/** The e-map page (page kind 13): the group and channel tree on the left, from which channels are dragged
 *  onto maps, and on the right the map tiles with, above them, the configuration page of each map opened
 *  (a hot region's map opens on top of the map it lies on; going back returns to the view below). Tree
 *  clicks reach the open maps, and a pressed hot spot selects its channel in the tree. GUI thread only. */
class KXEmapPage : public QFrame
{
    Q_OBJECT
public:
    explicit KXEmapPage(QWidget *parent = nullptr);
    ~KXEmapPage() override;

    KXEmapTreeView *treeView() const { return m_pTreeView; }
    QStackedWidget *stack() const { return m_pStackedWidget; }
    KXSelMapWidget *mapTiles() const { return m_pSelMapWidget; }

public slots:
    /** Opens map on top of the stack; prevWidget is the view to go back to (null: the tiles). A null map
     *  (a hot region whose map was deleted) opens nothing. */
    void openEmapEditRsp(KXEmap *pEmap, QWidget *prevWidget);
    /** The sending configuration page goes and widget shows, when widget is a view of the stack. */
    void goBackPrevWidgetRsp(QWidget *widget);
    void pressTreeChannel(const QModelIndex &index);
    void pressObjectResponse(quint64 channelID);

signals:
    void removeConfigWidget(QWidget *widget);
    void onTreeChannelSig(quint64 id);

private:
    void Init();
    void CreateConnect();

    KXEmapTreeView *m_pTreeView = nullptr;
    QStackedWidget *m_pStackedWidget = nullptr;
    QWidget *m_pSelMapPage = nullptr;
    KXSelMapWidget *m_pSelMapWidget = nullptr;
    kxTreeModelProxy *m_proxy = nullptr;
};
