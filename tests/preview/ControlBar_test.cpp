// The tool-button bar over a cell: how many buttons its row takes at a width, which go to the pop-up and
// when the menu button shows (after the owner hid what the cell does not allow), where the pop-up opens,
// and that closing the pop-up by a click elsewhere hides the whole bar.
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "widgets/SSToolButton.h"
#include "widgets/Widget_Video_Controlbar.h"
#include "widgets/Widget_Video_Controlbar_Menu.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;

namespace {

// A bar of named buttons in a window of its own; the owner's rule hides the buttons named in hiddenByOwner
// each time the bar asks (updateBtnStatus) and shows the others, as the live bar's owner does.
struct BarHost
{
    // A null name becomes a null entry in the list, which the bar treats as a placeholder. The
    // buttons begin as children of the window; the bar then moves them into its row or its pop-up,
    // and inRow and inMenu tell the two apart by the parent.
    BarHost(const std::vector<const char *> &names, int width, std::set<std::string> hidden)
        : hiddenByOwner(std::move(hidden))
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 100);
        for (const char *name : names) {
            SSToolButton *button = nullptr;
            if (name) {
                button = new SSToolButton(window.get());
                button->setText(QLatin1String(name));
                button->setProperty("label", QLatin1String(name));
            }
            buttons.append(button);
        }
        bar = new Widget_Video_Controlbar(window.get(), buttons, true);
        // The width has to be set before the first show, because the row is laid out for the width
        // it has then.
        bar->setFixedWidth(width);
        bar->move(10, 10);
        // Connected before the bar is shown, so the first request is counted too. The lambda holds
        // this, so a BarHost must stay where it was built and not be moved.
        QObject::connect(bar, &Widget_Video_Controlbar::updateBtnStatus, [this] {
            ++statusRequests;
            for (SSToolButton *button : qAsConst(buttons))
                if (button)
                    button->setVisible(!hiddenByOwner.count(label(button)));
        });
    }
    static std::string label(const SSToolButton *button)
    {
        return button->property("label").toString().toStdString();
    }
    // Both conditions are needed: a button may be a child of the bar without having a place in its
    // layout. The cast only fits the button to indexOf; nothing is changed through it.
    bool inRow(const SSToolButton *button) const
    {
        return button->parentWidget() == bar &&
               bar->layout()->indexOf(const_cast<SSToolButton *>(button)) >= 0;
    }
    // The labels of the buttons shown in the row, left to right.
    std::vector<std::string> row() const
    {
        // Applies a pending layout at once, so the x positions used for sorting are current.
        bar->layout()->activate();
        std::vector<std::pair<int, std::string>> shown;
        // isVisible also needs a visible bar and window, so a hidden bar gives an empty row.
        for (const SSToolButton *button : buttons)
            if (button && inRow(button) && button->isVisible())
                shown.push_back({button->x(), label(button)});
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> labels;
        for (const auto &s : shown)
            labels.push_back(s.second);
        return labels;
    }
    // The labels of the buttons the pop-up holds and shows.
    std::vector<std::string> inMenu() const
    {
        // Asks isHidden and not isVisible, so buttons count while the pop-up itself is closed. The
        // labels come in the order of the list, not by position.
        std::vector<std::string> labels;
        for (const SSToolButton *button : buttons)
            if (button && button->parentWidget() == bar->menu() && !button->isHidden())
                labels.push_back(label(button));
        return labels;
    }
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    std::unique_ptr<QWidget> window;
    // Keeps the null entries in their positions, so loops over it must check for null unless the
    // names hold none.
    QList<SSToolButton *> buttons;
    Widget_Video_Controlbar *bar = nullptr;
    std::set<std::string> hiddenByOwner;
    int statusRequests = 0;
};

using Labels = std::vector<std::string>;
const std::vector<const char *> kFive = {"snap", "record", "zoom", "talk", "fisheye"};

} // namespace

