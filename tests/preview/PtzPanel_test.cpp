// The PTZ panel: the disc's zones and flags, the speed slider, the lens buttons, presets and tours, and the
// requests its signals become on a devsim device through the device object and the vendor dispatch.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "preview/PTZControlWidget.h"
#include "preview/PTZPushButton.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"

namespace {

// Points are written as offsets from here, so the pixels of the disc run from -72 to 71 on each
// axis.
constexpr int kCentre = 72; // of the 144-pixel disc

// One start or stop as a signal carried it. The disc's own signal and the panel's relayed one are
// both stored in this form, so the same expected list can be compared with either.
struct Emitted
{
    int code;
    bool flag;
    // Comparing whole vectors with EXPECT_EQ needs this operator on the element type.
    bool operator==(const Emitted &o) const { return code == o.code && flag == o.flag; }
};

// gtest finds this by argument-dependent lookup when it prints a failed comparison, so it has to
// stay in the same namespace as Emitted.
std::ostream &operator<<(std::ostream &out, const Emitted &e)
{
    return out << "(" << e.code << ", " << (e.flag ? "start" : "stop") << ")";
}

QPoint onDisc(int dx, int dy)
{
    return QPoint(kCentre + dx, kCentre + dy);
}

// A double click as the window system delivers it: press, release, double-click, release.
void doubleClick(QWidget *w, QPoint at)
{
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    // sendEvent delivers synchronously and does not take ownership, which is why the event may
    // live on the stack. The widget has handled the double click before the last release goes out.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// Answers the clear confirmation once its frame is up: yes or cancel through the box's own buttons.
class ConfirmAnswer
{
public:
    // Create the object before the click that opens the box. The tests read shown right after that
    // click without running the event loop themselves, so the timer has to fire while the click is
    // still being handled.
    explicit ConfirmAnswer(bool yes)
    {
        m_timer.setInterval(5);
        // The connection has no context object, but the timer is a member and dies with this
        // object, so the captured this cannot be used after destruction.
        QObject::connect(&m_timer, &QTimer::timeout, [this, yes] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *frame = qobject_cast<Dialog_Base *>(top);
                // A frame that exists but is not visible yet is passed over, and the next tick 5
                // ms later looks again.
                auto *box = frame && frame->isVisible() ? frame->findChild<Widget_ConfirmBox *>() : nullptr;
                if (!box)
                    continue;
                // Stopped before the click, because handling the click may process further events
                // and a second tick would then answer and count the same box twice.
                m_timer.stop();
                ++shown;
                // The button is picked by its position among the box's children: 0 is yes, 1 is
                // cancel. Changing the order in which the box creates its buttons swaps the
                // answers.
                QTest::mouseClick(box->findChildren<QPushButton *>().at(yes ? 0 : 1), Qt::LeftButton);
                return;
            }
        });
        m_timer.start();
    }
    // Number of boxes answered, at most one per object since the timer is not restarted. It stays
    // 0 when no box came up during the object's lifetime.
    int shown = 0;

private:
    QTimer m_timer;
};

