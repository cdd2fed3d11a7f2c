// The month calendar against Python's calendar module, its mouse handling, the Persian conversion against
// ICU, and the date-time editor's pop-up.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/KxCalendar.h"
#include "widgets/KxDateTimeEdit.h"
#include "widgets/KxDateTimeEditPopup.h"
#include "support/PageShot.h"

namespace {

using Calendar = kxtest::KitWidgetsTest;

// "yyyy-MM-dd:status" of the 42 cells, space-separated.
QString cellsOf(const KxCalendar &calendar)
{
    // The cells are taken in grid order, so a wrong first day shifts the whole string and fails as
    // surely as a wrong status does.
    QStringList cells;
    for (const KxCalendarButton *cell : calendar.cells())
        cells << cell->getDate().toString(Qt::ISODate) + QLatin1Char(':') + QString::number(cell->status());
    return cells.join(QLatin1Char(' '));
}

// Mouse events through the window, so that the pressed cell grabs the moves as it does for a user.
struct WindowMouse
{
    // windowHandle() is null until the widget has a native window, so the helper has to be built
    // after the window was shown.
    explicit WindowMouse(QWidget *top) : window(top->windowHandle()), top(top) {}
    // Recomputed from the widget on each call, in the coordinates of the top-level window that
    // receives the events.
    QPoint at(const QWidget *w) const { return w->mapTo(top, w->rect().center()); }
    void press(const QWidget *w) { QTest::mousePress(window, Qt::LeftButton, {}, at(w)); }
    void move(const QWidget *w) { QTest::mouseMove(window, at(w)); }
    void release(const QWidget *w) { QTest::mouseRelease(window, Qt::LeftButton, {}, at(w)); }
    QWindow *window;
    QWidget *top;
};

// A fixed size and an exposed window give the cells real geometry, without which mouse positions
// computed from them would mean nothing.
std::unique_ptr<KxCalendar> shownCalendar(const QDate &date, bool noDrag = false)
{
    auto calendar = std::make_unique<KxCalendar>(date, noDrag, true);
    calendar->resize(300, 250);
    calendar->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(calendar.get()));
    return calendar;
}

// Finds a cell by the date it shows at this moment. A date outside the 42 shown gives null, and
// many callers use the result unchecked, so they must ask for dates in the grid. After a change of
// month the same button may stand for another day, so look it up again instead of keeping the
// pointer.
KxCalendarButton *cellOf(const KxCalendar &calendar, const QDate &date)
{
    for (KxCalendarButton *cell : calendar.cells()) {
        if (cell->getDate() == date)
            return cell;
    }
    return nullptr;
}

} // namespace