// The number of places is (width - 10) / 28, rounded down. If the list is longer, one place goes
// to the menu button and the rest of the list overflows: at 90 pixels 80 / 28 gives 2 places, so
// one button and the menu button. At 30 pixels there is no place, and all five buttons go to the
// pop-up.
TEST(ControlBar, RowTakesWhatFitsAndThePopupTheRest)
{
    struct Case
    {
        const char *why;
        std::vector<const char *> names;
        int width;
        // Hiding does not free a place: with zoom, talk and fisheye hidden at 120 pixels, the row
        // still ends after record although only two buttons remain to be shown.
        std::set<std::string> hiddenByOwner;
        Labels row;
        // Expected only when the pop-up has at least one button the owner allows.
        bool menuButton;
        Labels menu;
    };
    const Case cases[] = {
        {"150 pixels: 140 / 28 = 5 places, all five fit",
         kFive,
         150,
         {},
         {"snap", "record", "zoom", "talk", "fisheye"},
         false,
         {}},
        {"wider than needed", kFive, 300, {"talk"}, {"snap", "record", "zoom", "fisheye"}, false, {}},
        {"120 pixels: 3 places, one for the menu button",
         kFive,
         120,
         {},
         {"snap", "record"},
         true,
         {"zoom", "talk", "fisheye"}},
        {"120 pixels, the owner keeps one overflow button",
         kFive,
         120,
         {"zoom", "fisheye"},
         {"snap", "record"},
         true,
         {"talk"}},
        {"120 pixels, the owner hides every overflow button",
         kFive,
         120,
         {"zoom", "talk", "fisheye"},
         {"snap", "record"},
         false,
         {}},
        {"a null entry holds a place and ends the overflow",
         {"a", nullptr, "b", nullptr, "c"},
         90,
         {},
         {"a"},
         false,
         {}},
        {"the overflow stops at the first null entry",
         {"a", "b", "c", nullptr, "d"},
         90,
         {},
         {"a"},
         true,
         {"b", "c"}},
        {"narrower than one place", kFive, 30, {}, {}, true, {"snap", "record", "zoom", "talk", "fisheye"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        BarHost host(c.names, c.width, c.hiddenByOwner);
        ASSERT_TRUE(host.show());
        // One show makes exactly one request to the owner.
        EXPECT_EQ(host.statusRequests, 1);
        EXPECT_EQ(host.row(), c.row);
        EXPECT_EQ(host.bar->menuButton()->isVisible(), c.menuButton);
        EXPECT_EQ(host.inMenu(), c.menu);
        EXPECT_FALSE(host.bar->isShowMenu());
        if (host.bar->menuButton()->isVisible()) {
            // The menu button closes the row, after the last button.
            for (const SSToolButton *button : qAsConst(host.buttons)) {
                if (button && host.inRow(button)) {
                    EXPECT_LT(button->x(), host.bar->menuButton()->x());
                }
            }
        }
    }
}

// Goes from 3 places at 120 pixels to 5 at 160 (150 / 28), so the three buttons in the pop-up must
// come back to the row.
TEST(ControlBar, EachShowLaysTheRowOutAgain)
{
    BarHost host(kFive, 120, {});
    ASSERT_TRUE(host.show());
    EXPECT_EQ(host.row(), (Labels{"snap", "record"}));
    host.bar->hide();
    host.bar->setFixedWidth(160);
    EXPECT_EQ(host.row(), Labels{}) << "a hidden bar shows nothing";
    host.bar->show();
    // One request for each of the two shows; hiding and resizing the bar add none.
    EXPECT_EQ(host.statusRequests, 2);
    EXPECT_EQ(host.row(), (Labels{"snap", "record", "zoom", "talk", "fisheye"}));
    EXPECT_FALSE(host.bar->menuButton()->isVisible());
    EXPECT_EQ(host.inMenu(), Labels{});
}

TEST(ControlBar, BarIsPaintedDarkGrey)
{
    // All buttons are hidden so that the sampled pixel near the corner shows the bar's own
    // background.
    BarHost host(kFive, 150, {"snap", "record", "zoom", "talk", "fisheye"});
    ASSERT_TRUE(host.show());
    const QImage shot = host.bar->grab().toImage();
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(shot.pixel(2, 2) & 0xffffff, qRgb(43, 44, 46) & 0xffffff);
    EXPECT_EQ(host.bar->height(), 30);
}

TEST(ControlBar, PopupOpensBelowTheMenuButtonAndAClickElsewhereHidesTheBar)
{
    BarHost host(kFive, 120, {});
    ASSERT_TRUE(host.show());
    QToolButton *menuButton = host.bar->menuButton();
    ASSERT_TRUE(menuButton->isVisible());
    // Watches from before the pop-up opens, so the single signal expected at the end covers the
    // opening as well.
    QSignalSpy hidden(host.bar, &Widget_Video_Controlbar::controlBarWasHiden);

    QTest::mouseClick(menuButton, Qt::LeftButton);
    Widget_Video_Controlbar_Menu *menu = host.bar->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_TRUE(host.bar->isShowMenu());
    // Three buttons of 24: 10 + 3 x 29 wide, one row of 30.
    EXPECT_EQ(menu->size(), QSize(97, 30));
    const QPoint corner = menuButton->mapToGlobal(QPoint(0, 0));
    // The pop-up's right edge lines up with that of the menu button and its top starts at the
    // button's lower edge, so it extends to the left.
    EXPECT_EQ(host.bar->menuRect(),
              QRect(corner.x() + menuButton->width() - 97, corner.y() + menuButton->height(), 97, 30));
    for (const SSToolButton *button : qAsConst(host.buttons)) {
        if (button->parentWidget() == menu) {
            EXPECT_TRUE(button->isVisible());
        }
    }

    // A pop-up closes on a press outside itself.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(menu->width() + 40, menu->height() + 40));
    // The closing is handled through events, so it is polled, for up to 10 seconds.
    ASSERT_TRUE(waitFor([&] { return !host.bar->isShowMenu(); }, 10000));
    EXPECT_FALSE(host.bar->isVisible());
    // The bar hides itself here, so it tells its owner, and does so once.
    EXPECT_EQ(hidden.count(), 1);
}

// The reverse of the click elsewhere: the owner hides the bar, the pop-up closes with it, and no
// signal is sent, as the owner already knows.
TEST(ControlBar, HidingTheBarClosesItsPopupWithoutReportingItself)
{
    BarHost host(kFive, 120, {});
    ASSERT_TRUE(host.show());
    QSignalSpy hidden(host.bar, &Widget_Video_Controlbar::controlBarWasHiden);
    host.bar->showMenu();
    // The pop-up must really be open first, otherwise the check after hide would pass without
    // anything having been closed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.bar->menu()));
    host.bar->hide();
    EXPECT_FALSE(host.bar->isShowMenu());
    EXPECT_EQ(hidden.count(), 0);
}
