// The live picture of a page's video area and the drawing overlay over it, driven by real mouse events on
// the web view.
#include <QApplication>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "PageHarness.h"
#include "support/Xdotool.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

namespace {

// Goes to the page at start and is expected back as the path part of the picture address. It is
// pasted into a regular expression there, so it must keep to characters with no special meaning.
const char kToken[] = "00112233445566778899aabbccddeeff";

StartSpec ipcWithPictureServer()
{
    StartSpec spec;
    spec.login = kxtest::loginRecord(4, 1);
    spec.pageFiles = QStringList{"none"};
    spec.startExtra = QJsonObject{{"port", 8123}, {"token", kToken}};
    return spec;
}

bool openVideoPage(PageHarness &pages)
{
    // Loading may finish after this call returns, so the wait looks for the page's own marker. Its
    // existence is tested first because reading textContent of a missing element would throw.
    pages.js("LoadChildConfigPage('kxtest_video')");
    return pages.waitJs("!!$id('kxtest_video_ready') && $id('kxtest_video_ready').textContent === 'ready'");
}

// The device's video page with its picture server, the overlay's frame over the video area.
bool startVideoPage(PageHarness &pages)
{
    return pages.start(ipcWithPictureServer()) && openVideoPage(pages);
}

// Hands data to the overlay and waits for its drawing script.
bool showDrawing(PageHarness &pages, int pageType, const QJsonObject &data)
{
    // Resets the change log, so counts of gTestChanges start at the latest show. The callback adds
    // one entry for each change the overlay reports. The data is pasted in as compact JSON, which
    // the script reads as an object literal.
    pages.js(QString("gTestChanges = []; DrawOverlay.show(%1, %2, function (d) { gTestChanges.push(d); });")
                 .arg(pageType)
                 .arg(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))));
    // Both conditions are needed: the overlay must have loaded, and the script in its frame must
    // say it is ready. A drag or a canvas read before that could come too early.
    return pages.waitJs("gOverlay.loaded && $id('drawFrame').contentWindow.DrawReady()");
}

// A drawing on an overlay cleared of the last one.
bool showNewDrawing(PageHarness &pages, int pageType, const QJsonObject &data)
{
    // Table tests show the same page type in row after row, and the same type keeps its script.
    // Clearing first keeps one row's drawing out of the next.
    pages.js("DrawOverlay.clear()");
    return showDrawing(pages, pageType, data);
}

QPoint overlayOrigin(PageHarness &pages)
{
    // Read afresh for each drag, because the frame moves with the page's layout. The rounded
    // result serves as a position in the view widget; a missing part reads as 0.
    const QStringList xy = pages
                               .jsText("var b = $id('drawFrame').getBoundingClientRect(); Math.round(b.left) "
                                       "+ ',' + Math.round(b.top)")
                               .split(',');
    return QPoint(xy.value(0).toInt(), xy.value(1).toInt());
}

void sendMove(QWidget *w, const QPoint &at)
{
    // The button argument is empty, as Qt has it for moves. The held buttons after it carry the
    // left one, which makes the page see a drag. sendEvent delivers before it returns.
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Press, move in steps and release at points of the 300x250 canvas.
void drag(PageHarness &pages, const QPoint &from, const QPoint &to)
{
    const QPoint origin = overlayOrigin(pages);
    QWidget *w = &pages.view;
    sendMove(w, origin + from);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, origin + from);
    const int steps = 4;
    // Multiplying before dividing makes the last step land exactly on the target: from (10, 5) to
    // (160, 130) the fourth step adds (600, 500) / 4 = (150, 125). With from equal to to, the
    // whole drag is a plain click.
    for (int i = 1; i <= steps; ++i)
        sendMove(w, origin + from + (to - from) * i / steps);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, origin + to);
}

