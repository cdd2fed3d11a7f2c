/*
 * Runs the web pages in a real view for the tests and plays the program's part in their message
 * exchange. The constructor collects what the page sends and its script errors; the wait functions
 * run the event loop, which the page needs to make progress. startUntilLogin answers message 0
 * with the start data and waits for message 1; start then sends the login and channel records and
 * waits for the menu. Tests that check menu marks or clicks need that whole sequence first.
 */
#include "PageHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QWebFrame>

#include <gtest/gtest.h>

#include "web/kxWebConext.h"

namespace kxtest {

namespace {

QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

int PageBridge::countMsgId(int msgId) const
{
    int n = 0;
    // A message without a number in msgID counts as -1; a default of 0 would pass for the first
    // message startUntilLogin waits for.
    for (const QJsonObject &m : numbered)
        n += m.value("msgID").toInt(-1) == msgId ? 1 : 0;
    return n;
}

PageHarness::PageHarness()
{
    kxWebConext *conext = view.conext();
    QObject::connect(conext, &kxWebConext::recvMsgJson, &bridge,
                     [this](const QJsonObject &message) { bridge.numbered.append(message); });
    QObject::connect(conext, &kxWebConext::recvMsg, &bridge,
                     [this](const QString &text) { bridge.params.append(parseObject(text)); });
    // Every new document reports its script errors before its own scripts run.
    QWebFrame *frame = view.page()->mainFrame();
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, &scriptErrors, [this, frame] {
        // A page load clears objects added earlier, so they are put in again for each document.
        frame->addToJavaScriptWindowObject("kxTestErrors", &scriptErrors);
        frame->evaluateJavaScript("window.onerror = function (message, source, line) {"
                                  " kxTestErrors.report(source + ':' + line + ': ' + message); };");
    });
    view.resize(1100, 720);
    view.show();
}

PageHarness::~PageHarness()
{
    // EXPECT, as ASSERT cannot be used in a destructor. A script error thus fails a test whose own
    // checks passed.
    EXPECT_TRUE(scriptErrors.errors.isEmpty()) << scriptErrors.errors.join("\n").toStdString();
}

void PageHarness::open(const QString &query)
{
    view.startLoadPage("qrc:/www/res/login.html" + query);
}

QVariant PageHarness::js(const QString &script)
{
    return view.page()->mainFrame()->evaluateJavaScript(script);
}

bool PageHarness::waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // The condition is tried once more at the timeout, so one that has just come true still
        // counts.
        if (clock.elapsed() > timeoutMs)
            return pred();
        QTest::qWait(5);
    }
    return true;
}

// The script runs again on each poll, so it should not change the page.
bool PageHarness::waitJs(const QString &script, int timeoutMs)
{
    return waitFor([&] { return jsTrue(script); }, timeoutMs);
}

void PageHarness::sendStartData(const QJsonObject &data)
{
    // The start data travels as JSON text inside the message, unlike the Data value of sendTyped.
    view.sendQtJsonToWeb(QJsonObject{{"msgID", 0}, {"data", QString::fromUtf8(QJsonDocument(data).toJson())}});
}

void PageHarness::sendTyped(int mainType, int subType, const QJsonValue &data)
{
    view.sendMsg(QJsonObject{{"MainType", mainType}, {"SubType", subType}, {"Data", data}});
}

void PageHarness::sendTypedNoData(int mainType, int subType)
{
    view.sendMsg(QJsonObject{{"MainType", mainType}, {"SubType", subType}});
}

void PageHarness::sendLogin(const QJsonObject &rsp)
{
    sendTyped(0, 101, QJsonObject{{"LoginRsp", rsp}});
}

bool PageHarness::startUntilLogin(const StartSpec &spec)
{
    open(QString("?UiType=%1").arg(spec.uiType));
    if (!waitFor([&] { return bridge.countMsgId(0) == 1; }))
        return false;
    // Set after the page's first message and before the start data; an empty list leaves the
    // page's own value.
    if (!spec.pageFiles.isEmpty())
        js(QString("kPageFiles = %1;")
               .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(spec.pageFiles)).toJson())));
    QJsonObject start{{"defaultLg", spec.language}, {"ip", "127.0.0.1"}, {"port", 0}, {"version", spec.version},
                      {"logo", spec.version}, {"user", "admin"}, {"logintype", 0}, {"UiType", spec.uiType}};
    // insert replaces an existing key, so startExtra can override the values above.
    for (auto it = spec.startExtra.begin(); it != spec.startExtra.end(); ++it)
        start.insert(it.key(), it.value());
    sendStartData(start);
    return waitFor([&] { return bridge.countMsgId(1) == 1; }) && waitJs("gPaop.loaded");
}

bool PageHarness::start(const StartSpec &spec)
{
    if (!startUntilLogin(spec))
        return false;
    sendLogin(spec.login);
    const int devType = (spec.login.value("HighType").toInt() >> 8) & 0xF;
    // Types 3 and 6 get the message even with no channels, other types only when there are some.
    if (!spec.channels.isEmpty() || devType == 3 || devType == 6)
        sendTyped(3, 611, spec.channels);
    // The menu opens its first group after a while; the test starts once that has happened.
    return waitJs("gVar.menuOpened === true");
}

QString PageHarness::popupText()
{
    // A closed popup reads as empty, whatever text is left in it.
    return jsText("$id('paopFrame').style.display === 'block' ? $id('paopText').innerHTML : ''");
}

QString PageHarness::popupTitle()
{
    return jsText("$id('paopFrame').style.display === 'block' ? $id('paopTitle').textContent : ''");
}

void PageHarness::clearPopup()
{
    js("HidePaop(); $id('paopText').innerHTML = ''; $id('paopTitle').textContent = '';");
}

// The baseline that tests alter. The type sits in bits 8 to 11 of HighType, so 3 gives 768, and
// start decodes it from there.
QJsonObject loginRecord(int devType, int channels)
{
    return QJsonObject{{"HighType", devType << 8}, {"LowType", 0}, {"ChannelNum", channels},
                       {"AnalogChNum", 0}, {"PageControl", 0}, {"PageControl2", 0}, {"ControlBit", 0},
                       {"ControlBit2", 0}, {"ControlBitArray", QJsonArray{1 << 8, 0, 0}}, {"UserSetRight", 0x3FF},
                       {"AlarmInNum", 4}, {"UiType", 50}, {"ZeroChFlag", 0}, {"FtpPcSendFlag", 1},
                       {"c3GFlag", 1}, {"customProtolFlag", 1}, {"CloudStorageFlag", 0}};
}

// The channels are all alike; abilities is 64 bits wide so that 0xFFFFFFFF stays positive as
// 4294967295.
QJsonArray channelRecords(int count, int state, qint64 abilities)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"CurChnState", state}, {"Abilities", abilities}, {"AbilitiesEx", 0},
                               {"ProtocolType", 0}, {"PageIntelligentChn", 0}, {"PageIntelligentChnExt", 0},
                               {"InputNum", 0}, {"OutputNum", 0}, {"NewDevAbilityModeFlag", 0}});
    return out;
}

} // namespace kxtest
