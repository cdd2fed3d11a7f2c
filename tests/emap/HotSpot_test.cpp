// The hot spot widget as the operator sees it under Xvfb: the icon of its kind and its name as drawn, the
// alarm icons that alarm rows light (each blinking by its own label's timer, an ended alarm's icon left
// empty and still), presses made with the X pointer, and devsim's motion and PIR alarms on its channel,
// through the live alarm model, blinking side by side.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "alarms/KXAlarmService.h"
#include "alarms/KXAlarms.h"
#include "alarms/alarm_modelitem.h"
#include "alarms/alarm_tablemodel.h"
#include "devices/kxChannelData.h"
#include "emap/KXEmapObject.h"
#include "emap/KXEmapObjectHost.h"
#include "emap/KXLabelForAlarm.h"
#include "emap/Widget_emap_Object.h"
#include "support/AlarmReports.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/Xdotool.h"
#include "widgets/ResFun.h"

using kxdev_test::waitFor;

namespace {

// A light map picture under the objects.
const QColor kMapColour(236, 232, 214);
// Where givenShown puts the object in the editor. It isn't the origin, so seen() has to shift what
// it reads: the icon at (8, 5) of the object is found at (28, 21) of the grab.
constexpr QPoint kSpotAt(20, 16);

// The map editor as far as an object widget asks it: edit or preview mode, and the presses that reach it.
class Editor : public QWidget, public KXEmapObjectHost
{
public:
    // The object asks for this through isEditMode(). givenShown sets it before it makes the
    // object's widget.
    bool edit = true;
    // Qt passes a mouse press that a child ignores on to its parent, so this lists just the
    // presses the object let through, in order.
    QList<Qt::MouseButton> pressesReached;
    bool isEditMode() const override { return edit; }

protected:
    void mousePressEvent(QMouseEvent *event) override { pressesReached << event->button(); }
};

// The picture a correctly drawn icon should give: the resource scaled to size over the map colour.
// If the resource can't be loaded the result is the bare map colour, which then fails the
// comparison.
QImage iconOnMap(const char *name, QSize size)
{
    // No alpha channel: the icon's transparent parts take the map colour here, as they do in a
    // grab of the screen.
    QImage image(size, QImage::Format_RGB888);
    image.fill(kMapColour);
    QPainter painter(&image);
    painter.drawPixmap(QRect(QPoint(0, 0), size),
                       QPixmap(ResFun::GetPngResUrlByName(QLatin1String(name), true)));
    return image;
}

// The expected name line, as large as the 60 x 20 strip that the test cuts out below the icon.
QImage nameOnMap(const QString &text, const QFont &font)
{
    QImage image(60, 20, QImage::Format_RGB888);
    image.fill(kMapColour);
    QPainter painter(&image);
    // This must be the widget's own font. With another one the letters would differ and even the
    // right text would compare badly.
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 60, 20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    return image;
}

// How many pixels of the area stand apart from the map colour.
int inkOf(const QImage &area)
{
    int ink = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            // The differences of the three colour parts are added up and must exceed 60. A pixel
            // off by 20 in each part makes exactly 60 and isn't counted, while black makes 236 +
            // 232 + 214 = 682.
            const QColor c = area.pixelColor(x, y);
            if (qAbs(c.red() - kMapColour.red()) + qAbs(c.green() - kMapColour.green()) +
                    qAbs(c.blue() - kMapColour.blue()) >
                60)
                ++ink;
        }
    }
    return ink;
}

