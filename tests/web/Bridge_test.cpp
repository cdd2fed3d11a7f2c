// The web view and its published object in a real web engine: dispatch of the pages' numbered messages,
// both directions of the wire, and the rule that only the client's own pages get the object or are shown.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "WebPageProbe.h"
#include "web/kxWebConext.h"
#include "web/kxWebView.h"

using kxweb_test::js;
using kxweb_test::jsTexts;
using kxweb_test::loadPage;

namespace {

const QUrl kBridgePage(QStringLiteral("qrc:/webtest/bridge.html"));
const QUrl kMarkerPage(QStringLiteral("qrc:/webtest/marker.html"));
const QUrl kProbePage(QStringLiteral("qrc:/webtest/probe.html"));

// Every signal the dispatcher may emit, by name.
struct DispatchSpies
{
    // Eight signals are watched. One that is missing from this list could fire without the
    // comparison in the table test noticing, so a new signal of the dispatcher belongs here too.
    explicit DispatchSpies(kxWebView *view)
    {
        add("pageLoadFinished", view, &kxWebView::pageLoadFinished);
        add("sendLoginRsp", view, &kxWebView::sendLoginRsp);
        add("closeVideo", view, &kxWebView::closeVideo);
        add("openNewUrl", view, &kxWebView::openNewUrl);
        add("remoteTestSig", view, &kxWebView::remoteTestSig);
        add("faceWebSig", view, &kxWebView::faceWebSig);
        add("upgradeWebReq", view, &kxWebView::upgradeWebReq);
        add("recvMsg", view, &kxWebView::recvMsg);
    }
    // A template because the signals differ in their arguments and so in their pointer types.
    // Adding a name a second time replaces the earlier spy.
    template <typename Signal> void add(const char *name, kxWebView *view, Signal signal)
    {
        spies[name] = std::make_unique<QSignalSpy>(view, signal);
    }
    // The names of the signals that fired, with their counts.
    std::map<std::string, int> fired() const
    {
        std::map<std::string, int> out;
        for (const auto &[name, spy] : spies) {
            // Silent signals are left out, so an empty map means that nothing fired and a case can
            // be compared with one whole map.
            if (spy->count() > 0)
                out[name] = spy->count();
        }
        return out;
    }
    // Only the records are dropped; the spies stay connected for the next case.
    void clear()
    {
        for (auto &entry : spies)
            entry.second->clear();
    }
    // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved.
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
};

class Bridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_view = std::make_unique<kxWebView>();
        m_view->resize(400, 300);
    }
    void startBridgePage()
    {
        ASSERT_TRUE(kxweb_test::waitForLoad(m_view.get(), kBridgePage,
                                            [this] { m_view->startLoadPage(kBridgePage.toString()); }));
        ASSERT_EQ(js(m_view.get(), QStringLiteral("bridged")).toString(), QStringLiteral("object"));
    }
    void send(const QString &text)
    {
        // Turns the text into a JavaScript string literal. A JSON document needs an array or
        // object at the top, so the text is wrapped in an array of one and the brackets are cut
        // off again: {"msgID":0} becomes ["{\"msgID\":0}"] and then "{\"msgID\":0}".
        js(m_view.get(),
           QStringLiteral("kxWebConext.recvJsonData(%1)")
               .arg(QString::fromUtf8(
                        QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact))
                        .mid(1)
                        .chopped(1)));
    }
    std::unique_ptr<kxWebView> m_view;
};

