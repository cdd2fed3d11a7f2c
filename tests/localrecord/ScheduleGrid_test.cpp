// The week plan grid as the operator draws on it: mouse drags through Qt's event path and through the X
// server's pointer, the plan read back byte by byte, and what each layer shows.
#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ScaleLabels.h"
#include "localrecord/kxScheduleFrame.h"
#include "support/PageShot.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kCells = 48;
constexpr int kPlan = 336;
// A board of 481 x 141 pixels has cells exactly 10 wide and rows 20 apart.
constexpr int kCellW = 10;
constexpr int kRowH = 20;
const QSize kBoardSize(481, 141);
constexpr int kTextSunday = 1417; // the week's names follow

using Plan = std::array<quint8, kPlan>;

int at(int day, int cell)
{
    return day * kCells + cell;
}

QPoint cellCentre(int day, int cell)
{
    return QPoint(cell * kCellW + kCellW / 2, day * kRowH + kRowH / 2);
}

/** Every byte of the plan that differs from expected, as "day,cell: got/wanted". */
QStringList differences(const quint8 *got, const Plan &expected)
{
    QStringList out;
    for (int i = 0; i < kPlan; ++i) {
        if (got[i] != expected[i])
            out << QStringLiteral("%1,%2: %3/%4")
                       .arg(i / kCells)
                       .arg(i % kCells)
                       .arg(got[i])
                       .arg(expected[i]);
    }
    return out;
}

void fill(Plan &plan, int day, int from, int to, quint8 value)
{
    for (int j = from; j <= to; ++j)
        plan[size_t(at(day, j))] = value;
}

class ScheduleGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The day column is as wide as the language's longest day name.
        const QMargins scale = m_frame.layout()->contentsMargins();
        m_frame.resize(kBoardSize + QSize(scale.left(), scale.top()));
        m_frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
        ASSERT_EQ(m_frame.board()->size(), kBoardSize);
    }

    kxScheduleBoard *board() { return m_frame.board(); }

    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at)
    {
        QMouseEvent event(type, at, board()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(board(), &event);
    }

    /** The colour at the middle of a cell of the board's own drawing. */
    QColor shownAt(int day, int cell)
    {
        const QPoint p = cellCentre(day, cell);
        return board()->grab().toImage().pixelColor(p);
    }

    kxScheduleFrame m_frame;
};

