/*
 * Accepts HTTP connections on the loopback address, keeps one client at a time and answers it with
 * JPEG pictures. newConnectSlot installs the client, getMessage cuts its bytes into lines, and
 * takeLine checks the token, reads the numbers and emits startStream. Pictures arrive separately
 * through onPictur and leave through send to whichever client is connected then, so requests and
 * answers are not matched one to one. The requested size outlives the client that asked for it.
 */
#include "kxWebServer.h"

#include "settings/KXDebugLog.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>

namespace {

constexpr int kRequestNumbers = 4; // channel, stream type, width, height

// The decimal number between a segment's first and second "=", 0 when there is none.
int segmentNumber(const QByteArray &segment)
{
    const int first = segment.indexOf('=');
    if (first < 0)
        return 0;
    const int second = segment.indexOf('=', first + 1);
    bool ok = false;
    // Without a second "=" the length is -1, which takes the rest of the segment. "w=640" gives
    // 640, while "h=288 HTTP/1.1" does not convert and gives 0.
    const int value = segment.mid(first + 1, second < 0 ? -1 : second - first - 1).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The request's "t=" segment: when the page made it (ms since the epoch); 0 when it has none.
qint64 requestTime(const QList<QByteArray> &segments)
{
    for (const QByteArray &segment : segments)
        if (segment.trimmed().startsWith("t=")) {
            bool ok = false;
            const qint64 value = segment.trimmed().mid(2).toLongLong(&ok);
            return ok ? value : 0;
        }
    return 0;
}

} // namespace

kxWebServer::kxWebServer(const QByteArray &token, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_token(token)
{
    m_server->setMaxPendingConnections(1);
    // Loopback only: the pictures are the operator's, not the network's.
    if (m_server->listen(QHostAddress::LocalHost, 0))
        m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &kxWebServer::newConnectSlot);
    KXDebugLog::write("listen port: %u cur time: %s", unsigned(m_port),
                      qUtf8Printable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
}

kxWebServer::~kxWebServer()
{
    dropClient();
}

void kxWebServer::newConnectSlot()
{
    while (QTcpSocket *next = m_server->nextPendingConnection()) {
        // One page image at a time: the newest connection is the one the page waits on.
        dropClient();
        m_client = next;
        m_pending.clear();
        // The dropped client may have stopped halfway through its headers; without this reset the
        // new client's request line would be skipped as a header.
        m_inHeaders = false;
        connect(m_client, &QTcpSocket::readyRead, this, &kxWebServer::getMessage);
        connect(m_client, &QTcpSocket::disconnected, this, &kxWebServer::socketClose);
    }
}

void kxWebServer::socketClose()
{
    if (!m_client)
        return;
    KXDebugLog::write("close socket: %u", unsigned(m_client->peerPort()));
    dropClient();
}

void kxWebServer::dropClient()
{
    if (!m_client)
        return;
    QTcpSocket *client = m_client;
    // Cleared and disconnected before the abort, because abort can emit disconnected and would
    // come back through socketClose. deleteLater is needed because this can run inside the
    // socket's own readyRead signal.
    m_client = nullptr;
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    m_pending.clear();
}

void kxWebServer::getMessage()
{
    auto *client = qobject_cast<QTcpSocket *>(sender());
    if (!client || client != m_client)
        return;
    m_pending += client->readAll();
    for (;;) {
        const int end = m_pending.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = m_pending.left(end);
        // Removed before takeLine, which may drop the client and empty m_pending.
        m_pending.remove(0, end + 2);
        if (!takeLine(line))
            return;
    }
    // Only an unfinished line is left here; complete ones are measured in takeLine.
    if (m_pending.size() > kMaxLine)
        dropClient();
}

bool kxWebServer::takeLine(const QByteArray &raw)
{
    if (raw.size() > kMaxLine) {
        dropClient();
        return false;
    }
    if (m_inHeaders) {
        if (raw.isEmpty())
            m_inHeaders = false;
        return true;
    }
    if (raw.isEmpty()) // stray line ends between requests
        return true;
    m_inHeaders = true;
    const int zero = raw.indexOf('\0');
    const QByteArray line = zero < 0 ? raw : raw.left(zero);
    const QList<QByteArray> words = line.split(' ');
    // With the token abc, "GET /abc/action?" passes and "GET /abcd/action?" does not, because the
    // closing slash is compared too.
    if (words.size() < 2 || !words.at(1).startsWith('/' + m_token + '/')) {
        KXDebugLog::write("refused request without the page's token");
        dropClient();
        return false;
    }
    if (!line.contains("action?") || !line.contains(",end"))
        return true;
    const QList<QByteArray> segments = line.split(',');
    // A request of the picture the page has closed arrives after the close when it was on its way: it must
    // not open the stream again.
    const qint64 madeAt = requestTime(segments);
    // A time of 0 on either side means unknown and lets the request through. With a close at 5000,
    // t=5000 is dropped and t=5001 goes on.
    if (m_closedAt > 0 && madeAt > 0 && madeAt <= m_closedAt) {
        KXDebugLog::write("dropped a picture request made before the picture was closed");
        dropClient();
        return false;
    }
    // Position counts, not the key: "GET /abc/action?ch=2,type=1,w=640,h=480,end HTTP/1.1" gives
    // 2, 1, 640 and 480. Missing numbers stay 0.
    int numbers[kRequestNumbers] = {};
    for (int i = 0; i < kRequestNumbers && i < segments.size(); ++i)
        numbers[i] = segmentNumber(segments.at(i));
    // A size of 0 or less keeps the one asked before.
    if (numbers[2] > 0)
        m_width = numbers[2];
    if (numbers[3] > 0)
        m_height = numbers[3];
    KXDebugLog::write("ch: %d type: %d w: %d h: %d", numbers[0], numbers[1], m_width, m_height);
    emit startStream(numbers[0], numbers[1]);
    return true;
}

void kxWebServer::pictureClosed(qint64 closedAtMs)
{
    m_closedAt = closedAtMs;
    // Otherwise the fallback overload of onPictur would send the closed picture again.
    m_lastPicture = QImage();
    dropClient();
}

void kxWebServer::onPictur(const uchar *data, int length)
{
    if (!data || length <= 0)
        return;
    QImage picture = QImage::fromData(data, length);
    if (picture.isNull())
        return;
    // Sent before the move, after which picture no longer holds the new image.
    send(picture);
    m_lastPicture = std::move(picture);
}

void kxWebServer::onPictur(const QImage &fallback)
{
    send(m_lastPicture.isNull() ? fallback : m_lastPicture);
}

void kxWebServer::send(const QImage &picture)
{
    if (picture.isNull() || !m_client)
        return;
    // One side over its limit is enough to scale to exactly the asked size: with 352 x 288 asked,
    // 704 x 240 becomes 352 x 288, while 320 x 240 stays as it is.
    const QImage sized =
        picture.width() > m_width || picture.height() > m_height
            ? picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            : picture;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    if (!writer.write(sized) || jpeg.isEmpty())
        return;
    const QString head = QStringLiteral("HTTP/1.1 200 OK\r\n"
                                        "Connection: Keep-Alive\r\n"
                                        "Content-Type: image/jpeg\r\n"
                                        "Content-Length: %1\r\n\r\n")
                             .arg(jpeg.size());
    m_client->write(head.toLatin1());
    m_client->write(jpeg);
    m_client->write("\r\n");
}