// The same with the X server's pointer: press, two moves and release as the operator's hand makes them.
bool pointerDrag(PageHarness &pages, const QPoint &from, const QPoint &to)
{
    // xdotool works in screen coordinates, so the points go through mapToGlobal, and the target
    // may lie outside the overlay. The events travel through the X server, so the page may not
    // have handled them on return; callers wait for gTestChanges.
    const QPoint a = pages.view.mapToGlobal(overlayOrigin(pages) + from);
    const QPoint m = pages.view.mapToGlobal(overlayOrigin(pages) + (from + to) / 2);
    const QPoint b = pages.view.mapToGlobal(overlayOrigin(pages) + to);
    auto at = [](const QPoint &p) {
        return QStringList{"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())};
    };
    // One command line holds the whole drag, so the button stays down from mousedown to mouseup.
    // --sync makes xdotool wait until the pointer has moved before going on.
    return kxtest::xdotool(at(a) + QStringList{"mousedown", "1"} + at(m) + at(b) +
                           QStringList{"mouseup", "1"});
}

QJsonObject drawingData(PageHarness &pages, int pageType)
{
    // An empty or unreadable answer becomes an empty object, whose missing numbers read as 0 and
    // missing lists as empty.
    return QJsonDocument::fromJson(pages.jsText(QString("GetVideoParam(%1)").arg(pageType)).toUtf8())
        .object();
}

// How many pixels of the canvas are not transparent.
int paintedPixels(PageHarness &pages)
{
    // A pixel has four bytes and the fourth is its alpha, so the loop starts at 3 and steps by 4.
    // For 300x250 that is 75000 reads over 300000 bytes.
    return pages
        .js("(function () { var c = $id('drawFrame').contentWindow.document.getElementById('drawCanvas');"
            " var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
            " for (var i = 3; i < d.length; i += 4) n += d[i] ? 1 : 0; return n; })()")
        .toInt();
}

// Reads the inline style, so a drawing that sets no opacity gives an empty string and not 1.
QString overlayOpacity(PageHarness &pages)
{
    return pages.jsText("$id('drawFrame').contentWindow.document.getElementById('drawCanvas').style.opacity");
}

// Both texts are shown and lie well apart: the name at the frame's origin, the time at (300, 400),
// which is about (128, 174) on the canvas. A press near the top left thus takes the name.
QJsonObject osdRecord()
{
    return QJsonObject{{"ch", 0},           {"ChnName", "Gate"},    {"ChnNameFlag", 1},
                       {"ChnNamePos_X", 0}, {"ChnNamePos_Y", 0},    {"PreviewTimeFlag", 1},
                       {"TimeMode", 0},     {"DateTimePos_X", 300}, {"DateTimePos_Y", 400},
                       {"Covert", 1}};
}

// A video page showing its picture with the OSD drawing over it.
bool startPictureWithOsd(PageHarness &pages)
{
    // The page must be open before the start, since a start on a page without a video area does
    // nothing.
    if (!startVideoPage(pages))
        return false;
    pages.js("ParamvideoStart(0, 2)");
    return showDrawing(pages, 3, osdRecord());
}

} // namespace

TEST(PageLivePicture, AddressCarriesTheServerAndIsSetAgainByOneTimer)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    // The picture sits hidden before the video area until a start.
    ASSERT_TRUE(pages.jsTrue("$id('content').querySelector('img.clsCMSPic').nextSibling === "
                             "$id('content').querySelector('.video_position')"));
    EXPECT_EQ(pages.jsText("$id('content').querySelector('img.clsCMSPic').style.display"), "none");

    // Count the live interval timers that are running.
    pages.js("gTestTimers = {}; (function () { var set = window.setInterval, clear = window.clearInterval;"
             " window.setInterval = function (f, ms) { var id = set(f, ms); if (f === setLiveAddress)"
             " gTestTimers[id] = ms; return id; };"
             " window.clearInterval = function (id) { delete gTestTimers[id]; clear(id); }; })();");
    // The second start must replace the first one's timer, or gTestTimers would hold two entries.
    // Entries go away on clearInterval, so what is left is still running.
    pages.js("ParamvideoStart(3, 0); ParamvideoStart(2, 1);");
    // Timer ids are not fixed, so the first quoted one is replaced: {"7":200} becomes {id:200}. A
    // second timer would leave further text and fail the comparison.
    EXPECT_EQ(pages.jsText("JSON.stringify(gTestTimers).replace(/\"\\d+\"/, 'id')"), "{id:200}");
    EXPECT_EQ(pages.jsText("$id('content').querySelector('img.clsCMSPic').style.display"), "block");

    // The address must reflect the second start, ParamvideoStart(2, 1): channel 2, with stream 1
    // appearing as streamType=2. The width and height are those of the 300x250 video area, and the
    // captured group is the time.
    const QRegularExpression address(
        QString("^http://127\\.0\\.0\\.1:8123/%1/action\\?ch=2,streamType=2,w=300,h=250,"
                "t=(\\d+),end$")
            .arg(kToken));
    const QString first = pages.jsText("$id('content').querySelector('img.clsCMSPic').src");
    EXPECT_TRUE(address.match(first).hasMatch()) << first.toStdString();
    // The timer sets the address again, each time with a fresh time.
    const int sets = pages.js("gLive.sets").toInt();
    ASSERT_TRUE(pages.waitJs(QString("gLive.sets >= %1").arg(sets + 2)));
    const QString later = pages.jsText("$id('content').querySelector('img.clsCMSPic').src");
    EXPECT_TRUE(address.match(later).hasMatch()) << later.toStdString();
    EXPECT_GT(address.match(later).captured(1).toLongLong(), address.match(first).captured(1).toLongLong());
    // Starting or changing channel tells the client nothing.
    EXPECT_EQ(pages.bridge.countMsgId(2), 0);
}

