// The page tab's states and moves, the three-frame push button, and the About box.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStateMachine>
#include <QTest>

#include <memory>

#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXTab.h"
#include "support/KitWidgetsFixture.h"
#include "shell/KxPushButton.h"
#include "shell/Widget_About.h"

namespace {

class Shell : public kxtest::KitWidgetsTest
{
protected:
    void TearDown() override
    {
        // These settings are process-wide, so each one that a test here may change is put back
        // before the next test runs.
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerProductName, false);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerSupportMail, false);
        KXAppSettings::setLoginTypeSource(nullptr);
        kxtest::KitWidgetsTest::TearDown();
    }

    // A strip-like parent with one tab at (10, 0) of 80 × 56.
    std::unique_ptr<KXTab> tabIn(QWidget &strip, const QString &text, bool closable = true,
                                 bool movable = true)
    {
        // The tab has two owners, the strip as its Qt parent and the returned pointer. That works
        // as long as the strip is declared first: the pointer then goes first, and the tab's
        // destructor takes it off the strip's child list.
        auto tab =
            std::make_unique<KXTab>(QIcon(picture(Qt::blue, 32, 32)), QIcon(picture(Qt::green, 32, 32)), text,
                                    &strip, closable, movable);
        tab->setGeometry(10, 0, 80, 56);
        return tab;
    }
};

// Delivers the event straight to the widget and returns after it has been handled, so a test can
// check the state on the next line without a real pointer.
void send(QWidget *w, QEvent::Type type, const QPoint &pos = QPoint(20, 20),
          Qt::MouseButton button = Qt::LeftButton)
{
    if (type == QEvent::Enter || type == QEvent::Leave) {
        QEvent e(type);
        QApplication::sendEvent(w, &e);
        return;
    }
    // A mouse event carries both the button that caused it and the buttons held afterwards. A
    // release therefore holds none, and a move has no causing button but still reports the left
    // one as held, which makes it a drag.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  {});
    QApplication::sendEvent(w, &e);
}

