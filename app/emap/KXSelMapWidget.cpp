/*
 * Shows the stored maps as a flow of tiles and turns clicks on them into model changes. m_tiles
 * links each map tile to its record, and it also tells map tiles apart from the add tile. Init
 * fills it from the model, and from then on adding and deleting keep the layout, m_tiles and the
 * model in step one tile at a time. Mouse events arrive through eventFilter and the tile buttons
 * through ModifyOrDelRsp, and both hand over to a method that runs a modal dialog before it
 * touches the model.
 */
#include "KXSelMapWidget.h"

#include <QMouseEvent>

#include "KXAddEmapWidget.h"
#include "KXEMapsModel.h"
#include "KXEmap.h"
#include "shell/Model_ServiceLocator.h"
#include "views/KXCruiseTaskWidget.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFlowlayout.h"
#include "widgets/ResFun.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

constexpr int kTipsText = 312;
constexpr int kAddMapTitle = 1203;
constexpr int kModifyMapTitle = 1204;
constexpr int kDeleteMapText = 1205;

// Looked up again at each use instead of being kept, and each caller copes with a null result.
KXEMapsModel *maps()
{
    return Model_ServiceLocator::service<KXEMapsModel>();
}

} // namespace

KXSelMapWidget::KXSelMapWidget(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("m_pSelMapWidget"));
    m_pFlow = new KXFlowlayout(this, 27, 20, 27);
    m_pAddTile =
        new KXCruiseTaskWidget(ResFun::GetPngResUrlByName(QStringLiteral("emap/AddMap"), true), false, this);
    m_pAddTile->setObjectName(QStringLiteral("m_pAddMapTile"));
    m_pAddTile->setWidgetSize(QSize(kTileWidth, kTileHeight), false);
    m_pFlow->addWidget(m_pAddTile);
    m_pAddTile->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Init();
    // A queued connection has to store its arguments, so the pointer type is registered by name
    // before the connection is used.
    qRegisterMetaType<QWidget *>("QWidget*");
    // deleteMap runs inside a signal of the very tile it removes. Queuing the deletion lets that
    // signal return first; a direct connection would destroy the sender while its code is still on
    // the stack.
    connect(
        this, &KXSelMapWidget::removeMapWidget, this,
        [](QWidget *tile) {
            tile->setParent(nullptr);
            delete tile;
        },
        Qt::QueuedConnection);
}

KXSelMapWidget::~KXSelMapWidget() = default;

void KXSelMapWidget::Init()
{
    // The add tile is not in m_tiles, so it survives a rebuild and stays first. The map tiles are
    // deleted at once here, not queued, so Init must not be called from within a map tile's own
    // signal.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        m_pFlow->removeWidget(it.key());
        it.key()->setParent(nullptr);
        delete it.key();
    }
    m_tiles.clear();
    if (KXEMapsModel *model = maps()) {
        for (KXEmap *map : model->toList())
            addMapTile(map);
    }
}

// Walks the layout because m_tiles is sorted by pointer value, which says nothing about the order
// on screen. The lookup in m_tiles leaves out the add tile, which has the same class.
QList<KXCruiseTaskWidget *> KXSelMapWidget::mapTiles() const
{
    QList<KXCruiseTaskWidget *> tiles;
    for (int i = 0; i < m_pFlow->count(); ++i) {
        auto *tile = qobject_cast<KXCruiseTaskWidget *>(m_pFlow->itemAt(i)->widget());
        if (tile && m_tiles.contains(tile))
            tiles << tile;
    }
    return tiles;
}

KXCruiseTaskWidget *KXSelMapWidget::addMapTile(KXEmap *map)
{
    auto *tile = new KXCruiseTaskWidget(map->Path, true, this);
    tile->setObjectName(QStringLiteral("KXEmapTile"));
    tile->setWidgetSize(QSize(kTileWidth, kTileHeight), true);
    connect(tile, &KXCruiseTaskWidget::ModifyOrDelReq, this, &KXSelMapWidget::ModifyOrDelRsp);
    tile->setNameText(map->Name);
    // The filter is what makes a double click on the tile reach eventFilter; the insert into
    // m_tiles below is what makes eventFilter and ModifyOrDelRsp accept the tile.
    tile->installEventFilter(this);
    m_pFlow->addWidget(tile);
    m_tiles.insert(tile, map);
    return tile;
}

