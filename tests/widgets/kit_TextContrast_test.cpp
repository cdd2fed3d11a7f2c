// Legibility of the kit's coloured texts, measured on rendered pixels under the application's style sheet:
// every text must read at 4.5:1 or more against what lies behind it.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXStyleSheet.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/KxCalendar.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_Popup.h"

namespace {

using kxtest::kMinTextContrast;
using S = KXAppSettings;

class TextContrastTest : public kxtest::KitWidgetsTest
{
protected:
    void SetUp() override
    {
        KitWidgetsTest::SetUp();
        QFile file(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        KitWidgetsTest::TearDown();
    }

    // The pixels of child as drawn inside top (backgrounds of the parents included), shrunk by inset on
    // every side so that a cell's border stays out.
    static QImage partOf(QWidget *top, QWidget *child, int inset = 0)
    {
        const QRect area(child->mapTo(top, QPoint(0, 0)), child->size());
        return top->grab(area.adjusted(inset, inset, -inset, -inset)).toImage();
    }

    // Expects text on the picture that reads at kMinTextContrast or more; when text is valid, the ink measured
    // must be that colour (a glyph with strokes in full colour), not a border or an icon.
    static void expectReadable(const QImage &picture, const QColor &text)
    {
        const kxtest::TextContrast c = kxtest::textContrast(picture);
        EXPECT_GE(c.inkRuns, 1) << "no text found";
        EXPECT_GE(c.ratio, kMinTextContrast)
            << "text " << c.text.name().toStdString() << " on " << c.background.name().toStdString();
        if (text.isValid()) {
            EXPECT_EQ(c.text, text) << c.text.name().toStdString();
        }
    }

    static QLabel *labelWithText(QWidget *parent, const QString &text)
    {
        for (QLabel *label : parent->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return label;
        return nullptr;
    }
};

} // namespace

TEST_F(TextContrastTest, CalendarDaysReadOnTheWhiteCalendar)
{
    // May 2024 with the 15th selected. The days measured have a "1", whose upright stroke is drawn in the
    // text's full colour; the curves of thin digits never are. A hovered day is measured as the pointer
    // shows it; a day in the second look wears that look's sheet for its status instead of the calendar's.
    using B = KxCalendarButton;
    enum Look
    {
        Plain,
        Hovered,
        Second,
        SecondHovered
    };
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        QDate day;
        B::ButtonStatus status;
        Look look;
        QColor text;
    };
    const QDate selected(2024, 5, 15);
    const QDate ordinary(2024, 5, 14);
    const QDate saturday(2024, 5, 11);
    const QDate nextMonth(2024, 6, 1);
    const QColor white(255, 255, 255);
    const QColor red(190, 0, 0);
    const QColor grey(96, 90, 104);
    const QColor charcoalInk(27, 32, 38);
    const QColor paleRed(255, 210, 210);
    const QColor lightRed(255, 142, 142);
    const Case cases[] = {
        {"blue selected day", {}, selected, B::Selected, Plain, white},
        {"green selected day", {S::customerGreenStyle}, selected, B::Selected, Plain, white},
        {"crimson selected day", {S::customerCrimsonStyle}, selected, B::Selected, Plain, white},
        {"black-and-red selected day", {S::customerBlackRedStyle1}, selected, B::Selected, Plain, white},
        {"charcoal selected day", {S::customerDarkStyle}, selected, B::Selected, Plain, white},
        {"blue weekend", {}, saturday, B::Weekend, Plain, red},
        {"green weekend", {S::customerGreenStyle}, saturday, B::Weekend, Plain, red},
        {"charcoal weekend", {S::customerDarkStyle}, saturday, B::Weekend, Plain, red},
        {"blue next month", {}, nextMonth, B::OtherMonth, Plain, grey},
        {"crimson next month", {S::customerCrimsonStyle}, nextMonth, B::OtherMonth, Plain, grey},
        {"charcoal next month", {S::customerDarkStyle}, nextMonth, B::OtherMonth, Plain, grey},
        {"charcoal ordinary day", {S::customerDarkStyle}, ordinary, B::Ordinary, Plain, charcoalInk},
        // Under the pointer, each scheme's hover colour under the texts drawn on it.
        {"charcoal ordinary day, hovered", {S::customerDarkStyle}, ordinary, B::Ordinary, Hovered, white},
        {"black-and-red day, hovered", {S::customerBlackRedStyle1}, ordinary, B::Ordinary, Hovered, white},
        {"blue weekend, hovered", {}, saturday, B::Weekend, Hovered, QColor(171, 0, 0)},
        {"green weekend, hovered", {S::customerGreenStyle}, saturday, B::Weekend, Hovered, QColor(203, 0, 0)},
        {"black-and-red weekend, hover", {S::customerBlackRedStyle1}, saturday, B::Weekend, Hovered, paleRed},
        {"charcoal weekend, hovered", {S::customerDarkStyle}, saturday, B::Weekend, Hovered, lightRed},
        {"second look, ordinary day", {}, ordinary, B::Ordinary, Second, white},
        {"second look, ordinary day, hovered", {}, ordinary, B::Ordinary, SecondHovered, white},
        {"second look, selected day", {}, selected, B::Selected, Second, QColor(61, 56, 65)},
        {"second look, next month", {}, nextMonth, B::OtherMonth, Second, QColor(53, 49, 57)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setStyleFlags(c.flags);
        KxCalendar calendar(selected, false, true);
        calendar.resize(300, 250);
        calendar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
        KxCalendarButton *cell = nullptr;
        for (KxCalendarButton *candidate : calendar.cells())
            if (candidate->getDate() == c.day)
                cell = candidate;
        ASSERT_TRUE(cell);
        ASSERT_EQ(cell->status(), c.status);
        if (c.look == Second || c.look == SecondHovered)
            cell->setStyleSheet(
                KXStyleSheet::calendarButtonStyleSheet(QStringLiteral("select_false"), c.status, nullptr));
        // The pointer comes from the calendar's title, away from every day, and the move there must be
        // seen before the next: a button takes its hover look only from a move it receives, and Qt drops a
        // move to where it last saw the pointer. The two warps seen as one, back to the day the last case
        // hovered, left the day entered but never moved over (seen once in CI).
        const bool hovered = c.look == Hovered || c.look == SecondHovered;
        const QPoint title(2, 2);
        QWidget *onTitle = calendar.childAt(title) ? calendar.childAt(title) : &calendar;
        QTest::mouseMove(&calendar, title);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onTitle->underMouse() && !cell->underMouse(); }));
        if (hovered)
            QTest::mouseMove(&calendar, cell->mapTo(&calendar, cell->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell->underMouse() == hovered; }));
        // The cell takes its hover look in an event after the pointer's; the measure waits for that look
        // (bounded), and then judges what is drawn.
        [[maybe_unused]] const bool looked = QTest::qWaitFor(
            [&] { return kxtest::textContrast(partOf(&calendar, cell, 3)).text == c.text; }, 5000);
        expectReadable(partOf(&calendar, cell, 3), c.text);
    }
}