// Shows one object at a time on an editor painted in the map colour and reads it back from the
// screen. givenShown builds the pair, seen() cuts a part of the object out of a grab, and
// iconShown decides from the ink in an alarm label's area whether its icon is lit or blank at that
// moment.
class HotSpot : public kxpreview_test::CellTest
{
protected:
    void TearDown() override
    {
        shown.reset();
        CellTest::TearDown();
    }
    // The object's widget on a shown editor of the map colour.
    Widget_emap_Object *givenShown(KXEmapObject &object, bool editMode = true)
    {
        // Replacing the editor destroys the one before it together with its object widget, so a
        // pointer from an earlier call is dead from here on.
        shown = std::make_unique<Editor>();
        shown->edit = editMode;
        // Without this a child widget's ground isn't sure to be the palette's colour, and the ink
        // count and the expected pictures both rest on the map colour.
        shown->setAutoFillBackground(true);
        QPalette palette = shown->palette();
        palette.setColor(QPalette::Window, kMapColour);
        shown->setPalette(palette);
        shown->setGeometry(40, 40, 240, 140);
        auto *spot = new Widget_emap_Object(&object, shown.get());
        spot->move(kSpotAt);
        shown->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
        return spot;
    }
    // The part of the editor's X grab under rect of the spot.
    QImage seen(const Widget_emap_Object *spot, const QRect &rect) const
    {
        // rect is in the object's coordinates and the grab in the editor's, hence the shift.
        // Reading the screen and not the widget's state checks what was really painted.
        return kxdev_test::grabWindow(shown.get()).copy(rect.translated(spot->pos()));
    }
    QImage seenLabel(const Widget_emap_Object *spot, int alarmType) const
    {
        return seen(spot, spot->alarmLabel(alarmType)->geometry());
    }
    bool iconShown(const Widget_emap_Object *spot, int alarmType) const
    {
        // A blank label shows the bare map colour, so its ink is close to none. The 100 pixels
        // leave room for traces without taking them for an icon.
        return inkOf(seenLabel(spot, alarmType)) > 100;
    }

    std::unique_ptr<Editor> shown;
};

// Each case is checked against the right picture and the wrong ones, so a comparison too lax to
// tell them apart would fail too.
TEST_F(HotSpot, ShowsTheIconOfItsKindAndItsNameAsDrawn)
{
    struct Case
    {
        const char *why;
        quint8 type;
        quint8 picType;
        const char *name;
        const char *icon;
        const char *drawn;
        const char *notDrawn;
    };
    // Eight characters are the longest name drawn whole. A name of nine keeps its first five and
    // gets three dots. notDrawn is what the other rule would have drawn. The last case has icon
    // kind 1 as the dome camera does, but its type 1 decides alone.
    const Case cases[] = {
        {"a box camera, eight characters whole", 0, 0, "ABCDEFGH", "emap/emap-hotspot", "ABCDEFGH",
         "ABCDE..."},
        {"a dome camera, nine cut to five", 0, 1, "ABCDEFGHI", "emap/emap-hotspot_ball", "ABCDE...",
         "ABCDEFGHI"},
        {"a hot region whatever its icon kind", 1, 1, "Yard", "emap/emap-hot-region", "Yard", "Yar"},
    };
    const char *const icons[] = {"emap/emap-hotspot", "emap/emap-hotspot_ball", "emap/emap-hot-region"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXEmapObject object;
        object.Type = c.type;
        object.picType = c.picType;
        object.Name = QLatin1String(c.name);
        Widget_emap_Object *spot = givenShown(object);
        EXPECT_EQ(spot->width(), Widget_emap_Object::kNarrowWidth);
        EXPECT_EQ(spot->pictureArea()->toolTip(), object.Name);
        // Spans x 8 to 51 and y 5 to 48, so it stays clear of the name strip, which begins at y
        // 55.
        const QRect iconRect(8, 5, 44, 44);
        // An exposed window may not have been painted yet, so the first ink is awaited before the
        // grab that is compared.
        ASSERT_TRUE(waitFor([&] { return inkOf(seen(spot, iconRect)) > 30; }, 10000));
        const QImage icon = seen(spot, iconRect);
        EXPECT_GE(kxdev_test::psnr(icon, iconOnMap(c.icon, iconRect.size())), 35.0);
        for (const char *other : icons) {
            // qstrcmp compares the characters. Comparing the pointers wouldn't do, since equal
            // literals need not share an address.
            if (qstrcmp(other, c.icon) != 0) {
                EXPECT_LT(kxdev_test::psnr(icon, iconOnMap(other, iconRect.size())), 30.0) << other;
            }
        }
        const QImage name = seen(spot, QRect(0, 55, 60, 20));
        const double drawn = kxdev_test::psnr(name, nameOnMap(QLatin1String(c.drawn), spot->font()));
        EXPECT_GE(drawn, 35.0);
        // Measured against the right text's value and not a fixed limit: most of the strip is
        // plain ground in both pictures, so even a wrong text can score fairly high. It must be
        // more than 5 dB worse.
        EXPECT_LT(kxdev_test::psnr(name, nameOnMap(QLatin1String(c.notDrawn), spot->font())), drawn - 5);
        EXPECT_GE(kxtest::textContrast(name).ratio, kxtest::kMinTextContrast);
        EXPECT_EQ(spot->getObjectNameDrawText(), QLatin1String(c.drawn));
    }
}