TEST(PageLivePicture, NextPageLoadStopsThePictureAndHidesTheOverlay)
{
    PageHarness pages;
    ASSERT_TRUE(startPictureWithOsd(pages));
    EXPECT_EQ(pages.jsText("$id('drawFrame').style.display"), "block");
    EXPECT_GT(paintedPixels(pages), 0);

    pages.js("LoadChildConfigPage('kxtest_form')");
    // Leaving the page sends message 2 once. The counter runs on through the test, which is why
    // the second departure further down still expects 1.
    EXPECT_EQ(pages.bridge.countMsgId(2), 1);
    EXPECT_TRUE(pages.jsTrue("gLive.timer === null"));
    EXPECT_EQ(pages.jsText("$id('drawFrame').style.display"), "none");
    EXPECT_EQ(pages.jsText("GetVideoParam(3)"), "");
    // The canvas can be read while its frame is hidden, so this shows that the drawing itself was
    // wiped and not merely covered.
    EXPECT_EQ(paintedPixels(pages), 0);

    // A page that never started its picture has nothing to close.
    ASSERT_TRUE(openVideoPage(pages));
    pages.js("LoadChildConfigPage('kxtest_form')");
    EXPECT_EQ(pages.bridge.countMsgId(2), 1);
}

TEST(PageLivePicture, PictureAndOverlayLieOnTheVideoAreaAndFollowIt)
{
    PageHarness pages;
    ASSERT_TRUE(startPictureWithOsd(pages));
    const QString rects = "(function () { function r(el) { var b = el.getBoundingClientRect();"
                          " return [b.left, b.top, b.width, b.height].join(','); }"
                          " var c = $id('content'); return [r(c.querySelector('img.clsCMSPic')),"
                          " r(c.querySelector('.video_position')), r($id('drawFrame'))]; })()";
    QStringList boxes = pages.js(rects).toStringList();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0], boxes[1]);
    EXPECT_EQ(boxes[2], boxes[1]);
    EXPECT_TRUE(boxes[1].endsWith(",300,250")) << boxes[1].toStdString();

    // The form opens a section above its video area; the overlay moves along with the picture.
    pages.js("var s = document.createElement('div'); s.style.height = '120px';"
             " $id('content').insertBefore(s, $id('content').firstChild);");
    // The overlay may follow later than the script that changed the layout, so the boxes are read
    // again until they agree. The lambda writes to the outer boxes, which lets the failure text
    // and the check below use the last reading.
    ASSERT_TRUE(pages.waitFor([&] {
        boxes = pages.js(rects).toStringList();
        return boxes.size() == 3 && boxes[2] == boxes[1];
    })) << boxes.join(" ").toStdString();
    EXPECT_EQ(boxes[0], boxes[1]);
}

TEST(PageLivePicture, PageWithoutVideoAreaShowsNoPicture)
{
    PageHarness pages;
    ASSERT_TRUE(pages.start(ipcWithPictureServer()));
    pages.js("LoadChildConfigPage('kxtest_form')");
    // The form must be in place before the start; otherwise a missing timer would say nothing
    // about a page without a video area.
    ASSERT_TRUE(pages.waitJs("!!$id('kxtest_name')"));
    pages.js("ParamvideoStart(0, 2)");
    EXPECT_TRUE(pages.jsTrue("gLive.timer === null && gLive.sets === 0 && !$id('drawFrame')"));
}

TEST(PageDrawOverlay, DraggingAnOsdTextMovesItInTheReferenceFrame)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    ASSERT_TRUE(showDrawing(pages, 3, osdRecord()));

    // 150x125 canvas pixels are 352x288 in the 704x576 frame.
    drag(pages, QPoint(10, 5), QPoint(160, 130));
    // The name starts at (0, 0), so its new position equals the distance dragged: 150 * 704 / 300
    // = 352 and 125 * 576 / 250 = 288. Where inside the text it was pressed does not count.
    QJsonObject data = drawingData(pages, 3);
    EXPECT_EQ(data.value("ChnNamePos_X").toInt(), 352);
    EXPECT_EQ(data.value("ChnNamePos_Y").toInt(), 288);
    EXPECT_EQ(data.value("DateTimePos_X").toInt(), 300);
    EXPECT_EQ(data.value("DateTimePos_Y").toInt(), 400);
    // Keys the drawing does not know go back as they came.
    EXPECT_EQ(data.value("Covert").toInt(), 1);
    EXPECT_EQ(data.value("ChnName").toString(), "Gate");
    // Four moves and a release give one report: a change is announced per drag and not per move.
    EXPECT_EQ(pages.js("gTestChanges.length").toInt(), 1);
    EXPECT_EQ(pages.js("gTestChanges[0].ChnNamePos_X").toInt(), 352);
    // Without a type, or with the one shown, the overlay gives its current data. Asked for another
    // type it gives null, so one drawing's data cannot pass for another's.
    EXPECT_EQ(pages.js("DrawOverlay.data(3).ChnNamePos_Y").toInt(), 288);
    EXPECT_EQ(pages.js("DrawOverlay.data().ChnNamePos_Y").toInt(), 288);
    EXPECT_TRUE(pages.jsTrue("DrawOverlay.data(5) === null"));

    // The time text dragged past the corner stays whole inside the picture.
    const QPoint time(300 * 300 / 704 + 5, 400 * 250 / 576 + 5);
    // The press point is the time's position brought to canvas pixels plus 5: 90000 / 704 = 127
    // and 100000 / 576 = 173 in whole numbers, so (132, 178), just inside the text's top left
    // corner.
    drag(pages, time, QPoint(299, 249));
    data = drawingData(pages, 3);
    EXPECT_GT(data.value("DateTimePos_X").toInt(), 300);
    EXPECT_GT(data.value("DateTimePos_Y").toInt(), 400);
    // The position is the text's top left corner, so it has to stop short of the frame's edge by
    // the text's size. That size depends on the font, hence the loose margins of 100 and 20.
    EXPECT_LT(data.value("DateTimePos_X").toInt(), 704 - 100);
    EXPECT_LT(data.value("DateTimePos_Y").toInt(), 576 - 20);
    // Pressed at the text's far corner and dragged further out, it is already as far as it goes.
    const QPoint corner(data.value("DateTimePos_X").toInt() * 300 / 704 + 3, 247);
    drag(pages, corner, QPoint(299, 249));
    EXPECT_EQ(drawingData(pages, 3), data);

    // A press beside every text moves nothing and reports nothing.
    drag(pages, QPoint(5, 240), QPoint(100, 100));
    EXPECT_EQ(drawingData(pages, 3), data);
    // Three of the four drags are counted. The one at the limit took hold of a text and reported
    // although nothing moved; the press beside the texts did not start a drag.
    EXPECT_EQ(pages.js("gTestChanges.length").toInt(), 3);
}