TEST_F(TextContrastTest, WholeCalendarPassesThePageShotCheck)
{
    // December 2026 from its 15th, as the playback page opens it: the weekends and the other months' days
    // include the thin digits ("3", "4", "6", "9") whose strokes never reach the text's full colour, and the
    // title's arrows lie on the white calendar too. What the tour's shots judge is judged here, per scheme.
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
    };
    const Case cases[] = {
        {"blue", {}},
        {"green", {S::customerGreenStyle}},
        {"crimson", {S::customerCrimsonStyle}},
        {"black-and-red", {S::customerBlackRedStyle1}},
        {"charcoal", {S::customerDarkStyle}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setStyleFlags(c.flags);
        KxCalendar calendar(QDate(2026, 12, 15), true, true);
        calendar.resize(308, 250);
        calendar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
        // The pointer rests on the year, away from every day and arrow: no cell wears its hover look.
        QWidget *year = calendar.findChild<QWidget *>(QStringLiteral("label_year_2"));
        ASSERT_TRUE(year);
        QTest::mouseMove(year, year->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return year->underMouse(); }));
        const kxtest::PageShot shot = kxtest::PageShot::take(&calendar);
        int days = 0;
        for (const kxtest::ShotWidget &w : shot.widgets)
            days += w.className == QLatin1String("KxCalendarButton");
        EXPECT_EQ(days, 42) << "six weeks of days in the shot";
        const QStringList faults = shot.legibilityFaults();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(TextContrastTest, DialogTitlesReadOnEveryBar)
{
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        int index;
    };
    const Case cases[] = {
        {"blue, ordinary", {}, 0},
        {"blue, urgent alarm", {}, 1},
        {"blue, failure", {}, 3},
        {"green, ordinary", {S::customerGreenStyle}, 0},
        {"green success", {S::customerGreenStyle}, 2},
        {"green, failure", {S::customerGreenStyle}, 3},
        {"crimson", {S::customerCrimsonStyle}, 1},
        {"charcoal", {S::customerDarkStyle}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setStyleFlags(c.flags);
        Dialog_TitleBar bar(c.index);
        bar.setTitle(QStringLiteral("Alarm input"));
        bar.resize(400, 30);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QLabel *title = labelWithText(&bar, QStringLiteral("Alarm input"));
        ASSERT_TRUE(title);
        expectReadable(partOf(&bar, title), QColor(255, 255, 255));
    }
}

