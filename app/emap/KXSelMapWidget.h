#pragma once

#include <QFrame>
#include <QMap>

class KXCruiseTaskWidget;
#include "KXEmap.h"

class KXFlowlayout;

/** The map tiles of the e-map page: an add tile, then one tile per stored map with its picture, its name
 *  and a modify and a delete button. A left press on the add tile adds maps through the add dialog, a left
 *  double click on a map tile asks to open the map. GUI thread only. */
class KXSelMapWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 235;
    static constexpr int kTileHeight = 210;

    explicit KXSelMapWidget(QWidget *parent = nullptr);
    ~KXSelMapWidget() override;

    /** Rebuilds the map tiles from the e-maps model, in its order. */
    void Init();
    /** The map tiles in layout order. */
    QList<KXCruiseTaskWidget *> mapTiles() const;
    KXEmap *mapOf(KXCruiseTaskWidget *tile) const { return m_tiles.value(tile); }
    KXCruiseTaskWidget *addTile() const { return m_pAddTile; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    /** The sending tile's modify (true) or delete (false) button. */
    void ModifyOrDelRsp(bool bMod);

signals:
    /** Asks the page to open map; widget is always null here. */
    void openEmapEdit(KXEmap *pEmap, QWidget *widget);
    /** A removed tile, deleted once control is back in the event loop. */
    void removeMapWidget(QWidget *widget);

private:
    KXCruiseTaskWidget *addMapTile(KXEmap *map);
    void addMaps();
    void modifyMap(KXCruiseTaskWidget *tile);
    void deleteMap(KXCruiseTaskWidget *tile);

    KXFlowlayout *m_pFlow = nullptr;
    KXCruiseTaskWidget *m_pAddTile = nullptr;
    QMap<KXCruiseTaskWidget *, KXEmap *> m_tiles; ///< the model's records, not owned
};