TEST(PageDrawOverlay, RealPointerDragsEndInsideAndOutsideTheOverlay)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    // The X server sends pointer events to a window on screen, so the view has to be exposed
    // before the first pointerDrag.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages.view));
    ASSERT_TRUE(showDrawing(pages, 3, osdRecord()));

    ASSERT_TRUE(pointerDrag(pages, QPoint(10, 5), QPoint(160, 130)));
    ASSERT_TRUE(pages.waitJs("gTestChanges.length === 1"));
    EXPECT_EQ(drawingData(pages, 3).value("ChnNamePos_X").toInt(), 352);
    EXPECT_EQ(drawingData(pages, 3).value("ChnNamePos_Y").toInt(), 288);

    // Released beside the picture, the drag still ends and the text stays inside.
    ASSERT_TRUE(pointerDrag(pages, QPoint(170, 135), QPoint(420, 140)));
    ASSERT_TRUE(pages.waitJs("gTestChanges.length === 2"));
    // After the first drag the name is at canvas (150, 125), so pressing at (170, 135) takes hold
    // of it. The release at x 420 is 120 pixels past the 300-wide canvas, yet the position must
    // stay below 704 less a margin for the text.
    const QJsonObject data = drawingData(pages, 3);
    EXPECT_GT(data.value("ChnNamePos_X").toInt(), 352);
    EXPECT_LT(data.value("ChnNamePos_X").toInt(), 704 - 20);
}

TEST(PageDrawOverlay, DragReleasedOutsideTheViewEndsAtTheNextMove)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    ASSERT_TRUE(showDrawing(pages, 3, osdRecord()));
    const QPoint origin = overlayOrigin(pages);
    QTest::mousePress(&pages.view, Qt::LeftButton, Qt::NoModifier, origin + QPoint(10, 5));
    sendMove(&pages.view, origin + QPoint(85, 67));
    // The release happened where the view never saw it: the next move comes without the button.
    QMouseEvent free(QEvent::MouseMove, origin + QPoint(160, 130),
                     pages.view.mapToGlobal(origin + QPoint(160, 130)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The 352 expected below is 150 canvas pixels from the press, so the move without a button
    // still counts as the last position. Ending at the move before it, at x 85, would have given
    // 75 * 704 / 300 = 176.
    QApplication::sendEvent(&pages.view, &free);
    EXPECT_EQ(pages.js("gTestChanges.length").toInt(), 1);
    const QJsonObject data = drawingData(pages, 3);
    EXPECT_EQ(data.value("ChnNamePos_X").toInt(), 352);
    // sendMove claims the left button is held, but a drag begins with a press, so this must leave
    // the data alone.
    sendMove(&pages.view, origin + QPoint(200, 200));
    EXPECT_EQ(drawingData(pages, 3), data);
}

TEST(PageDrawOverlay, HiddenTextsCannotBeDraggedAndTheSameTypeTakesNewData)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    QJsonObject record = osdRecord();
    record.insert("ChnNameFlag", 0);
    ASSERT_TRUE(showDrawing(pages, 3, record));
    drag(pages, QPoint(10, 5), QPoint(160, 130));
    EXPECT_EQ(drawingData(pages, 3).value("ChnNamePos_X").toInt(), 0);

    // The same type again keeps its script and draws the new record.
    record.insert("ChnNameFlag", 1);
    record.insert("ChnNamePos_X", 100);
    pages.js(QString("SetVideoParam(3, %1)")
                 .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    EXPECT_EQ(drawingData(pages, 3).value("ChnNamePos_X").toInt(), 100);
    EXPECT_EQ(drawingData(pages, 3).value("ChnNameFlag").toInt(), 1);
}

TEST(PageDrawOverlay, PictureTimeIsTheTimeTheOsdDrawingShows)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    ASSERT_TRUE(showDrawing(pages, 3, osdRecord()));
    // The whole canvas as one text, so equal strings mean equal pictures.
    const QString canvas = "$id('drawFrame').contentWindow.document.getElementById('drawCanvas').toDataURL()";
    auto pictureTime = [&](const char *timestamp) {
        pages.view.sendQtJsonToWeb(
            QJsonObject{{"msgID", 2}, {"data", QString("{\n    \"timestamp\": \"%1\"\n}\n").arg(timestamp)}});
        return pages.jsText(canvas);
    };
    // Seconds and milliseconds of the same moment draw the same; another moment draws otherwise.
    const QString first = pictureTime("1700000000");
    EXPECT_EQ(pictureTime("1700000000000"), first);
    EXPECT_NE(pictureTime("1500000000"), first);
    // A time that is no number leaves the last one drawn.
    EXPECT_EQ(pictureTime("1700000000"), first);
    // The moment of first was drawn again just above, because the last one shown was 1500000000.
    // An unreadable time then has to leave exactly that picture.
    EXPECT_EQ(pictureTime("soon"), first);
}