TEST_F(TextContrastTest, FailurePopupTextAndTitleRead)
{
    struct Case
    {
        const char *why;
        std::initializer_list<int> flags;
        QColor text;
    };
    const Case cases[] = {
        {"red text on white", {}, QColor(0xe3, 0x2c, 0x2c)},
        {"green text on white", {S::customerGreenStyle}, QColor(0, 137, 61)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        setStyleFlags(c.flags);
        m_msg->Popup(QStringLiteral("Capture failed"), 0, false, false, 0, false);
        Widget_Popup *popup = m_msg->lastPopup();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QLabel *text = labelWithText(popup, QStringLiteral("Capture failed"));
        ASSERT_TRUE(text);
        expectReadable(partOf(popup, text), c.text);
        // A failure of kind 0 has no title of its own.
        popup->setTitle(QStringLiteral("Alarm input"));
        QLabel *title = labelWithText(popup->getTitle(), QStringLiteral("Alarm input"));
        ASSERT_TRUE(title);
        expectReadable(partOf(popup, title), QColor(255, 255, 255));
        EXPECT_EQ(kxtest::textContrast(partOf(popup, title)).background,
                  kxtest::pixelAt(popup->getTitle(), popup->getTitle()->width() / 2, 3))
            << "the title lies on its bar's colour";
        popup->closeResponse();
    }
}

// The success pop-up's tick is a picture on the light pop-up: it must stand out of it (3:1), as its text
// must read; the whole pop-up passes the page-shot check.
TEST_F(TextContrastTest, SuccessPopupShowsItsTickAndReads)
{
    m_msg->Popup(QStringLiteral("Saved successfully."), 0, true, false, 0, true);
    Widget_Popup *popup = m_msg->lastPopup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const kxtest::PageShot shot = kxtest::PageShot::take(popup);
    QTemporaryDir dir;
    const QStringList faults = shot.check(dir.path(), QStringLiteral("success-popup"), {},
                                          kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();
    QLabel *tick = nullptr;
    for (QLabel *label : popup->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->pixmap(Qt::ReturnByValue).isNull())
            tick = label;
    }
    ASSERT_TRUE(tick) << "no picture shown";
    const QPixmap pixmap = tick->pixmap(Qt::ReturnByValue);
    const QRect at = QStyle::alignedRect(tick->layoutDirection(), tick->alignment(),
                                         pixmap.size() / pixmap.devicePixelRatio(), tick->contentsRect());
    const kxtest::TextContrast c =
        kxtest::textContrast(shot.region(QRect(tick->mapToGlobal(at.topLeft()), at.size())));
    EXPECT_GE(c.ratio, 3.0) << c.text.name().toStdString() << " on " << c.background.name().toStdString();
    popup->closeResponse();
}

TEST_F(TextContrastTest, WaitingTextReadsOverAWhitePageAndOnItsOwn)
{
    // A compositor blends the translucent panel over the page behind it; without one the X server shows
    // the panel's premultiplied colour, as if over black.
    auto dialog = std::make_unique<WaitingDialog>(nullptr, 1);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QLabel *text = dialog->findChild<QLabel *>(QStringLiteral("label"));
    ASSERT_TRUE(text);
    const QRect area(text->mapTo(dialog.get(), QPoint(0, 0)), text->size());
    for (const QColor &page : {QColor(Qt::white), QColor(Qt::black)}) {
        SCOPED_TRACE(page.name().toStdString());
        QImage picture(dialog->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(page);
        QPainter painter(&picture);
        dialog->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        // The label's light font has no stroke in full colour: its brightest ink is what must read.
        expectReadable(picture.copy(area), QColor());
    }
}
