/*
 * Turns a list of picture objects into tiles in a flow layout. Each call deletes the old tiles
 * before it builds the new ones in list order. The order lives in the layout alone: m_mapPics is
 * sorted by pointer and serves to find the tiles to delete.
 */
#include "KXPicPlayBackWidget.h"

#include <QJsonArray>

#include "widgets/KXFlowlayout.h"
#include "KXPlayBackImageWidget.h"

KXPicPlayBackWidget::KXPicPlayBackWidget(QWidget *parent) : QWidget(parent)
{
    m_pLayout = new KXFlowlayout(this, -1, -1, -1);
    setLayout(m_pLayout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

KXPicPlayBackWidget::~KXPicPlayBackWidget() = default;

QList<QWidget *> KXPicPlayBackWidget::tiles() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_pLayout->count(); ++i)
        if (QWidget *tile = m_pLayout->itemAt(i)->widget())
            out << tile;
    return out;
}

void KXPicPlayBackWidget::AddPlayBackPicWidget(QList<QJsonObject> pictures)
{
    for (auto it = m_mapPics.cbegin(); it != m_mapPics.cend(); ++it) {
        // Taken out first, so that the layout keeps no item for a deleted widget.
        m_pLayout->removeWidget(it.key());
        delete it.key();
    }
    m_mapPics.clear();
    for (int i = 0; i < pictures.size(); ++i) {
        const QJsonObject &picture = pictures.at(i);
        const QByteArray bytes =
            QByteArray::fromBase64(picture.value(QStringLiteral("Image")).toString().toLatin1());
        auto *tile = new KXPlayBackImageWidget(bytes, picture.value(QStringLiteral("Channel")).toInt(),
                                               picture.value(QStringLiteral("Time")).toArray(), this);
        // The selection is shared by all grids, so this also unmarks a tile selected elsewhere.
        if (i == 0)
            tile->DrawColorRect();
        m_pLayout->addWidget(tile);
        m_mapPics.insert(tile, picture);
    }
    emit addPicPlayBackFinish();
}
