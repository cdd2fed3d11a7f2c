#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

class QTcpServer;
class QTcpSocket;

/** The page's live picture source: a one-client HTTP server on the loopback address. A request names the
 *  channel, stream and largest picture size the page wants; each answer is the next picture as a JPEG.
 *  Only requests whose path starts with "/<token>/" count: another local program that finds the port gets
 *  its connection closed and opens nothing on the device.
 *  Thread: GUI thread. */
class kxWebServer : public QObject
{
    Q_OBJECT
public:
    /** Longest request or header line kept while waiting for its end; a longer one closes the connection. */
    static constexpr int kMaxLine = 4096;
    static constexpr int kDefaultWidth = 352;
    static constexpr int kDefaultHeight = 288;

    /** Listens at once on a port the system picks; port() is 0 when that failed. */
    kxWebServer(const QByteArray &token, QObject *parent = nullptr);
    ~kxWebServer() override;

    quint16 port() const { return m_port; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasClient() const { return m_client != nullptr; }

    /** A new picture from the device (any format QImage detects); it becomes the last picture. Bytes that
     *  do not decode are dropped. */
    void onPictur(const uchar *data, int length);
    /** Sends the last picture again, or fallback when there is none; the last picture stays. */
    void onPictur(const QImage &fallback);
    void clearLastPicture() { m_lastPicture = QImage(); }
    /** The page closed its picture at closedAtMs (ms since the epoch, the page's clock): a request the page
     *  made before then (its "t=" segment) still in flight opens nothing, and the connection is dropped. */
    void pictureClosed(qint64 closedAtMs);

signals:
    void startStream(int channel, int streamType);

private slots:
    void newConnectSlot();
    void getMessage();
    void socketClose();

private:
    /** Handles one complete line of the client's input; false when the connection was closed. */
    bool takeLine(const QByteArray &line);
    void dropClient();
    void send(const QImage &picture);

    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QByteArray m_token;
    QByteArray m_pending; ///< the client's bytes after the last complete line
    bool m_inHeaders = false;
    int m_width = kDefaultWidth;
    int m_height = kDefaultHeight;
    quint16 m_port = 0;
    QImage m_lastPicture;
    qint64 m_closedAt = 0;
};