// In the script a month starting on Monday has first_wd 0 and one day before it, while one
// starting on Sunday has 6 and a whole week before it, so the first cell is a Sunday and never the
// 1st itself. A day's status is decided in order: outside the month 3, selected 2, weekend 1,
// otherwise 0. The selected day lies between 1 and 28 and so exists in every month; for January
// 2000 it is 2001 % 28 + 1 = 14.
TEST_F(Calendar, EveryMonthFrom2000To2036MatchesPythonsCalendar)
{
    // Python lays out each month from the Sunday grid of its calendar module; the selected day is the
    // month's (y + m) % 28 + 1.
    const char *script = R"(
import calendar, datetime
for y in range(2000, 2037):
    for m in range(1, 13):
        sel = (y + m) % 28 + 1
        first_wd, n = calendar.monthrange(y, m)
        d = first_wd + 1  # 1 Monday .. 7 Sunday
        start = datetime.date(y, m, 1) - datetime.timedelta(days=d)
        cells = []
        for i in range(42):
            day = start + datetime.timedelta(days=i)
            if day.month != m:
                st = 3
            elif day.day == sel:
                st = 2
            else:
                st = 1 if calendar.weekday(day.year, day.month, day.day) >= 5 else 0
            cells.append('%s:%d' % (day.isoformat(), st))
        print('%d %d %d|%s' % (y, m, sel, ' '.join(cells)))
)";
    QProcess python;
    python.start(QStringLiteral(KX_PYTHON), {QStringLiteral("-c"), QString::fromLatin1(script)});
    // Also false when the interpreter could not be started, so a missing Python fails the test
    // instead of skipping it.
    ASSERT_TRUE(python.waitForFinished(60000));
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // 37 years of 12 months make 444 lines. A script that stops with an error prints fewer and
    // fails here, where an empty list would otherwise leave the loop below with nothing to
    // compare.
    ASSERT_EQ(lines.size(), 37 * 12);
    // One calendar serves all months, so a status or date left over from the month before shows up
    // as a difference.
    KxCalendar calendar(QDate(2000, 1, 1), true, true);
    for (const QString &line : lines) {
        // The part before the bar is year, month and selected day, such as "2000 1 14"; the rest
        // has the same form as cellsOf().
        const QStringList head = line.section('|', 0, 0).split(' ');
        const QDate selected(head[0].toInt(), head[1].toInt(), head[2].toInt());
        calendar.setSelectDate(selected);
        ASSERT_EQ(cellsOf(calendar).toStdString(), line.section('|', 1).toStdString())
            << head.join('-').toStdString();
        // The current date is the first of the shown month, not the selected day.
        ASSERT_EQ(calendar.GetCurrentDate(), QDate(selected.year(), selected.month(), 1));
    }
}

TEST_F(Calendar, SelectionInAnAdjacentMonthIsDrawnInTheFillingCells)
{
    KxCalendar calendar(QDate(2015, 2, 10), true, true);
    // February 2015 starts on a Sunday: a whole previous week, then 1 to 28 February, then 1 to 7 March.
    EXPECT_EQ(calendar.cells()[0]->getDate(), QDate(2015, 1, 25));
    EXPECT_EQ(calendar.cells()[7]->getDate(), QDate(2015, 2, 1));
    EXPECT_EQ(calendar.cells()[41]->getDate(), QDate(2015, 3, 7));

    // A selection in March drawn while February is shown: only the first date decides the month.
    calendar.setSelectDate(QDate(2015, 3, 2));
    calendar.calenderShow(QDate(2015, 2, 1));
    // Cell 7 is 1 February, so cell 35 is 1 March and cell 36 the selected 2 March. Being selected
    // takes precedence over belonging to another month, which its neighbour in cell 35 still
    // shows.
    EXPECT_EQ(calendar.cells()[36]->status(), KxCalendarButton::Selected);
    EXPECT_EQ(calendar.cells()[35]->status(), KxCalendarButton::OtherMonth);
    EXPECT_EQ(calendar.cells()[36]->getDate(), QDate(2015, 3, 2));
}

