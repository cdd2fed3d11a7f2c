#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QMap>

class KXFaceImageWidget;
class KXFlowlayout;

/** The grid of compare pictures: one tile per face record (its picture in "Image1", standard Base64), titled
 *  by its place in the list it came from. It hands back the records of all tiles or of the checked ones,
 *  and takes the checked tiles out; the tiles that stay keep their titles. Records are kept whole.
 *  Thread: GUI thread. */
class KXComparePicWidget : public QFrame
{
    Q_OBJECT
public:
    explicit KXComparePicWidget(QWidget *parent = nullptr);
    ~KXComparePicWidget() override;

    /** The kind of the tiles later AddPicWidget calls make (KXFaceImageWidget); 0 at first. */
    void setType(int kind) { m_type = kind; }
    /** Replaces every tile by one tile per record, titled 1, 2, ...; emits addPicFinish(). */
    void AddPicWidget(const QList<QJsonObject> &records);
    /** Appends the record of every tile, or of every checked tile; out is not cleared. */
    void getSelPic(QList<QJsonObject> &out, bool onlyChecked) const;
    void setAllPicChkStates(bool checked);
    /** Takes every checked tile out and appends its record to removed. */
    void delSelPic(QList<QJsonObject> &removed);
    /** The tiles in the order they stand on screen. */
    QList<KXFaceImageWidget *> tiles() const;

signals:
    void addPicFinish();
    void picSelReq(int state);

private:
    void removeTile(KXFaceImageWidget *tile);

    KXFlowlayout *m_pLayout = nullptr;
    QMap<KXFaceImageWidget *, QJsonObject> m_picMap;
    int m_type = 0;
};
