#include "kxWebView.h"

#include "kxWebConext.h"

#include "settings/KXDebugLog.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebPage>

namespace {

// Page script gets the bridge's power (parameter sets, device commands), so only the client's own pages may
// be shown at all: a link, a script or a device-supplied address never leaves them.
class OwnPagesOnly : public QWebPage
{
public:
    explicit OwnPagesOnly(QObject *parent) : QWebPage(parent) {}

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override
    {
        if (!kxWebView::isOwnPage(request.url())) {
            KXDebugLog::write("web navigation refused: %s", qUtf8Printable(request.url().scheme()));
            return false;
        }
        return QWebPage::acceptNavigationRequest(frame, request, type);
    }
};

bool isAboutBlank(const QUrl &url)
{
    return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

} // namespace

kxWebView::kxWebView(QWidget *parent) : QWebView(parent), m_conext(new kxWebConext(this))
{
    setPage(new OwnPagesOnly(this));
    page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(m_conext, &kxWebConext::recvMsgJson, this, &kxWebView::getMsgFromWeb);
    connect(m_conext, &kxWebConext::recvMsg, this, &kxWebView::recvMsg);
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &kxWebView::addJSObject);
    // Delegated links are followed here, under the same rule as every other navigation.
    connect(this, &QWebView::linkClicked, this, [this](const QUrl &url) {
        if (isOwnPage(url) && !isAboutBlank(url))
            load(url);
    });
}

bool kxWebView::isOwnPage(const QUrl &url)
{
    return url.scheme() == QLatin1String("qrc") || isAboutBlank(url);
}

void kxWebView::addJSObject()
{
    QWebFrame *frame = page()->mainFrame();
    // The window object of a new document is cleared before the frame's URL moves on: the requested URL
    // names the document that is coming, the current one the document that is there.
    const QUrl requested = frame->requestedUrl();
    const QUrl current = frame->url();
    const bool own = requested.scheme() == QLatin1String("qrc") &&
                     (current.isEmpty() || current.scheme() == QLatin1String("qrc"));
    if (!own) {
        KXDebugLog::write("web object withheld from %s (now %s)", qUtf8Printable(requested.scheme()),
                          qUtf8Printable(current.scheme()));
        return;
    }
    frame->addToJavaScriptWindowObject(QStringLiteral("kxWebConext"), m_conext);
}

void kxWebView::startLoadPage(const QString &url)
{
    setUrl(QUrl(url, QUrl::TolerantMode));
    m_loadStarted = true;
}

namespace {

// A message's head in the log: a device's preset table alone is a quarter of a megabyte.
constexpr int kLoggedChars = 2048;

void logSent(const QString &text)
{
    const QString sent = text.trimmed();
    if (sent.size() <= kLoggedChars)
        KXDebugLog::write("sendMsg %s", qUtf8Printable(sent));
    else
        KXDebugLog::write("sendMsg %s... (%d characters)", qUtf8Printable(sent.left(kLoggedChars)),
                          int(sent.size()));
}

} // namespace

void kxWebView::sendMsg(const QJsonObject &value)
{
    m_conext->sendMsg(value);
    logSent(m_conext->lastSent());
}

void kxWebView::sendText(const QString &text)
{
    m_conext->sendText(text);
    logSent(m_conext->lastSent());
}

void kxWebView::sendQtJsonToWeb(const QJsonObject &value)
{
    m_conext->sendQtJsonToWeb(value);
}

void kxWebView::getMsgFromWeb(const QJsonObject &message)
{
    switch (message.value(QStringLiteral("msgID")).toInt()) {
    case MsgStartData:
        if (m_loadStarted)
            emit pageLoadFinished(true);
        break;
    case MsgLoginAnswer:
        emit sendLoginRsp(true);
        break;
    case MsgCloseVideo:
        emit closeVideo(qint64(message.value(QStringLiteral("t")).toDouble()));
        break;
    case MsgOpenUrl: {
        const QJsonValue url = message.value(QStringLiteral("Url"));
        if (!url.isUndefined() && !url.isNull())
            emit openNewUrl(url.toString());
        break;
    }
    case MsgDeviceTool:
    case MsgRemoteTest:
    case MsgParamBackup:
    case MsgExportTable:
    case MsgSimpleCommand:
    case MsgAsyncQuery:
    case MsgCameraParamFile:
        emit remoteTestSig(message);
        break;
    case MsgUpgrade:
        emit upgradeWebReq();
        break;
    case MsgFaceEngine:
        emit faceWebSig(message);
        break;
    default:
        break;
    }
}