TEST_F(HotSpot, TheLabelColourAndTheSelectionMarksFollowTheEditor)
{
    KXEmapObject object;
    object.Type = 2; // no icon: the marks alone in the corners
    object.Name = QStringLiteral("door");
    object.ColorName = QStringLiteral("Red");
    Widget_emap_Object *spot = givenShown(object);
    EXPECT_EQ(spot->paintColor(), QColor(Qt::red));
    // The four 6 x 6 squares at the corners of the area that spans x 10 to 49 and y 0 to 54.
    const QRect corners[] = {{10, 0, 6, 6}, {44, 0, 6, 6}, {10, 49, 6, 6}, {44, 49, 6, 6}};
    for (const QRect &corner : corners)
        EXPECT_TRUE(waitFor([&] { return inkOf(seen(spot, corner)) == 0; }, 5000))
            << "no mark before selection";
    // Called directly, so the marks are tested without the pointer. PressesWithThePointer covers
    // real clicks.
    spot->mousePress();
    for (const QRect &corner : corners) {
        // The outline of a 6 x 6 square has 36 - 16 = 20 pixels. At least 16 must show, which
        // leaves a little room.
        EXPECT_TRUE(waitFor([&] { return inkOf(seen(spot, corner)) >= 16; }, 5000)) << "a mark's outline";
        // Taking 5 off the width and height leaves the one pixel at the top left, which lies on
        // the outline and must have exactly the colour of the object's ColorName.
        EXPECT_EQ(kxdev_test::meanColour(seen(spot, corner.adjusted(0, 0, -5, -5)), QRect(0, 0, 1, 1)),
                  QColor(Qt::red).rgb());
    }
    spot->clearMousePress();
    for (const QRect &corner : corners)
        EXPECT_TRUE(waitFor([&] { return inkOf(seen(spot, corner)) == 0; }, 5000));

    KXEmapObject plain;
    plain.ColorName.clear();
    Widget_emap_Object unnamed(&plain);
    EXPECT_EQ(unnamed.paintColor(), QColor(Qt::black)) << "an empty colour name draws black";
}

