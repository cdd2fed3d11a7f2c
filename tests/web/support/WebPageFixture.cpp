/*
 * Runs a device web page against a live devsim and exchanges messages with it by script. A test
 * calls givenDevice first, because givenPage binds the page to the entry stored there. After that,
 * send and param call functions of the bridge page, while typed and startData read back the arrays
 * in which that page collects what it received. Those arrays are read anew on each call, so
 * waiting for a message means polling them.
 */
#include "WebPageFixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>
#include <QWebFrame>

#include "WebPageProbe.h"
#include "devices/DeviceIteminfo.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "settings/KXEventTypes.h"
#include "support/EventSink.h"
#include "web/kxWebPage.h"
#include "web/kxWebView.h"

namespace kxweb_test {

namespace {
const QUrl kBridgePage(QStringLiteral("qrc:/webtest/bridge.html"));

QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

WebPageFixture::WebPageFixture() = default;
WebPageFixture::~WebPageFixture() = default;

void WebPageFixture::SetUp()
{
    models = std::make_unique<kxpreview_test::LiveModels>();
}

void WebPageFixture::TearDown()
{
    // The page is bound to an entry that comes from the models, so it goes first. Outside an event
    // loop a plain sendPostedEvents leaves deleteLater objects waiting, hence the second call that
    // asks for them by type.
    page.reset();
    models.reset();
    entry = nullptr;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool WebPageFixture::givenDevice(const std::vector<std::string> &args)
{
    if (!devsim.startDevsim(args))
        return false;
    entry = models->addDevsimDevice(QStringLiteral("Recorder"), devsim);
    return kxpreview_test::LiveModels::logIn(entry);
}

bool WebPageFixture::givenPage()
{
    page = std::make_unique<kxWebPage>();
    page->setDev(entry);
    page->startPage(0, QString(), QStringLiteral("ENU"));
    // Has to be read here, before loading the bridge page replaces the URL the start asked for.
    m_startUrl = page->view()->page()->mainFrame()->requestedUrl().toString();
    kxWebView *view = page->view();
    // A finished load is not enough: the page's bridged variable must also read "object".
    return waitForLoad(view, kBridgePage, [view] { view->load(kBridgePage); }) &&
           js(view, QStringLiteral("bridged")).toString() == QLatin1String("object");
}

void WebPageFixture::send(const QJsonObject &message)
{
    // Compact JSON is also a valid script literal, so the message becomes the function's argument
    // directly.
    js(page->view(), QStringLiteral("send(%1)")
                         .arg(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))));
}

void WebPageFixture::param(unsigned pageNumber, unsigned optType, const QString &data, int type)
{
    // QJsonValue has no unsigned constructor; a double holds each 32-bit value exactly.
    const QJsonObject message{{QStringLiteral("message"), double(pageNumber)},
                              {QStringLiteral("data"), data},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("optType"), double(optType)}};
    js(page->view(), QStringLiteral("param(%1)")
                         .arg(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))));
}

QList<QJsonObject> WebPageFixture::typed() const
{
    QList<QJsonObject> out;
    for (const QString &text : jsTexts(page->view(), QStringLiteral("typed")))
        out << parse(text);
    return out;
}

QList<QJsonObject> WebPageFixture::startData() const
{
    QList<QJsonObject> out;
    for (const QString &text : jsTexts(page->view(), QStringLiteral("numbered"))) {
        // The data member is itself JSON text, so it is parsed a second time. A message without a
        // msgID also reads as 0 here.
        const QJsonObject message = parse(text);
        if (message.value(QStringLiteral("msgID")).toInt() == 0)
            out << parse(message.value(QStringLiteral("data")).toString());
    }
    return out;
}

QJsonObject WebPageFixture::waitTyped(int mainType, int subType, int timeoutMs) const
{
    QJsonObject found;
    kxdev_test::waitFor(
        [&] {
            // The whole list is searched on each poll, so a message that came before the wait
            // counts too, and the earliest match is returned.
            for (const QJsonObject &message : typed()) {
                if (message.value(QStringLiteral("MainType")).toInt() == mainType &&
                    message.value(QStringLiteral("SubType")).toInt() == subType) {
                    found = message;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool WebPageFixture::settleWorker()
{
    // The worker runs its requests in order: once a query of our own is answered, every request queued
    // before it is answered too, and its answer posted before ours.
    devBase *device = entry ? entry->m_pDev : nullptr;
    if (!device)
        return false;
    kxdev_test::EventSink sink;
    kxDevWrap::getDevWrap()->postQueryMsgToDev(
        0, device->deviceHandle(), 570, QStringLiteral(R"({"message":570,"type":1000,"data":""})"), &sink);
    const bool answered = kxdev_test::waitFor([&] { return sink.count(KXEvParamQuery) > 0; }, 60000);
    // The sink lives on this stack frame, so it is unregistered before it goes, after a timeout
    // too.
    kxDevWrap::getDevWrap()->RemoveWebRemoteMap(&sink);
    QCoreApplication::sendPostedEvents();
    return answered;
}

bool WebPageFixture::loseDevice()
{
    devsim.stopDevsim();
    // Needs an entry, so givenDevice must have succeeded before.
    return kxdev_test::waitFor([this] { return !entry->m_bOnline; }, 60000);
}

std::string hex(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High digit first, with leading zeros kept: 10 gives "0a".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace kxweb_test
