/*
 * Exercises the frame that wraps a content widget with a title bar and runs it as a modal dialog,
 * and the confirmation box as one such content. Contents end their frame by a signal, users by the
 * title bar, keys or closing the window, and the tests follow these paths to the value exec()
 * returns. Other tests cover placement, dragging, the size choices, maximising, ownership between
 * nested frames and the colours of the bar. Modal runs go through a helper that starts the test's
 * action from inside the frame's own event loop, since exec() blocks the caller.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>

#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettings.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

class DialogFrameTest : public kxtest::KitWidgetsTest
{
protected:
    // Makes a content of fixed size on the heap. The tests hand it to a Dialog_Base and do not
    // delete it themselves.
    static Widget_DialogBase *content(int w, int h)
    {
        auto *c = new Widget_DialogBase;
        c->setFixedSize(w, h);
        return c;
    }
    // Runs the frame modally; the action runs once the frame's loop is up.
    static int execWith(Dialog_Base &frame, const std::function<void()> &action)
    {
        QTimer::singleShot(0, &frame, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(frame.isVisible(), 5000);
            action();
        });
        return frame.exec();
    }
    // Found by its object name; renaming it in the title bar makes this null.
    static QToolButton *closeButton(Dialog_Base &frame)
    {
        return frame.getDialogTitle()->findChild<QToolButton *>(QStringLiteral("toolbutton"));
    }
    // Matches the whole text of the action and gives null if there is none, so callers check the
    // result before use.
    static QAction *sizeAction(Dialog_Base &frame, const char *text)
    {
        for (QAction *a : frame.getDialogTitle()->findChildren<QAction *>())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    }
};

} // namespace

TEST_F(DialogFrameTest, FrameIsTheContentPlusTheTitleBarAndAManagedStayOnTopTool)
{
    Dialog_Base frame(content(352, 288), QStringLiteral("Title"));
    // The title bar adds 30 to the height: 288 + 30 = 318. The size is checked again after show(),
    // which must not change it.
    EXPECT_EQ(frame.size(), QSize(352, 318));
    frame.show();
    EXPECT_EQ(frame.size(), QSize(352, 318));
    const Qt::WindowFlags flags = frame.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::BypassWindowManagerHint)) << "such a window never gets the keyboard on X11";
    frame.setWindowStaysOnTopHint(false);
    EXPECT_FALSE(frame.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Title"));
}

TEST_F(DialogFrameTest, EveryWayOfEndingGivesItsResultAfterOneCloseSignal)
{
    // Only its address matters: the frame has to hand back the same pointer that the content sent.
    QObject result;
    struct Case
    {
        const char *why;
        std::function<void(Dialog_Base &, Widget_DialogBase *)> end;
        int expected;
        QObject *resultObject;
    };
    // Only the accepted ending passes an object on. The confirmed case sends the same object and
    // still expects null.
    const Case cases[] = {
        {"close button", [](Dialog_Base &f, Widget_DialogBase *) { QTest::mouseClick(closeButton(f), Qt::LeftButton); },
         ResultClosed, nullptr},
        {"accepted with an object", [&](Dialog_Base &, Widget_DialogBase *c) { emit c->doneRequest(ResultAccepted, &result); },
         ResultAccepted, &result},
        {"confirmed: the object is not kept", [&](Dialog_Base &, Widget_DialogBase *c) { emit c->doneRequest(ResultConfirmed, &result); },
         ResultConfirmed, nullptr},
        {"Escape cancels, never confirms", [](Dialog_Base &f, Widget_DialogBase *) { QTest::keyClick(&f, Qt::Key_Escape); },
         ResultClosed, nullptr},
        {"closing the window", [](Dialog_Base &f, Widget_DialogBase *) { f.close(); }, ResultClosed, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The pointer to the content is kept beside the frame, because two of the cases end the
        // dialog by raising the content's own signal.
        Widget_DialogBase *body = content(200, 100);
        Dialog_Base frame(body, QStringLiteral("Title"));
        QSignalSpy closing(&frame, &Dialog_Base::sendCloseReq);
        EXPECT_EQ(execWith(frame, [&] { c.end(frame, body); }), c.expected);
        // One signal for each ending, however many steps the way out takes; a listener may rely on
        // being told once.
        EXPECT_EQ(closing.count(), 1);
        EXPECT_EQ(frame.resultObject, c.resultObject);
    }
}

TEST_F(DialogFrameTest, DraggingTheBarMovesTheFrameByTheSameOffset)
{
    Dialog_Base frame(content(300, 200), QStringLiteral("Title"));
    frame.move(400, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QPoint before = frame.pos();
    Dialog_TitleBar *bar = frame.getDialogTitle();
    const QPoint local(50, 10);
    const QPoint screen = bar->mapToGlobal(local);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The local position is worked out again for each event, because the bar moves along with
        // the frame and the same screen point then falls elsewhere on it.
        QMouseEvent event(type, bar->mapFromGlobal(at), at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, screen, Qt::LeftButton, Qt::LeftButton);
    // Both moves are measured from the point of the press. The frame must end at the last offset,
    // (10, -5); adding up the moves would give (14, -7).
    send(QEvent::MouseMove, screen + QPoint(4, -2), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, screen + QPoint(10, -5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, screen + QPoint(10, -5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frame.pos(), before + QPoint(10, -5));
    // A move without a pressed button, as when the pointer merely passes over the bar.
    send(QEvent::MouseMove, screen + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(frame.pos(), before + QPoint(10, -5)) << "no move after the release";
}

// The frame chooses where it first shows, so the position Qt holds is the one on screen: left to the
// window manager, Qt would hold 0,0 wherever the frame showed, and whatever is placed from it lands beside it.
TEST_F(DialogFrameTest, FirstShowsCentredOverItsOwnerAndOnItsScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    enum class Where { CentredOverOwner, CentredOnScreen, InTheScreensCorner, WhereMoved };
    struct Case
    {
        const char *name;
        QRect owner; // empty: no owner
        Where where;
    };
    // Positions are taken from the available area, not from 0,0, so that a panel at the edge of
    // the screen does not upset the cases.
    const QPoint movedTo = area.topLeft() + QPoint(30, 40);
    const Case cases[] = {
        {"over its owner", QRect(area.topLeft() + QPoint(100, 80), QSize(600, 400)), Where::CentredOverOwner},
        {"without owner, on its screen", QRect(), Where::CentredOnScreen},
        {"an owner at the screen's corner keeps it on screen",
         QRect(area.bottomRight() - QPoint(150, 100), QSize(300, 200)), Where::InTheScreensCorner},
        {"moved before it shows, it stays there", QRect(area.topLeft() + QPoint(100, 80), QSize(600, 400)),
         Where::WhereMoved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        if (!c.owner.isEmpty()) {
            owner.setGeometry(c.owner);
            owner.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        }
        Dialog_Base frame(content(300, 200), QStringLiteral("Title"), c.owner.isEmpty() ? nullptr : &owner);
        // A position chosen by the caller before the first show wins over centring, even though
        // there is an owner.
        if (c.where == Where::WhereMoved)
            frame.move(movedTo);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const QRect shown = frame.frameGeometry();
        const auto text = [](QRect r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        // Compares the position of the native window with the one the widget reports.
        EXPECT_EQ(frame.windowHandle()->position(), frame.pos());
        EXPECT_TRUE(area.contains(shown)) << text(shown) << " outside " << text(area);
        switch (c.where) {
        case Where::CentredOverOwner:
        case Where::CentredOnScreen: {
            const QRect over = c.where == Where::CentredOverOwner ? owner.frameGeometry() : area;
            // Centring halves whole numbers, so one pixel of rounding is allowed, over both axes
            // together.
            EXPECT_LE((shown.center() - over.center()).manhattanLength(), 1) << text(shown) << " over " << text(over);
            break;
        }
        case Where::InTheScreensCorner:
            EXPECT_EQ(shown.bottomRight(), area.bottomRight()) << text(shown);
            break;
        case Where::WhereMoved:
            EXPECT_EQ(frame.pos(), movedTo);
            break;
        }
    }
}

TEST_F(DialogFrameTest, SizeChoicesSetTheContentToCifSizes)
{
    Dialog_Base frame(content(704, 576), QStringLiteral("Title"));
    frame.getDialogTitle()->setMoreBtnVisble(true);
    QAction *cif1 = sizeAction(frame, "1CIF");
    QAction *cif4 = sizeAction(frame, "4CIF");
    ASSERT_TRUE(cif1 && cif4);
    // The content starts at 704 by 576, yet 1CIF is the one ticked: the first tick does not follow
    // from the size.
    EXPECT_TRUE(cif1->isChecked());
    EXPECT_FALSE(cif1->isEnabled());

    // No size changes here, but the tick must move all the same. 1CIF has to become enabled by
    // this, because triggering a disabled action does nothing and the second half of the test
    // would be void.
    cif4->trigger();
    EXPECT_EQ(frame.getMainWidget()->size(), QSize(704, 576)) << "already 704 wide";
    EXPECT_EQ(frame.size(), QSize(704, 606));
    EXPECT_TRUE(cif4->isChecked());
    EXPECT_FALSE(cif4->isEnabled());
    EXPECT_TRUE(cif1->isEnabled());

    cif1->trigger();
    // The content was created with a fixed size of 704 by 576, so the choice has to replace that
    // limit and not merely ask for a smaller size.
    EXPECT_EQ(frame.getMainWidget()->size(), QSize(352, 288));
    EXPECT_EQ(frame.size(), QSize(352, 318));
    EXPECT_TRUE(cif1->isChecked());
    EXPECT_FALSE(cif4->isChecked());
}

TEST_F(DialogFrameTest, MaximiseFillsTheScreenAndRestoreBringsTheFormerGeometryBack)
{
    Dialog_Base frame(content(352, 288), QStringLiteral("Title"));
    frame.setMaxOrMinEnable(true);
    frame.setMaxOrMinEnable(true); // a second call must not make one click toggle twice
    frame.move(200, 150);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Read after the window is exposed, so that it is the geometry really in use and not just the
    // one asked for.
    const QRect before = frame.geometry();
    auto *maxButton = frame.getDialogTitle()->findChild<SSToolButton *>();
    ASSERT_TRUE(maxButton && maxButton->isVisible());

    QTest::mouseClick(maxButton, Qt::LeftButton);
    const QRect available = frame.screen()->availableGeometry();
    EXPECT_EQ(frame.geometry(), available);
    // The content fills what the title bar leaves, 30 less than the available height, although it
    // was created with a fixed size.
    EXPECT_EQ(frame.getMainWidget()->size(), QSize(available.width(), available.height() - 30));

    QTest::mouseClick(maxButton, Qt::LeftButton);
    EXPECT_EQ(frame.geometry(), before);
    // Besides the frame's own place and size, the content must get its former size back.
    EXPECT_EQ(frame.getMainWidget()->size(), QSize(352, 288));
}

TEST_F(DialogFrameTest, CountsOnlyFramesThatCountAsWindows)
{
    // The counter is static and shared by all frames of the process, so it is compared with its
    // value at the start and not with 0.
    const int start = Dialog_Base::m_wincount;
    {
        Dialog_Base a(content(10, 10), "a");
        Dialog_Base b(content(10, 10), "b");
        // The last argument keeps this frame out of the count, so three frames add two. The block
        // ends their lives before the final check, where the count must be back at the start.
        Dialog_Base notCounted(content(10, 10), "c", nullptr, false);
        EXPECT_EQ(Dialog_Base::m_wincount, start + 2);
    }
    EXPECT_EQ(Dialog_Base::m_wincount, start);
}

// Without an owner the upper frame would be a dialog of the whole window group, which the window manager
// may answer by giving the keyboard to neither frame.
TEST_F(DialogFrameTest, AFrameWithoutParentOpenedOverAModalFrameIsThatFramesDialog)
{
    Dialog_Base lower(content(200, 100), "lower");
    // Built without a parent and before either frame runs, so the owner cannot come from the
    // constructor; it has to be set when the frame opens.
    Dialog_Base upper(content(100, 50), "upper");
    QWindow *upperOwner = nullptr;
    bool upperShown = false;
    // The inner run nests in the outer frame's loop. The owner is read while the upper frame is
    // up, and the lower one is closed only after the inner exec() has returned.
    execWith(lower, [&] {
        execWith(upper, [&] {
            upperShown = true;
            upperOwner = upper.windowHandle()->transientParent();
            upper.closeDialog();
        });
        lower.closeDialog();
    });
    // Without this, an action that never ran would show up merely as a wrong owner.
    ASSERT_TRUE(upperShown);
    ASSERT_NE(lower.windowHandle(), nullptr);
    EXPECT_EQ(upperOwner, lower.windowHandle());
}

TEST_F(DialogFrameTest, TitleBarColoursFollowTheSchemeAndStyleIndex)
{
    using S = KXAppSettings;
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        int index;
        QColor background;
    };
    // In the blue scheme the index chooses the colour, with 1 and 3 giving the same red. In
    // crimson, index 1 gives the colour of the scheme and not that red.
    const Case cases[] = {
        {"blue, ordinary", {}, 0, QColor(15, 76, 178)},
        {"blue, urgent alarm", {}, 1, QColor(227, 44, 44)},
        {"blue, failure", {}, 3, QColor(227, 44, 44)},
        {"crimson for every index", {S::customerCrimsonStyle}, 1, QColor(151, 27, 47)},
        {"green success", {S::customerGreenStyle}, 2, QColor(0, 137, 61)},
        {"charcoal", {S::customerDarkStyle}, 0, QColor(27, 32, 38)},
        {"black-and-red", {S::customerBlackRedStyle2}, 0, QColor(23, 23, 23)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Set before the bar is made, so the bar meets the new scheme from its construction on.
        setStyleFlags(c.flags);
        Dialog_TitleBar bar(c.index);
        bar.resize(300, 30);
        bar.show();
        EXPECT_EQ(kxtest::pixelAt(&bar, 150, 3), c.background);
    }
}

TEST_F(DialogFrameTest, ContentCipherIsTheSettingsCipherWithItsRefusals)
{
    const QString stored = Widget_DialogBase::MEncrypt(QStringLiteral("pässwort"));
    EXPECT_EQ(stored.size(), 44);
    EXPECT_EQ(Widget_DialogBase::MDecrypt(stored), QStringLiteral("pässwort"));
    // A refused text comes back as an empty string and not as an error, so callers have to look
    // for that. 33 characters are one too many. The word above passes with its umlaut, which
    // Latin-1 contains, while Cyrillic letters are outside it.
    EXPECT_TRUE(Widget_DialogBase::MEncrypt(QString(33, QLatin1Char('x'))).isEmpty()) << "longer than 32";
    EXPECT_TRUE(Widget_DialogBase::MEncrypt(QStringLiteral("пароль")).isEmpty()) << "outside Latin-1";
}

TEST_F(DialogFrameTest, ConfirmBoxAnswers)
{
    struct Case
    {
        const char *why;
        std::function<void(Widget_ConfirmBox *)> act;
        int expected;
    };
    // Relies on the order of the child buttons: 0 is yes and 1 is cancel.
    auto button = [](Widget_ConfirmBox *box, int i) { return box->findChildren<QPushButton *>().at(i); };
    // Yes ends the frame with 0 and cancel with -1, so the answer must be compared with 0 and not
    // used as a truth value. Return means yes wherever the focus is, and Escape means cancel even
    // when sent to the yes button.
    const Case cases[] = {
        {"yes button", [&](Widget_ConfirmBox *b) { QTest::mouseClick(button(b, 0), Qt::LeftButton); }, 0},
        {"cancel button", [&](Widget_ConfirmBox *b) { QTest::mouseClick(button(b, 1), Qt::LeftButton); }, -1},
        {"Return, even with the focus on cancel",
         [&](Widget_ConfirmBox *b) {
             button(b, 1)->setFocus();
             QTest::keyClick(button(b, 1), Qt::Key_Return);
         },
         0},
        {"Enter", [](Widget_ConfirmBox *b) { QTest::keyClick(b, Qt::Key_Enter); }, 0},
        {"Escape", [&](Widget_ConfirmBox *b) { QTest::keyClick(button(b, 0), Qt::Key_Escape); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QString question = QStringLiteral("Delete?");
        auto *box = new Widget_ConfirmBox(question);
        Dialog_Base frame(box, QStringLiteral("T108"));
        // The box sets its own size; with 30 for the title bar it is 330 by 120.
        EXPECT_EQ(frame.size(), QSize(330, 150));
        EXPECT_EQ(execWith(frame, [&] { c.act(box); }), c.expected);
    }
}

TEST_F(DialogFrameTest, ConfirmBoxTabsBetweenItsButtonsAndHasNoCheckBoxUnlessAsked)
{
    QString question = QStringLiteral("Exit?");
    auto *box = new Widget_ConfirmBox(question);
    Dialog_Base frame(box, QStringLiteral("T108"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Focus changes by Tab need an active window, which a window manager might not grant by
    // itself.
    QApplication::setActiveWindow(&frame);
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("T315"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("T151"));
    buttons[0]->setFocus();
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    EXPECT_EQ(frame.focusWidget(), buttons[1]);
    QTest::keyClick(buttons[1], Qt::Key_Backtab);
    EXPECT_EQ(frame.focusWidget(), buttons[0]);

    // The check box exists even when it was not asked for. It is only hidden, and isChecked() then
    // gives false, so callers may ask in either case.
    auto *check = box->findChild<QCheckBox *>();
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isVisible());
    EXPECT_FALSE(box->isChecked());

    QString checkText = QStringLiteral("Also delete records");
    // The same box with the check box requested, shown here on its own without a frame.
    Widget_ConfirmBox withCheck(question, nullptr, true, checkText);
    withCheck.show();
    auto *shown = withCheck.findChild<QCheckBox *>();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), checkText);
    shown->setChecked(true);
    EXPECT_TRUE(withCheck.isChecked());
}
