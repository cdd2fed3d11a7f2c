/*
 * Shows pop-ups through the message helper that the fixture holds in m_msg, then checks their
 * text, colours, position, reuse and lifetime. A test asks the helper for a message, fetches the
 * window with lastPopup(), infoPopup() or alarmPopup(), and closes it with closeResponse(), a key,
 * a click or its time-out. Closed windows delete themselves, so tests that wait for the end hold a
 * QPointer and poll until it turns null. Waiting times derive from kTimeScale, so the 3000 ms
 * default passes faster here.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXKitServices.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/Widget_Popup.h"

using kxtest::waitUntil;

namespace {

class PopupTest : public kxtest::KitWidgetsTest
{
protected:
    // Gives null when the pop-up has no label of its own, so callers that dereference the result
    // rely on a pop-up whose text is already set.
    static QLabel *textLabel(Widget_Popup *popup)
    {
        // The text line is the last label of the pop-up's own layout (title bar labels are deeper).
        QLabel *last = nullptr;
        // Children come back in the order they were added to the parent, so adding another direct
        // label after the text line would change what this helper finds.
        for (QLabel *label : popup->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            last = label;
        return last;
    }
    // The title label is recognised by its minimum width of 200, so a change of that width in the
    // title bar makes this return an empty string. A null QString equals an empty one, which is
    // why tests can compare with either.
    static QString titleOf(Widget_Popup *popup)
    {
        QString title;
        for (QLabel *label : popup->getTitle()->findChildren<QLabel *>())
            if (label->minimumWidth() == 200)
                title = label->text();
        return title;
    }
    // Hidden windows count too, because topLevelWidgets() lists a window until it is deleted. A
    // result of 0 therefore means destroyed, not merely closed.
    static int livePopups()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<Widget_Popup *>(w) != nullptr;
        return n;
    }
    // sendEvent() delivers at once and leaves the real cursor alone, so the result doesn't depend
    // on where the mouse happens to be.
    static void sendEnterLeave(QWidget *w, QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(w, &event);
    }
    // Integer division: a scale of 10, for instance, would give 300 ms here and 285 ms for the
    // earliest close below.
    static constexpr int kScaledDefaultMs = 3000 / int(kTimeScale);
    // Qt's coarse timers may fire up to 5 % early.
    static constexpr int kEarliestCloseMs = kScaledDefaultMs * 95 / 100;
};

} // namespace

TEST_F(PopupTest, MessageShowsAtTheBottomRightAndIsGoneAfterItsTimeOut)
{
    // Started before the message, so the measured time covers at least the whole life of the
    // pop-up and a slow start can't break the lower bound.
    QElapsedTimer since;
    since.start();
    Msg() << QStringLiteral("Saved");
    QPointer<Widget_Popup> popup = m_msg->lastPopup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(220, 165));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The pop-up is 220 wide and keeps one pixel free at the right, hence 221, while its 165
    // pixels of height end flush with the bottom. An available area of 1920 x 1040 gives (1699,
    // 875).
    EXPECT_EQ(popup->pos(), QPoint(available.width() - 221, available.height() - 165));
    EXPECT_EQ(titleOf(popup), QString());
    EXPECT_EQ(textLabel(popup)->text(), QStringLiteral("Saved"));
    EXPECT_EQ(textLabel(popup)->textFormat(), Qt::PlainText);

    // The limit is 20 times the time-out only to tolerate a busy machine; the wait ends as soon as
    // the window is gone.
    ASSERT_TRUE(waitUntil([&] { return popup.isNull(); }, 20 * kScaledDefaultMs));
    EXPECT_GE(since.elapsed(), kEarliestCloseMs) << "not before its time-out";
}

TEST_F(PopupTest, EmptyTextShowsNothing)
{
    Msg() << QString();
    m_msg->Popinfo(QString(), 0);
    EXPECT_EQ(m_msg->lastPopup(), nullptr);
    // Also rules out a window that was created and then left hidden.
    EXPECT_EQ(livePopups(), 0);
}

TEST_F(PopupTest, KindsAcceptOnlyTheirSuffixes)
{
    struct Case
    {
        const char *why;
        QString text;
        int kind;
        bool shown;
        QString title;
    };
    // Kind 1 takes pictures, 2 records, 3 exported lists, and 0 takes plain text without a suffix
    // check. In "/data/v1.2/picture" the last dot belongs to the folder, so what follows it,
    // "2/picture", must not pass as a suffix.
    const Case cases[] = {
        {"picture, suffix in capitals", "/data/cap/A.JPG", 1, true, "T30"},
        {"picture path as a record", "/data/cap/A.JPG", 2, false, ""},
        {"record", "/data/rec/ch1.mp4", 2, true, "T306"},
        {"exported list", "/data/report/devices.xlsx", 3, true, "T81"},
        {"no dot at all", "/data/cap/picture", 1, false, ""},
        {"a dot only in a folder name", "/data/v1.2/picture", 1, false, ""},
        {"unknown kind", "/data/cap/a.jpg", 4, false, ""},
        {"plain message", "Done.", 0, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_msg->Popup(c.text, c.kind, true, false, 3000, true);
        Widget_Popup *popup = m_msg->lastPopup();
        // Rejected rows expect null, so the helper must have forgotten the pop-up closed at the
        // end of the previous row; the loop itself runs no events in between.
        ASSERT_EQ(popup != nullptr, c.shown);
        if (popup) {
            EXPECT_TRUE(popup->isVisible());
            EXPECT_EQ(titleOf(popup), c.title);
            popup->closeResponse();
        }
    }
}

TEST_F(PopupTest, LinkIsEscapedElidedAndRevealsTheWholePathAsOneArgument)
{
    // Quotes, angle brackets and the ampersand have a meaning in HTML, spaces would split a
    // command line, and the length forces the text to be shortened.
    const QString path = QStringLiteral("/home/op/Bilder/\"cam\" <1> & Камера 1/снимок 2024 long long name.jpg");
    m_msg->Popup(path, 1, true, false, 0, true); // stays until clicked, however slow the first window is
    Widget_Popup *popup = m_msg->lastPopup();
    ASSERT_TRUE(popup);
    QLabel *label = textLabel(popup);
    const QString html = label->text();
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_FALSE(html.contains(QStringLiteral("<1>"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("\"cam\""))) << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 1) << "one anchor, nothing injected";
    // Reading the markup back through a document decodes the entities, so the checks below see the
    // text as the user does.
    QTextDocument doc;
    doc.setHtml(html);
    const QString shown = doc.toPlainText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "elided at the right end: " << shown.toStdString();
    // Measured in the application font; a label font of another width would need another measure.
    EXPECT_LE(QFontMetrics(QApplication::font()).horizontalAdvance(shown), 160);

    // A click on the link, where the label draws it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QPoint linkAt = label->rect().center();
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, linkAt);
    // Exactly one entry equal to the original path: neither the escaping nor the shortening of the
    // visible text may reach the link target.
    ASSERT_EQ(m_revealed.size(), 1);
    EXPECT_EQ(m_revealed.first(), path);
}

TEST_F(PopupTest, HoverKeepsThePopupOpenAndLeavingStartsAFullTimeOut)
{
    Msg() << QStringLiteral("Hover me");
    QPointer<Widget_Popup> popup = m_msg->lastPopup();
    ASSERT_TRUE(popup);
    sendEnterLeave(popup, QEvent::Enter);
    // Three time-outs pass here, so a timer that was still running would have closed the pop-up
    // well before the check.
    QTest::qWait(3 * kScaledDefaultMs);
    ASSERT_FALSE(popup.isNull()) << "kept while the mouse rests on it";
    EXPECT_TRUE(popup->isVisible());
    QElapsedTimer since;
    since.start();
    sendEnterLeave(popup, QEvent::Leave);
    ASSERT_TRUE(waitUntil([&] { return popup.isNull(); }, 20 * kScaledDefaultMs));
    EXPECT_GE(since.elapsed(), kEarliestCloseMs);
}

TEST_F(PopupTest, FailureLookFollowsTheScheme)
{
    using S = KXAppSettings;
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        QColor bar;
        const char *textSheet;
    };
    // Bar and text colours are chosen separately: the dark scheme keeps the red bar but darkens
    // the text. In the green row 0x89 and 0x3d are the 137 and 61 of the sheet. Sheets are
    // compared as exact strings, spaces included.
    const Case cases[] = {
        {"red bar, red text", {}, QColor(0xE3, 0x2C, 0x2C), "color:#E32C2C;"},
        {"green bar, green text", {S::customerGreenStyle}, QColor(0x00, 0x89, 0x3d), "color: rgb(0, 137, 61);"},
        {"red bar, dark text", {S::customerDarkStyle}, QColor(0xE3, 0x2C, 0x2C), "color: rgb(27, 32, 38);"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Set before the pop-up is created, so that it is built under the scheme of this row.
        setStyleFlags(c.flags);
        m_msg->Popup(QStringLiteral("Capture failed"), 0, false, false, 0, false);
        Widget_Popup *popup = m_msg->lastPopup();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        EXPECT_EQ(kxtest::pixelAt(popup->getTitle(), popup->getTitle()->width() / 2, 3), c.bar);
        EXPECT_EQ(textLabel(popup)->styleSheet(), QLatin1String(c.textSheet));
        EXPECT_EQ(textLabel(popup)->text(), QStringLiteral("Capture failed"));
        popup->closeResponse();
    }
    setStyleFlags({});
    m_msg->Popup(QStringLiteral("x"), 0, false, false, 3000, true);
    EXPECT_EQ(textLabel(m_msg->lastPopup())->text(), QStringLiteral("x")) << "the message replaces text 171";
}

TEST_F(PopupTest, OneInfoPopupAtATime)
{
    m_msg->Popinfo(QStringLiteral("first"), 0);
    QPointer<Widget_Popup> first = m_msg->infoPopup();
    ASSERT_TRUE(first);
    m_msg->Popinfo(QStringLiteral("second"), 0);
    EXPECT_EQ(m_msg->infoPopup(), first.data());
    EXPECT_EQ(livePopups(), 1);
    first->closeResponse();
    // The third message must wait until the first window is really deleted, so that it gets a
    // window with its own text.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    m_msg->Popinfo(QStringLiteral("third"), 0);
    ASSERT_TRUE(m_msg->infoPopup());
    EXPECT_EQ(textLabel(m_msg->infoPopup())->text(), QStringLiteral("third"));
}

TEST_F(PopupTest, AlarmPopupIsReusedWhileShown)
{
    m_msg->PopAlarmPoint(QStringLiteral("alarm 1"), 0, true, false, 3000, true);
    QPointer<Widget_Popup> alarm = m_msg->alarmPopup();
    ASSERT_TRUE(alarm);
    m_msg->PopAlarmPoint(QStringLiteral("alarm 2"), 0, true, false, 3000, true);
    EXPECT_EQ(m_msg->alarmPopup(), alarm.data());
    EXPECT_EQ(m_msg->alarmCount(), 1);
    EXPECT_EQ(livePopups(), 1);
    alarm->closeResponse();
    // No events run between the close and this check, so the helper has to update its count inside
    // closeResponse().
    EXPECT_EQ(m_msg->alarmCount(), 0);
    m_msg->PopAlarmPoint(QStringLiteral("alarm 3"), 0, true, false, 3000, true);
    EXPECT_EQ(m_msg->alarmCount(), 1);
}

TEST_F(PopupTest, NoPopupOutlivesItsClose)
{
    for (int i = 0; i < 5; ++i)
        Msg() << QStringLiteral("message %1").arg(i);
    m_msg->Popup(QStringLiteral("/x/y.jpg"), 1, true, false, 0, true); // no time-out: closed by its button
    QPointer<Widget_Popup> lasting = m_msg->lastPopup();
    ASSERT_TRUE(lasting);
    // Five timed messages and the lasting one: ordinary messages stack up instead of reusing a
    // window.
    EXPECT_EQ(livePopups(), 6);
    // With a time-out of 0 this window never leaves by itself, so without the key the wait below
    // would run to its limit.
    QTest::keyClick(lasting, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return livePopups() == 0; }, 20 * kScaledDefaultMs)) << livePopups() << " left";

    m_msg->Popup(QStringLiteral("open at the end"), 0, true, false, 0, true);
    m_msg.reset();
    KXKitServices::setMsgHelper(nullptr);
    // Checked without returning to an event loop, so the helper must delete its open windows
    // directly.
    EXPECT_EQ(livePopups(), 0) << "the helper takes the open ones with it";
}

TEST_F(PopupTest, NoticeRunsModallyAtItsOwnSize)
{
    QSize seen;
    // NoticeInfo() blocks until the notice is closed, so the answer is queued first and runs
    // inside the notice's own event loop.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(m_msg->lastPopup() && m_msg->lastPopup()->isVisible(), 5000);
        seen = m_msg->lastPopup()->size();
        QTest::mouseClick(m_msg->lastPopup()->getTitle()->findChild<QToolButton *>("toolbutton"), Qt::LeftButton);
    });
    m_msg->NoticeInfo(QString(), QStringLiteral("T1144"), 3, 0);
    EXPECT_EQ(seen, QSize(400, 200));
    ASSERT_TRUE(waitUntil([] { return livePopups() == 0; }));
}

TEST_F(PopupTest, PictureClickOpensOnlyPictures)
{
    auto *popup = new Widget_Popup(nullptr, 0, false, 2);
    // setText() reports whether the kind accepts the path. The second, a record, is accepted as
    // text too, yet openFile() must leave the list at one entry.
    ASSERT_TRUE(popup->setText(QStringLiteral("/data/cap/a b.png"), 1));
    popup->openFile();
    ASSERT_TRUE(popup->setText(QStringLiteral("/data/rec/a.mp4"), 2));
    popup->openFile();
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("/data/cap/a b.png")});
    delete popup;
}