// Drags through the widget's events: each case starts from a plan, draws one drag on one layer, and gives
// the whole plan it must leave.
TEST_F(ScheduleGrid, DragsInvertTheShownLayerCellByCell)
{
    struct Case
    {
        const char *why;
        Plan start;
        int layer;
        Qt::MouseButton button;
        QPoint press, release;
        Plan expected;
        int emitted;
    };
    Plan empty{};
    Plan mondayMorning{};
    fill(mondayMorning, 1, 16, 23, 1);
    Plan halfFilled{};
    fill(halfFilled, 1, 16, 19, 1);
    Plan otherHalf{};
    fill(otherHalf, 1, 20, 23, 1);
    Plan alarmOverNormal = mondayMorning;
    fill(alarmOverNormal, 1, 16, 23, 3);
    Plan mixedAlarm{};
    fill(mixedAlarm, 1, 16, 19, 3);
    fill(mixedAlarm, 1, 20, 23, 2);
    Plan mixedAlarmToggled{};
    fill(mixedAlarmToggled, 1, 16, 19, 2);
    fill(mixedAlarmToggled, 1, 20, 23, 3);
    Plan bottomRight{};
    for (int d = 5; d < 7; ++d)
        fill(bottomRight, d, 40, 47, 1);
    Plan topLeft{};
    for (int d = 0; d < 2; ++d)
        fill(topLeft, d, 0, 2, 1);
    Plan oneCell{};
    oneCell[size_t(at(3, 30))] = 1;

    const std::vector<Case> cases = {
        {"Monday 08:00-12:00 on an empty plan", empty, 0, Qt::LeftButton, cellCentre(1, 16),
         cellCentre(1, 23), mondayMorning, 1},
        {"a drag from right to left and bottom to top covers the same block", empty, 0, Qt::LeftButton,
         cellCentre(1, 23), cellCentre(1, 16), mondayMorning, 1},
        {"a half-filled block becomes the other half", halfFilled, 0, Qt::LeftButton, cellCentre(1, 16),
         cellCentre(1, 23), otherHalf, 1},
        {"the alarm layer leaves the normal bits", mondayMorning, 1, Qt::LeftButton, cellCentre(1, 16),
         cellCentre(1, 23), alarmOverNormal, 1},
        {"the normal layer leaves the alarm bits", mixedAlarm, 0, Qt::LeftButton, cellCentre(1, 23),
         cellCentre(1, 16), mixedAlarmToggled, 1},
        {"beyond the right and bottom edges stops at 23:30 and Saturday", empty, 0, Qt::LeftButton,
         cellCentre(5, 40), QPoint(700, 400), bottomRight, 1},
        {"beyond the left and top edges starts at 00:00 and Sunday", empty, 0, Qt::LeftButton,
         cellCentre(1, 2), QPoint(-50, -60), topLeft, 1},
        {"a click without a move toggles the cell under it", empty, 0, Qt::LeftButton, cellCentre(3, 30),
         cellCentre(3, 30), oneCell, 1},
        {"a click on the cell again clears it", oneCell, 0, Qt::LeftButton, cellCentre(3, 30),
         cellCentre(3, 30), empty, 1},
        {"a click at the board's first pixel is no drag", empty, 0, Qt::LeftButton, QPoint(0, 0),
         QPoint(0, 0), empty, 1},
        {"a right-button drag changes nothing", halfFilled, 0, Qt::RightButton, cellCentre(1, 16),
         cellCentre(1, 23), halfFilled, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        bool changed = false;
        board()->setData(c.start.data(), &changed);
        m_frame.SetRecordType(c.layer);
        int boardSignals = 0, frameSignals = 0;
        quint8 *handed = nullptr;
        const QMetaObject::Connection fromBoard =
            QObject::connect(board(), &kxScheduleBoard::ChangeSchedule, [&](quint8 *) { ++boardSignals; });
        const QMetaObject::Connection fromFrame =
            QObject::connect(&m_frame, &kxScheduleFrame::ChangeScheduleReq, [&](quint8 *plan) {
                ++frameSignals;
                handed = plan;
            });
        // Sent straight to the board: QTest takes the point (0, 0) for "the widget's centre".
        send(QEvent::MouseButtonPress, c.button, c.button, c.press);
        send(QEvent::MouseMove, Qt::NoButton, c.button, (c.press + c.release) / 2);
        send(QEvent::MouseButtonRelease, c.button, Qt::NoButton, c.release);
        EXPECT_EQ(differences(m_frame.getData(), c.expected), QStringList());
        EXPECT_EQ(boardSignals, c.emitted);
        EXPECT_EQ(frameSignals, c.emitted);
        EXPECT_EQ(changed, c.emitted > 0);
        EXPECT_EQ(handed, c.emitted ? m_frame.getData() : nullptr);
        QObject::disconnect(fromBoard);
        QObject::disconnect(fromFrame);
    }
}

// The frame's setData copies: the caller's buffer is neither kept nor written by later drags, and the
// frame hands the board no changed flag of an earlier caller.
TEST_F(ScheduleGrid, SetDataCopiesAndForgetsTheChangedFlag)
{
    bool changed = false;
    Plan first{};
    board()->setData(first.data(), &changed);
    Plan mine{};
    mine[size_t(at(0, 0))] = 2;
    m_frame.setData(mine.data());
    mine[size_t(at(0, 0))] = 0;
    EXPECT_EQ(m_frame.getData()[at(0, 0)], 2);
    QTest::mouseClick(board(), Qt::LeftButton, Qt::NoModifier, cellCentre(2, 10));
    EXPECT_EQ(m_frame.getData()[at(2, 10)], 1);
    EXPECT_EQ(mine[size_t(at(2, 10))], 0);
    EXPECT_FALSE(changed);
}

// Only the shown layer's cells are drawn, in its colour; an all-zero plan shows none in either.
TEST_F(ScheduleGrid, EachLayerShowsOnlyItsOwnCells)
{
    const QColor green(0, 150, 30), red(200, 0, 0);
    Plan plan{};
    plan[size_t(at(1, 16))] = 1;
    plan[size_t(at(2, 20))] = 2;
    plan[size_t(at(4, 7))] = 3;
    m_frame.setData(plan.data());
    m_frame.SetRecordType(0);
    EXPECT_EQ(shownAt(1, 16), green);
    EXPECT_EQ(shownAt(4, 7), green);
    EXPECT_NE(shownAt(2, 20), red);
    EXPECT_NE(shownAt(2, 20), green);
    m_frame.SetRecordType(1);
    EXPECT_EQ(shownAt(2, 20), red);
    EXPECT_EQ(shownAt(4, 7), red);
    EXPECT_NE(shownAt(1, 16), green);
    EXPECT_NE(shownAt(1, 16), red);

    const Plan zeros{};
    m_frame.setData(zeros.data());
    for (int layer : {0, 1}) {
        m_frame.SetRecordType(layer);
        const QImage image = board()->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                coloured += (c == green || c == red);
            }
        EXPECT_EQ(coloured, 0) << "layer " << layer;
    }
}

