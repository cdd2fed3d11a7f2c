/*
 * Builds and empties a flow layout of picture tiles and keeps a map from each tile to its whole
 * record. Layout and map change together: AddPicWidget fills both, and removeTile takes a tile out
 * of both, for a rebuild as for a deletion. The map is sorted by pointer, so tiles() is the one
 * call that gives the screen order.
 */
#include "KXComparePicWidget.h"

#include "KXFaceImageWidget.h"
#include "widgets/KXFlowlayout.h"

KXComparePicWidget::KXComparePicWidget(QWidget *parent) : QFrame(parent)
{
    m_pLayout = new KXFlowlayout(this, -1, -1, -1);
    setLayout(m_pLayout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

KXComparePicWidget::~KXComparePicWidget() = default;

void KXComparePicWidget::removeTile(KXFaceImageWidget *tile)
{
    // Layout and map let go of the tile before it is deleted, so neither is left with a dangling
    // pointer.
    m_pLayout->removeWidget(tile);
    m_picMap.remove(tile);
    delete tile;
}

void KXComparePicWidget::AddPicWidget(const QList<QJsonObject> &records)
{
    // The loop runs over a copy of the keys because removeTile takes entries out of the map.
    const auto old = m_picMap.keys();
    for (KXFaceImageWidget *tile : old)
        removeTile(tile);
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject &record = records.at(i);
        const QByteArray picture =
            QByteArray::fromBase64(record.value(QStringLiteral("Image1")).toString().toLatin1());
        auto *tile = new KXFaceImageWidget(picture, m_type, this);
        connect(tile, &KXFaceImageWidget::sendChkStatus, this, &KXComparePicWidget::picSelReq);
        tile->setTitleText(QString::number(i + 1));
        m_pLayout->addWidget(tile);
        m_picMap.insert(tile, record);
    }
    emit addPicFinish();
}

void KXComparePicWidget::getSelPic(QList<QJsonObject> &out, bool onlyChecked) const
{
    for (auto it = m_picMap.cbegin(); it != m_picMap.cend(); ++it) {
        if (!onlyChecked || it.key()->isSel())
            out.append(it.value());
    }
}

void KXComparePicWidget::setAllPicChkStates(bool checked)
{
    for (KXFaceImageWidget *tile : m_picMap.keys())
        tile->setChkState(checked);
}

void KXComparePicWidget::delSelPic(QList<QJsonObject> &removed)
{
    const auto all = m_picMap.keys();
    for (KXFaceImageWidget *tile : all) {
        if (!tile->isSel())
            continue;
        // The record is read first: removeTile drops it from the map.
        removed.append(m_picMap.value(tile));
        removeTile(tile);
    }
}

QList<KXFaceImageWidget *> KXComparePicWidget::tiles() const
{
    QList<KXFaceImageWidget *> out;
    for (int i = 0; i < m_pLayout->count(); ++i) {
        if (auto *tile = qobject_cast<KXFaceImageWidget *>(m_pLayout->itemAt(i)->widget()))
            out.append(tile);
    }
    return out;
}