TEST_F(Bridge, EachNumberedMessageReachesItsSignalAndNoOther)
{
    startBridgePage();
    // Made after the page has loaded, so signals fired during the load are not counted.
    DispatchSpies spies(m_view.get());
    struct Case
    {
        const char *text;
        std::map<std::string, int> fired;
    };
    // A case with an empty map expects silence: msgID 3 without a usable Url, and 4 and 110. Many
    // numbers share remoteTestSig, so the map shows only that it fired once; what it carries is
    // checked after the loop.
    const Case cases[] = {
        {R"({"msgID":0})", {{"pageLoadFinished", 1}}},
        {R"({"msgID":1})", {{"sendLoginRsp", 1}}},
        {R"({"msgID":2})", {{"closeVideo", 1}}},
        {R"({"msgID":3,"Url":"https://example.invalid/a"})", {{"openNewUrl", 1}}},
        {R"({"msgID":3})", {}},
        {R"({"msgID":3,"Url":null})", {}},
        {R"({"msgID":4})", {}},
        {R"({"msgID":110})", {}},
        {R"({"msgID":36,"SubType":120,"Data":{}})", {{"remoteTestSig", 1}}},
        {R"({"msgID":41,"SubType":3,"Data":{"RemoteTestData":{}}})", {{"remoteTestSig", 1}}},
        {R"({"msgID":54,"SubType":55})", {{"remoteTestSig", 1}}},
        {R"({"msgID":105})", {{"upgradeWebReq", 1}}},
        {R"({"msgID":109,"SubType":1,"Data":{}})", {{"remoteTestSig", 1}}},
        {R"({"msgID":125,"Data":{"CmdMainType":1,"CmdSubType":2}})", {{"remoteTestSig", 1}}},
        {R"({"msgID":136,"Data":{"msgType":1,"data":{}}})", {{"faceWebSig", 1}}},
        {R"({"msgID":138,"Data":{"param":{}}})", {{"remoteTestSig", 1}}},
        {R"({"msgID":139,"SubType":140,"Data":{}})", {{"remoteTestSig", 1}}},
        // A text that is no JSON object, or a msgID that is no number, reads as msgID 0.
        {"not json", {{"pageLoadFinished", 1}}},
        {R"([1,2])", {{"pageLoadFinished", 1}}},
        {R"({"msgID":"1"})", {{"pageLoadFinished", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        spies.clear();
        send(QString::fromUtf8(c.text));
        // The counts are read straight after the script call with no waiting, so this relies on
        // the signal being emitted within that call.
        EXPECT_EQ(spies.fired(), c.fired);
    }
    // The whole request object travels on, and the URL as the page gave it.
    spies.clear();
    send(QStringLiteral(R"({"msgID":139,"SubType":141,"Data":{"k":"v"}})"));
    ASSERT_EQ(spies.spies["remoteTestSig"]->count(), 1);
    // The first record's first argument. SubType 141 and the nested "k" show that the signal
    // carries the request itself and not just its number.
    const QJsonObject request = spies.spies["remoteTestSig"]->first().first().toJsonObject();
    EXPECT_EQ(request.value(QStringLiteral("SubType")).toInt(), 141);
    EXPECT_EQ(request.value(QStringLiteral("Data")).toObject().value(QStringLiteral("k")).toString(),
              QStringLiteral("v"));
    // No clear is needed here, because the spies were emptied before the previous message and that
    // one does not touch openNewUrl.
    send(QStringLiteral(R"({"msgID":3,"Url":"https://example.invalid/a"})"));
    EXPECT_EQ(spies.spies["openNewUrl"]->first().first().toString(),
              QStringLiteral("https://example.invalid/a"));
}

TEST_F(Bridge, StartDataIsAskedForOnlyAfterAStartUrlAndEveryTimeAfter)
{
    // A page loaded otherwise gets no start data.
    ASSERT_TRUE(loadPage(m_view.get(), kBridgePage));
    QSignalSpy started(m_view.get(), &kxWebView::pageLoadFinished);
    send(QStringLiteral(R"({"msgID":0})"));
    // The page and its message are the same as below; only the way of loading differs, so it is
    // startLoadPage that makes msgID 0 count.
    EXPECT_EQ(started.count(), 0);

    startBridgePage();
    send(QStringLiteral(R"({"msgID":0})"));
    send(QStringLiteral(R"({"msgID":0})"));
    // The spy is never cleared, so the counts add up: two messages here, and the one after the
    // reload makes three.
    EXPECT_EQ(started.count(), 2);
    // The flag stays after the page reloads itself.
    ASSERT_TRUE(kxweb_test::waitForLoad(m_view.get(), kBridgePage,
                                        [this] { js(m_view.get(), QStringLiteral("location.reload()")); }));
    // A reload starts with a fresh window object, so this confirms that the bridge was published
    // again before the message is sent.
    ASSERT_EQ(js(m_view.get(), QStringLiteral("bridged")).toString(), QStringLiteral("object"));
    send(QStringLiteral(R"({"msgID":0})"));
    EXPECT_EQ(started.count(), 3);
}

TEST_F(Bridge, ParameterMessagesPassAsTextPlainOrBase64)
{
    startBridgePage();
    QSignalSpy received(m_view.get(), &kxWebView::recvMsg);
    // The "ü" takes two bytes in UTF-8, so a wrong decoding on either path would change the text.
    const QString text =
        QStringLiteral(R"({"message":570,"data":"","type":1000,"optType":0,"name":"Kanal ü"})");
    // The text goes in without quotes, so the script reads it as an object literal and not as a
    // string.
    js(m_view.get(), QStringLiteral("param(%1)").arg(text));
    // Base64 is taken over the UTF-8 bytes, and its alphabet has no quotes or backslashes, so the
    // single quotes need no escaping.
    js(m_view.get(), QStringLiteral("kxWebConext.recvFromWebEncode('%1')")
                         .arg(QString::fromLatin1(text.toUtf8().toBase64())));
    ASSERT_EQ(received.count(), 2);
    // Compared as parsed JSON, since an object turned back into text need not keep the spacing or
    // key order. The Base64 path returns the very same characters, so that one is compared as
    // text.
    EXPECT_EQ(QJsonDocument::fromJson(received.at(0).first().toString().toUtf8()),
              QJsonDocument::fromJson(text.toUtf8()));
    EXPECT_EQ(received.at(1).first().toString(), text);
}

TEST_F(Bridge, TypedMessagesAreCompactLinesAndNumberedOnesCarryIndentedText)
{
    startBridgePage();
    const QJsonObject typed{{QStringLiteral("MainType"), 5}, {QStringLiteral("SubType"), 0}};
    m_view->sendMsg(typed);
    const QStringList got = jsTexts(m_view.get(), QStringLiteral("typed"));
    ASSERT_EQ(got.size(), 1);
    // The newline at the end is part of what the page receives. QJsonObject keeps its keys sorted,
    // which puts MainType first.
    EXPECT_EQ(got.first(), QStringLiteral("{\"MainType\":5,\"SubType\":0}\n"));

    const QJsonObject data{{QStringLiteral("defaultLg"), QStringLiteral("ENU")}};
    // toJson without an argument indents, so "data" is a string with line breaks in it. These must
    // survive being escaped inside the outer message.
    m_view->sendQtJsonToWeb({{QStringLiteral("msgID"), 0},
                             {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(data).toJson())}});
    // The page parses the message, then its "data" text a second time.
    EXPECT_EQ(js(m_view.get(), QStringLiteral("typeof JSON.parse(numbered[0]).data")).toString(),
              QStringLiteral("string"));
    EXPECT_EQ(
        js(m_view.get(), QStringLiteral("JSON.parse(JSON.parse(numbered[0]).data).defaultLg")).toString(),
        QStringLiteral("ENU"));
}

// The view follows links and location changes only into the client's own pages: a refused one leaves the
// page where it was, and the foreign server never hears of it.
TEST_F(Bridge, NavigationLeavesTheOwnPagesNever)
{
    kxweb_test::OnePageServer server("<html><body>foreign</body></html>");
    ASSERT_TRUE(server.isListening());
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("probe.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body>local</body></html>");
    file.close();
    // Three kinds of foreign target: a page from a server, a local file and a data URL that
    // carries its content itself.
    const QString targets[] = {server.url().toString(), QUrl::fromLocalFile(file.fileName()).toString(),
                               QStringLiteral("data:text/html,<b>x</b>")};
    startBridgePage();
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        // Each target is tried in three ways: a script setting the location, a click on a link,
        // and the view's own load call.
        js(m_view.get(), QStringLiteral("location.href = '%1'").arg(target));
        js(m_view.get(),
           QStringLiteral("var a = document.getElementById('away'); a.href = '%1'; a.click()").arg(target));
        m_view->load(QUrl(target));
        // The page then moves on to an own page, which shows that the refused ones are behind it.
        ASSERT_TRUE(kxweb_test::waitForLoad(m_view.get(), kMarkerPage, [this] {
            // The link is looked up by its id in the page that is showing, so this step also needs
            // the refused moves to have left the bridge page in place.
            js(m_view.get(),
               QStringLiteral("var a = document.getElementById('away'); a.href = '%1'; a.click()")
                   .arg(kMarkerPage.toString()));
        }));
        EXPECT_EQ(js(m_view.get(), QStringLiteral("bridged")).toString(), QStringLiteral("object"));
        // The server is shared by the three rounds, so the count must still be zero after the last
        // one.
        EXPECT_EQ(server.requests(), 0);
        // Back to the bridge page, whose link the next target needs.
        startBridgePage();
    }
}

// Publication on its own: with the navigation guard replaced by a page that goes anywhere, a foreign page
// loaded after an own one still finds no object.
TEST_F(Bridge, OnlyOwnPagesGetTheObject)
{
    kxweb_test::OnePageServer server("<html><head><script>var bridged = typeof kxWebConext;</script></head>"
                                     "<body>foreign</body></html>");
    ASSERT_TRUE(server.isListening());
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("probe.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<html><head><script>var bridged = typeof kxWebConext;</script></head><body>local</body></html>");
    file.close();
    // The view is the parent of the plain page and so deletes it. Replacing the page also takes
    // away whatever was connected to the former one, hence the connection by hand below.
    auto *open = new QWebPage(m_view.get());
    m_view->setPage(open);
    // The signal comes when a new document's window object has been cleared, before its own
    // scripts run. An object added now is therefore visible to the script in the page's head that
    // fills "bridged".
    QObject::connect(open->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, m_view.get(),
                     &kxWebView::addJSObject);
    struct Case
    {
        QUrl url;
        const char *bridged;
    };
    // Own and foreign pages alternate, so each foreign one directly follows a page that had the
    // object; one left over from before would show up as "object".
    const Case cases[] = {
        {kProbePage, "object"},  {server.url(), "undefined"},
        {kProbePage, "object"},  {QUrl::fromLocalFile(file.fileName()), "undefined"},
        {kMarkerPage, "object"}, {QUrl(QStringLiteral("about:blank")), "undefined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        ASSERT_TRUE(loadPage(m_view.get(), c.url));
        // about:blank has no script that fills "bridged", so the type is asked for directly.
        const QString probe = c.url.scheme() == QLatin1String("about") ? QStringLiteral("typeof kxWebConext")
                                                                       : QStringLiteral("bridged");
        EXPECT_EQ(js(m_view.get(), probe).toString(), QString::fromLatin1(c.bridged));
    }
    // Exactly one request, from the single case that names the server. It shows that the foreign
    // page was really fetched and that "undefined" does not come from a load that never happened.
    EXPECT_EQ(server.requests(), 1);
}

} // namespace