TEST_F(Calendar, ClickOnAnAdjacentMonthMovesThereAndRefillsMarks)
{
    auto calendar = shownCalendar(QDate(2024, 5, 15));
    calendar->setRecordFlag(QDate(2024, 5, 20));
    calendar->setRecordFlag(QDate(2024, 6, 3)); // a next-month cell
    // The selected day is the 15th, which has no mark, so the month has a record while the current
    // date has none.
    EXPECT_TRUE(calendar->curMonthHasRecord());
    EXPECT_FALSE(calendar->curDateHasRecord());
    calendar->clearRecordFlag(QDate(2024, 5, 20));
    EXPECT_TRUE(calendar->curMonthHasRecord()) << "the next-month mark alone counts";
    calendar->setRecordFlag(QDate(2030, 1, 1)); // not shown: nothing happens

    // A click on a marked day of the shown month: it keeps its mark, every other cell loses its own.
    calendar->setRecordFlag(QDate(2024, 5, 20));
    QTest::mouseClick(cellOf(*calendar, QDate(2024, 5, 20)), Qt::LeftButton);
    // Before the click both 20 May and 3 June were marked; counting over all 42 cells shows that
    // the June mark went too.
    int marked = 0;
    for (const KxCalendarButton *cell : calendar->cells())
        marked += cell->hasRecord();
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(calendar->curDateHasRecord());

    // Created only after the click within May, so the count below belongs to the click on the June
    // day alone.
    QSignalSpy changed(calendar.get(), &KxCalendar::dateChanged);
    KxCalendarButton *june3 = cellOf(*calendar, QDate(2024, 6, 3));
    ASSERT_TRUE(june3);
    QTest::mouseClick(june3, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(calendar->GetCurrentDate(), QDate(2024, 6, 1));
    EXPECT_EQ(calendar->getSelectDates(), QList<QDate>{QDate(2024, 6, 3)});
    // The June grid places the 3rd elsewhere, so the cell is looked up anew rather than taken from
    // june3.
    EXPECT_EQ(cellOf(*calendar, QDate(2024, 6, 3))->status(), KxCalendarButton::Selected);
    // The mark set on 3 June while May was shown is gone after the move. Whoever uses the calendar
    // has to set the marks again once the month has changed, as the next line does.
    EXPECT_FALSE(calendar->curDateHasRecord());
    calendar->setRecordFlag(QDate(2024, 6, 3));
    EXPECT_TRUE(calendar->curDateHasRecord());
    calendar->clearAllRecordFlag();
    EXPECT_FALSE(calendar->curMonthHasRecord());
}

TEST_F(Calendar, RecordMarkIsATriangleInTheBottomRightCorner)
{
    auto calendar = shownCalendar(QDate(2024, 5, 15));
    KxCalendarButton *cell = cellOf(*calendar, QDate(2024, 5, 8));
    // Taken before the mark is set, so that the opposite corner can be compared with its own
    // former colour instead of a fixed one.
    const QImage before = cell->grab().toImage();
    calendar->setRecordFlag(QDate(2024, 5, 8));
    const QImage after = cell->grab().toImage();
    const int w = cell->width();
    const int h = cell->height();
    EXPECT_EQ(after.pixelColor(w - 2, h - 2), QColor(255, 85, 0));
    EXPECT_EQ(after.pixelColor(2, 2), before.pixelColor(2, 2));
    // The mark is not set again after the change of style: the same marked cell has to come out in
    // the new colour when it is next drawn.
    setStyleFlags({KXAppSettings::customerCrimsonStyle});
    EXPECT_EQ(cell->grab().toImage().pixelColor(w - 2, h - 2), QColor(102, 255, 0));
}

TEST_F(Calendar, DragSelectsDaysOfOneMonthInAscendingOrder)
{
    auto calendar = shownCalendar(QDate(2024, 5, 15));
    WindowMouse mouse(calendar.get());
    // Looks the cell up on every call, because the button that shows a given date can change when
    // the grid is refilled.
    const auto day = [&](int d, int m = 5) { return cellOf(*calendar, QDate(2024, m, d)); };
    // The drag runs backwards from the 10th to the 3rd, yet the dates have to come out ascending,
    // all eight of them. The short move to the 9th comes first because the pressed button takes
    // that one for itself.
    mouse.press(day(10));
    mouse.move(day(9));
    mouse.move(day(3));
    EXPECT_EQ(calendar->GetCurrentDate(), QDate(2024, 5, 1));
    QList<QDate> expected;
    for (int d = 3; d <= 10; ++d)
        expected << QDate(2024, 5, d);
    EXPECT_EQ(calendar->getSelectDates(), expected);
    for (int d = 3; d <= 10; ++d)
        EXPECT_EQ(day(d)->status(), KxCalendarButton::Selected) << d;
    mouse.move(day(4, 6)); // another month keeps the selection
    EXPECT_EQ(calendar->getSelectDates(), expected);
    // Let go over another cell than the pressed one, so the button reports no click and the grid
    // stays on May for the second drag.
    mouse.release(day(4, 6));

    // A new drag that reaches the cell where the last one ended still selects there. The first move out
    // of the pressed cell is the button's own (it lets the cell go up), as for a user.
    mouse.press(day(6, 6));
    mouse.move(day(5, 6));
    mouse.move(day(4, 6));
    EXPECT_EQ(calendar->getSelectDates(),
              (QList<QDate>{QDate(2024, 6, 4), QDate(2024, 6, 5), QDate(2024, 6, 6)}));
    mouse.release(day(6, 6));
}

TEST_F(Calendar, NoDragFlagAndReleaseEndTheDrag)
{
    auto fixed = shownCalendar(QDate(2024, 5, 15), true);
    WindowMouse mouse(fixed.get());
    // The same moves as in the drag test above, on a calendar built with the flag set. The 15th
    // must stay selected, and since the button is let go over another cell, no click on the 10th
    // changes that either.
    mouse.press(cellOf(*fixed, QDate(2024, 5, 10)));
    mouse.move(cellOf(*fixed, QDate(2024, 5, 9)));
    mouse.move(cellOf(*fixed, QDate(2024, 5, 3)));
    EXPECT_EQ(fixed->getSelectDates(), QList<QDate>{QDate(2024, 5, 15)});
    mouse.release(cellOf(*fixed, QDate(2024, 5, 3)));
}

TEST_F(Calendar, NavigationStopsAtTheBoundsWithoutSignal)
{
    struct Case
    {
        QDate shown;
        // A pointer to a member function, so that one loop can drive all four navigation slots.
        void (KxCalendar::*slot)();
        QDate after;
    };
    // Each slot is tried at its bound and one step before it. From January 2000 a step back stays
    // put, from February it reaches January. The year steps keep the month, so July 2001 goes to
    // July 2000, and July 2000 has nowhere to go.
    const Case cases[] = {
        {QDate(2000, 1, 20), &KxCalendar::backTOLastMonth, QDate(2000, 1, 1)},
        {QDate(2000, 2, 20), &KxCalendar::backTOLastMonth, QDate(2000, 1, 1)},
        {QDate(2036, 12, 2), &KxCalendar::forwordToMonth, QDate(2036, 12, 1)},
        {QDate(2036, 11, 2), &KxCalendar::forwordToMonth, QDate(2036, 12, 1)},
        {QDate(2000, 7, 2), &KxCalendar::backTolastyear, QDate(2000, 7, 1)},
        {QDate(2001, 7, 2), &KxCalendar::backTolastyear, QDate(2000, 7, 1)},
        {QDate(2036, 3, 2), &KxCalendar::forwordToyear, QDate(2036, 3, 1)},
        {QDate(2035, 3, 2), &KxCalendar::forwordToyear, QDate(2036, 3, 1)},
    };
    for (const Case &c : cases) {
        KxCalendar calendar(c.shown, true, true);
        QSignalSpy changed(&calendar, &KxCalendar::dateChanged);
        (calendar.*c.slot)();
        EXPECT_EQ(calendar.GetCurrentDate(), c.after) << c.shown.toString(Qt::ISODate).toStdString();
        // The signal is expected only when the shown month really changes. The dates differ in
        // their day even at a bound (20 January against 1 January), so month and year are compared
        // and not the whole dates.
        EXPECT_EQ(changed.count(),
                  c.after.month() == c.shown.month() && c.after.year() == c.shown.year() ? 0 : 1);
        EXPECT_EQ(calendar.getSelectDates(), QList<QDate>{c.shown}) << "navigation keeps the selection";
    }

    // The bounds are months, not a range: a click on a December 1999 day goes there, and back from it.
    KxCalendar calendar(QDate(2000, 1, 5), true, true);
    // 1 January 2000 was a Saturday, so cell 0 is Sunday, 26 December 1999. The signal is raised
    // by name because this calendar was never shown and has no window for a mouse event.
    QMetaObject::invokeMethod(calendar.cells()[0], "clicked");
    EXPECT_EQ(calendar.GetCurrentDate(), QDate(1999, 12, 1));
    // The step back is stopped in January 2000 only, so from December 1999 it goes on to November.
    calendar.backTOLastMonth();
    EXPECT_EQ(calendar.GetCurrentDate(), QDate(1999, 11, 1));
}

TEST_F(Calendar, DateRangeEnablesOnlyCellsInside)
{
    KxCalendar calendar(QDate(2024, 5, 15), true, true);
    calendar.setDateRange(QDate(2024, 5, 10), QDate(2024, 6, 2));
    for (const KxCalendarButton *cell : calendar.cells()) {
        // Both ends belong to the range. The grid runs from 28 April to 8 June, so 10 May to 2
        // June leaves 24 cells enabled.
        const bool inside = cell->getDate() >= QDate(2024, 5, 10) && cell->getDate() <= QDate(2024, 6, 2);
        EXPECT_EQ(cell->isEnabled(), inside) << cell->getDate().toString(Qt::ISODate).toStdString();
    }
    // A new range replaces the former one. None of the shown days lies in it, so the cells enabled
    // before must be disabled again.
    calendar.setDateRange(QDate(2030, 1, 1), QDate(2030, 2, 1));
    for (const KxCalendarButton *cell : calendar.cells())
        EXPECT_FALSE(cell->isEnabled());
}

TEST_F(Calendar, EveryMonthsNameIsShownWholeAtEachSize)
{
    // A name cut by its label runs into the label's first or last column; one under a button is hidden.
    const auto inkAtColumn = [](const QImage &picture, int x, const kxtest::TextContrast &c) {
        // The sum of the differences in red, green and blue. A pixel counts as ink when it is
        // nearer to the text colour than to the background, so faint smoothing at the edge of a
        // letter is not taken for a cut.
        const auto distance = [](QRgb a, const QColor &b) {
            return qAbs(qRed(a) - b.red()) + qAbs(qGreen(a) - b.green()) + qAbs(qBlue(a) - b.blue());
        };
        for (int y = 0; y < picture.height(); ++y)
            if (distance(picture.pixel(x, y), c.text) < distance(picture.pixel(x, y), c.background))
                return true;
        return false;
    };
    // The English names, as the client shows them; the fixture's table has only short stand-ins.
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    // Month names are read below as id 520 + month, so December must be 532. This stops the test
    // at once if the file is missing or its texts have moved.
    ASSERT_EQ(LoadStringFromID(532), QStringLiteral("December"));
    KxDateTimeEdit edit;
    KxDateTimeEditPopup *popup = edit.popup();
    // Looks like no change, but an explicit resize marks the size as chosen; without it the first
    // show would adjust the window to its size hint.
    popup->resize(popup->size());
    struct Case
    {
        // For the pop-up the window and the calendar are different widgets: the window is shown
        // and grabbed, the calendar is asked for its parts.
        const char *why;
        QWidget *top;
        KxCalendar *calendar;
    };
    KxCalendar smallest(QDate(2026, 1, 1), true, true);
    smallest.resize(smallest.minimumSize());
    KxCalendar playbackPanel(QDate(2026, 1, 1), true, true);
    playbackPanel.resize(240, 250);
    KxCalendar wide(QDate(2026, 1, 1), true, true);
    wide.resize(300, 250);
    const Case cases[] = {
        {"at its smallest", &smallest, &smallest},
        {"in the playback page's left panel", &playbackPanel, &playbackPanel},
        {"wide", &wide, &wide},
        {"in the date-time pop-up", popup, popup->calendar()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.top->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.top));
        auto *label = c.calendar->findChild<QLabel *>(QStringLiteral("label_mon_2"));
        ASSERT_NE(label, nullptr);
        const QList<QToolButton *> buttons =
            c.calendar->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^toolButton_")));
        // Guards the overlap check below, which would pass without looking at anything if the
        // buttons were renamed.
        ASSERT_EQ(buttons.size(), 4);
        for (int month = 1; month <= 12; ++month) {
            c.calendar->calenderShow(QDate(2026, month, 1));
            const QString name = LoadStringFromID(520 + month);
            SCOPED_TRACE(name.toStdString());
            ASSERT_EQ(label->text(), name);
            for (const QToolButton *button : buttons)
                EXPECT_FALSE(button->geometry().intersects(label->geometry()))
                    << "under " << button->objectName().toStdString();
            // Grabbed from the window and not from the label, so whatever lies over the label is
            // in the picture as well.
            const QImage picture =
                c.top->grab(QRect(label->mapTo(c.top, QPoint(0, 0)), label->size())).toImage();
            const kxtest::TextContrast ink = kxtest::textContrast(picture);
            // A blank label has clean edges too and would pass the next check, so there must be
            // some ink first.
            EXPECT_GE(ink.inkRuns, 3) << "drawn";
            EXPECT_FALSE(inkAtColumn(picture, 0, ink) || inkAtColumn(picture, picture.width() - 1, ink))
                << "cut at an edge of " << picture.width() << " px";
        }
        c.top->hide();
    }
}

