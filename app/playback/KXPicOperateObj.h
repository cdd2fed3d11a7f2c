#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class DeviceIteminfo;

/** The picture playback service: keeps the parameters of a picture search, asks the device for one page of
 *  its stored pictures over the device's face-parameter session and reads the answer, which the device entry
 *  hands over as event 1034. One object per process (service "kx_PicOprateObj"). Thread: GUI thread. */
class KXPicOperateObj : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;

    /** Takes the device entries' picture playback messages from now on. */
    explicit KXPicOperateObj(QObject *parent = nullptr);
    ~KXPicOperateObj() override;

    /** Stores the parameters of the next requests; sends nothing. device is not owned. */
    void SetPicPlayBackParam(QString start, QString end, QJsonArray channels, quint64 typeBits,
                             DeviceIteminfo *device);
    /** Asks the device for the pictures of page (zero-based); the answer comes later. Nothing is sent without
     *  a device, its face-parameter session or its device object. */
    void getPlayBackPicForPage(int page);
    /** The request of a page as the device gets it (compact JSON). */
    QByteArray pageRequest(int page) const;
    /** Reads an answer: an unreadable one is ignored; any other empties the page, and a successful one
     *  sets the total and signals the count and the page. device is not used. */
    void ParseJsonData(const char *text, int length, DeviceIteminfo *device);

    const QList<QJsonObject> &page() const { return m_page; }
    int total() const { return m_nTotal; }

signals:
    void updatePicPageCountReq(int total);
    void updatePlayBackPicForPageReq();

protected:
    void customEvent(QEvent *event) override;

private:
    QList<QJsonObject> m_page;
    int m_nTotal = 0;
    QString m_strStart;
    QString m_strEnd;
    QJsonArray m_channels;
    quint64 m_nTypeBits = 0;
    QPointer<DeviceIteminfo> m_pDevice; ///< an entry removed meanwhile reads as none
};