// Calls blinkOnce by hand in place of the timer, so each step can be checked without waiting.
TEST(AlarmLabel, BlinksBetweenItsImageAndAnEmptyPicture)
{
    KXLabelForAlarm label;
    EXPECT_EQ(label.m_nAlarmType, -1);
    EXPECT_EQ(KXLabelForAlarm::pngPathForType(2), QString());
    EXPECT_EQ(KXLabelForAlarm::pngPathForType(9),
              ResFun::GetPngResUrlByName(QStringLiteral("emap/emap-alarm-covered"), true));
    for (int type : {0, 1, 4, 8, 9})
        EXPECT_FALSE(QPixmap(KXLabelForAlarm::pngPathForType(type)).isNull()) << type;

    label.m_nAlarmType = 8;
    // With its picture already set the label starts lit, so the first step blanks it. A label
    // never given one also starts with a blank, as fresh shows below.
    label.setPicture(QPixmap(label.getPngPathByType()));
    std::vector<bool> shows;
    for (int step = 0; step < 3; ++step) {
        label.blinkOnce();
        shows.push_back(label.showsImage());
    }
    EXPECT_EQ(shows, (std::vector<bool>{false, true, false}))
        << "blank at 500 ms, image at 1000, blank at 1500";

    KXLabelForAlarm fresh;
    fresh.m_nAlarmType = 0;
    EXPECT_FALSE(fresh.holdsPicture());
    fresh.blinkOnce();
    // holdsPicture is true for the empty picture too, showsImage only for a real one. Together
    // they tell a blanked label from one that was never given anything.
    EXPECT_TRUE(fresh.holdsPicture() && !fresh.showsImage()) << "never given a picture: blank first";
    fresh.blinkOnce();
    EXPECT_TRUE(fresh.showsImage());

    KXLabelForAlarm none;
    none.m_nAlarmType = 2;
    // The first step is the blank one and the second would bring the image, so two are needed to
    // see that type 2 has none to bring.
    none.blinkOnce();
    none.blinkOnce();
    EXPECT_FALSE(none.showsImage()) << "a type without an image stays blank";

    // The three steps above left this label blank. No event loop runs between start and stop, so
    // the timer can't fire and the label must still be blank at the end.
    label.timerStart(true);
    EXPECT_TRUE(label.isBlinking());
    label.timerStart(false);
    EXPECT_FALSE(label.isBlinking());
    EXPECT_FALSE(label.showsImage()) << "stopped while blank stays blank";
}