// Walks day by day and compares the conversion with ICU, both ICU calendars being set to GMT so
// that the machine's own time zone plays no part.
TEST(PersianDate, EqualsIcusPersianCalendarOnEveryDayFrom2000To2036)
{
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of the zone, hence the clone. The keyword in the locale
    // selects the Persian calendar.
    std::unique_ptr<icu::Calendar> persian(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("en@calendar=persian"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    icu::GregorianCalendar gregorian(*icu::TimeZone::getGMT(), status);
    ASSERT_TRUE(U_SUCCESS(status));
    int checked = 0;
    for (QDate date(2000, 1, 1); date <= QDate(2036, 12, 31); date = date.addDays(1)) {
        gregorian.clear();
        // ICU counts months from 0, so 1 is subtracted here and added again when the Persian month
        // is read. Noon keeps the instant well away from a change of day.
        gregorian.set(date.year(), date.month() - 1, date.day(), 12, 0, 0);
        persian->setTime(gregorian.getTime(status), status);
        int month = date.month();
        int day = date.day();
        int year = date.year();
        // The three arguments are replaced by the Persian date, in the order month, day, year, so
        // fresh copies are needed for each day.
        ASSERT_TRUE(MiladiToShamsi(month, day, year));
        const int icuYear = persian->get(UCAL_EXTENDED_YEAR, status);
        const int icuMonth = persian->get(UCAL_MONTH, status) + 1;
        const int icuDay = persian->get(UCAL_DATE, status);
        ASSERT_TRUE(U_SUCCESS(status));
        ASSERT_EQ(std::make_tuple(year, month, day), std::make_tuple(icuYear, icuMonth, icuDay))
            << date.toString(Qt::ISODate).toStdString();
        ++checked;
    }
    // The distance to 1 January 2037 counts 31 December 2036 as well: 37 years with 10 leap days
    // make 13515 days.
    EXPECT_EQ(checked, QDate(2000, 1, 1).daysTo(QDate(2037, 1, 1)));

    struct Case
    {
        int m, d, y, pm, pd, py;
    };
    // Fixed dates, independent of ICU. The Persian new year falls on 21 March in 2023 but on 20
    // March in 2024, whose February has 29 days.
    for (const Case &c :
         {Case{3, 20, 2024, 1, 1, 1403}, Case{3, 21, 2023, 1, 1, 1402}, Case{1, 1, 2024, 10, 11, 1402}}) {
        int m = c.m, d = c.d, y = c.y;
        EXPECT_TRUE(MiladiToShamsi(m, d, y));
        EXPECT_EQ(std::make_tuple(y, m, d), std::make_tuple(c.py, c.pm, c.pd));
    }
    // A date that does not exist, such as 30 February, is refused and the arguments keep their
    // values, so a caller has to look at the result before using them.
    int m = 2, d = 30, y = 2024;
    EXPECT_FALSE(MiladiToShamsi(m, d, y));
    EXPECT_EQ(std::make_tuple(y, m, d), std::make_tuple(2024, 2, 30));
}

TEST(PersianDate, GregorianLeapYears)
{
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 divides by 400 and is one.
    EXPECT_FALSE(MiladiIsLeap(1900));
    EXPECT_TRUE(MiladiIsLeap(2000));
    EXPECT_FALSE(MiladiIsLeap(2023));
    EXPECT_TRUE(MiladiIsLeap(2024));
}

using DateTimeEdit = kxtest::KitWidgetsTest;

TEST_F(DateTimeEdit, OnlyTheRightmost17PixelsOpenThePopup)
{
    KxDateTimeEdit edit;
    edit.setDateTime(QDateTime(QDate(2024, 5, 15), QTime(10, 15, 42)));
    edit.resize(180, 28);
    edit.move(100, 100);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QTest::qWait(KxDateTimeEdit::kReopenGuardMs + 10); // the construction counts as a hide
    // At a width of 180 the zone covers x = 163 to 179. This press is at 162, one pixel outside;
    // the one below is at 163, the first inside.
    QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 18, 10));
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 18, 10));
    EXPECT_FALSE(edit.popup()->isVisible());
    QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 17, 10));
    ASSERT_TRUE(edit.popup()->isVisible());
    // Opening copies the editor's value into the pop-up, both the day and the time with its
    // seconds.
    EXPECT_EQ(edit.popup()->calendar()->getSelectDates(), QList<QDate>{QDate(2024, 5, 15)});
    EXPECT_EQ(edit.popup()->timeEdit()->time(), QTime(10, 15, 42));

    // The press that closes the pop-up arrives right after its hide: no reopening.
    edit.popup()->hide();
    QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, 10));
    EXPECT_FALSE(edit.popup()->isVisible());
    // Once the guard time has passed, the very same press opens the pop-up again.
    QTest::qWait(KxDateTimeEdit::kReopenGuardMs + 1);
    QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, 10));
    EXPECT_TRUE(edit.popup()->isVisible());
    edit.popup()->hide();
}

