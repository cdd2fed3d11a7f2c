/*
 * Turns lists of search records into tiles. The Add methods drop the old tiles, build one per
 * record through makeTile(), set its texts and then emit addPicFinish(). m_picMap ties a tile to
 * its record, which is how checked tiles become records again, while the flow layout alone holds
 * the order on screen. The tiles' mouse events pass through eventFilter(), which remembers the
 * tile of a right press for the quick compare action.
 */
#include "KXSearchPicWidget.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>

#include "FaceOperateObj.h"
#include "KXFaceID.h"
#include "KXFaceImageWidget.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFlowlayout.h"

namespace {
constexpr int kTextQuickCompare = 633;

QByteArray pictureOf(const QJsonObject &record, const QString &key)
{
    // A missing key or a value that is not a string gives an empty array, so the tile is still
    // made, without picture data.
    return QByteArray::fromBase64(record.value(key).toString().toLatin1());
}

QString channelText(const char *prefix, const QJsonObject &record)
{
    // "Chn" counts from 0 and the operator sees it from 1: Chn 0 gives "Ch1". A record without
    // "Chn" reads as 0 as well.
    return QLatin1String(prefix) + QString::number(record.value(QStringLiteral("Chn")).toInt() + 1);
}
} // namespace

KXSearchPicWidget::KXSearchPicWidget(QWidget *parent) : QFrame(parent)
{
    m_pLayout = new KXFlowlayout(this, -1, -1, -1);
    setLayout(m_pLayout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pMenu = new QMenu(this);
    QAction *quick = m_pMenu->addAction(LoadStringFromID(kTextQuickCompare));
    connect(quick, &QAction::triggered, this, [this] {
        // The tile may have been deleted by a new search while the menu was open; the QPointer is
        // null then and no request goes out.
        if (m_pCurWidget)
            emit quickCompareReq(m_pCurWidget->m_id);
    });
}

KXSearchPicWidget::~KXSearchPicWidget() = default;

QString KXSearchPicWidget::timeTitle(quint32 seconds)
{
    // Seconds 0 reads "1970-01-01 08:00:00" on a computer set to UTC+8.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Deletes the tiles at once, which also nulls m_pCurWidget. The map has to be emptied along with
// them, since its keys are the tile pointers that the other methods follow.
void KXSearchPicWidget::clearTiles()
{
    const auto old = m_picMap.keys();
    for (KXFaceImageWidget *tile : old) {
        m_pLayout->removeWidget(tile);
        delete tile;
    }
    m_picMap.clear();
}

KXFaceImageWidget *KXSearchPicWidget::makeTile(const QJsonObject &record, const QString &pictureKey, int kind,
                                               bool clicks)
{
    auto *tile = new KXFaceImageWidget(pictureOf(record, pictureKey), kind, this);
    tile->installEventFilter(this);
    if (clicks)
        connect(tile, &KXFaceImageWidget::picIsClick, this, &KXSearchPicWidget::picClickReq);
    connect(tile, &KXFaceImageWidget::sendChkStatus, this, &KXSearchPicWidget::picSelReq);
    m_pLayout->addWidget(tile);
    m_picMap.insert(tile, record);
    return tile;
}

void KXSearchPicWidget::AddPicWidget(const QList<QJsonObject> &records)
{
    clearTiles();
    const int kind = FaceOperateObj::s_EngineType == 0 ? 1 : 2;
    for (const QJsonObject &record : records) {
        KXFaceImageWidget *tile = makeTile(record, QStringLiteral("FaceImage"), kind, true);
        tile->setTitleText(timeTitle(quint32(record.value(QStringLiteral("StartTime")).toDouble())));
        tile->setChNameText(channelText("Ch", record));
        tile->m_id = qint64(record.value(QStringLiteral("UUId")).toDouble());
        if (record.contains(QStringLiteral("Similarity"))) {
            const double similarity = record.value(QStringLiteral("Similarity")).toDouble();
            // Format 'g' keeps six significant digits and drops trailing zeros: 87.50 shows as
            // "87.5%" and 91.23456 as "91.2346%".
            tile->setSimilarityText(QStringLiteral("%1%").arg(similarity, 0, 'g', 6));
        }
    }
    emit addPicFinish();
}

void KXSearchPicWidget::AddHVPicWidget(const QList<QJsonObject> &records)
{
    clearTiles();
    for (const QJsonObject &record : records) {
        KXFaceImageWidget *tile = makeTile(record, QStringLiteral("ObjectImage"), 4, true);
        tile->setTitleText(timeTitle(quint32(record.value(QStringLiteral("StartTime")).toDouble())));
        tile->setChNameText(channelText("CH", record));
        tile->m_id = qint64(record.value(QStringLiteral("UUId")).toDouble());
    }
    emit addPicFinish();
}

void KXSearchPicWidget::AddGrpFacePic(const QList<QJsonObject> &records)
{
    clearTiles();
    for (const QJsonObject &record : records) {
        // Library tiles do not forward their press (clicks is false) and get no m_id here; their
        // check changes are still reported.
        KXFaceImageWidget *tile = makeTile(record, QStringLiteral("Image1"), 3, false);
        tile->setTitleText(record.value(QStringLiteral("Name")).toString());
    }
    emit addPicFinish();
}

void KXSearchPicWidget::getSelPic(QList<QJsonObject> &out) const
{
    // The map is sorted by tile address, so the records are not appended in screen order; tiles()
    // gives that order.
    for (auto it = m_picMap.cbegin(); it != m_picMap.cend(); ++it) {
        if (it.key()->isSel())
            out.append(it.value());
    }
}

void KXSearchPicWidget::setAllPicChkStates(bool checked)
{
    for (KXFaceImageWidget *tile : m_picMap.keys())
        tile->setChkState(checked);
}

void KXSearchPicWidget::compareName(const QString &text)
{
    // Every title contains the empty text, so clearing the filter shows all tiles again.
    for (KXFaceImageWidget *tile : m_picMap.keys())
        tile->setVisible(tile->getTitleText().contains(text, Qt::CaseInsensitive));
    update();
}

QList<KXFaceImageWidget *> KXSearchPicWidget::tiles() const
{
    QList<KXFaceImageWidget *> out;
    for (int i = 0; i < m_pLayout->count(); ++i) {
        if (auto *tile = qobject_cast<KXFaceImageWidget *>(m_pLayout->itemAt(i)->widget()))
            out.append(tile);
    }
    return out;
}

bool KXSearchPicWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && KXFaceID::s_bFaceSearch) {
        auto *press = static_cast<QMouseEvent *>(event);
        auto *tile = qobject_cast<KXFaceImageWidget *>(watched);
        // The press position is in the tile's own coordinates and has to be mapped to the screen
        // for the menu. The event is passed on afterwards, so the tile still handles the press
        // itself.
        if (press->button() == Qt::RightButton && tile) {
            m_pCurWidget = tile;
            m_pMenu->popup(tile->mapToGlobal(press->localPos().toPoint() + QPoint(2, 2)));
        }
    }
    return QFrame::eventFilter(watched, event);
}