TEST(PageDrawOverlay, DraggedRectanglesBecomeAreasInTheReferenceFrame)
{
    struct Drag
    {
        QPoint from, to;
    };
    struct Case
    {
        const char *why;
        int pageType;
        QJsonObject data;
        QList<Drag> drags;
        QJsonArray areas;
    };
    const QJsonObject one{{"x", 10}, {"y", 20}, {"w", 30}, {"h", 40}};
    // Canvas x 75 and 150 are 176 and 352 in the 704-wide frame; y 125 is 288, y 25 is 57.6.
    const QJsonObject drawn{{"x", 176}, {"y", 58}, {"w", 176}, {"h", 230}};
    // In drawn the height is 100 * 576 / 250 = 230.4, kept as 230. For types 11 and 8 current is
    // the index a drag replaces; with type 5 a drag appends until max is reached. The two rows
    // without a drag check what becomes of the data handed in.
    const Case cases[] = {
        {"a privacy zone is added",
         5,
         QJsonObject{{"max", 4}, {"areas", QJsonArray{one}}},
         {{QPoint(75, 25), QPoint(150, 125)}},
         QJsonArray{one, drawn}},
        {"dragged up and left it is the same area",
         5,
         QJsonObject{{"max", 4}},
         {{QPoint(150, 125), QPoint(75, 25)}},
         QJsonArray{drawn}},
        {"a click draws nothing",
         5,
         QJsonObject{{"max", 4}},
         {{QPoint(75, 25), QPoint(76, 26)}},
         QJsonArray{}},
        {"no more than the maximum",
         5,
         QJsonObject{{"max", 1}, {"areas", QJsonArray{one}}},
         {{QPoint(75, 25), QPoint(150, 125)}},
         QJsonArray{one}},
        {"areas past the maximum are dropped",
         5,
         QJsonObject{{"max", 1}, {"areas", QJsonArray{one, one}}},
         {},
         QJsonArray{one}},
        {"an absurd maximum is capped", 5, QJsonObject{{"max", 100000}}, {}, QJsonArray{}},
        {"the chosen object rule is replaced, the others stay",
         11,
         QJsonObject{{"max", 32}, {"current", 0}, {"areas", QJsonArray{one, one}}},
         {{QPoint(150, 125), QPoint(75, 25)}},
         QJsonArray{drawn, one}},
        {"the current region is replaced",
         8,
         QJsonObject{{"max", 8}, {"current", 1}, {"areas", QJsonArray{one, one, one}}},
         {{QPoint(75, 25), QPoint(150, 125)}},
         QJsonArray{one, drawn, one}},
        {"a current region past the list is filled in",
         8,
         QJsonObject{{"max", 8}, {"current", 1}},
         {{QPoint(75, 25), QPoint(150, 125)}},
         QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}}, drawn}},
    };
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(showNewDrawing(pages, c.pageType, c.data));
        for (const Drag &d : c.drags)
            drag(pages, d.from, d.to);
        const QJsonObject data = drawingData(pages, c.pageType);
        EXPECT_EQ(data.value("areas").toArray(), c.areas)
            << QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString();
        // This is the real check of the row with max 100000: its areas are empty either way, and
        // the cap shows in the max handed back.
        EXPECT_LE(data.value("max").toInt(), 32);
    }
    // Region drawings lie half transparent over the picture; zones do not.
    EXPECT_EQ(overlayOpacity(pages), "0.5");
    ASSERT_TRUE(showNewDrawing(pages, 5, QJsonObject{{"max", 2}}));
    EXPECT_EQ(overlayOpacity(pages), "");
}

