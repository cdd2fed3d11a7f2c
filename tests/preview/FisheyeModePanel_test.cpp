// The fisheye mode panel: the value every layout button sends, the page each mounting keeps, and the
// panel's quiet and loud resets.
#include <QGridLayout>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <set>

#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/SSRadioButton.h"
#include "widgets/SSToolButton.h"

namespace {

using Panel = KXFisheyeModeWidget;

// The layouts by picture and, per mounting, "position/value" ("" where the mounting has none).
struct LayoutRow
{
    // Only labels the failure trace; the buttons are looked up by mounting and position.
    const char *picture;
    const char *ceiling;
    const char *desktop;
    const char *wall;
    const char *tilt;
};
// Position and value are separate because a page's order is not its value order: on the ceiling
// page 2ptz sits at 3 but sends 5, while panorama360 sits at 6 and sends 3. Values run on across
// the mountings: ceiling 0 to 12, desktop 13 to 24, wall 25 to 32, tilt 33 to 40.
const LayoutRow kLayoutTable[] = {
    {"Fisheye", "0/0", "0/13", "0/25", "0/33"},   {"VR", "1/1", "1/14", "1/26", "1/34"},
    {"Cylinder", "2/2", "2/15", "", ""},          {"2ptz", "3/5", "", "", ""},
    {"4ptz", "4/6", "3/18", "3/28", "3/36"},      {"panorama180", "5/4", "4/17", "", ""},
    {"panorama360", "6/3", "5/16", "", ""},       {"360_ptz", "7/7", "6/19", "", ""},
    {"360_3ptz", "8/8", "7/20", "", ""},          {"360_6ptz", "9/9", "8/21", "", ""},
    {"360_8ptz", "10/10", "9/22", "", ""},        {"3ptz", "11/11", "10/23", "6/31", "6/39"},
    {"8ptz", "12/12", "11/24", "7/32", "7/40"},   {"panorama", "", "", "2/27", "2/35"},
    {"panorama180_3ptz", "", "", "4/29", "4/37"}, {"panorama180_8ptz", "", "", "5/30", "5/38"},
};

struct Expected
{
    int mount;
    int position;
    int value;
    std::string picture;
};

// Flattens the table into one entry per existing button, row by row, so neighbouring entries
// usually belong to different mountings and the click test keeps switching pages.
std::vector<Expected> expectedButtons()
{
    std::vector<Expected> out;
    for (const LayoutRow &row : kLayoutTable) {
        const std::pair<int, const char *> cells[] = {{Panel::Ceiling, row.ceiling},
                                                      {Panel::Desktop, row.desktop},
                                                      {Panel::Wall, row.wall},
                                                      {Panel::Tilt, row.tilt}};
        for (const auto &cell : cells) {
            int position = 0;
            int value = 0;
            // An empty cell makes sscanf return EOF instead of 2, so a mounting without that
            // picture adds no entry.
            if (std::sscanf(cell.second, "%d/%d", &position, &value) == 2)
                out.push_back({cell.first, position, value, row.picture});
        }
    }
    return out;
}

// Indexed by mounting number, so the order is ceiling, wall, desktop, tilt and not the column
// order of the table above.
const char *const kButtonPrefix[] = {"m_pBtnCeil", "m_pBtnWall", "m_pBtnDesktop", "m_pBtnTilt"};

// Returns the values in the order they were emitted. Comparing the list with a single value
// therefore also fails when nothing was sent or when it was sent twice.
QList<int> sent(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values << int(call.at(0).value<FISHEYE_COMB_TYPE_E>());
    return values;
}

// Gives the lowest checked position, or -1 when no button of the page is checked.
int checkedAt(const QList<SSToolButton *> &buttons)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i)->isChecked())
            return i;
    return -1;
}

QStackedWidget *pages(Panel &panel)
{
    return panel.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
}

} // namespace