TEST_F(DateTimeEdit, TimeListKeepsTheSecondsAndOkEmitsTheFirstSelectedDay)
{
    KxDateTimeEdit edit;
    KxDateTimeEditPopup *popup = edit.popup();
    popup->setCurrentDateTime(QDateTime(QDate(2024, 5, 15), QTime(10, 15, 42)));
    ASSERT_EQ(popup->timeList()->count(), 48);
    EXPECT_EQ(popup->timeList()->item(47)->text(), QStringLiteral("23:30"));
    // Rows are half hours from midnight: row 17 is 510 minutes, so 08:30, and the last row, 47, is
    // 23:30. The list has no seconds, so the 42 set before must survive the choice.
    popup->timeList()->setCurrentRow(17);
    EXPECT_EQ(popup->timeEdit()->time(), QTime(8, 30, 42));

    // Keeps the present size through the first show, which would otherwise adjust the window to
    // its size hint.
    popup->resize(popup->size());
    popup->show();
    KxCalendar *calendar = popup->calendar();
    WindowMouse mouse(popup);
    mouse.press(cellOf(*calendar, QDate(2024, 5, 12)));
    mouse.move(cellOf(*calendar, QDate(2024, 5, 13)));
    mouse.move(cellOf(*calendar, QDate(2024, 5, 14)));
    mouse.release(cellOf(*calendar, QDate(2024, 5, 14)));
    ASSERT_EQ(calendar->getSelectDates().size(), 3);

    QSignalSpy changed(&edit, &KxDateTimeEdit::dateChangeEvent);
    QTest::mouseClick(popup->okButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    // Three days are selected but the editor holds one, so the earliest is taken, joined with the
    // time chosen in the list.
    const QDateTime expected(QDate(2024, 5, 12), QTime(8, 30, 42));
    EXPECT_EQ(changed.at(0).at(0).toDateTime(), expected);
    EXPECT_EQ(edit.dateTime(), expected);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(DateTimeEdit, PopupGoesWithItsEditor)
{
    auto edit = std::make_unique<KxDateTimeEdit>();
    // A QPointer turns null when its object is destroyed. As the pop-up has no parent, Qt does not
    // delete it with the editor; the editor must see to that itself, and at once, because no event
    // loop runs before the check.
    QPointer<KxDateTimeEditPopup> popup = edit->popup();
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup->parent(), nullptr) << "a top-level window of its own";
    edit.reset();
    EXPECT_TRUE(popup.isNull());
}

TEST_F(DateTimeEdit, PopupOpensTowardsTheLargerSideOfTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case
    {
        QPoint at;
        bool left;
        bool up;
    };
    // The editor stands near the top left, the right edge and the bottom edge in turn, with
    // distances taken from the real screen so that the cases hold at other resolutions.
    const Case cases[] = {
        {QPoint(100, 100), false, false},
        {QPoint(screen.width() - 300, 100), true, false},
        {QPoint(100, screen.height() - 200), false, true},
    };
    for (const Case &c : cases) {
        KxDateTimeEdit edit;
        edit.resize(180, 28);
        edit.move(c.at);
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        // Waits out the reopening guard, which already runs from the construction of each new
        // editor.
        QTest::qWait(KxDateTimeEdit::kReopenGuardMs + 10);
        QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, 10));
        ASSERT_TRUE(edit.popup()->isVisible());
        const QPoint g = edit.mapToGlobal(QPoint(0, 0));
        const QRect popup = edit.popup()->geometry();
        // 323 by 238 is the pop-up's size on an ordinary screen. To the right it starts where the
        // editor ends, to the left it ends where the editor starts. Downwards the top edges are
        // level, upwards the bottom edges are.
        EXPECT_EQ(popup.left(), c.left ? g.x() - 323 : g.x() + edit.width());
        EXPECT_EQ(popup.top(), c.up ? g.y() + edit.height() - 238 : g.y());
        edit.popup()->hide();
    }
}