// The face (13) and person (12) rules: a drag is an area of four corners or a line from press to release,
// as the rule kind says, in the 704 x 576 frame.
TEST(PageDrawOverlay, DraggedRulesBecomeAreasOrLinesInTheReferenceFrame)
{
    struct Case
    {
        const char *why;
        int pageType;
        QJsonObject data;
        QPoint from, to;
        // Rule 0 fills areas and rule 1 fills lines. Both lists are compared in each case, so a
        // drag must leave the other list as it was.
        QJsonArray areas, lines;
    };
    auto corner = [](int x, int y) { return QJsonObject{{"x", x}, {"y", y}}; };
    // Corners run from top left over top right and bottom right to bottom left. The expected order
    // is the same whichever corner the drag began at.
    const QJsonArray stored{corner(10, 20), corner(40, 20), corner(40, 60), corner(10, 60)};
    // Canvas x 75 and 150 are 176 and 352 in the 704-wide frame; y 25 and 125 are 58 and 288.
    const QJsonArray drawn{corner(176, 58), corner(352, 58), corner(352, 288), corner(176, 288)};
    const QJsonObject line{{"x1", 1}, {"y1", 2}, {"x2", 3}, {"y2", 4}};
    const QJsonObject areaRules{{"rule", 0}, {"maxAreas", 8}, {"maxLines", 16}};
    const QJsonObject lineRules{{"rule", 1}, {"maxAreas", 8}, {"maxLines", 16}};
    auto with = [](QJsonObject o, const char *key, const QJsonValue &v) {
        o.insert(key, v);
        return o;
    };
    const QPoint a(75, 25), b(150, 125);
    // A full list behaves differently from the privacy zones: with maxAreas 1 and one area stored,
    // the drag replaces it and is not refused. Lines keep their direction, so pressing at (150,
    // 125) gives x1 352 and x2 176. In the last row the drag goes from a to a, a click that adds
    // nothing to the shortened list.
    const Case cases[] = {
        {"an area is added as its four corners", 13, with(areaRules, "areas", QJsonArray{stored}), a, b,
         QJsonArray{stored, drawn}, QJsonArray{}},
        {"dragged up and left it is the same area", 12, areaRules, b, a, QJsonArray{drawn}, QJsonArray{}},
        {"a line runs from press to release", 12, with(lineRules, "areas", QJsonArray{stored}), b, a,
         QJsonArray{stored}, QJsonArray{QJsonObject{{"x1", 352}, {"y1", 288}, {"x2", 176}, {"y2", 58}}}},
        {"a click draws no line", 13, lineRules, a, a + QPoint(1, 1), QJsonArray{}, QJsonArray{}},
        {"with every area drawn the last is drawn again", 13,
         with(with(areaRules, "maxAreas", 1), "areas", QJsonArray{stored}), a, b, QJsonArray{drawn},
         QJsonArray{}},
        {"rules past the counts are dropped", 12,
         with(with(with(lineRules, "maxAreas", 100000), "maxLines", 1), "lines", QJsonArray{line, line}), a, a,
         QJsonArray{}, QJsonArray{line}},
    };
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(showNewDrawing(pages, c.pageType, with(c.data, "ch", 3)));
        drag(pages, c.from, c.to);
        const QJsonObject data = drawingData(pages, c.pageType);
        const std::string text = QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(data.value("areas").toArray(), c.areas) << text;
        EXPECT_EQ(data.value("lines").toArray(), c.lines) << text;
        EXPECT_LE(data.value("maxAreas").toInt(), 16);
        EXPECT_EQ(data.value("ch").toInt(), 3) << "other keys go back as they came";
        // Also catches a figure left behind: after the mere click no rule is stored, so the canvas
        // has to be empty.
        EXPECT_EQ(paintedPixels(pages) > 0, !c.areas.isEmpty() || !c.lines.isEmpty());
    }
}