TEST(FisheyeModePanel, EveryLayoutButtonSendsItsOwnValueOnce)
{
    Panel panel;
    QSignalSpy spy(&panel, &Panel::setFisheyeModeReq);
    const std::vector<Expected> buttons = expectedButtons();
    // Ceiling 13, desktop 12, wall 8 and tilt 8 buttons. Checked first, so that a mistyped table
    // cell, which sscanf would skip, cannot shrink the test unnoticed.
    ASSERT_EQ(buttons.size(), 41u);
    std::set<int> values;
    for (int mount = 0; mount < Panel::MountCount; ++mount) {
        int count = 0;
        for (const Expected &e : buttons)
            count += e.mount == mount;
        ASSERT_EQ(panel.layoutButtons(mount).size(), count) << "mount " << mount;
    }
    for (const Expected &e : buttons) {
        SCOPED_TRACE(e.picture + " on mount " + std::to_string(e.mount));
        // Choosing a mounting sends that page's current layout by itself, so the spy is emptied
        // after this click and before the layout button is pressed.
        panel.mountButtons().at(e.mount)->click();
        spy.clear();
        SSToolButton *button = panel.layoutButtons(e.mount).at(e.position);
        EXPECT_EQ(button->objectName().toStdString(),
                  kButtonPrefix[e.mount] + std::to_string(e.position + 1));
        // Position 0 is already checked when its page is first used, and its click must still send
        // the value.
        button->click();
        EXPECT_EQ(sent(spy), QList<int>{e.value});
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(checkedAt(panel.layoutButtons(e.mount)), e.position) << "one checked button per page";
        EXPECT_EQ(pages(panel)->currentIndex(), e.mount);
        values.insert(e.value);
    }
    // 41 distinct values with lowest 0 and highest 40 leave no gap, so each value in that range
    // belongs to exactly one button.
    EXPECT_EQ(values.size(), 41u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 40);
}

TEST(FisheyeModePanel, BuildingSendsNothingAndChecksCeilingWithTheFirstLayoutEverywhere)
{
    Panel panel;
    QSignalSpy spy(&panel, &Panel::setFisheyeModeReq);
    // Lets anything queued during construction be delivered before the signals are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(panel.mountButtons().at(Panel::Ceiling)->isChecked());
    EXPECT_EQ(pages(panel)->currentIndex(), 0);
    for (int mount = 0; mount < Panel::MountCount; ++mount)
        EXPECT_EQ(checkedAt(panel.layoutButtons(mount)), 0) << "mount " << mount;
    EXPECT_EQ(panel.size(), QSize(237, 373));
}

TEST(FisheyeModePanel, MountingsAndRepeatedClicksSendTheChoiceOfTheirPage)
{
    struct Step
    {
        const char *why;
        int mount;    // mounting button clicked, or -1
        int position; // layout button of the current page clicked, or -1
        int value;    // the one value sent
    };
    // The steps build on each other and cannot be reordered: the later returns to ceiling and wall
    // expect the layouts chosen in earlier steps.
    const Step steps[] = {
        {"ceiling panorama360", -1, 6, 3},
        {"wall shows its own first layout", Panel::Wall, -1, 25},
        {"wall 8ptz", -1, 7, 32},
        {"back to ceiling: its page kept panorama360", Panel::Ceiling, -1, 3},
        {"the checked layout again", -1, 6, 3},
        {"the checked mounting again", Panel::Ceiling, -1, 3},
        {"desktop 4ptz", Panel::Desktop, 3, 18},
        {"wall kept 8ptz", Panel::Wall, -1, 32},
    };
    Panel panel;
    QSignalSpy spy(&panel, &Panel::setFisheyeModeReq);
    int page = Panel::Ceiling;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.why);
        spy.clear();
        if (s.mount >= 0) {
            page = s.mount;
            panel.mountButtons().at(s.mount)->click();
        }
        if (s.position >= 0) {
            // A step with both clicks sends twice, first the page's kept layout and then the new
            // one. For desktop 4ptz that is 13 and then 18, and only the 18 is to be compared.
            if (s.mount >= 0)
                spy.clear();
            panel.layoutButtons(page).at(s.position)->click();
        }
        EXPECT_EQ(sent(spy), QList<int>{s.value});
        EXPECT_EQ(pages(panel)->currentIndex(), page);
    }
}