// Counts the emissions of a tab signal (its QMouseEvent* argument has no meta type for QSignalSpy).
struct Count
{
    template <class Signal> Count(KXTab *tab, Signal signal)
    {
        // The lambda takes no arguments, so Qt drops those of the signal and any tab signal fits.
        // It keeps the address of this counter, so the counter must not be copied or moved, and
        // the tab must not emit after it is gone.
        QObject::connect(tab, signal, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

} // namespace

TEST_F(Shell, TabStatusFollowsEnterLeavePressAndRelease)
{
    QWidget strip;
    strip.resize(400, 56);
    auto tab = tabIn(strip, QStringLiteral("Live"));
    strip.show();
    // The strip has to be on screen, because isVisible() on the close button is false while a
    // parent is hidden.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    EXPECT_EQ(tab->status(), KXTab::Selected) << "a new tab starts drawn as selected";
    tab->setPressed(false);
    EXPECT_EQ(tab->status(), KXTab::Normal);

    Count pressed(tab.get(), &KXTab::presseTab);
    struct Step
    {
        QEvent::Type event;
        int status;
        bool closeShown;
    };
    // The steps build on one another. The close button follows the pointer, not the press: after
    // press and release, Leave keeps the tab Selected but hides the button. The last Enter shows
    // Hover even though the tab was pressed before.
    const Step steps[] = {
        {QEvent::Enter, KXTab::Hover, true},
        {QEvent::Leave, KXTab::Normal, false},
        {QEvent::Enter, KXTab::Hover, true},
        {QEvent::MouseButtonPress, KXTab::Selected, true},
        {QEvent::MouseButtonRelease, KXTab::Selected, true},
        {QEvent::Leave, KXTab::Selected, false},
        {QEvent::Enter, KXTab::Hover, true},
    };
    for (const Step &s : steps) {
        send(tab.get(), s.event);
        EXPECT_EQ(tab->status(), s.status) << int(s.event);
        EXPECT_EQ(tab->closeButton()->isVisible(), s.closeShown) << int(s.event);
    }
    // The table holds a single press, so neither the release nor the later Enter may emit.
    EXPECT_EQ(pressed.count(), 1);

    // The backgrounds by status: none when normal, the "on" picture when selected.
    tab->setPressed(false);
    // The point lies near the bottom edge of the 80 × 56 tab. Alpha 0 there means that no
    // background was painted at all.
    EXPECT_EQ(kxtest::pixelAt(tab.get(), 40, 50).alpha(), 0);
    tab->setPressed(true);
    EXPECT_GT(kxtest::pixelAt(tab.get(), 40, 50).alpha(), 0);
}

TEST_F(Shell, DisabledTabIgnoresPressesAndFixedTabNeverMoves)
{
    QWidget strip;
    strip.resize(400, 56);
    auto disabled = tabIn(strip, QStringLiteral("A"));
    disabled->setPressed(false);
    disabled->setEnabled(false);
    EXPECT_EQ(disabled->status(), KXTab::Disabled);
    Count pressed(disabled.get(), &KXTab::presseTab);
    send(disabled.get(), QEvent::MouseButtonPress);
    // QWidget itself discards mouse presses for a disabled widget but not Enter, so here the tab's
    // own handling has to keep the Disabled status.
    send(disabled.get(), QEvent::Enter);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_FALSE(disabled->mousePressed());
    EXPECT_EQ(disabled->status(), KXTab::Disabled);

    auto fixed = tabIn(strip, QStringLiteral("B"), true, false);
    Count moved(fixed.get(), &KXTab::moveTab);
    Count fixedPressed(fixed.get(), &KXTab::presseTab);
    send(fixed.get(), QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton);
    EXPECT_EQ(fixedPressed.count(), 0) << "only the left button presses";
    send(fixed.get(), QEvent::MouseButtonPress);
    // A movable tab would follow this 40-pixel move from x = 10 to x = 50. The fixed one still
    // takes the press but stays where it is.
    send(fixed.get(), QEvent::MouseMove, QPoint(60, 20));
    EXPECT_EQ(fixedPressed.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(fixed->pos(), QPoint(10, 0));
}

TEST_F(Shell, PressedTabFollowsThePointerAndSlidesBackAfterRelease)
{
    QWidget strip;
    strip.resize(400, 56);
    auto tab = tabIn(strip, QStringLiteral("Live"));
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    Count moved(tab.get(), &KXTab::moveTab);
    send(tab.get(), QEvent::MouseButtonPress, QPoint(20, 20));
    send(tab.get(), QEvent::MouseMove, QPoint(50, 30));
    // The pointer went from x = 20 to x = 50 inside the tab, so the tab moves from 10 to 40. The
    // 10 pixels downwards are ignored.
    EXPECT_EQ(tab->pos(), QPoint(40, 0)) << "horizontal only, the pressed point under the pointer";
    EXPECT_EQ(moved.count(), 1);
    // The target is the place the tab slides back to after the release, so dragging must not
    // change it.
    EXPECT_EQ(tab->targetRect(), QRect(10, 0, 80, 56)) << "a pressed tab keeps its target";

    QElapsedTimer slide;
    slide.start();
    send(tab.get(), QEvent::MouseButtonRelease, QPoint(50, 30));
    EXPECT_EQ(tab->moveAnimation()->duration(), KXTab::kSlideMs);
    ASSERT_TRUE(kxtest::waitUntil([&] { return tab->pos() == QPoint(10, 0); }, 2000));
    // The clock started before the release, so this lower bound shows that the tab slid back and
    // did not jump. The 20 ms of slack allow for a position in whole pixels that arrives just
    // before the animation ends.
    EXPECT_GE(slide.elapsed(), KXTab::kSlideMs - 20);
    EXPECT_LT(slide.elapsed(), 1500);
}

TEST_F(Shell, CloseRequestsAndDragOutByText)
{
    QWidget strip;
    struct Case
    {
        QString text;
        bool removes;
        bool dragOut;
    };
    // Closing and dragging out are decided separately by the tab's text: T1151 can be dragged out
    // but not closed, T4 can be closed but not dragged out, and any other text such as "Live"
    // allows both.
    for (const Case &c : {Case{QStringLiteral("T1151"), false, true}, Case{QStringLiteral("T4"), true, false},
                          Case{QStringLiteral("Live"), true, true}}) {
        auto tab = tabIn(strip, c.text);
        QSignalSpy removed(tab.get(), &KXTab::removeTab);
        QTest::mouseClick(tab->closeButton(), Qt::LeftButton);
        // The slot is called directly after the real click, so a closable tab asks twice and the
        // others not at all.
        tab->closeBtnClicked();
        EXPECT_EQ(removed.count(), c.removes ? 2 : 0) << c.text.toStdString();
        EXPECT_EQ(tab->dragEnable(), c.dragOut) << c.text.toStdString();
    }
}

TEST_F(Shell, DeviceLoginVariantGivesTheIconItsOwnSize)
{
    QWidget strip;
    KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, true);
    EXPECT_EQ(KXAppSettings::loginType(), 0);
    // The customer flag alone does not change the icon; the login type must be 1 as well. A new
    // tab is built for each check, so each one starts from the settings in force at that moment.
    EXPECT_NE(tabIn(strip, QStringLiteral("A"))->iconLabel()->minimumSize(), QSize(110, 46));
    KXAppSettings::setLoginTypeSource([] { return 1; });
    EXPECT_EQ(KXAppSettings::loginType(), 1);
    EXPECT_EQ(tabIn(strip, QStringLiteral("A"))->iconLabel()->minimumSize(), QSize(110, 46));
}

TEST_F(Shell, PushButtonShowsOneFrameForEachState)
{
    const QString path = strip({Qt::red, Qt::green, Qt::blue}, 16);
    QWidget holder;
    holder.resize(100, 100);
    auto *button = new KxPushButton(path, QSize(16, 16), &holder);
    button->move(40, 40);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    // A QStateMachine starts only once the event loop runs, and events sent before that would
    // cause no transition.
    ASSERT_TRUE(kxtest::waitUntil([&] { return button->stateMachine()->isRunning(); }));
    EXPECT_EQ(button->size(), QSize(16, 16));
    const auto frameAfter = [&](QEvent::Type type) {
        send(button, type, QPoint(8, 8));
        // The machine makes its transitions through the event loop, so pending events are handled
        // before the pixel is read.
        QCoreApplication::processEvents();
        return kxtest::centreOf(button);
    };
    EXPECT_EQ(kxtest::centreOf(button), QColor(Qt::red));
    EXPECT_EQ(frameAfter(QEvent::Enter), QColor(Qt::green));
    EXPECT_EQ(frameAfter(QEvent::MouseButtonPress), QColor(Qt::blue));
    // The pointer is still over the button after the release, so the hover frame returns, not the
    // normal one.
    EXPECT_EQ(frameAfter(QEvent::MouseButtonRelease), QColor(Qt::green));
    EXPECT_EQ(frameAfter(QEvent::Leave), QColor(Qt::red));

    KxPushButton measured;
    // With a frame count the button works out the frame size from the picture; the overload below
    // takes the size as given, even though 24 × 56 does not match the 16-pixel frames.
    measured.setResName(path, 3);
    EXPECT_EQ(measured.size(), QSize(16, 16));
    EXPECT_EQ(measured.frameSize(), QSize(16, 16));
    measured.setResName(path, QSize(24, 56), QStringLiteral("more"));
    EXPECT_EQ(measured.size(), QSize(24, 56));
    EXPECT_EQ(measured.toolTip(), QStringLiteral("more"));
}

TEST_F(Shell, AboutShowsProgramNameAndVersion)
{
    EXPECT_EQ(Widget_About::programName(QStringLiteral("/opt/x/client.exe")), QStringLiteral("client"));
    EXPECT_EQ(Widget_About::programName(QStringLiteral("/opt/x/client")), QStringLiteral("client"));
    // Only a lower-case ".exe" is cut off; any other spelling stays part of the name.
    EXPECT_EQ(Widget_About::programName(QStringLiteral("/opt/x/client.EXE")), QStringLiteral("client.EXE"));

    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    ASSERT_TRUE(settings);
    const QString key = QStringLiteral("function-customize/version");
    // The stored version is kept to be put back at the end. From here on the checks are EXPECT
    // only, so a failed one does not skip that step.
    const QVariant kept = settings->value(key);
    // With the key absent, the box must fall back to version 1.0.0.
    settings->remove(key);
    {
        Widget_About about;
        const QString program = QCoreApplication::applicationFilePath().section('/', -1);
        EXPECT_EQ(about.form()->m_LabName->text(), QStringLiteral(":  ") + program);
        EXPECT_EQ(about.form()->m_NameLab->text(), QStringLiteral("T761"));
        about.show();
        EXPECT_TRUE(about.form()->m_LabVersion->isVisible());
        EXPECT_FALSE(about.form()->m_LabEmail->isVisible()) << "no e-mail row without the variant";
        EXPECT_FALSE(about.form()->m_EmailLab->isVisible());
        EXPECT_EQ(about.form()->m_LabVersion->text(), QStringLiteral(":  1.0.0"));
    }
    settings->setValue(key, QStringLiteral("2.4.1"));
    KXAppSettings::instance()->setFlag(KXAppSettings::customerSupportMail, true);
    KXAppSettings::instance()->setFlag(KXAppSettings::customerProductName, true);
    {
        Widget_About about;
        about.show();
        EXPECT_EQ(about.form()->m_LabVersion->text(), QStringLiteral(":  2.4.1"));
        // The customer's product name replaces the whole label, without the ":  " that precedes
        // the program name and the e-mail address.
        EXPECT_EQ(about.form()->m_LabName->text(), QLatin1String(Widget_About::kCustomerProductName));
        EXPECT_TRUE(about.form()->m_LabEmail->isVisible());
        EXPECT_EQ(about.form()->m_LabEmail->text(),
                  QStringLiteral(":  ") + QLatin1String(Widget_About::kCustomerSupportMail));
    }
    // An invalid value means that the key was absent before the test, so it is removed again
    // instead of being stored empty.
    if (kept.isValid())
        settings->setValue(key, kept);
    else
        settings->remove(key);
}