TEST(PageDrawOverlay, DraggedCellsBecomeGridBitsAndRectangleDataStaysRectangles)
{
    struct Case
    {
        const char *why;
        int pageType;
        QJsonObject data;
        QPoint from, to;
        QMap<int, int> bytes; // byte index -> value after the drag
    };
    const QJsonArray marked{255, 255};
    // 4 x 4 cells over the 300x250 canvas: 75 x 62.5 each.
    const Case cases[] = {
        {"a drag marks the cells it spans",
         6,
         QJsonObject{{"rows", 4}, {"cols", 4}},
         QPoint(10, 10),
         QPoint(160, 70),
         {{0, 0x77}, {1, 0}}},
        {"dragged up and left it spans the same cells",
         6,
         QJsonObject{{"rows", 4}, {"cols", 4}},
         QPoint(160, 70),
         QPoint(10, 10),
         {{0, 0x77}, {1, 0}}},
        {"a drag from a marked cell clears",
         16,
         QJsonObject{{"rows", 4}, {"cols", 4}, {"cells", marked}},
         QPoint(10, 10),
         QPoint(80, 70),
         {{0, 0xCC}, {1, 0xFF}}},
        // 18 x 22: cell (1, 3) has index 25, bit 1 of byte 3.
        {"one cell of a device grid",
         6,
         QJsonObject{{"rows", 18}, {"cols", 22}},
         QPoint(48, 21),
         QPoint(48, 21),
         {{0, 0}, {3, 2}}},
        // Rows 0-2 and columns 0-2 of 18 x 22: cells 0-2, 22-24 and 44-46.
        {"the light's area spans cells the same way",
         20,
         QJsonObject{{"rows", 18}, {"cols", 22}},
         QPoint(5, 5),
         QPoint(40, 30),
         {{0, 0x07}, {1, 0}, {2, 0xC0}, {3, 0x01}, {4, 0}, {5, 0x70}}},
        {"a grid past the area loses its last rows",
         6,
         QJsonObject{{"rows", 100}, {"cols", 40}},
         QPoint(299, 249),
         QPoint(299, 249),
         {{199, 0x80}}},
    };
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(showNewDrawing(pages, c.pageType, c.data));
        EXPECT_GT(paintedPixels(pages), 0) << "the grid lines";
        drag(pages, c.from, c.to);
        const QJsonObject data = drawingData(pages, c.pageType);
        const QJsonArray cells = data.value("cells").toArray();
        // 200 bytes are 1600 cells, and the list has that length whatever the grid. With 40
        // columns there is room for 40 of the 100 rows, so the last cell is 1599, bit 7 of byte
        // 199, or 0x80.
        ASSERT_EQ(cells.size(), 200);
        for (auto it = c.bytes.begin(); it != c.bytes.end(); ++it)
            EXPECT_EQ(cells.at(it.key()).toInt(), it.value()) << "byte " << it.key();
        EXPECT_EQ(data.value("rows").toInt() * data.value("cols").toInt() <= 1600, true);
        EXPECT_EQ(overlayOpacity(pages), "0.5");
    }

    // An area kept as rectangles is edited as rectangles; the PIR line goes back as it came.
    const QJsonArray line{QJsonObject{{"x", 0}, {"y", 0}}, QJsonObject{{"x", 704}, {"y", 576}}};
    // Type 16 had cells in the table above; the keys of the data decide which form it is edited
    // in.
    ASSERT_TRUE(showNewDrawing(pages, 16, QJsonObject{{"max", 4}, {"areas", QJsonArray{}}, {"line", line}}));
    const int lineOnly = paintedPixels(pages);
    EXPECT_GT(lineOnly, 0);
    drag(pages, QPoint(75, 25), QPoint(150, 125));
    const QJsonObject data = drawingData(pages, 16);
    EXPECT_EQ(data.value("areas").toArray(),
              (QJsonArray{QJsonObject{{"x", 176}, {"y", 58}, {"w", 176}, {"h", 230}}}));
    EXPECT_EQ(data.value("line").toArray(), line);
    EXPECT_FALSE(data.contains("cells"));
    EXPECT_GT(paintedPixels(pages), lineOnly) << "the line stays drawn with the new area";
}

TEST(PageDrawOverlay, ClearWordAndNewTypeRemoveTheOldDrawing)
{
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    ASSERT_TRUE(showDrawing(pages, 3, osdRecord()));
    ASSERT_GT(paintedPixels(pages), 0);

    // 65535 without the clear word is no drawing type and changes nothing.
    pages.js("SetVideoParam(65535, {})");
    EXPECT_GT(paintedPixels(pages), 0);
    pages.js("SetVideoParam(65535, 'closeVideo_doClear')");
    EXPECT_EQ(paintedPixels(pages), 0);
    EXPECT_EQ(pages.jsText("GetVideoParam(3)"), "");

    // A new type drops the old script's drawing and its mouse handling before its own runs.
    ASSERT_TRUE(showDrawing(pages, 3, osdRecord()));
    ASSERT_GT(paintedPixels(pages), 0);
    // With max 0 the new drawing can take no areas, so pixels after the drag below would have to
    // come from the OSD script still listening.
    ASSERT_TRUE(showDrawing(pages, 8, QJsonObject{{"max", 0}}));
    EXPECT_EQ(paintedPixels(pages), 0);
    EXPECT_EQ(pages.jsText("GetVideoParam(3)"), "");
    // A count of 5 after a change of type shows that the old drawing script was taken out and not
    // added to.
    EXPECT_EQ(
        pages.js("$id('drawFrame').contentWindow.document.querySelectorAll('head script').length").toInt(), 5)
        << "the four shared scripts and one drawing script";
    drag(pages, QPoint(10, 5), QPoint(160, 130));
    EXPECT_EQ(paintedPixels(pages), 0);

    // A type without a drawing draws nothing, and answers its data back unchanged.
    pages.js("SetVideoParam(15, {\"a\": 1})");
    EXPECT_EQ(paintedPixels(pages), 0);
    EXPECT_EQ(pages.jsText("GetVideoParam(15)"), "{\"a\":1}");
}

