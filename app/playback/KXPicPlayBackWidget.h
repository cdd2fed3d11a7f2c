#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QWidget>

class KXFlowlayout;

/** The grid of picture tiles of the playback page's picture mode, wrapped into rows. Thread: GUI thread. */
class KXPicPlayBackWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KXPicPlayBackWidget(QWidget *parent = nullptr);
    ~KXPicPlayBackWidget() override;

    /** Replaces the tiles by one per picture object ("Image" Base64, "Channel", "Time"), selects the first
     *  and emits addPicPlayBackFinish, also for an empty list. */
    void AddPlayBackPicWidget(QList<QJsonObject> pictures);
    /** The tiles in their order. */
    QList<QWidget *> tiles() const;

signals:
    void addPicPlayBackFinish();

private:
    KXFlowlayout *m_pLayout = nullptr;
    QMap<QWidget *, QJsonObject> m_mapPics;
};