// The operator's own pointer through the X server: Monday 08:00-12:00 drawn, then a drag over 10:00-14:00
// that is half filled by the first; the plan and the shot show 08:00-10:00 and 12:00-14:00.
TEST_F(ScheduleGrid, APointerDrawsMondayMorningAndInvertsAHalfFilledBlock)
{
    const Plan zeros{};
    m_frame.setData(zeros.data());
    m_frame.SetRecordType(0);
    m_frame.activateWindow();
    int changes = 0;
    QObject::connect(&m_frame, &kxScheduleFrame::ChangeScheduleReq, [&](quint8 *) { ++changes; });
    kxtest::XPointer pointer;
    auto drag = [&](QPoint from, QPoint to) {
        const QPoint a = board()->mapToGlobal(from), b = board()->mapToGlobal(to);
        const QPoint mid = (a + b) / 2;
        return pointer.pointTo(a,
                               {QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                                QString::number(mid.x()), QString::number(mid.y()),
                                QStringLiteral("mousemove"), QString::number(b.x()), QString::number(b.y()),
                                QStringLiteral("mouseup"), QStringLiteral("1")});
    };
    ASSERT_TRUE(drag(cellCentre(1, 16), cellCentre(1, 23)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 20000));
    Plan morning{};
    fill(morning, 1, 16, 23, 1);
    EXPECT_EQ(differences(m_frame.getData(), morning), QStringList());

    ASSERT_TRUE(drag(cellCentre(1, 20), cellCentre(1, 27)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 20000));
    Plan expected{};
    fill(expected, 1, 16, 19, 1);
    fill(expected, 1, 24, 27, 1);
    EXPECT_EQ(differences(m_frame.getData(), expected), QStringList());

    const kxtest::PageShot shot = kxtest::PageShot::take(&m_frame);
    EXPECT_EQ(shot.check(QStringLiteral(KX_BINARY_DIR "/shots/localrecord"), QStringLiteral("schedule-grid"),
                         {QStringLiteral("ScheduleBoard")}, kxtest::PageShot::Checks::ShownAndLegible),
              QStringList());
    const QPoint origin = board()->mapToGlobal(QPoint(0, 0)) - shot.globalRect.topLeft();
    const QColor green(0, 150, 30);
    for (int j = 14; j < 30; ++j) {
        SCOPED_TRACE(j);
        const bool set = (j >= 16 && j <= 19) || (j >= 24 && j <= 27);
        EXPECT_EQ(shot.image.pixelColor(origin + cellCentre(1, j)) == green, set);
    }
}

// The scale speaks the client's language: each day name and hour number is the language table's, reads in
// the grab, and stays clear of the board, also when a language's day names are wider than the usual margin.
TEST(ScheduleGridScale, LabelsComeFromTheLanguageAndReadBesideTheBoard)
{
    const QString shipped = QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml");
    QFile source(shipped);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString table = QString::fromUtf8(source.readAll());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *why;
        QStringList days; ///< written into the table, Sunday first; empty: the shipped table as it is
        QString hour;
    };
    const std::vector<Case> cases = {
        {"the shipped table", {}, {}},
        {"day names wider than the margin and an hour with a unit",
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
         "%1h"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QString path = shipped;
        if (!c.days.isEmpty()) {
            // The table's texts are positional: replace those of the scale in a copy.
            QStringList lines = table.split(QLatin1Char('\n'));
            const int first =
                lines.indexOf(QStringLiteral("  <string>%1</string>").arg(LoadStringFromID(kTextSunday)));
            ASSERT_GT(first, 0);
            for (int d = 0; d < 7; ++d)
                lines[first + d] = QStringLiteral("  <string>%1</string>").arg(c.days.at(d));
            lines[first + 7] = QStringLiteral("  <string>%1</string>").arg(c.hour);
            path = dir.filePath(QStringLiteral("wide.xml"));
            QFile wide(path);
            ASSERT_TRUE(wide.open(QIODevice::WriteOnly | QIODevice::Text));
            wide.write(lines.join(QLatin1Char('\n')).toUtf8());
        }
        InitXmlLanguage(path);
        QStringList expectedDays, expectedHours, hours;
        for (int d = 0; d < 7; ++d)
            expectedDays << LoadStringFromID(kTextSunday + d);
        {
            kxScheduleFrame frame;
            InitXmlLanguage(shipped);
            frame.resize(560, 230);
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            if (!c.days.isEmpty()) {
                EXPECT_EQ(expectedDays, c.days);
            }
            EXPECT_EQ(frame.dayLabels(), expectedDays);
            for (int tick = 0; tick < 12; ++tick) {
                hours << frame.hourLabel(tick * 2);
                expectedHours << (c.hour.isEmpty() ? QString::number(tick * 2) : c.hour.arg(tick * 2));
            }
            EXPECT_EQ(hours, expectedHours);
            const kxtest::PageShot shot = kxtest::PageShot::take(&frame);
            const QStringList faults = kxlocalrecord_test::illegibleScaleLabels(frame, shot);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            shot.save(QStringLiteral(KX_BINARY_DIR "/shots/localrecord"),
                      c.days.isEmpty() ? QStringLiteral("grid-scale") : QStringLiteral("grid-scale-wide"));
        }
        InitXmlLanguage(shipped);
    }
}

} // namespace