TEST(PageDrawOverlay, DraggedCountingLinesKeepTheirDrawingWay)
{
    struct Case
    {
        const char *why;
        QJsonObject data;
        QPoint from, to;
        QJsonArray lines;
    };
    const QJsonObject zero{{"x1", 0}, {"y1", 0}, {"x2", 0}, {"y2", 0}};
    const QJsonObject one{{"x1", 10}, {"y1", 20}, {"x2", 30}, {"y2", 40}};
    // Canvas (150, 125) is (352, 288) in the frame, (75, 25) is (176, 58).
    const QJsonObject drawn{{"x1", 352}, {"y1", 288}, {"x2", 176}, {"y2", 58}};
    // The chosen index is replaced and the lines around it stay. The click moves two pixels across
    // and one down, too short for a line. In the last row max 1 cuts the list to one line, and
    // index 3 lies outside it.
    const Case cases[] = {
        {"the chosen line is drawn from the press to the release",
         QJsonObject{{"max", 32}, {"current", 1}, {"lines", QJsonArray{one, zero, one}}}, QPoint(150, 125),
         QPoint(75, 25), QJsonArray{one, drawn, one}},
        {"a chosen line past the list is filled in", QJsonObject{{"max", 4}, {"current", 2}},
         QPoint(150, 125), QPoint(75, 25), QJsonArray{zero, zero, drawn}},
        {"a click draws nothing", QJsonObject{{"max", 4}, {"current", 0}, {"lines", QJsonArray{one}}},
         QPoint(75, 25), QPoint(77, 26), QJsonArray{one}},
        {"nothing is drawn without a chosen line", QJsonObject{{"max", 4}, {"lines", QJsonArray{one}}},
         QPoint(150, 125), QPoint(75, 25), QJsonArray{one}},
        {"a chosen line past the maximum draws nothing",
         QJsonObject{{"max", 1}, {"current", 3}, {"lines", QJsonArray{one, one}}}, QPoint(150, 125),
         QPoint(75, 25), QJsonArray{one}},
    };
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(showNewDrawing(pages, 14, c.data));
        drag(pages, c.from, c.to);
        const QJsonObject data = drawingData(pages, 14);
        EXPECT_EQ(data.value("lines").toArray(), c.lines)
            << QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString();
    }
    // The chosen line shows with its sides and the counting arrow; a line of no length shows nothing.
    ASSERT_TRUE(showNewDrawing(pages, 14,
                               QJsonObject{{"max", 2}, {"current", 0}, {"lines", QJsonArray{zero, zero}}}));
    EXPECT_EQ(paintedPixels(pages), 0);
    // Level at half height and 500 * 300 / 704 = 213 canvas pixels long, which gives the threshold
    // of 200 painted pixels its scale.
    const QJsonObject line{{"x1", 100}, {"y1", 288}, {"x2", 600}, {"y2", 288}};
    for (int direction : {0, 1}) {
        ASSERT_TRUE(showDrawing(
            pages, 14,
            QJsonObject{{"max", 2}, {"current", 0}, {"direction", direction}, {"lines", QJsonArray{line}}}));
        EXPECT_GT(paintedPixels(pages), 200) << direction;
    }
    // The loop ended with direction 1, and showing the same type again without a clear has to have
    // replaced the 0.
    EXPECT_EQ(drawingData(pages, 14).value("direction").toInt(), 1);
}

// The form may hand in new data while a figure is being dragged: the figure belonged to the old data, so
// its release adds nothing to the new.
TEST(PageDrawOverlay, NewDataDuringADragDropsTheFigureUnderWay)
{
    struct Case
    {
        const char *why;
        int pageType;
        QJsonObject data;
        const char *list;
    };
    const Case cases[] = {
        {"rectangles", 5, QJsonObject{{"max", 4}}, "areas"},
        {"crossing lines", 9, QJsonObject{{"current", 0}}, "lines"},
        {"rule areas", 13, QJsonObject{{"rule", 0}, {"maxAreas", 8}, {"maxLines", 8}}, "areas"},
        {"counting lines", 14, QJsonObject{{"max", 4}, {"current", 0}}, "lines"},
    };
    PageHarness pages;
    ASSERT_TRUE(startVideoPage(pages));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(showNewDrawing(pages, c.pageType, c.data));
        // The drag is spelled out here because drag() would release before the new data could come
        // in.
        const QPoint origin = overlayOrigin(pages);
        QWidget *w = &pages.view;
        sendMove(w, origin + QPoint(75, 25));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, origin + QPoint(75, 25));
        sendMove(w, origin + QPoint(150, 125));
        EXPECT_GT(paintedPixels(pages), 0) << "the figure shows while it is dragged";
        // Sent while the button is down and with the same type, so the drawing script and its
        // mouse handling stay in place and must let go of the figure themselves.
        pages.js(QString("SetVideoParam(%1, %2)")
                     .arg(c.pageType)
                     .arg(QString::fromUtf8(QJsonDocument(c.data).toJson(QJsonDocument::Compact))));
        EXPECT_EQ(paintedPixels(pages), 0);
        sendMove(w, origin + QPoint(160, 130));
        // From (75, 25) to (160, 130) is far more than a click, so a figure still held would be
        // stored at this release.
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, origin + QPoint(160, 130));
        const QJsonObject data = drawingData(pages, c.pageType);
        EXPECT_EQ(data.value(c.list).toArray(), QJsonArray{})
            << QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(paintedPixels(pages), 0);
    }
}