TEST(FisheyeModePanel, ResetSendsZeroOnceAndRestoreSendsNothingAndKeepsThePage)
{
    Panel panel;
    QSignalSpy spy(&panel, &Panel::setFisheyeModeReq);
    panel.resetFishBtn();
    EXPECT_EQ(sent(spy), QList<int>{0}) << "also when ceiling and the undewarped picture are already chosen";

    // Leaves tilt at position 5 and wall at 7 with the wall page showing, so the restore has
    // choices to undo on a visible page and on a hidden one.
    panel.mountButtons().at(Panel::Tilt)->click();
    panel.layoutButtons(Panel::Tilt).at(5)->click();
    panel.mountButtons().at(Panel::Wall)->click();
    panel.layoutButtons(Panel::Wall).at(7)->click();
    spy.clear();
    panel.restoreFishMode();
    EXPECT_EQ(spy.count(), 0);
    // After the quiet restore the checked mounting and the visible page differ on purpose: ceiling
    // is checked while the wall page still shows.
    EXPECT_TRUE(panel.mountButtons().at(Panel::Ceiling)->isChecked());
    EXPECT_EQ(pages(panel)->currentIndex(), int(Panel::Wall)) << "the page shown stays";
    for (int mount = 0; mount < Panel::MountCount; ++mount)
        EXPECT_EQ(checkedAt(panel.layoutButtons(mount)), 0) << "mount " << mount;

    // Moves away from the defaults again, so the loud reset has a page to switch and a layout to
    // clear. Unlike the restore, it goes back to the ceiling page.
    panel.mountButtons().at(Panel::Tilt)->click();
    panel.layoutButtons(Panel::Tilt).at(5)->click();
    spy.clear();
    panel.resetFishBtn();
    EXPECT_EQ(sent(spy), QList<int>{0});
    EXPECT_EQ(pages(panel)->currentIndex(), int(Panel::Ceiling));
    EXPECT_EQ(checkedAt(panel.layoutButtons(Panel::Tilt)), 0);
}

TEST(FisheyeModePanel, PagesLayTheirButtonsOutInRowsOfThree)
{
    struct Case
    {
        int mount;
        int rows;
        int lastRowButtons;
    };
    // The row counts follow from the button counts: 13 ceiling buttons fill four rows and leave 1
    // in a fifth, while 8 wall buttons fill two rows and leave 2 in a third.
    const Case cases[] = {
        {Panel::Ceiling, 5, 1}, {Panel::Wall, 3, 2}, {Panel::Desktop, 4, 3}, {Panel::Tilt, 3, 2}};
    Panel panel;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mount);
        const QList<SSToolButton *> &buttons = panel.layoutButtons(c.mount);
        // The grid is reached through the parent of the page's first button; the cast gives null
        // if that parent has another kind of layout.
        auto *grid = qobject_cast<QGridLayout *>(buttons.first()->parentWidget()->layout());
        ASSERT_NE(grid, nullptr);
        int lastRow = -1;
        int inLastRow = 0;
        for (int p = 0; p < buttons.size(); ++p) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(buttons.at(p)), &row, &column, &rowSpan, &columnSpan);
            EXPECT_EQ(row, p / 3);
            EXPECT_EQ(column, p % 3);
            // Restarts at 1 whenever the row changes, so after the loop it holds the length of the
            // last row. With 8 buttons, position 6 opens row 2 and position 7 makes it 2.
            inLastRow = row == lastRow ? inLastRow + 1 : 1;
            lastRow = row;
        }
        EXPECT_EQ(lastRow + 1, c.rows);
        EXPECT_EQ(inLastRow, c.lastRowButtons);
    }
}
