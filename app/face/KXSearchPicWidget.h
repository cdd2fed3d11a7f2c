#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>

class KXFaceImageWidget;
class KXFlowlayout;
class QMenu;

/** The grid of a face engine search's results: snapped faces, humans and vehicles, or library faces, one
 *  tile each (KXFaceImageWidget) in list order. It forwards a tile's press and check changes, filters the
 *  tiles by title, hands back the checked records, and offers the quick compare of a snapped face from a
 *  right press while the search page is in face mode.
 *  Thread: GUI thread. */
class KXSearchPicWidget : public QFrame
{
    Q_OBJECT
public:
    explicit KXSearchPicWidget(QWidget *parent = nullptr);
    ~KXSearchPicWidget() override;

    /** Snapped faces ("FaceImage", "StartTime", "Chn", "UUId", "Similarity"); emits addPicFinish(). */
    void AddPicWidget(const QList<QJsonObject> &records);
    /** Humans and vehicles ("ObjectImage", "StartTime", "Chn", "UUId"); emits addPicFinish(). */
    void AddHVPicWidget(const QList<QJsonObject> &records);
    /** Library faces ("Image1", "Name"); emits addPicFinish(). */
    void AddGrpFacePic(const QList<QJsonObject> &records);
    /** Appends the record of every checked tile, hidden ones included; out is not cleared. */
    void getSelPic(QList<QJsonObject> &out) const;
    void setAllPicChkStates(bool checked);
    /** Shows the tiles whose title contains text (any case) and hides the others, which keep their place. */
    void compareName(const QString &text);
    /** The tiles in the order they stand on screen. */
    QList<KXFaceImageWidget *> tiles() const;
    QMenu *quickCompareMenu() const { return m_pMenu; }

    /** The title of a result taken at seconds since 1970 (UTC), in the operator's local time. */
    static QString timeTitle(quint32 seconds);

signals:
    void addPicFinish();
    void picClickReq(qint64 id);
    void picSelReq(int state);
    void quickCompareReq(qint64 id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearTiles();
    KXFaceImageWidget *makeTile(const QJsonObject &record, const QString &pictureKey, int kind, bool clicks);

    KXFlowlayout *m_pLayout = nullptr;
    QMap<KXFaceImageWidget *, QJsonObject> m_picMap;
    QMenu *m_pMenu = nullptr;
    QPointer<KXFaceImageWidget> m_pCurWidget;
};