class PtzPanelTest : public ::testing::Test
{
protected:
    // The panel makes its controls when it is first shown or used, so it is shown and exposed
    // before they are looked up by name. A control that is absent or of another type gives a null
    // pointer and ends the test here.
    void SetUp() override
    {
        panel = std::make_unique<PTZControlWidget>();
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        disc = qobject_cast<PTZPushButton *>(panel->formControl(QStringLiteral("PtzDisc")));
        slider = qobject_cast<QSlider *>(panel->formControl(QStringLiteral("ptzhorizontalSlider")));
        presets = qobject_cast<QTableWidget *>(panel->formControl(QStringLiteral("swiftWidget")));
        ASSERT_TRUE(disc && slider && presets);
        connect();
    }
    // Records what the signals carry, in order of arrival. It hides no Qt call, since the tests
    // write QObject::connect in full. A relayed command adds one entry to normal and one to
    // speeds, so their indices match only while a test clears both together.
    void connect()
    {
        QObject::connect(disc, &PTZPushButton::posPtzCurise, [this](int code, bool pressed) {
            fromDisc.push_back({code, pressed});
        });
        QObject::connect(panel.get(), &PTZControlWidget::ptzNormalCtrl,
                         [this](int code, bool flag, int speed) {
                             normal.push_back({code, flag});
                             speeds.push_back(speed);
                         });
        // The type is 16 for set, 17 for clear and 18 for call. The row counts from 0.
        QObject::connect(panel.get(), &PTZControlWidget::ptzPresetCtrlReq, [this](int row, int type) {
            preset.push_back({row, type});
        });
    }
    QWidget *control(const char *name) const { return panel->formControl(QLatin1String(name)); }
    void click(const char *name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    // Both events go to the disc even when the release point lies off it, just as a pressed widget
    // keeps receiving the mouse until the button is up.
    void pressRelease(QPoint press, QPoint release)
    {
        QTest::mousePress(disc, Qt::LeftButton, {}, press);
        QTest::mouseRelease(disc, Qt::LeftButton, {}, release);
    }
    // Set, call, clear and the success answers all work on the table's current row, so this has to
    // come before them.
    void selectRow(int row) { presets->setCurrentCell(row, 0); }
    // Column 1 holds the preset's name. A cell without an item counts as an empty name, so callers
    // need no null check.
    QString nameOf(int row) const
    {
        const QTableWidgetItem *item = presets->item(row, 1);
        return item ? item->text() : QString();
    }

    std::unique_ptr<PTZControlWidget> panel;
    // The three pointers refer to controls of the panel and own nothing. They are valid only as
    // long as panel is.
    PTZPushButton *disc = nullptr;
    QSlider *slider = nullptr;
    QTableWidget *presets = nullptr;
    std::vector<Emitted> fromDisc;
    std::vector<Emitted> normal;
    std::vector<int> speeds;
    std::vector<std::pair<int, int>> preset;
};

TEST_F(PtzPanelTest, DiscZonesAtTheirPoints)
{
    struct Case
    {
        const char *why;
        int dx, dy; // from the centre, y downwards
        int code;   // 0: no zone
    };
    // The angles come in pairs that bracket a border. Left and right end between 20.7 and 21.8
    // degrees off their axis, and the diagonals end between 64.2 and 65.4, so up and down reach
    // slightly further, about 25 degrees to each side. An offset of (14, 14) has radius 19.8 and
    // is still centre, while (61, -23) has radius 65.2 and lies well inside the ring from 48 to
    // 71.
    const Case cases[] = {
        {"the centre point", 0, 0, 5},
        {"19 px right: still the centre", 19, 0, 5},
        {"a diagonal inside 20 px", 14, 14, 5},
        {"20 px: no longer the centre, dead", 20, 0, 0},
        {"radius 47: still dead", 47, 0, 0},
        {"radius 48 on the axis: right", 48, 0, 3},
        {"radius 71: right", 71, 0, 3},
        {"radius 72: outside the ring", 72, 0, 0},
        {"the disc's corner", 70, 70, 0},
        {"above the centre", 0, -60, 1},
        {"below", 0, 60, 6},
        {"left", -60, 0, 8},
        {"up right", 42, -42, 2},
        {"down right", 42, 42, 4},
        {"down left", -42, 42, 7},
        {"up left", -42, -42, 9},
        {"20.7 degrees above the right axis: right", 61, -23, 3},
        {"21.8 degrees: up right", 60, -24, 2},
        {"64.2 degrees: up right", 28, -58, 2},
        {"65.4 degrees: up", 27, -59, 1},
        {"20.7 degrees below the left axis: left", -61, 23, 8},
        {"21.8 degrees: down left", -60, 24, 7},
        {"64.2 degrees: down left", -28, 58, 7},
        {"65.4 degrees: down", -27, 59, 6},
        {"64.2 degrees below the right axis: down right", 28, 58, 4},
        {"65.4 degrees: down", 27, 59, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        fromDisc.clear();
        QTest::mousePress(disc, Qt::LeftButton, {}, onDisc(c.dx, c.dy));
        // Off the zones a press must neither send a code nor change the picture, which stays at
        // slice 0.
        if (c.code == 0) {
            EXPECT_TRUE(fromDisc.empty());
            EXPECT_EQ(disc->shownSlice(), 0);
        } else {
            ASSERT_EQ(fromDisc.size(), 1u);
            // Only the code is compared. The flag of a centre press depends on how many centre
            // presses came before it in this loop.
            EXPECT_EQ(fromDisc[0].code, c.code);
            EXPECT_EQ(disc->shownSlice(), c.code);
        }
        QTest::mouseRelease(disc, Qt::LeftButton, {}, onDisc(c.dx, c.dy));
        EXPECT_EQ(disc->shownSlice(), 0);
        // The centre is left out because it toggles on the press and sends nothing on release. The
        // other zones must add a stop with their own code.
        if (c.code != 0 && c.code != 5) {
            ASSERT_EQ(fromDisc.size(), 2u);
            EXPECT_EQ(fromDisc[1], (Emitted{c.code, false}));
        }
    }
}

TEST_F(PtzPanelTest, DiscSlicesAreTheTenCellsOfItsPicture)
{
    const QStringList slices = disc->slices();
    // Ends the test before the indexing below could run past the list.
    ASSERT_EQ(slices.size(), 10);
    // Offsets top, right, bottom, left of each 144-pixel cell of the 720 x 288 picture, row by row.
    EXPECT_EQ(slices[0], QStringLiteral("0 576 144 0"));
    // Cell 4 is the last of the first row: nothing is cut on the right and 4 * 144 = 576 on the
    // left. The first row leaves 288 - 144 = 144 below it.
    EXPECT_EQ(slices[4], QStringLiteral("0 0 144 576"));
    EXPECT_EQ(slices[5], QStringLiteral("144 576 0 0"));
    EXPECT_EQ(slices[9], QStringLiteral("144 0 0 576"));
    EXPECT_EQ(disc->size(), QSize(144, 144));
    // At rest the style sheet has to use the offsets of slice 0.
    EXPECT_TRUE(disc->styleSheet().contains(QStringLiteral("preview/PTZ_disc.png) 0 576 144 0;")));
}

// How many opaque pixels of the picture's cell differ (by more than 2 per channel) from the disc's own look.
int differingPixels(const QImage &shown, const QImage &cell)
{
    int differ = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            // The same coordinates are read from both images, so shown must be at least as large
            // as cell.
            const QRgb want = cell.pixel(x, y), got = shown.pixel(x, y);
            // Pixels that are not fully opaque are skipped, because there the widget's background
            // mixes into the grabbed colour.
            if (qAlpha(want) == 255 &&
                (std::abs(qRed(want) - qRed(got)) > 2 || std::abs(qGreen(want) - qGreen(got)) > 2 ||
                 std::abs(qBlue(want) - qBlue(got)) > 2))
                ++differ;
        }
    return differ;
}

TEST_F(PtzPanelTest, DiscShowsThePictureCellOfItsState)
{
    const QImage picture = QImage(QStringLiteral(":/png/res/darkgreen/png/preview/PTZ_disc.png"))
                               .convertToFormat(QImage::Format_ARGB32);
    // A picture that failed to load has size 0 x 0 and stops the test here. Otherwise the empty
    // cells would have no pixels to compare.
    ASSERT_EQ(picture.size(), QSize(720, 288));
    // The operators work from left to right: for k = 9 the cell starts at x = 9 % 5 * 144 = 576
    // and y = 9 / 5 * 144 = 144.
    auto cell = [&](int k) { return picture.copy(k % 5 * 144, k / 5 * 144, 144, 144); };
    // Renders the disc afresh on each call. The pixels line up with a cell only at a device pixel
    // ratio of 1.
    auto shown = [&] { return disc->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    ASSERT_GT(differingPixels(cell(0), cell(3)), 100) << "the cells differ, so the check can tell them apart";

    EXPECT_EQ(differingPixels(shown(), cell(0)), 0) << "at rest";
    const struct
    {
        QPoint at;
        int code;
    } presses[] = {{onDisc(60, 0), 3}, {onDisc(0, 0), 5}, {onDisc(-42, -42), 9}, {onDisc(0, 60), 6}};
    // The code sent for a zone is also the index of its picture cell. After the release cell 0 has
    // to be back, for the centre too, although its auto scan has been toggled.
    for (const auto &p : presses) {
        SCOPED_TRACE(p.code);
        QTest::mousePress(disc, Qt::LeftButton, {}, p.at);
        EXPECT_EQ(differingPixels(shown(), cell(p.code)), 0);
        QTest::mouseRelease(disc, Qt::LeftButton, {}, p.at);
        EXPECT_EQ(differingPixels(shown(), cell(0)), 0);
    }
}

TEST_F(PtzPanelTest, DiscPressAndReleaseSequences)
{
    // The dead point is 30 px out, between the centre's 20 and the ring's 48. The outside point is
    // 90 px up, beyond the widget's edge.
    const QPoint right = onDisc(60, 0), down = onDisc(0, 60), dead = onDisc(30, 0), outside = onDisc(0, -90);
    struct Case
    {
        const char *why;
        std::function<void()> act;
        std::vector<Emitted> sent;
    };
    // The stop carries the code of the zone under the release, so right then down gives 3 start
    // and 6 stop. The pressed code is used only where the release hits no zone. A release in a
    // zone sends its stop even if the press sent nothing.
    const Case cases[] = {
        {"press and release in one zone", [&] { pressRelease(right, right); }, {{3, true}, {3, false}}},
        {"release in another zone stops that zone's code",
         [&] { pressRelease(right, down); },
         {{3, true}, {6, false}}},
        {"release in the dead ring stops what the press started",
         [&] { pressRelease(right, dead); },
         {{3, true}, {3, false}}},
        {"release outside the disc stops what the press started",
         [&] { pressRelease(down, outside); },
         {{6, true}, {6, false}}},
        {"press in the dead ring, release in a zone", [&] { pressRelease(dead, right); }, {{3, false}}},
        {"press and release off the zones", [&] { pressRelease(dead, outside); }, {}},
        {"double click in a zone: two presses",
         [&] { doubleClick(disc, down); },
         {{6, true}, {6, false}, {6, true}, {6, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        fromDisc.clear();
        normal.clear();
        c.act();
        EXPECT_EQ(fromDisc, c.sent);
        // The panel must pass codes and flags on unchanged and in the same order. Speeds are not
        // looked at here.
        EXPECT_EQ(normal, c.sent) << "the panel relays every code";
        EXPECT_EQ(disc->shownSlice(), 0);
    }
}

TEST_F(PtzPanelTest, CentreTogglesAutoScanAcrossDirectionPairsAndReleasesOffTheZones)
{
    const QPoint centre = onDisc(0, 0), left = onDisc(-60, 0), dead = onDisc(0, 30);
    pressRelease(centre, centre);
    ASSERT_EQ(fromDisc.size(), 1u) << "a centre release sends nothing";
    // The flag of the first press is read instead of assumed. What is tested is that later centre
    // presses alternate from it, whatever comes between.
    const bool first = fromDisc[0].flag;
    pressRelease(left, left);
    pressRelease(left, dead);
    pressRelease(centre, centre);
    pressRelease(centre, dead); // a centre press released off the zones has nothing to stop
    // Both the press and the double-click event count as presses on the disc, so this toggles
    // twice and ends on the flag it started from.
    doubleClick(disc, centre);
    // The 5s run first, !first, first, !first, first: one from the opening press, two from the
    // single presses after the direction pairs and two from the double click. The left presses in
    // between do not disturb the alternation.
    const std::vector<Emitted> expected = {{5, first},  {8, true},  {8, false},  {8, true}, {8, false},
                                           {5, !first}, {5, first}, {5, !first}, {5, first}};
    EXPECT_EQ(fromDisc, expected);
    EXPECT_EQ(disc->shownSlice(), 0);
}

TEST_F(PtzPanelTest, LensButtonsSendStartOnPressAndStopOnRelease)
{
    struct Case
    {
        const char *name;
        int code;
    };
    const Case cases[] = {{"PTZZoomIn", 10},   {"PTZZoomOut", 11},  {"PTZFocusNear", 12},
                          {"PTZFocusFar", 13}, {"PTZIRISOpen", 14}, {"PTZIRISClose", 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        normal.clear();
        speeds.clear();
        QWidget *button = control(c.name);
        ASSERT_TRUE(button);
        // The lens buttons share this object name, so the name given to control() is a separate
        // key and a search by object name could not tell them apart.
        EXPECT_EQ(button->objectName(), QStringLiteral("tablebtn"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(normal, (std::vector<Emitted>{{c.code, true}, {c.code, false}}));
        // 50 is the slider's initial value, sent with the start and again with the stop.
        EXPECT_EQ(speeds, (std::vector<int>{50, 50}));
        normal.clear();
        doubleClick(button, QPoint(5, 5));
        // Unlike on the disc, the double-click event does not count as a press here. Press,
        // release and the final release remain, which gives one start and two stops.
        EXPECT_EQ(normal, (std::vector<Emitted>{{c.code, true}, {c.code, false}, {c.code, false}}))
            << "the double-click event itself sends nothing";
    }
    // The pictures that belong to the lens buttons must not act as buttons themselves.
    for (const char *picture : {"PicZoomIn", "PicFocus", "PicIRIS"}) {
        normal.clear();
        click(picture);
        EXPECT_TRUE(normal.empty()) << picture;
    }
}

TEST_F(PtzPanelTest, SpeedSliderStepsJumpsAndRidesOnEveryCommand)
{
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    // Each click moves the slider by one: 50 to 51 here, then down twice to 49.
    click("sliderplusButton");
    EXPECT_EQ(slider->value(), 51);
    click("sliderminusButton");
    click("sliderminusButton");
    EXPECT_EQ(slider->value(), 49);

    slider->setValue(0);
    click("sliderminusButton");
    EXPECT_EQ(slider->value(), 0) << "the slider keeps its range";
    QTest::mouseClick(control("PTZZoomIn"), Qt::LeftButton);
    // One click gives a start and a stop, so two speeds are expected, and back() below needs a
    // vector that is not empty.
    ASSERT_EQ(speeds.size(), 2u);
    EXPECT_EQ(speeds.back(), 0) << "speed 0 is sent unchanged";

    slider->setValue(100);
    click("sliderplusButton");
    EXPECT_EQ(slider->value(), 100);

    // A press on the groove puts the handle under the pointer at once.
    const int x = slider->width() / 4;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    // The value is the pointer's share of the width, cut to a whole number. For a width of 150, x
    // is 37 and 37 / 150 * 100 = 24.67 becomes 24.
    const int expected = int(double(x) / slider->width() * 100);
    EXPECT_EQ(slider->value(), expected);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    // Drops the speeds of the earlier zoom click, so that only the disc's start and stop are
    // compared with the slider's present value.
    speeds.clear();
    pressRelease(onDisc(0, -60), onDisc(0, -60));
    EXPECT_EQ(speeds, (std::vector<int>{slider->value(), slider->value()}));
}

TEST_F(PtzPanelTest, PresetTableRowsAndRefusedSets)
{
    ASSERT_EQ(presets->rowCount(), 255);
    ASSERT_EQ(presets->columnCount(), 2);
    EXPECT_EQ(presets->currentRow(), 0);
    // The label is the row plus one, padded to two digits: row 8 shows 09 and row 254 shows 255.
    const std::pair<int, const char *> labels[] = {{0, "01"}, {8, "09"}, {9, "10"}, {98, "99"}, {254, "255"}};
    for (const auto &[row, text] : labels)
        EXPECT_EQ(presets->item(row, 0)->text(), QLatin1String(text)) << row;
    EXPECT_TRUE(nameOf(0).isEmpty());

    struct Case
    {
        int row;
        bool settable;
    };
    // The rows stand on both sides of the refused ranges. Rows 32 and 33 (presets 33 and 34) are
    // refused between 31 and 34, and rows 91, 94 and 98 (presets 92, 95 and 99) are refused
    // between 90 and 99.
    const Case cases[] = {{0, true},   {31, true},  {32, false}, {33, false}, {34, true}, {90, true},
                          {91, false}, {94, false}, {98, false}, {99, true},  {254, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        selectRow(c.row);
        preset.clear();
        click("m_preset_set");
        const std::vector<std::pair<int, int>> set = {{c.row, 16}};
        const std::vector<std::pair<int, int>> none;
        // A refused set sends no signal at all. An accepted one sends the row, still counted from
        // 0, with type 16.
        EXPECT_EQ(preset, c.settable ? set : none);
        preset.clear();
        click("m_preset_call");
        EXPECT_EQ(preset, (std::vector<std::pair<int, int>>{{c.row, 18}})) << "any row may be called";
    }
}

TEST_F(PtzPanelTest, ClearAsksOnlyForANamedPresetAndSendsOnlyOnYes)
{
    selectRow(6);
    {
        // No box is expected. If one did come up, it would be answered and counted in shown
        // instead of waiting for a user.
        ConfirmAnswer answer(true);
        click("m_preset_delete");
        EXPECT_EQ(answer.shown, 0) << "an empty name cell has nothing to clear";
    }
    EXPECT_TRUE(preset.empty());

    // The call takes no row: it writes the standard name, string 202, into the current row. That
    // name is what makes the next clear ask.
    panel->presetEditSuccess();
    EXPECT_EQ(nameOf(6), LoadStringFromID(202));
    {
        ConfirmAnswer answer(false);
        click("m_preset_delete");
        EXPECT_EQ(answer.shown, 1);
    }
    EXPECT_TRUE(preset.empty()) << "cancelled";
    {
        ConfirmAnswer answer(true);
        click("m_preset_delete");
        EXPECT_EQ(answer.shown, 1);
    }
    EXPECT_EQ(preset, (std::vector<std::pair<int, int>>{{6, 17}}));
    // The request alone does not empty the name cell; this answer does, again for the current row.
    panel->presetDeleteSuccess();
    EXPECT_TRUE(nameOf(6).isEmpty());

    selectRow(7);
    EXPECT_TRUE(nameOf(7).isEmpty()) << "names belong to their rows";
    // Leaves the table without a current row. The success answer that follows must cope with that
    // and write nowhere.
    presets->setCurrentCell(-1, -1);
    panel->presetEditSuccess();
    // The clear request for row 6 is still recorded and would spoil the check for an empty list.
    preset.clear();
    for (const char *button : {"m_preset_set", "m_preset_call", "m_preset_delete"})
        click(button);
    EXPECT_TRUE(preset.empty()) << "no current row, no request";
}

TEST_F(PtzPanelTest, ToursCarryTheIntervalAndSpeedAndTabsCanBeHidden)
{
    auto *interval = qobject_cast<QSpinBox *>(control("PTZ_Intervals"));
    ASSERT_TRUE(interval);
    std::vector<std::tuple<int, bool, int>> tours;
    QObject::connect(panel.get(), &PTZControlWidget::ptzCruiseCtrl,
                     [&](int seconds, bool flag, int speed) { tours.emplace_back(seconds, flag, speed); });
    click("m_patrol_play");
    interval->setValue(0);
    slider->setValue(7);
    click("m_patrol_stop");
    interval->setValue(300);
    click("m_patrol_play");
    // The untouched interval is 3 seconds. The spin box keeps its range, so 0 becomes 1 and 300
    // becomes 255. The speed is the slider's value at the moment of the click: 50 first, 7
    // afterwards.
    const std::vector<std::tuple<int, bool, int>> expected = {{3, true, 50}, {1, false, 7}, {255, true, 7}};
    EXPECT_EQ(tours, expected);

    auto *tabs = qobject_cast<QTabWidget *>(control("PTZtab"));
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->currentIndex(), 0);
    panel->hideTabWiget();
    EXPECT_FALSE(tabs->isVisible());
    // With the tabs hidden, the disc and the lens buttons must go on sending as before.
    normal.clear();
    pressRelease(onDisc(60, 0), onDisc(60, 0));
    QTest::mouseClick(control("PTZFocusFar"), Qt::LeftButton);
    EXPECT_EQ(normal, (std::vector<Emitted>{{3, true}, {3, false}, {13, true}, {13, false}}));
}

// The controls are made when the panel first shows or is first used; what was asked of the panel before
// (its tabs hidden as the fisheye window does, turned off as the selection does) holds for them, and
// controls made while it was hidden show with it.
TEST(PtzPanelMaking, StateAskedBeforeTheControlsExistHolds)
{
    struct Case
    {
        const char *why;
        std::function<void(PTZControlWidget &)> firstUse; // before the panel shows; none: the show makes them
    };
    const Case cases[] = {
        {"made by the first show", nullptr},
        {"made by a preset answer while hidden", [](PTZControlWidget &p) { p.presetEditSuccess(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QWidget window;
        window.resize(240, 600);
        // The window owns the panel and deletes it at the end of each pass, so both cases start
        // with a panel that has no controls.
        auto *panel = new PTZControlWidget(&window);
        panel->resize(240, 600);
        // Neither call may make the controls. The panel has to remember both states and apply them
        // later.
        panel->hideTabWiget();
        panel->setEnabled(false);
        EXPECT_FALSE(panel->isBuilt());
        EXPECT_TRUE(panel->findChildren<QWidget *>().isEmpty());
        // An empty function tests false, so in the first case the controls are made by
        // window.show() alone.
        if (c.firstUse) {
            c.firstUse(*panel);
            EXPECT_TRUE(panel->isBuilt());
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(panel->isBuilt());
        QWidget *disc = panel->formControl(QStringLiteral("PtzDisc"));
        QWidget *tabs = panel->formControl(QStringLiteral("PTZtab"));
        ASSERT_TRUE(disc && tabs);
        EXPECT_TRUE(disc->isVisible());
        // The disc is off because its panel is. Enabling the panel below must bring the controls
        // back without making them again.
        EXPECT_FALSE(disc->isEnabled());
        EXPECT_FALSE(tabs->isVisible()) << "hidden before it was made";
        panel->setEnabled(true);
        QSignalSpy moves(panel, &PTZControlWidget::ptzNormalCtrl);
        QTest::mouseClick(panel->formControl(QStringLiteral("PTZFocusNear")), Qt::LeftButton);
        EXPECT_EQ(moves.size(), 2) << "start and stop";
    }
}

TEST(PtzPanelLook, BackgroundFollowsTheDarkScheme)
{
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    // The settings object is shared by the whole process, so the old value is kept and written
    // back at the end. The checks inside the loop are EXPECTs because a failed ASSERT would return
    // before that.
    const bool before = settings->flag(KXAppSettings::customerDarkStyle);
    for (const auto &[dark, colour] :
         {std::pair{false, qRgb(245, 247, 248)}, std::pair{true, qRgb(119, 119, 119)}}) {
        // The flag is set before the panel is constructed, and each pass uses a new panel, so this
        // covers the scheme at creation, not a switch while a panel is open.
        settings->setFlag(KXAppSettings::customerDarkStyle, dark);
        PTZControlWidget panel;
        panel.resize(220, 560);
        const QImage shot = panel.grab().toImage();
        EXPECT_EQ(shot.pixel(2, 2), colour) << (dark ? "dark" : "light");
        EXPECT_TRUE(panel.autoFillBackground());
    }
    settings->setFlag(KXAppSettings::customerDarkStyle, before);
}

// The live-view page's part, as it writes the panel's signals into requests for the device object.
const char *const kOperations[] = {"up",       "up right",   "right",     "down right", "auto scan",
                                   "down",     "down left",  "left",      "up left",    "zoom in",
                                   "zoom out", "focus near", "focus far", "iris open",  "iris close"};

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

class PtzPanelOnDevsim : public PtzPanelTest
{
protected:
    void SetUp() override
    {
        // The base part comes first because the connections below need its panel. Its recorders
        // stay connected, so normal, speeds and preset fill up here too.
        PtzPanelTest::SetUp();
        ASSERT_TRUE(dev.startDevsim());
        ASSERT_TRUE(dev.login());
        QObject::connect(panel.get(), &PTZControlWidget::ptzNormalCtrl,
                         [this](int type, bool flag, int speed) {
                             // The operation name is read at type - 1, so a code outside 1 to 15
                             // would leave the 15-entry array. Code 3 gives index 2, "right". A
                             // failed ASSERT returns from this lambda only, and no request is
                             // sent.
                             ASSERT_GE(type, 1);
                             ASSERT_LE(type, 15);
                             dev.device->ptzOperator(compact({{"ptz type", "normal"},
                                                              {"channel", 1},
                                                              {"operation", kOperations[type - 1]},
                                                              {"flag", flag ? "start" : "stop"},
                                                              {"speed", speed}}));
                         });
        // The success calls follow the request directly, so the name cell has already changed when
        // the click on the button returns. A call (18) leaves the names alone.
        QObject::connect(panel.get(), &PTZControlWidget::ptzPresetCtrlReq, [this](int row, int type) {
            const char *operation = type == 16 ? "set" : type == 17 ? "clear" : "call";
            dev.device->ptzOperator(
                compact({{"ptz type", "preset"}, {"channel", 1}, {"operation", operation}, {"index", row}}));
            if (type == 16)
                panel->presetEditSuccess();
            else if (type == 17)
                panel->presetDeleteSuccess();
        });
    }

    // The PTZ requests devsim received: command, then the block's words 0 to 2.
    std::vector<std::vector<uint32_t>> received() const
    {
        std::vector<std::vector<uint32_t>> out;
        // Fields are separated by single spaces. Field 1 is the command and field 2 the block in
        // hex; an absent field reads as 0 or as an empty block.
        for (const QString &line : dev.requests(101)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            const QByteArray block = QByteArray::fromHex(parts.value(2).toLatin1());
            std::vector<uint32_t> row{parts.value(1).toUInt()};
            for (int w = 0; w < 3; ++w) {
                uint32_t v = 0;
                // The words are little-endian, so the loop starts at the highest byte: 1e 00 00 00
                // gives 30. Bytes past the end of a short block count as 0, and the cast keeps
                // values above 127 from being sign-extended.
                for (int b = 3; b >= 0; --b)
                    v = v << 8 | uint8_t(block.size() > 4 * w + b ? block[4 * w + b] : 0);
                row.push_back(v);
            }
            out.push_back(row);
        }
        return out;
    }

    kxdev_test::DevsimDevice dev;
};

TEST_F(PtzPanelOnDevsim, MovementsStopWhereverTheyAreReleased)
{
    slider->setValue(30);
    // The panel's codes are not the device's numbers. Right is code 3 here, travels as the text
    // "right" and arrives as command 4.
    pressRelease(onDisc(60, 0), onDisc(30, 0));     // right, released in the dead ring
    pressRelease(onDisc(0, -60), onDisc(0, -100));  // up, released outside the disc
    pressRelease(onDisc(-42, 42), onDisc(-42, 42)); // down left
    QTest::mouseClick(control("PTZZoomOut"), Qt::LeftButton);
    QTest::mouseClick(control("PTZIRISOpen"), Qt::LeftButton);
    // Command numbers of the device: right 4, up 1, down left 7, zoom out 12, iris open 15; words: channel,
    // 0 start or 1 stop, speed.
    const std::vector<std::vector<uint32_t>> expected = {
        {4, 1, 0, 30}, {4, 1, 1, 30},  {1, 1, 0, 30},  {1, 1, 1, 30},  {7, 1, 0, 30},
        {7, 1, 1, 30}, {12, 1, 0, 30}, {12, 1, 1, 30}, {15, 1, 0, 30}, {15, 1, 1, 30}};
    EXPECT_EQ(received(), expected);
}

TEST_F(PtzPanelOnDevsim, PresetsReachTheDeviceExceptRefusedSetsAndCancelledClears)
{
    selectRow(4);
    click("m_preset_set");
    selectRow(32);
    click("m_preset_set"); // refused
    click("m_preset_call");
    selectRow(4);
    {
        // The box comes up only because the accepted set above gave row 4 a name. Cancelling must
        // leave that name in place, or the second clear would not ask.
        ConfirmAnswer answer(false);
        click("m_preset_delete");
        ASSERT_EQ(answer.shown, 1);
    }
    {
        ConfirmAnswer answer(true);
        click("m_preset_delete");
        ASSERT_EQ(answer.shown, 1);
    }
    // Set 91, clear 92, call 93; words: channel, preset number (row + 1).
    const std::vector<std::vector<uint32_t>> got = received();
    // The refused set and the cancelled clear leave no trace, so set, call and clear remain. The
    // count is asserted before the entries are indexed.
    ASSERT_EQ(got.size(), 3u);
    // Only the command and the first two words are compared; the third word is left out. Row 4
    // arrives as preset 5, and row 32 below as preset 33.
    EXPECT_EQ((std::vector<uint32_t>{got[0][0], got[0][1], got[0][2]}), (std::vector<uint32_t>{91, 1, 5}));
    EXPECT_EQ((std::vector<uint32_t>{got[1][0], got[1][1], got[1][2]}), (std::vector<uint32_t>{93, 1, 33}));
    EXPECT_EQ((std::vector<uint32_t>{got[2][0], got[2][1], got[2][2]}), (std::vector<uint32_t>{92, 1, 5}));
    EXPECT_TRUE(nameOf(4).isEmpty());
}

} // namespace
