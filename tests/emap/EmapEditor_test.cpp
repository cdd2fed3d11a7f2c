// The map editor over map pictures of exact sizes made with ImageMagick: where the picture is drawn at each
// zoom step, fit and wheel turn, the navigator's rectangle and its clamps, where objects read from the
// database are placed, the view written back when the editor goes away (read with sqlite3), channels placed
// by a drop (a refused insert leaving the channel free), and a picture that cannot be read.
#include <QApplication>
#include <QSqlQuery>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "devices/kxChannelData.h"
#include "widgets/CXmlLanguage.h"
#include "emap/KXEMapsModel.h"
#include "emap/KXEditEmapWidget.h"
#include "emap/Widget_emap_addHotRegion.h"
#include "emap/Widget_emap_modify_object.h"
#include "settings/DataBaseWrap.h"
#include "emap/KXEmap.h"
#include "emap/KXEmapColors.h"
#include "emap/KXEmapObject.h"
#include "emap/KXEmapObjectTable.h"
#include "emap/KXEmapRegistration.h"
#include "emap/KXEmapTable.h"
#include "emap/Widget_emap_Object.h"
#include "emap/Widget_emap_movePanel.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PageShot.h"
#include "support/RunProgram.h"
#include "support/ShellFixture.h"
#include "widgets/SSToolButton.h"

namespace {

// Fixture that gives each test a database with the map tables, map pictures on disk and at most
// one editor. A test usually creates a picture, stores a map for it, adds objects, opens the
// editor and then compares widget state with rows read back from the database. Maps are held here
// and the editor works on a raw pointer to one, so the editor must go first. Destroying the editor
// is itself a step under test, because that is when the view is written.
class EmapEditor : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Registration and repairDB both come before any test body, since the helpers insert into
        // TEmap and TEmapObject straight away.
        registerEmap(KXExtensionTable::instance());
        registry()->repairDB();
    }
    void TearDown() override
    {
        // The order matters: the editor's destruction writes the view of its map, so both the map
        // and the database must still be there. The maps go next, and the base fixture is taken
        // down last.
        editor.reset();
        maps.clear();
        ShellTest::TearDown();
    }

    // A PNG of exactly w x h pixels.
    QString picture(int w, int h)
    {
        // The file name holds just the size, so two maps of the same size share one file; their
        // rows differ by name and ID.
        const QString path = m_dbDir.filePath(QStringLiteral("map-%1x%2.png").arg(w).arg(h));
        // Needs ImageMagick's convert to be installed; without it the expectation fails here,
        // before the sizes computed from the picture can mislead.
        EXPECT_TRUE(kxtest::runProgram(QStringLiteral("convert"),
                                       {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h),
                                        QStringLiteral("xc:#d8d0b0"), path}));
        return path;
    }
    KXEmap *givenMap(const QString &path, const QString &name = QStringLiteral("floor"))
    {
        // The vector holds pointers, so the returned address stays valid when later maps make the
        // vector grow. It ends at TearDown. Storing the map also gives it the ID that the tests
        // use to link objects and to query rows.
        maps.push_back(std::make_unique<KXEmap>(name, path));
        EXPECT_TRUE(KXEmapTable().addEmapForPath(maps.back().get()));
        return maps.back().get();
    }
    // Coordinates are in navigator units, a panel of 210 x 180 that stands for the whole picture
    // whatever its pixel size. So (105, 90) is the centre of any picture. The object is local: the
    // editor finds the spot again through its database row, which means this must be called before
    // open().
    void givenHotSpot(const KXEmap *map, quint64 channelId, double x, double y)
    {
        KXEmapObject object;
        object.Type = KXEmapObject::HotSpot;
        object.EmapID = map->ID;
        object.ChannelID = channelId;
        object.Name = QStringLiteral("spot");
        object.CoordinateX = x;
        object.CoordinateY = y;
        EXPECT_TRUE(KXEmapObjectTable().addEmapObject(&object));
    }
    // An 800 x 600 editor showing map.
    KXEditEmapWidget *open(KXEmap *map)
    {
        // When an editor is already open, this assignment destroys it, and so stores its view,
        // after the new one is constructed but before it is given a map.
        editor = std::make_unique<KXEditEmapWidget>();
        // The size is set before init() and equals the one passed to it; the expected rectangles
        // in the tests are all worked out for 800 x 600.
        editor->resize(800, 600);
        editor->show();
        editor->init(map, 800, 600);
        return editor.get();
    }
    // Runs the given hand on each modal dialog content of type T that appears, until it returns true.
    template <class T> void whenDialog(std::function<bool(T *)> hand)
    {
        // Call this after open() and before the action that shows the dialog: a modal dialog
        // blocks its caller, and the timer acts from inside the dialog's own event loop. The
        // editor is the timer's parent, so resetting the editor also ends a timer that has not met
        // its dialog.
        auto *timer = new QTimer(editor.get());
        QObject::connect(timer, &QTimer::timeout, [timer, hand] {
            QWidget *modal = QApplication::activeModalWidget();
            // The search covers children of the modal widget, not the widget itself, so T has to
            // be the content placed inside the dialog window. While there is no modal widget or no
            // such child, the timer just tries again 20 ms later.
            T *content = modal ? modal->findChild<T *>() : nullptr;
            if (content && hand(content))
                timer->stop();
        });
        timer->start(20);
    }
    int slider() const { return editor->movePanel()->getSlider()->value(); }

    // Declared before the editor, so that even plain member destruction, which runs in reverse
    // order, removes the editor before its maps.
    std::vector<std::unique_ptr<KXEmap>> maps;
    std::unique_ptr<KXEditEmapWidget> editor;
};