TEST_F(DateTimeEdit, PopupSizeFollowsLargeScreens)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The large-screen run of this test (its own CTest entry) must really have that screen.
    if (qEnvironmentVariableIsSet("KX_LARGE_SCREEN_TEST")) {
        // On another screen the test would take the ordinary branch below and pass without having
        // checked the large sizes.
        ASSERT_EQ(screen.size(), QSize(3840, 2160));
    }
    KxDateTimeEditPopup popup;
    // Only heights that are a larger multiple of 1080 scale the pop-up, such as 2160; a screen
    // 1440 high keeps the fixed size.
    if (screen.height() > 1080 && screen.height() % 1080 == 0) {
        // Multiplied before dividing, with the fraction dropped: 3840 * 323 / 2243 gives 552 and
        // 2160 * 238 / 1318 gives 390.
        EXPECT_EQ(popup.minimumSize(), QSize(screen.width() * 323 / 2243, screen.height() * 238 / 1318));
        if (screen.size() == QSize(3840, 2160)) {
            EXPECT_EQ(popup.minimumSize(), QSize(552, 390));
            EXPECT_EQ(popup.frame()->minimumHeight(), 337);
        }
    } else {
        EXPECT_EQ(popup.minimumSize(), QSize(323, 238));
        EXPECT_EQ(popup.frame()->minimumHeight(), 200);
    }
}