void KXSelMapWidget::addMaps()
{
    auto *content = new KXAddEmapWidget(nullptr, nullptr);
    Dialog_Base frame(content, LoadStringFromID(kAddMapTitle));
    frame.activateWindow();
    frame.raise();
    if (frame.exec() != ResultAccepted)
        return;
    KXEMapsModel *model = maps();
    // The new maps are taken while frame is still in scope, and from here this method must either
    // pass each one to the model or delete it.
    const QList<KXEmap *> added = content->takeNewMaps();
    int stored = 0;
    // Stops at the first refusal, so the stored maps are the front of the list. With three maps
    // and the second refused, stored is 1 and the maps at 1 and 2 are deleted below.
    for (KXEmap *map : added) {
        if (!model || !model->addEmap(map))
            break;
        ++stored;
        addMapTile(map);
    }
    // What the model refused is nobody's.
    for (int i = stored; i < added.size(); ++i)
        delete added.at(i);
}

void KXSelMapWidget::modifyMap(KXCruiseTaskWidget *tile)
{
    KXEmap *map = m_tiles.value(tile);
    KXEMapsModel *model = maps();
    if (!map || !model)
        return;
    // The dialog works on a copy: the listed map changes only once the model has stored the change.
    KXEmap changed(*map);
    Dialog_Base frame(new KXAddEmapWidget(this, &changed), LoadStringFromID(kModifyMapTitle));
    frame.activateWindow();
    frame.raise();
    if (frame.exec() != ResultAccepted || !model->modifyEmap(&changed))
        return;
    // Reads the listed record, not the copy, so the tile shows what the model holds after
    // modifyEmap.
    tile->setLabDrawPic(map->Path);
    tile->setNameText(map->Name);
}

void KXSelMapWidget::deleteMap(KXCruiseTaskWidget *tile)
{
    KXEmap *map = m_tiles.value(tile);
    if (!map)
        return;
    Dialog_Base confirm(new Widget_ConfirmBox(LoadStringFromID(kDeleteMapText)), LoadStringFromID(kTipsText));
    confirm.activateWindow();
    if (confirm.exec() != ResultConfirmed)
        return;
    KXEMapsModel *model = maps();
    const bool unlisted = model && model->removeEMap(map);
    // Once out of m_tiles the tile is ignored by both click handlers. It is hidden straight away
    // because it lives on until the queued deletion runs.
    m_tiles.remove(tile);
    m_pFlow->removeWidget(tile);
    tile->hide();
    emit removeMapWidget(tile);
    // The model handed the unlisted record back; its picture file stays in the e-map folder.
    if (unlisted)
        map->deleteLater();
}

void KXSelMapWidget::ModifyOrDelRsp(bool bMod)
{
    // sender() is null when the slot is called directly instead of by a signal, and the call then
    // does nothing.
    auto *tile = qobject_cast<KXCruiseTaskWidget *>(sender());
    if (!tile || !m_tiles.contains(tile))
        return;
    if (bMod)
        modifyMap(tile);
    else
        deleteMap(tile);
}

bool KXSelMapWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, since only mouse events may be read as
    // QMouseEvent.
    if (event->type() == QEvent::MouseButtonPress && watched == m_pAddTile &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        addMaps();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched != m_pAddTile &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *tile = qobject_cast<KXCruiseTaskWidget *>(watched);
        if (tile && m_tiles.contains(tile))
            emit openEmapEdit(m_tiles.value(tile), nullptr);
    }
    // Nothing is swallowed: the tiles still handle the events themselves, so their own buttons
    // keep working.
    return false;
}
