/*
 * Loads pages, evaluates scripts in a view's main frame and serves a single page over loopback
 * HTTP. Loading waits on the view's own finish signal, with events running, and the server answers
 * from that same event loop.
 */
#include "WebPageProbe.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebFrame>
#include <QWebView>

#include <memory>

namespace kxweb_test {

bool waitForLoad(QWebView *view, const QUrl &url, const std::function<void()> &start, int timeoutMs)
{
    // Listening begins before start runs, so a load that finishes inside start is not missed.
    QSignalSpy finished(view, &QWebView::loadFinished);
    start();
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant> &emission : finished) {
                // A failed load, or one that ends at another URL, keeps the wait going.
                if (emission.value(0).toBool() && view->url() == url)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

bool loadPage(QWebView *view, const QUrl &url, int timeoutMs)
{
    return waitForLoad(
        view, url, [&] { view->load(url); }, timeoutMs);
}

QVariant js(QWebView *view, const QString &script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

QStringList jsTexts(QWebView *view, const QString &name)
{
    return js(view, name).toStringList();
}

OnePageServer::OnePageServer(QByteArray html) : m_html(std::move(html))
{
    // No port is given, so the system picks a free one, which url() then reads.
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                // A request may arrive in pieces; it is counted and answered once the blank line
                // ending its headers is in.
                if (!request->contains("\r\n\r\n"))
                    return;
                ++m_requests;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(m_html.size()) + "\r\n\r\n" + m_html);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl OnePageServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/probe.html").arg(serverPort()));
}

} // namespace kxweb_test
