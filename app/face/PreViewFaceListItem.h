#pragma once

#include <QFrame>
#include <QJsonObject>

class DeviceIteminfo;
class KXFacePicWidget;
class QLabel;

/** One card of the live face list: a face or object snapshot a device pushed, with, for a face that matched
 *  the device's library, the library picture, the person's name, the similarity and the library group on a
 *  red card; other cards are dark. The card keeps its own copy of the record and the id of the device that
 *  sent it (the record's "DevId"), and looks the device up each time it is asked, so a card of a device
 *  deleted since has no device. Thread: GUI thread. */
class PreViewFaceListItem : public QFrame
{
    Q_OBJECT
public:
    /** The card's match kind. */
    enum MatchType
    {
        Unmatched = 0,
        Matched = 1,
        Object = 2
    };

    /** Copies *record (borrowed until return) and builds the card from it. */
    explicit PreViewFaceListItem(QJsonObject *record, QFrame *parent = nullptr);
    ~PreViewFaceListItem() override;

    /** Sets size, texts, pictures and style from the record. */
    void Init();
    /** Shows the no-match picture in place of the library picture and hides the similarity and group rows. */
    void noMatchSet();
    /** The card's own record. */
    QJsonObject *getObj() { return &m_obj; }
    int matchType() const { return m_matchType; }
    /** The device that sent the record as the client knows it now: the device of device-login mode, or
     *  the devices model's entry of the record's device id; null when there is none (deleted since). */
    DeviceIteminfo *device() const;

    QLabel *m_pLabFaceName = nullptr;
    QLabel *m_pLabItemTitle = nullptr;
    QLabel *m_pLabCh = nullptr;
    QLabel *m_pLabTime = nullptr;
    QLabel *m_pLabSimilar = nullptr;
    QLabel *m_pLabSimilarValue = nullptr;
    QLabel *m_pLabGroup = nullptr;
    QLabel *m_pLabGroupValue = nullptr;
    QFrame *m_pTitleFrame = nullptr;
    KXFacePicWidget *m_pFaceCapture = nullptr;
    KXFacePicWidget *m_pFaceMatch = nullptr;

private:
    void buildForm();
    QString groupName(DeviceIteminfo *device) const;

    QJsonObject m_obj;
    int m_matchType = Unmatched;
};
