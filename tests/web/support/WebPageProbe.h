// Driving a web view from a test: loads that wait for the document, script evaluation, and a loopback HTTP
// server that answers every request with one page and counts them.
#pragma once

#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWebView;

namespace kxweb_test {

/** Runs start, then waits (events running) until view has finished loading url. */
bool waitForLoad(QWebView *view, const QUrl &url, const std::function<void()> &start, int timeoutMs = 60000);
/** Loads url into view and waits for it. */
bool loadPage(QWebView *view, const QUrl &url, int timeoutMs = 60000);
/** Evaluates script in the main frame. */
QVariant js(QWebView *view, const QString &script);
/** The strings of the page's array variable name (a list of texts). */
QStringList jsTexts(QWebView *view, const QString &name);

/** An HTTP server on 127.0.0.1 that answers every request with html. */
class OnePageServer : public QTcpServer
{
public:
    explicit OnePageServer(QByteArray html);
    QUrl url() const;
    int requests() const { return m_requests; }

private:
    QByteArray m_html;
    int m_requests = 0;
};

} // namespace kxweb_test