TEST_F(EmapEditor, ANewLargeMapOpensOneToOneAndFitsAtHalf)
{
    open(givenMap(picture(1600, 1200)));
    EXPECT_DOUBLE_EQ(editor->zoomRate(), 1.0);
    EXPECT_EQ(editor->outputRect(), QRectF(0, 0, 800, 600));
    // At rate 1 the editor shows 800 of 1600 and 600 of 1200 pixels, half of each side, so the
    // rectangle is half the panel: 210 / 2 = 105 and 180 / 2 = 90.
    EXPECT_EQ(editor->navigator()->viewRect(), QRectF(0, 0, 105, 90));
    EXPECT_EQ(editor->sourceRect(), QRectF(0, 0, 800, 600)) << "the top-left quarter of the picture";
    EXPECT_EQ(slider(), 100);

    editor->fullScreen();
    // The fitting rate is 800 / 1600 = 600 / 1200 = 0.5. The picture then covers the editor
    // exactly, and the navigator rectangle grows to the full 210 x 180.
    EXPECT_DOUBLE_EQ(editor->comparedRate(), 0.5);
    EXPECT_DOUBLE_EQ(editor->zoomRate(), 0.5);
    EXPECT_EQ(slider(), 50);
    EXPECT_EQ(editor->outputRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(editor->navigator()->viewRect(), QRectF(0, 0, 210, 180));
    EXPECT_EQ(editor->sourceRect(), QRectF(0, 0, 1600, 1200));
}

TEST_F(EmapEditor, ZoomStepsAndWheelTurnsMoveTheSliderByWholePercents)
{
    open(givenMap(picture(1600, 1200)));
    struct Case
    {
        int from;
        const char *step;
        // The expected values follow from a factor of 1.07 with the fraction dropped: 33 * 1.07 =
        // 35.31 gives 35, and 330 / 1.07 = 308.4 gives 308 (multiplying by 0.93 would give 306).
        // The slider's range is 33 to 330, so 34 / 1.07 = 31.8 stops at 33, and a step up from 330
        // stays there. One wheel notch moves 100 by 10 either way.
        int to;
    } cases[] = {{33, "larger", 35},  {100, "larger", 107}, {34, "smaller", 33}, {330, "smaller", 308},
                 {330, "larger", 330}, {100, "away", 110},  {100, "towards", 90}};
    for (const Case &c : cases) {
        // Each case starts from its own slider value, so no result depends on the case before it.
        // The check after it makes sure the editor has followed the slider before the step is
        // taken.
        editor->movePanel()->getSlider()->setValue(c.from);
        ASSERT_DOUBLE_EQ(editor->zoomRate(), c.from / 100.0);
        const QString step = QLatin1String(c.step);
        if (step == QLatin1String("larger")) {
            editor->largerres();
        } else if (step == QLatin1String("smaller")) {
            editor->smaller();
        } else {
            const QPoint at(300, 300);
            // 120 is Qt's angle for one notch of an ordinary wheel; a positive value means turned
            // away from the user, which zooms in.
            QWheelEvent wheel(at, editor->mapToGlobal(at), QPoint(), QPoint(0, step == QLatin1String("away") ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(editor.get(), &wheel);
        }
        EXPECT_EQ(slider(), c.to) << c.from << " " << c.step;
        EXPECT_DOUBLE_EQ(editor->zoomRate(), c.to / 100.0) << c.from << " " << c.step;
    }
}

TEST_F(EmapEditor, ASmallPictureIsCentredAndCannotBeDragged)
{
    open(givenMap(picture(400, 300)));
    // The picture is smaller than the editor and is drawn at its own size, with margins of (800 -
    // 400) / 2 = 200 and (600 - 300) / 2 = 150. All of it is visible, so the navigator rectangle
    // is the whole panel and has no room to move.
    EXPECT_EQ(editor->outputRect(), QRectF(200, 150, 400, 300));
    EXPECT_EQ(editor->navigator()->viewRect(), QRectF(0, 0, 210, 180));
    QTest::mousePress(editor.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(editor.get(), QPoint(250, 250));
    // This event is built by hand because it must say that the left button is held during the
    // move, which is what makes it a drag. The press at (300, 300) lies on the picture, so the
    // drag is not ignored merely for starting in the margin.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 250), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.get(), &move);
    EXPECT_EQ(editor->navigator()->viewRect(), QRectF(0, 0, 210, 180));
}

TEST_F(EmapEditor, ObjectsOfANeverSavedMapArePlacedByMapCoordinates)
{
    KXEmap *map = givenMap(picture(1600, 1200));
    // Guards the premise: a rate of 0 marks a view that was never stored, and the editor must not
    // use it as a real scale when placing objects.
    ASSERT_DOUBLE_EQ(map->ZoomRate, 0.0);
    givenHotSpot(map, 7, 105, 90);
    open(map);
    ASSERT_EQ(editor->objectWidgets().size(), 1) << "a map whose view was never saved still shows its objects";
    editor->fullScreen();
    // With the whole picture in view, (105, 90) falls at 800 * 105 / 210 = 400 and 600 * 90 / 180
    // = 300. The widget is centred on that point, and its corner is 20 pixels up and left of it,
    // at (380, 280).
    EXPECT_EQ(editor->objectWidgets().first()->pos(), QPoint(380, 280));
    editor->movePanel()->getSlider()->setValue(100);
    // View (0, 0, 105, 90) over the whole editor: the point (105, 90) lies at the bottom-right corner.
    EXPECT_EQ(editor->objectWidgets().first()->pos(), QPoint(780, 580));
}

TEST_F(EmapEditor, TheViewIsStoredWhenTheEditorGoesAwayAndComesBack)
{
    KXEmap *map = givenMap(picture(1600, 1200));
    givenHotSpot(map, 7, 105, 90);
    open(map);
    // At rate 2 the editor shows a quarter of each side: 210 / 4 = 52.5 and 180 / 4 = 45. Each of
    // the two moves below then shifts the rectangle by 3 units, which leads to (3, 3, 52.5, 45).
    editor->movePanel()->getSlider()->setValue(200);
    editor->forwordToRight();
    editor->forwordToDown();
    const QRectF view = editor->navigator()->viewRect();
    EXPECT_EQ(view, QRectF(3, 3, 52.5, 45));
    // Nothing else asks for the view to be saved; the row read next exists in this form because
    // the editor was destroyed.
    editor.reset();
    EXPECT_EQ(sql(QStringLiteral("SELECT ZoomRate, CoordinateX, CoordinateY, Width, Height FROM TEmap WHERE ID=%1;")
                      .arg(map->ID))
                  .trimmed(),
              QStringLiteral("2.0|3.0|3.0|52.5|45.0"));

    // This rate has more digits than the slider can hold. Reopening must keep 0.8765 although the
    // slider shows 87, so setting the slider while opening may not write 0.87 back as the rate.
    // The view rectangle likewise comes back as stored and is not worked out again from the new
    // rate.
    map->ZoomRate = 0.8765;
    ASSERT_TRUE(KXEmapTable().modifyEmap(*map));
    open(map);
    EXPECT_DOUBLE_EQ(editor->zoomRate(), 0.8765);
    EXPECT_EQ(slider(), 87);
    EXPECT_EQ(editor->navigator()->viewRect(), view);
    EXPECT_EQ(editor->objectWidgets().size(), 1);
}

TEST_F(EmapEditor, AnUnreadablePictureGivesAnEmptyMapWithoutZoomOrDrag)
{
    KXEmap *kept = givenMap(picture(400, 300), QStringLiteral("kept"));
    givenHotSpot(kept, 7, 105, 90);
    struct Case
    {
        const char *why;
        // Null and empty differ here: a default QByteArray is null, and isNull() below decides
        // whether a file is written at all.
        QByteArray bytes; // written to the file; null: no file
        bool folder;      // a folder of that name in place of the file
    } cases[] = {
        {"not a picture", "not a picture", false},
        {"a PNG cut short", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"no file", QByteArray(), false},
        {"a folder", QByteArray(), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = m_dbDir.filePath(QStringLiteral("broken%1.png").arg(++n));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (!c.bytes.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        KXEmap *map = givenMap(path, QStringLiteral("broken %1").arg(n));
        givenHotSpot(map, 8, 105, 90);
        open(map);
        EXPECT_FALSE(editor->hasPicture());
        EXPECT_TRUE(editor->outputRect().isEmpty());
        // The values are noted rather than fixed: what counts is that none of the three zoom calls
        // changes them when there is no picture to scale.
        const int before = slider();
        const double zoom = editor->zoomRate();
        editor->largerres();
        editor->fullScreen();
        editor->smaller();
        EXPECT_EQ(slider(), before);
        EXPECT_DOUBLE_EQ(editor->zoomRate(), zoom);
        // A full drag and a forced repaint must also pass without a picture. repaint() paints at
        // once, so a failure in painting shows up inside the case that caused it.
        QTest::mousePress(editor.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &move);
        QTest::mouseRelease(editor.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        editor->repaint();
        // Closing comes before the count, so whatever the editor writes on its way out is included
        // in what is checked.
        editor.reset();
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID=%1;").arg(map->ID)).trimmed(),
                  QStringLiteral("1"))
            << "its objects stay stored";
    }
    open(kept);
    EXPECT_TRUE(editor->hasPicture()) << "the next map shows as before";
    EXPECT_EQ(editor->objectWidgets().size(), 1);
}

TEST_F(EmapEditor, ADroppedChannelIsStoredAtItsMapPositionAndMarkedOnlyWhenStored)
{
    KXEmap *map = givenMap(picture(400, 300));
    open(map);
    kxChannelData channel;
    channel.setID(42);
    channel.setTreeItemName(QStringLiteral("Gate"));

    // The picture is drawn at (200, 150) with a size of 400 x 300, so (100, 100) is inside the
    // editor but off the map and has no map position.
    EXPECT_FALSE(editor->dropChannel(&channel, QPoint(100, 100))) << "the margin beside the picture";
    // The trigger makes SQLite itself refuse the row, so the drop passes the editor's own position
    // check and fails only at the insert. The channel may be marked as on the map only after that
    // insert succeeds.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TEmapObject BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    EXPECT_FALSE(editor->dropChannel(&channel, QPoint(400, 300)));
    EXPECT_FALSE(channel.isOnMap()) << "a refused insert leaves the channel free to be dragged again";
    EXPECT_TRUE(editor->objectWidgets().isEmpty());
    sql(QStringLiteral("DROP TRIGGER refuse;"));

    // The spy is created after the refused drops, so the single signal it counts belongs to the
    // drop that succeeded.
    QSignalSpy buttons(editor.get(), &KXEditEmapWidget::showEditEmapObjectButton);
    ASSERT_TRUE(editor->dropChannel(&channel, QPoint(400, 300)));
    EXPECT_TRUE(channel.isOnMap());
    ASSERT_EQ(editor->objectWidgets().size(), 1);
    // The drop point (400, 300) is the middle of the widget, whose corner is therefore 20 pixels
    // up and left. As a map position it is (400 - 200) / 400 * 210 = 105 and (300 - 150) / 300 *
    // 180 = 90, the values stored below.
    EXPECT_EQ(editor->objectWidgets().first()->pos(), QPoint(380, 280));
    EXPECT_EQ(editor->selectedWidget(), editor->objectWidgets().first());
    ASSERT_EQ(buttons.size(), 1);
    // The second argument matches the stored Type: 0 for a hot spot here, 1 in the test that adds
    // a hot region.
    EXPECT_EQ(buttons.first().at(1).toInt(), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT Type, EmapID, ChannelID, Name, CoordinateX, CoordinateY FROM TEmapObject;"))
                  .trimmed(),
              QStringLiteral("0|%1|42|%2|105.0|90.0").arg(map->ID).arg(channel.itemName()));

    editor->setEditMode(false);
    EXPECT_FALSE(editor->dropChannel(&channel, QPoint(400, 300))) << "no drops in preview";
}

TEST_F(EmapEditor, TheNavigatorRectangleNeverLeavesThePanel)
{
    widget_emap_thumbnails_preview navigator;
    QSignalSpy updates(&navigator, &widget_emap_thumbnails_preview::updateEditEmapRequest);
    struct Case
    {
        QRectF from;
        // The new size and the shift of the corner. A size of 0 x 0 means reset to the whole
        // panel; a negative size, or a zero in just one of the two, leaves the rectangle as it
        // was.
        double w, h, dx, dy;
        QRectF to;
    } cases[] = {
        {{30, 30, 50, 50}, 0, 0, 5, 5, {0, 0, 210, 180}},       // reset ignores the shifts
        {{30, 30, 50, 50}, -10, 50, 0, 0, {30, 30, 50, 50}},    // a negative size changes nothing
        {{30, 30, 50, 50}, 50, 0, 0, 0, {30, 30, 50, 50}},
        {{150, 0, 50, 180}, 100, 180, 0, 0, {109, 0, 100, 180}}, // the corner moves back to 209 - 100
        {{0, 0, 100, 90}, 100, 90, -3, 0, {0, 0, 100, 90}},
        {{107, 0, 100, 90}, 100, 90, 3, 0, {109, 0, 100, 90}},
        {{20, 20, 100, 90}, 100, 90, 3, -3, {23, 17, 100, 90}},
        {{20, 1, 100, 90}, 100, 90, 0, -3, {20, 0, 100, 90}},
        {{20, 88, 100, 90}, 100, 90, 0, 3, {20, 89, 100, 90}},
        {{0, 0, 100, 90}, 250, 200, 0, 0, {0, 0, 210, 180}},    // larger than the panel: the whole panel
    };
    for (const Case &c : cases) {
        navigator.setViewRect(c.from);
        // Cleared after setViewRect(), so only signals from setInputParam() are counted. One
        // update is expected in every case, including those where the rectangle stays the same.
        updates.clear();
        navigator.setInputParam(c.w, c.h, c.dx, c.dy);
        EXPECT_EQ(navigator.viewRect(), c.to) << c.from.x() << "," << c.from.y() << " " << c.w << "x" << c.h;
        EXPECT_EQ(updates.size(), 1);
    }
}

TEST_F(EmapEditor, TheNavigatorStoresAnObjectRelativeToItsRectangle)
{
    KXEmap *map = givenMap(picture(400, 300));
    KXEmapObject object;
    object.Type = KXEmapObject::HotSpot;
    object.EmapID = map->ID;
    object.ChannelID = 5;
    ASSERT_TRUE(KXEmapObjectTable().addEmapObject(&object));
    Widget_emap_Object spot(&object);
    widget_emap_thumbnails_preview navigator;
    // The rectangle's corner (10, 20) is what gets added to a position before it is stored.
    navigator.setViewRect(QRectF(10, 20, 100, 90));
    // None of these three calls may write: not (0, 0), not a negative coordinate, not a null
    // widget. Had the first been stored, the row would read 10 and 20 rather than zeros.
    navigator.saveEmapobjectPos(0, 0, &spot);
    navigator.saveEmapobjectPos(-1, 4, &spot);
    navigator.saveEmapobjectPos(4, 4, nullptr);
    EXPECT_EQ(sql(QStringLiteral("SELECT CoordinateX, CoordinateY FROM TEmapObject;")).trimmed(),
              QStringLiteral("0.0|0.0"));
    // A zero in one coordinate alone is valid: 10 + 12 = 22 and 20 + 0 = 20.
    navigator.saveEmapobjectPos(12, 0, &spot);
    EXPECT_EQ(sql(QStringLiteral("SELECT CoordinateX, CoordinateY FROM TEmapObject;")).trimmed(),
              QStringLiteral("22.0|20.0"));
}

TEST_F(EmapEditor, PanelButtonsReportOnceAndTheSliderClamps)
{
    Widget_emap_movePanel panel;
    panel.show();
    QSignalSpy right(&panel, &Widget_emap_movePanel::forwordToRight);
    QSignalSpy fit(&panel, &Widget_emap_movePanel::fullScreen);
    QSignalSpy larger(&panel, &Widget_emap_movePanel::larger);
    QSignalSpy value(&panel, &Widget_emap_movePanel::valueChangedReq);
    QTest::mouseClick(panel.buttonRight(), Qt::LeftButton);
    EXPECT_EQ(right.size(), 1);
    QTest::mouseClick(panel.buttonLarger(), Qt::RightButton);
    EXPECT_EQ(larger.size(), 1) << "any mouse button";
    QTest::mouseClick(panel.buttonFit(), Qt::LeftButton);
    EXPECT_EQ(fit.size(), 1);
    // The argument is a rate, not a percentage: 0.2 means 20, which is raised to the lower limit
    // of 33. The slider already stands there, so no change is reported; this also shows that the
    // button clicks above emitted their signals without moving the slider themselves.
    panel.setSliderValue(0.2);
    EXPECT_EQ(panel.getSlider()->value(), 33);
    EXPECT_EQ(value.size(), 0) << "already at 33";
    panel.setSliderValue(1.0);
    ASSERT_EQ(value.size(), 1);
    EXPECT_EQ(value.first().at(0).toInt(), 100);
}

TEST_F(EmapEditor, TheSettingsDialogPicksTheStoredColourAndReportsItsKey)
{
    struct Case
    {
        const char *stored;
        int index;
        const char *reported;
    } cases[] = {{"blue", 5, "blue"},   {"BlUe", 5, "blue"}, {"#ff0000", 0, "red"},
                 {"orange", 0, "red"},  {"", 0, "red"},      {"T1206", 1, "green"}}; // the language's own text
    for (const Case &c : cases) {
        KXEmapObject object;
        object.Type = KXEmapObject::HotSpot;
        object.ColorName = QLatin1String(c.stored);
        object.Name = QStringLiteral("Hall");
        Widget_emap_modify_object dialog(&object);
        EXPECT_EQ(dialog.colourBox()->currentIndex(), c.index) << c.stored;
        EXPECT_EQ(dialog.getColorName(), QLatin1String(c.reported)) << c.stored;
    }
    KXEmapObject region;
    region.Type = KXEmapObject::HotRegion;
    region.picType = 1;
    Widget_emap_modify_object dialog(&region);
    // isHidden() is used because the dialog is never shown: every child would count as not
    // visible, while isHidden() is true only for widgets hidden on purpose. A picture type of 1 on
    // a region makes no difference.
    EXPECT_TRUE(dialog.pictureBox()->isHidden());
    EXPECT_TRUE(dialog.pictureLabel()->isHidden());
    QSignalSpy names(&dialog, &Widget_emap_modify_object::objectNameChange);
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral("ab"));
    // Each typed character sends one signal carrying the whole text so far, first "a" and then
    // "ab".
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.last().at(0).toString(), QStringLiteral("ab"));
}

TEST_F(EmapEditor, CancelInTheSettingsDialogPutsEverythingBack)
{
    KXEmap *map = givenMap(picture(400, 300));
    givenHotSpot(map, 9, 105, 90);
    open(map);
    // Selects the spot by its channel ID, as the settings dialog works on the selected widget.
    editor->onTreeChannelResp(9);
    Widget_emap_Object *spot = editor->selectedWidget();
    ASSERT_NE(spot, nullptr);
    // Picture, colour and name are all changed before cancelling, so each has something to be put
    // back, on the widget as well as in the database.
    whenDialog<Widget_emap_modify_object>([](Widget_emap_modify_object *dialog) {
        dialog->pictureBox()->setCurrentIndex(1);
        dialog->colourBox()->setCurrentIndex(5);
        QTest::keyClicks(dialog->nameEdit(), QStringLiteral("x"));
        dialog->cancelButton()->click();
        return true;
    });
    editor->modifyEmapObject();
    EXPECT_EQ(spot->getEmapObject()->picType, 0);
    EXPECT_EQ(spot->paintColor(), QColor(Qt::black));
    EXPECT_EQ(spot->getObjectNameDrawText(), QStringLiteral("spot"));
    // The row is read after the editor has gone, so a change that was left in the object and
    // written at closing would be noticed.
    editor.reset();
    EXPECT_EQ(sql(QStringLiteral("SELECT picType, ColorName, Name FROM TEmapObject;")),
              QStringLiteral("0|Black|spot"));
}

TEST_F(EmapEditor, YesInTheSettingsDialogStoresNameAndColourKey)
{
    KXEmap *map = givenMap(picture(400, 300));
    givenHotSpot(map, 9, 105, 90);
    open(map);
    editor->onTreeChannelResp(9);
    whenDialog<Widget_emap_modify_object>([](Widget_emap_modify_object *dialog) {
        // Entry 1 of this box is green. The row must hold the key "green" and not the text shown
        // in the box, so that it keeps its meaning when the language changes.
        dialog->colourBox()->setCurrentIndex(1);
        dialog->nameEdit()->setText(QStringLiteral("Lobby"));
        dialog->yesButton()->click();
        return true;
    });
    editor->modifyEmapObject();
    EXPECT_EQ(sql(QStringLiteral("SELECT ColorName, Name FROM TEmapObject;")), QStringLiteral("green|Lobby"));
    EXPECT_EQ(editor->selectedWidget()->paintColor(), QColor(QStringLiteral("green")));
}

TEST_F(EmapEditor, HotRegionDialogOffersEachMapInGreen)
{
    KXEmap *a = givenMap(picture(400, 300), QStringLiteral("a"));
    KXEmap *b = givenMap(picture(400, 300), QStringLiteral("b"));
    KXEmap *c = givenMap(picture(400, 300), QStringLiteral("c"));
    // The dialog lists exactly the maps it is given, including the first argument's own map;
    // leaving that one out is up to the caller.
    Widget_emap_addHotRegion dialog(a, {a, b, c});
    QTableWidget *table = dialog.getTableWidget();
    ASSERT_EQ(table->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(table->item(row, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(table->item(row, 1)->text(), QStringList({"a", "b", "c"}).at(row));
        EXPECT_EQ(table->item(row, 2)->text(), QStringLiteral("T1206")) << "shown in the language";
        EXPECT_EQ(dialog.colourKey(row), QStringLiteral("green"));
    }
    dialog.show();
    table->setCurrentItem(table->item(1, 2));
    // Clicking a colour cell places a combo box over it. The slot is called directly, after the
    // cell is made current, since a later change of the current item is what closes the box again.
    dialog.clickItemResponse(table->item(1, 2));
    auto *box = qobject_cast<QComboBox *>(table->cellWidget(1, 2));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(3);
    // Moving to another cell removes the combo box and writes its choice into the item as shown
    // text, T1209, while colourKey() gives the key that gets stored.
    table->setCurrentItem(table->item(0, 1));
    EXPECT_EQ(table->cellWidget(1, 2), nullptr);
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("T1209"));
    EXPECT_EQ(dialog.colourKey(1), QStringLiteral("yellow"));
}

TEST_F(EmapEditor, AHotRegionLeadsToTheTickedMapAndStoresItsColourKey)
{
    KXEmap *a = givenMap(picture(400, 300), QStringLiteral("a"));
    KXEmap *b = givenMap(picture(400, 300), QStringLiteral("b"));
    open(a);
    int dialogs = 0;
    whenDialog<Widget_emap_addHotRegion>([&dialogs](Widget_emap_addHotRegion *dialog) {
        ++dialogs;
        // Row 0 is map b, as the LinkMapID checked below proves: the editor does not offer the map
        // being edited as a target, although a was stored first.
        dialog->getTableWidget()->item(0, 0)->setCheckState(Qt::Checked);
        dialog->yesButton()->click();
        return true;
    });
    QSignalSpy buttons(editor.get(), &KXEditEmapWidget::showEditEmapObjectButton);
    // The call returns before the region exists, because the list of maps is fetched first and the
    // dialog opens on the answer. That is why the test waits for an object widget instead of
    // checking at once.
    editor->addHotRegion();
    editor->addHotRegion(); // ignored while the first answer is outstanding
    ASSERT_TRUE(kxtest::waitUntil([this] { return !editor->objectWidgets().isEmpty(); }, 10000));
    // An empty request followed by processEvents() gives a second addHotRegion(), had it been
    // accepted, time to show its effect before the counts are taken.
    DataBaseWrap::getDbWrap()->sendSqlexec([](QSqlQuery *, bool) {});
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(editor->objectWidgets().size(), 1);
    Widget_emap_Object *region = editor->objectWidgets().first();
    EXPECT_EQ(region->pos(), QPoint(380, 280)) << "at the centre of the drawn picture";
    EXPECT_EQ(region->paintColor(), QColor(QStringLiteral("green")));
    EXPECT_EQ(sql(QStringLiteral("SELECT Type, EmapID, LinkMapID, Name, ColorName, CoordinateX, CoordinateY "
                                 "FROM TEmapObject;")),
              QStringLiteral("1|%1|%2|b|green|105.0|90.0").arg(a->ID).arg(b->ID));
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first().at(1).toInt(), 1);
}

// The edge cases of the store, the language and the settings dialog, each on a map of its own.
TEST_F(EmapEditor, EdgeCasesOfTheStoreTheLanguageAndTheSettingsDialog)
{
    struct Case
    {
        const char *why;
        // Each case is a lambda returning void, so a failed ASSERT leaves that case alone and the
        // loop goes on to the next.
        std::function<void(KXEmap *)> run;
    };
    const Case cases[] = {
        {"the objects of a map whose zoom rate is 0 show",
         [this](KXEmap *map) {
             givenHotSpot(map, 7, 50, 60);
             // SQLite does the comparison and prints 1 for true, so the check does not depend on
             // whether the rate is printed as 0 or 0.0.
             ASSERT_EQ(sql(QStringLiteral("SELECT ZoomRate = 0 FROM TEmap WHERE ID=%1;").arg(map->ID)).trimmed(),
                       QStringLiteral("1"));
             open(map);
             ASSERT_EQ(editor->objectWidgets().size(), 1);
             EXPECT_TRUE(editor->objectWidgets().first()->isVisible());
         }},
        {"an insert refused by a trigger leaves no on-map mark, and the channel can be placed again",
         [this](KXEmap *map) {
             open(map);
             kxChannelData channel;
             channel.setID(43);
             channel.setTreeItemName(QStringLiteral("Yard"));
             sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TEmapObject BEGIN SELECT RAISE(ABORT, "
                                "'refused'); END;"));
             EXPECT_FALSE(editor->dropChannel(&channel, QPoint(400, 300)));
             EXPECT_FALSE(channel.isOnMap());
             EXPECT_TRUE(editor->objectWidgets().isEmpty());
             sql(QStringLiteral("DROP TRIGGER refuse;"));
             EXPECT_TRUE(editor->dropChannel(&channel, QPoint(400, 300)));
             EXPECT_TRUE(channel.isOnMap());
             EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID=%1;").arg(map->ID))
                           .trimmed(),
                       QStringLiteral("1"));
             editor.reset();
         }},
        {"cancel in the hot spot dialog leaves the stored dome picture",
         [this](KXEmap *map) {
             // Built here rather than with givenHotSpot(), which leaves the picture type at 0; the
             // case needs a stored 1 that the dialog then tries to change to 0.
             KXEmapObject object;
             object.Type = KXEmapObject::HotSpot;
             object.EmapID = map->ID;
             object.ChannelID = 11;
             object.Name = QStringLiteral("dome");
             object.picType = 1;
             ASSERT_TRUE(KXEmapObjectTable().addEmapObject(&object));
             open(map);
             editor->onTreeChannelResp(11);
             ASSERT_NE(editor->selectedWidget(), nullptr);
             whenDialog<Widget_emap_modify_object>([](Widget_emap_modify_object *dialog) {
                 dialog->pictureBox()->setCurrentIndex(0);
                 dialog->cancelButton()->click();
                 return true;
             });
             editor->modifyEmapObject();
             EXPECT_EQ(editor->selectedWidget()->getEmapObject()->picType, 1);
             editor.reset();
             EXPECT_EQ(sql(QStringLiteral("SELECT picType FROM TEmapObject WHERE EmapID=%1;").arg(map->ID)).trimmed(),
                       QStringLiteral("1"));
         }},
        {"a green hot region is stored as \"green\" and drawn green in another language",
         [this](KXEmap *map) {
             KXEmap *linked = givenMap(picture(400, 300), QStringLiteral("cellar"));
             // The colour names of another language; every other text stays as it is.
             QFile english(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
             ASSERT_TRUE(english.open(QIODevice::ReadOnly));
             QString xml = QString::fromUtf8(english.readAll());
             const char *const names[][2] = {{"Green", "Grün"}, {"White", "Weiß"}, {"Red", "Rot"},
                                              {"Yellow", "Gelb"}};
             // The whole string element is replaced, so a longer text that merely contains a word
             // such as Red is left alone. The new names hold letters outside ASCII and are
             // therefore read as UTF-8.
             for (const auto &name : names)
                 xml.replace(QStringLiteral("<string>%1</string>").arg(QLatin1String(name[0])),
                             QStringLiteral("<string>%1</string>").arg(QString::fromUtf8(name[1])));
             const QString path = m_dbDir.filePath(QStringLiteral("DEU.xml"));
             QFile german(path);
             ASSERT_TRUE(german.open(QIODevice::WriteOnly));
             german.write(xml.toUtf8());
             german.close();
             // The language applies to everything that runs afterwards. This case comes last, so
             // the ones before it still see the texts the fixture started with.
             InitXmlLanguage(path);
             // Green is number 0 in this list but entry 1 in the settings dialog's box; the two
             // indexes are not interchangeable.
             ASSERT_EQ(KXEmapColors::text(0), QStringLiteral("Grün"));

             open(map);
             QString shown;
             whenDialog<Widget_emap_addHotRegion>([&shown, linked](Widget_emap_addHotRegion *dialog) {
                 QTableWidget *table = dialog->getTableWidget();
                 for (int row = 0; row < table->rowCount(); ++row) {
                     // The row is found by name because the maps of the earlier cases are still in
                     // the database and are offered as well.
                     if (table->item(row, 1)->text() != linked->Name)
                         continue;
                     shown = table->item(row, 2)->text();
                     table->item(row, 0)->setCheckState(Qt::Checked);
                 }
                 dialog->yesButton()->click();
                 return true;
             });
             editor->addHotRegion();
             ASSERT_TRUE(kxtest::waitUntil([this] { return !editor->objectWidgets().isEmpty(); }, 10000));
             EXPECT_EQ(shown, QStringLiteral("Grün"));
             EXPECT_EQ(editor->objectWidgets().first()->paintColor(), QColor(QStringLiteral("green")));
             EXPECT_EQ(sql(QStringLiteral("SELECT ColorName FROM TEmapObject WHERE EmapID=%1;").arg(map->ID))
                           .trimmed(),
                       QStringLiteral("green"));
             // A translated name an older version stored reads as its colour.
             EXPECT_EQ(KXEmapColors::colourOf(QStringLiteral("Grün")), QColor(QStringLiteral("green")));
             // The match against translated names also ignores case: "gelb" finds "Gelb" and gives
             // the key yellow.
             EXPECT_EQ(KXEmapColors::keyOf(QStringLiteral("gelb")), QStringLiteral("yellow"));
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.run(givenMap(picture(400, 300), QStringLiteral("case %1").arg(++n)));
        // Runs even when a case ended early, so no editor or pending dialog timer is carried over
        // into the next one.
        editor.reset();
    }
}

TEST_F(EmapEditor, AHotRegionDoubleClickedInPreviewLeadsToItsLinkedMap)
{
    // The services must exist before the locator is asked for the maps model below.
    registry()->createServices();
    auto *listed = Model_ServiceLocator::service<KXEMapsModel>();
    ASSERT_NE(listed, nullptr);
    // This map is handed to the model and not kept in the fixture's list. The test later expects
    // this very pointer back, so the region's LinkMapID has to be resolved through the model
    // rather than by loading a second copy.
    auto *cellar = new KXEmap(QStringLiteral("cellar"), picture(300, 200));
    ASSERT_TRUE(listed->addEmap(cellar));
    KXEmap *floor = givenMap(picture(400, 300));
    KXEmapObject region;
    region.Type = KXEmapObject::HotRegion;
    region.EmapID = floor->ID;
    region.LinkMapID = cellar->ID;
    region.Name = cellar->Name;
    region.ColorName = QStringLiteral("green");
    region.CoordinateX = 105;
    region.CoordinateY = 90;
    ASSERT_TRUE(KXEmapObjectTable().addEmapObject(&region));
    open(floor);
    ASSERT_EQ(editor->objectWidgets().size(), 1);
    QList<KXEmap *> led;
    QObject::connect(editor.get(), &KXEditEmapWidget::onDbClickRegion, [&led](KXEmap *map) { led << map; });

    editor->setEditMode(false);
    // The position is relative to the region's widget; (20, 20) is the point that lies on its map
    // position. Edit mode is switched off first because following a link belongs to the preview.
    QTest::mouseDClick(editor->objectWidgets().first(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(led.size(), 1);
    EXPECT_EQ(led.first(), cellar);
}

TEST_F(EmapEditor, BothDialogsReadOnScreen)
{
    KXEmap *a = givenMap(picture(400, 300), QStringLiteral("Ground floor"));
    KXEmap *b = givenMap(picture(400, 300), QStringLiteral("First floor"));
    KXEmapObject object;
    object.Type = KXEmapObject::HotSpot;
    object.Name = QStringLiteral("Front gate");
    auto settings = std::make_unique<Widget_emap_modify_object>(&object);
    auto regions = std::make_unique<Widget_emap_addHotRegion>(a, QList<KXEmap *>{a, b});
    // The number is the least count of texts that must have been examined. Without it, an empty
    // list of illegible texts could also mean that none was found to examine.
    const std::pair<QWidget *, int> dialogs[] = {{settings.get(), 5}, {regions.get(), 2}}; // texts to weigh
    for (const auto &[dialog, texts] : dialogs) {
        dialog->show();
        // The picture is taken only once the window is exposed; before that there may be nothing
        // painted to judge.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const kxtest::PageShot shot = kxtest::PageShot::take(dialog);
        EXPECT_TRUE(shot.faults({}).isEmpty()) << shot.faults({}).join(QLatin1Char('\n')).toStdString();
        int checked = 0;
        const QStringList illegible = shot.illegibleTexts(dialog, &checked);
        EXPECT_TRUE(illegible.isEmpty()) << illegible.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(checked, texts);
        dialog->hide();
    }
}

} // namespace