// Lights a new object with each raw kind and looks at all its labels, so an icon lit by mistake is
// found as well as one that is missing.
TEST(HotSpotAlarms, EachKindLightsItsOwnIcon)
{
    struct Case
    {
        const char *why;
        int rawType;
        const char *label; // nullptr: no icon
    };
    const Case cases[] = {
        {"motion", 0, "m_motion"},
        {"alarm input", 1, "m_inputIO"},
        {"an analysis kind", 6, "m_intelligent"},
        {"another one", 12, "m_intelligent"},
        {"PIR", 8, "m_PIR"},
        {"video cover", 9, "m_covered"},
        {"video loss", 2, nullptr},
        {"kind 3", 3, nullptr},
        {"kind 13", 13, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXEmapObject object;
        Widget_emap_Object spot(&object);
        spot.setHotSpotWithLight(c.rawType, true);
        // This holds for kinds without an icon too: video loss widens the widget although no label
        // lights up.
        EXPECT_EQ(spot.width(), Widget_emap_Object::kWideWidth) << "any alarm widens the widget";
        for (KXLabelForAlarm *label : spot.findChildren<KXLabelForAlarm *>()) {
            const bool lit = c.label && label->objectName() == QLatin1String(c.label);
            // The widget is never shown, so isHidden() is asked. isVisible() would be false for a
            // lit label as well.
            EXPECT_EQ(!label->isHidden(), lit) << qPrintable(label->objectName());
            EXPECT_EQ(label->isBlinking(), lit) << qPrintable(label->objectName());
            if (lit) {
                EXPECT_TRUE(label->showsImage());
                // Ending the alarm in the middle of the loop doesn't disturb the labels still to
                // come, which are expected hidden and still in either case.
                spot.setHotSpotWithLight(c.rawType, false);
                EXPECT_FALSE(label->isHidden()) << "an ended alarm's icon stays";
                EXPECT_FALSE(label->showsImage()) << "empty";
                EXPECT_FALSE(label->isBlinking()) << "and still";
            }
        }
    }
}

// Two ways to put the icons away: setEmapObjectOnly just hides them and leaves their timers
// running, while clearAlarmLight also stops and blanks them.
TEST(HotSpotAlarms, HidingKeepsTheBlinkingAndClearingEndsIt)
{
    KXEmapObject object;
    Widget_emap_Object spot(&object);
    spot.setHotSpotWithLight(0, true);
    spot.setHotSpotWithLight(8, true);
    KXLabelForAlarm *motion = spot.alarmLabel(0);
    KXLabelForAlarm *pir = spot.alarmLabel(8);

    spot.setEmapObjectOnly();
    EXPECT_EQ(spot.width(), Widget_emap_Object::kNarrowWidth);
    EXPECT_TRUE(motion->isHidden() && pir->isHidden());
    EXPECT_TRUE(motion->isBlinking() && pir->isBlinking()) << "hidden icons blink on";
    // Only the icon of this row's kind comes back. PIR's stays hidden although its timer still
    // runs.
    spot.setHotSpotWithLight(0, true);
    EXPECT_FALSE(motion->isHidden()) << "the next row of its kind shows it again";
    EXPECT_TRUE(pir->isHidden());

    spot.clearAlarmLight();
    EXPECT_EQ(spot.width(), Widget_emap_Object::kNarrowWidth);
    for (KXLabelForAlarm *label : {motion, pir}) {
        EXPECT_TRUE(label->isHidden());
        EXPECT_FALSE(label->isBlinking());
        EXPECT_FALSE(label->showsImage());
    }

    // One step for all five at once: lit ones blank, blank ones lit.
    spot.setHotSpotWithLight(1, true);
    // The step goes to each label, lit or not. Type 1 was just lit and turns blank, while type 0,
    // blanked by clearAlarmLight, gets its image back although it is hidden.
    spot.AlarmLightFlicke();
    EXPECT_FALSE(spot.alarmLabel(1)->showsImage());
    EXPECT_TRUE(spot.alarmLabel(0)->showsImage());
}

TEST(HotSpotText, TheToolTipKeepsTheOldNameUntilAskedToFollow)
{
    KXEmapObject object;
    object.Name = QStringLiteral("north door");
    Widget_emap_Object spot(&object);
    // The drawn name follows at once. With ten characters it is over the limit of eight, so five
    // and the dots remain: south...
    spot.setEmapObjectName(QStringLiteral("south door"));
    EXPECT_EQ(spot.getObjectNameDrawText(), QStringLiteral("south..."));
    EXPECT_EQ(spot.pictureArea()->toolTip(), QStringLiteral("north door"));
    object.Name = QStringLiteral("south door");
    // The tool tip is taken from the record's Name, which is why the record is changed first.
    spot.updatehotSpotToolTips();
    EXPECT_EQ(spot.pictureArea()->toolTip(), QStringLiteral("south door"));
    // 0x101 is 257. Its low 8 bits are 1, the value that picType, a quint8, can hold.
    spot.setPicType(0x101);
    EXPECT_EQ(object.picType, 1) << "the record keeps the low 8 bits";
}

// Real clicks through the X server in both modes. A right press passes through to the editor, a
// left press stays with the object and sends its signal, and only in preview mode does it also
// clear the alarm icons.
TEST_F(HotSpot, PressesWithThePointer)
{
    struct Case
    {
        const char *why;
        bool editMode;
        bool iconsCleared;
    };
    const Case cases[] = {
        {"in the editor: the editor hides the icons itself", true, false},
        {"in the preview: the press clears them", false, true},
    };
    // Moves the aim one pixel to the right each round: x 24 in the first, 25 in the second.
    int at = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXEmapObject object;
        object.Name = QStringLiteral("door");
        Widget_emap_Object *spot = givenShown(object, c.editMode);
        spot->setHotSpotWithLight(0, true);
        QSignalSpy presses(spot, &Widget_emap_Object::eMapObjectPress);
        QSignalSpy doubles(spot, &Widget_emap_Object::eMapObjectDBPress);
        // A point of the icon the pointer is not on yet: a move to where it is would wait for nothing.
        const QPoint icon = spot->mapToGlobal(QPoint(24 + at++, 27));
        ASSERT_TRUE(kxtest::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                     QString::number(icon.x()), QString::number(icon.y())}));

        // X numbers the buttons 1 for left and 3 for right.
        ASSERT_TRUE(kxtest::xdotool({QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(waitFor([&] { return !shown->pressesReached.isEmpty(); }, 10000))
            << "a right press goes on";
        EXPECT_EQ(shown->pressesReached, QList<Qt::MouseButton>{Qt::RightButton});
        EXPECT_EQ(presses.count(), 0);

        ASSERT_TRUE(kxtest::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitFor([&] { return presses.count() == 1; }, 10000));
        // Still the single right press from before, so the left one didn't get through to the
        // editor.
        EXPECT_EQ(shown->pressesReached.size(), 1) << "a left press stays with the object";
        EXPECT_EQ(spot->alarmLabel(0)->isHidden(), c.iconsCleared);
        EXPECT_EQ(spot->alarmLabel(0)->isBlinking(), !c.iconsCleared);
        EXPECT_EQ(spot->width(),
                  c.iconsCleared ? Widget_emap_Object::kNarrowWidth : Widget_emap_Object::kWideWidth);

        // Far enough from the last click that it is no double click with it.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // Two clicks 40 ms apart, well inside the double-click interval that was just waited out.
        ASSERT_TRUE(kxtest::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                     QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")}));
        EXPECT_TRUE(waitFor([&] { return doubles.count() == 1; }, 10000));
    }
}

// devsim's reports for channel 1 (number 0), each held until its file exists: motion on, PIR on, motion off.
class HotSpotOnDevsim : public HotSpot
{
protected:
    // The file whose creation lets devsim go on past wait line number step. reportsFile writes
    // these paths and when() creates the files, so both must use the same numbers.
    QString go(int step) const { return folder() + QStringLiteral("/go%1").arg(step); }
    QString reportsFile() const
    {
        const QString path = folder() + QStringLiteral("/reports.txt");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // One line of devsim's report file: channel number 0, the report's type and its body in
        // hex.
        const auto report = [](int type, quint32 states) {
            return QStringLiteral("0 %1 %2\n")
                .arg(type)
                .arg(QString::fromLatin1(kxdev_test::netAlarm(1, states).toHex()));
        };
        // Each wait line holds back the report after it, so the test decides when an alarm arrives
        // and can look at the screen in between.
        file.write(QStringLiteral("wait %1\n").arg(go(1)).toUtf8());
        // Type 191 carries motion and 187 PIR. States 1 starts the alarm, and the last report's 0
        // ends the motion.
        file.write(report(191, 1).toUtf8());
        file.write(QStringLiteral("wait %1\n").arg(go(2)).toUtf8());
        file.write(report(187, 1).toUtf8());
        file.write(QStringLiteral("wait %1\n").arg(go(3)).toUtf8());
        file.write(report(191, 0).toUtf8());
        // The file is closed and its buffer written out when it goes out of scope here, so the
        // reports are complete before devsim is started with them.
        return path;
    }
    // Opening for writing creates the file, and the temporary closes it at once. It stays empty,
    // since only its existence counts.
    void when(int step) const { QFile(go(step)).open(QIODevice::WriteOnly); }

    // Grabs every 100 ms until each of the types has changed between shown and blank `changes` times (or
    // the deadline passes); returns the changes counted per type.
    QMap<int, int> blinks(const Widget_emap_Object *spot, QList<int> types, int changes) const
    {
        // A type that never changed has no entry here, so callers read it with value(), which then
        // gives 0.
        QMap<int, int> counted;
        QMap<int, bool> last;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            for (int type : types) {
                const bool on = iconShown(spot, type);
                // The first grab of a type only records its state. Shown, blank, shown counts as
                // two changes, not three.
                if (last.contains(type) && last[type] != on)
                    ++counted[type];
                last[type] = on;
            }
            bool enough = true;
            for (int type : types)
                enough = enough && counted.value(type) >= changes;
            if (enough)
                break;
            // qWait keeps the event loop running, without which the labels' timers couldn't fire
            // and nothing would blink. At 100 ms a grab comes several times within one blink step
            // of 500 ms.
            QTest::qWait(100);
        }
        return counted;
    }
};

// The whole way of an alarm: a report from devsim, a row in the live alarm model, the signal for
// the map, and the icon on the screen. Three steps follow each other: motion alone, PIR beside it,
// then motion ended while PIR goes on.
TEST_F(HotSpotOnDevsim, MotionThenPirBlinkSideBySideAndAnEndedMotionStaysStill)
{
    const QString reports = reportsFile();
    ASSERT_FALSE(reports.isEmpty());
    ASSERT_TRUE(
        givenDevsimEntry({"--channels", "2", "--devinfo", "247=04", "--reports", reports.toStdString()}));
    kxChannelData *channel = newChannel(entries.front().get(), 0);
    // Puts the real alarm service in place for this test. The last line takes it out again so that
    // later tests don't find it.
    KXAlarms::setInstance(&KXAlarmService::instance());
    alarm_tablemodel *alarms = alarm_tablemodel::getATModel();
    ASSERT_NE(alarms, nullptr);
    // getATModel gives a shared model, so rows of earlier tests are removed here and this test's
    // own at the end.
    alarms->clearList();

    KXEmapObject object;
    // Rows are matched to the hot spot by this id. With another one the lambda below would drop
    // them all.
    object.ChannelID = channel->getID();
    object.Name = channel->itemName();
    Widget_emap_Object *spot = givenShown(object);
    // The map editor's part: the rows of the hot spot's channel go to its widget.
    QObject::connect(alarms, &alarm_tablemodel::sendAlarmInfoForEmap, spot,
                     [spot, &object](alarm_modelitem *row, quint64 channelId) {
                         // A row with m_nStart 1 lights the icon. Any other value ends the alarm,
                         // which leaves the icon shown but empty.
                         if (channelId == object.ChannelID)
                             spot->setHotSpotWithLight(row->m_type, row->m_nStart == 1);
                     });

    // Released only now that the signal is connected, so the motion row can't arrive before anyone
    // listens.
    when(1);
    ASSERT_TRUE(waitFor([spot] { return spot->alarmLabel(0)->isBlinking(); }, 30000));
    EXPECT_EQ(spot->alarmLabel(0)->geometry().topLeft(), QPoint(60, 0));
    EXPECT_EQ(spot->alarmLabel(0)->blinkIntervalMs(), KXLabelForAlarm::kBlinkMs);
    EXPECT_GE(blinks(spot, {0}, 3).value(0), 3) << "the motion icon alternates";

    when(2);
    ASSERT_TRUE(waitFor([spot] { return spot->alarmLabel(8)->isBlinking(); }, 30000));
    // 24 pixels to the right of the motion icon at x 60, so the two stand side by side and their
    // grabs can be judged apart.
    EXPECT_EQ(spot->alarmLabel(8)->geometry().topLeft(), QPoint(84, 0));
    EXPECT_EQ(spot->width(), Widget_emap_Object::kWideWidth);
    // Both types are counted in the same run, which shows them blinking at the same time and not
    // one after the other.
    const QMap<int, int> both = blinks(spot, {0, 8}, 3);
    EXPECT_GE(both.value(0), 3);
    EXPECT_GE(both.value(8), 3) << "both icons alternate";

    when(3);
    ASSERT_TRUE(waitFor([spot] { return !spot->alarmLabel(0)->isBlinking(); }, 30000));
    // An ended motion never reaches three changes, so this call runs for its full 30 seconds. That
    // is the point: the icon must stay still all that time while PIR goes on changing.
    const QMap<int, int> after = blinks(spot, {0, 8}, 3);
    EXPECT_EQ(after.value(0), 0) << "the ended motion's icon is still";
    EXPECT_FALSE(iconShown(spot, 0)) << "and empty";
    EXPECT_FALSE(spot->alarmLabel(0)->isHidden()) << "but shown";
    EXPECT_GE(after.value(8), 3) << "PIR blinks on";

    const kxtest::PageShot shot = kxtest::PageShot::take(shown.get());
    // check returns a list, and an empty one is the pass. The names are those of the widgets that
    // matter here: the object and its two alarm icons.
    EXPECT_TRUE(
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/emap"), QStringLiteral("hotspot_alarms"),
                   {QStringLiteral("m_Emapobject"), QStringLiteral("m_PIR"), QStringLiteral("m_motion")})
            .isEmpty());
    alarms->clearList();
    KXAlarms::setInstance(nullptr);
}

} // namespace
