// The face pages' grids and pop-ups as the operator works them under the X server: compare pictures picked
// and taken out, result tiles titled and filtered by name, the group list's all item, and the picture
// source dialog; presses come from the X pointer.
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

#include "FacePageFixture.h"
#include "face/AddOptionDialog.h"
#include "face/AlarmGrpWidget.h"
#include "face/FaceOperateObj.h"
#include "face/KXComparePicWidget.h"
#include "face/KXFaceID.h"
#include "face/KXFaceImageWidget.h"
#include "face/KXSearchPicWidget.h"
#include "support/DevsimDevice.h"
#include "support/PageShot.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFacePicWidget.h"

namespace {

using kxdev_test::waitFor;
using kxface_test::jpegBase64;

const QSize kPicture(40, 50);

// Keeps the order of the tiles, so comparing the result checks their order as well as their text.
QStringList titles(const QList<KXFaceImageWidget *> &tiles)
{
    QStringList out;
    for (KXFaceImageWidget *tile : tiles)
        out << tile->getTitleText();
    return out;
}

// Presses are aimed at the picture inside the tile, away from the tile's other parts. The result
// is null if the tile has no such child.
QWidget *pictureOf(KXFaceImageWidget *tile)
{
    return tile->findChild<KXFacePicWidget *>(QStringLiteral("m_pWidgetPic"));
}

// The language, the double click interval and the two statics are shared by the whole process.
// TearDown undoes the first two; the statics keep the values set here.
class FaceGrids : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        KXFaceID::s_bFaceSearch = true;
        FaceOperateObj::s_EngineType = 0;
        // The operator's clicks on one place follow each other too slowly to make a double click.
        m_doubleClick = QApplication::doubleClickInterval();
        // At 1 ms, two presses on the same check box count as two single clicks. The old value is
        // saved first so that TearDown can put it back for other tests.
        QApplication::setDoubleClickInterval(1);
    }
    void TearDown() override
    {
        QApplication::setDoubleClickInterval(m_doubleClick);
        m_pointer.stop();
        UnInitXmlLanguage();
    }

    /** Shows grid as a window of its own, wide enough for three tiles in a row. */
    void showWindow(QWidget *grid)
    {
        grid->setWindowFlag(Qt::FramelessWindowHint);
        grid->move(30, 30);
        grid->resize(620, 300);
        grid->show();
        // The pointer and the screenshots need the window to be on screen. A failed ASSERT ends
        // only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    }

    kxtest::XPointer m_pointer;
    // Only a starting value: SetUp replaces it with the application's own interval.
    int m_doubleClick = 400;
};

TEST_F(FaceGrids, ComparePicturesArePickedByPressAndTakenOutWithoutRenumbering)
{
    KXComparePicWidget grid;
    QSignalSpy finished(&grid, &KXComparePicWidget::addPicFinish);
    QSignalSpy selected(&grid, &KXComparePicWidget::picSelReq);
    QList<QJsonObject> records;
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200)};
    // The ids 70 to 72 differ from the titles 1 to 3, so a mix-up of the two would show in the
    // checks below.
    for (int i = 0; i < 3; ++i)
        records << QJsonObject{{"Id", 70 + i}, {"Image1", jpegBase64(kPicture, colours[i])}};
    grid.AddPicWidget(records);
    // The signal comes once for the whole call, not once for each of the three pictures.
    EXPECT_EQ(finished.count(), 1);
    showWindow(&grid);
    QList<KXFaceImageWidget *> tiles = grid.tiles();
    ASSERT_EQ(titles(tiles), (QStringList{"1", "2", "3"}));
    // On screen the tiles stand in list order, left to right, each showing its own picture.
    EXPECT_LT(tiles[0]->mapToGlobal(QPoint()).x(), tiles[1]->mapToGlobal(QPoint()).x());
    EXPECT_LT(tiles[1]->mapToGlobal(QPoint()).x(), tiles[2]->mapToGlobal(QPoint()).x());
    const kxtest::PageShot shot = kxtest::PageShot::take(&grid);
    for (int i = 0; i < 3; ++i) {
        QWidget *picture = pictureOf(tiles[i]);
        // The region is 10 by 10 pixels around the picture's centre, so pixel (5, 5) is the centre
        // itself.
        const QImage middle =
            shot.region(QRect(picture->mapToGlobal(picture->rect().center()) - QPoint(5, 5), QSize(10, 10)));
        const QColor seen = middle.pixelColor(5, 5);
        // Red and blue are enough to tell the three apart: (200, 30), (30, 30) and (30, 200). The
        // tolerance of 20 leaves room for scaling and JPEG loss, and is far below the 170 between
        // a high and a low value.
        EXPECT_NEAR(seen.red(), colours[i].red(), 20) << i;
        EXPECT_NEAR(seen.blue(), colours[i].blue(), 20) << i;
    }

    // A right press changes nothing; left presses on pictures 1 and 3 check them.
    ASSERT_TRUE(m_pointer.pointTo(kxtest::XPointer::centreOf(pictureOf(tiles[0])), {"click", "3"}));
    // Lets pending events run, so that the checks after it do not pass merely because the press
    // has not been handled.
    QTest::qWait(0);
    EXPECT_FALSE(tiles[0]->isSel());
    EXPECT_EQ(selected.count(), 0);
    ASSERT_TRUE(m_pointer.click(pictureOf(tiles[0])));
    // Waiting here before the next press ties the first recorded signal to picture 1.
    ASSERT_TRUE(waitFor([&] { return selected.count() == 1; }));
    ASSERT_TRUE(m_pointer.click(pictureOf(tiles[2])));
    ASSERT_TRUE(waitFor([&] { return selected.count() == 2; }));
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(tiles[0]->isSel() && tiles[2]->isSel() && !tiles[1]->isSel());

    QList<QJsonObject> all;
    // The flag decides what is collected: false gives all three records, true only the two checked
    // ones.
    grid.getSelPic(all, false);
    EXPECT_EQ(all.size(), 3);
    QList<QJsonObject> checked;
    grid.getSelPic(checked, true);
    EXPECT_EQ(checked.size(), 2);

    QList<QJsonObject> removed;
    grid.delSelPic(removed);
    ASSERT_EQ(removed.size(), 2);
    QList<int> removedIds{removed[0].value("Id").toInt(), removed[1].value("Id").toInt()};
    // Sorted because the order in which the records are handed back is not part of what is tested.
    std::sort(removedIds.begin(), removedIds.end());
    EXPECT_EQ(removedIds, (QList<int>{70, 72}));
    tiles = grid.tiles();
    // The tile left over keeps title 2 and its record 71; taking out its neighbours does not turn
    // it into 1.
    EXPECT_EQ(titles(tiles), QStringList{"2"});
    QList<QJsonObject> left;
    grid.getSelPic(left, false);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].value("Id").toInt(), 71);

    // A second press unchecks; select-all of already checked tiles emits nothing more.
    grid.setAllPicChkStates(true);
    // Counted after the first call, since checking the remaining tile may emit a signal of its
    // own.
    const int after = selected.count();
    grid.setAllPicChkStates(true);
    EXPECT_EQ(selected.count(), after);

    // An empty list still replaces the old content: the last tile goes, and the finish signal
    // comes a second time.
    grid.AddPicWidget({});
    EXPECT_TRUE(grid.tiles().isEmpty());
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(FaceGrids, ResultTilesShowTimeChannelAndSimilarityAndOpenOnPress)
{
    KXSearchPicWidget grid;
    QSignalSpy clicks(&grid, &KXSearchPicWidget::picClickReq);
    QSignalSpy selected(&grid, &KXSearchPicWidget::picSelReq);
    // Seconds since the epoch, here 2023-11-14 22:13:20 in UTC.
    const quint32 taken = 1700000000;
    // The first id is beyond 32 bits (at most 4294967295) but exact as a double, which holds whole
    // numbers up to 2^53. The second record has no time, no similarity and an unreadable picture,
    // and must still get a tile.
    grid.AddPicWidget({QJsonObject{{"FaceImage", jpegBase64(kPicture, Qt::red)},
                                   {"StartTime", double(taken)},
                                   {"Chn", 0},
                                   {"UUId", 9000000001.0},
                                   {"Similarity", 87.5}},
                       QJsonObject{{"FaceImage", QStringLiteral("not a picture")}, {"Chn", 2}, {"UUId", 5}}});
    showWindow(&grid);
    QList<KXFaceImageWidget *> tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 2);
    const QString local =
        QDateTime::fromSecsSinceEpoch(taken, Qt::UTC).toLocalTime().toString("yyyy-MM-dd hh:mm:ss");
    EXPECT_EQ(tiles[0]->getTitleText(), local);
    // Holds only where the local zone differs from UTC. Without that difference the title check
    // above could not tell local time from UTC.
    EXPECT_NE(local, QDateTime::fromSecsSinceEpoch(taken, Qt::UTC).toString("yyyy-MM-dd hh:mm:ss"));
    // Channels count from 0 in the record and from 1 on screen: 0 becomes Ch1, and 2 becomes Ch3
    // on the other tile.
    EXPECT_EQ(tiles[0]->findChild<QLabel *>("m_pLabCh")->text(), QStringLiteral("Ch1"));
    EXPECT_EQ(tiles[0]->findChild<QLabel *>("m_pLabSimilarity")->text(), QStringLiteral("87.5%"));
    // A record without a similarity leaves the label blank instead of showing a zero.
    EXPECT_EQ(tiles[1]->findChild<QLabel *>("m_pLabSimilarity")->text(), QString());
    EXPECT_EQ(tiles[1]->findChild<QLabel *>("m_pLabCh")->text(), QStringLiteral("Ch3"));

    // Page mode: a press opens the result and leaves its box alone.
    ASSERT_TRUE(m_pointer.click(pictureOf(tiles[0])));
    ASSERT_TRUE(waitFor([&] { return clicks.count() == 1; }));
    // Compared as 64 bits, so an id cut down to an int on its way to the signal would fail here.
    EXPECT_EQ(clicks.at(0).at(0).toLongLong(), 9000000001LL);
    EXPECT_FALSE(tiles[0]->isSel());
    EXPECT_EQ(selected.count(), 0);

    // Humans and vehicles: "CH" with "Chn" + 1.
    grid.AddHVPicWidget({QJsonObject{{"ObjectImage", jpegBase64(kPicture, Qt::green)},
                                     {"StartTime", double(taken)},
                                     {"Chn", 3},
                                     {"UUId", 77}}});
    // The call replaced the two face tiles, so the list has to be fetched again before any tile is
    // used.
    tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->findChild<QLabel *>("m_pLabCh")->text(), QStringLiteral("CH4"));
    EXPECT_EQ(tiles[0]->getTitleText(), local);
    const kxtest::PageShot shot = kxtest::PageShot::take(&grid);
    EXPECT_EQ(shot.legibilityFaults(), QStringList());
}

TEST_F(FaceGrids, NameFilterHidesTilesThatKeepTheirPlace)
{
    KXSearchPicWidget grid;
    QSignalSpy clicks(&grid, &KXSearchPicWidget::picClickReq);
    QSignalSpy selected(&grid, &KXSearchPicWidget::picSelReq);
    grid.AddGrpFacePic({QJsonObject{{"Name", "Anna"}, {"Image1", jpegBase64(kPicture, Qt::red)}},
                        QJsonObject{{"Name", "Bob"}, {"Image1", jpegBase64(kPicture, Qt::green)}},
                        QJsonObject{{"Name", "JOANNE"}, {"Image1", jpegBase64(kPicture, Qt::blue)}}});
    showWindow(&grid);
    const QList<KXFaceImageWidget *> tiles = grid.tiles();
    ASSERT_EQ(titles(tiles), (QStringList{"Anna", "Bob", "JOANNE"}));

    // A library face is picked by a press and opens nothing.
    ASSERT_TRUE(m_pointer.click(pictureOf(tiles[1])));
    ASSERT_TRUE(waitFor([&] { return selected.count() == 1; }));
    EXPECT_TRUE(tiles[1]->isSel());
    // The selection signal has already arrived by now, so the press was handled and a count of 0
    // means that it opened nothing.
    EXPECT_EQ(clicks.count(), 0);

    // The match ignores case and may lie inside the name: "ann" is found in Anna and in JOANNE,
    // but not in Bob.
    grid.compareName(QStringLiteral("ann"));
    EXPECT_TRUE(waitFor([&] { return !tiles[1]->isVisible(); }));
    EXPECT_TRUE(tiles[0]->isVisible());
    EXPECT_TRUE(tiles[2]->isVisible());
    // Filtering only hides: the same three tile pointers come back in the same order.
    EXPECT_EQ(grid.tiles(), tiles);
    const kxtest::PageShot shot = kxtest::PageShot::take(&grid);
    // One label for each of the two tiles still on show; the hidden tile's label is not counted.
    EXPECT_EQ(shot.named("m_pLabTime").size(), 2);
    // A hidden checked tile is still handed back.
    QList<QJsonObject> picked;
    // Called without the flag, this gives only the checked record, one of three.
    grid.getSelPic(picked);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].value("Name").toString(), QStringLiteral("Bob"));

    // An empty filter matches every name, so Bob comes back.
    grid.compareName(QString());
    EXPECT_TRUE(waitFor([&] { return tiles[1]->isVisible(); }));
}

/** Where the list draws row's check box, in global coordinates. */
QPoint checkBoxOf(QListWidget *list, int row)
{
    // The list's own style works out the box from the same kind of option it draws with, so no
    // pixel offset is fixed here. The row must exist, because item() returns null otherwise and
    // its text is read below.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(row));
    // The style has to be told that the row has a check box and a text, since the layout of the
    // row depends on both.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = list->item(row)->text();
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    return list->viewport()->mapToGlobal(box.center());
}

// Aims 60 pixels in from the row's left edge, past the check box, so that the press lands on the
// row without toggling it.
QPoint textOf(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    return list->viewport()->mapToGlobal(QPoint(rect.left() + 60, rect.center().y()));
}

TEST_F(FaceGrids, GroupListKeepsTheAllItemInStep)
{
    AlarmGrpWidget groups;
    QList<qint64> ids;
    groups.getCheckedItems(ids);
    EXPECT_TRUE(ids.isEmpty());
    // The groups are given as 7, 2, 4 but listed by id below the all item: row 1 is Staff (2), row
    // 2 Blocked (4) and row 3 Visitors (7).
    groups.updateAlarmGrpItem({{7, QJsonObject{{"Name", "Visitors"}}},
                               {2, QJsonObject{{"Name", "Staff"}}},
                               {4, QJsonObject{{"Name", "Blocked"}}}});
    QListWidget *list = groups.list();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Staff"));
    EXPECT_EQ(list->item(3)->text(), QStringLiteral("Visitors"));
    groups.getCheckedItems(ids);
    // New groups start checked, and the all item adds no id of its own.
    EXPECT_EQ(ids, (QList<qint64>{2, 4, 7}));
    groups.move(40, 40);
    groups.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&groups));
    // Starts from a fresh list each time, so ids from an earlier call cannot mix with the new
    // ones.
    const auto checkedIds = [&] {
        QList<qint64> out;
        groups.getCheckedItems(out);
        return out;
    };
    QListWidgetItem *all = list->item(0);

    // Unchecking row 2 takes out id 4 and the all item's check with it. Checking the row again
    // makes the set complete, which checks the all item too.
    ASSERT_TRUE(m_pointer.clickAt(checkBoxOf(list, 2)));
    ASSERT_TRUE(waitFor([&] { return all->checkState() == Qt::Unchecked; }));
    EXPECT_EQ(checkedIds(), (QList<qint64>{2, 7}));
    ASSERT_TRUE(m_pointer.clickAt(checkBoxOf(list, 2)));
    ASSERT_TRUE(waitFor([&] { return all->checkState() == Qt::Checked; }));

    // The all item is checked at this point, so pressing its box clears every group, and the next
    // press checks them all again.
    ASSERT_TRUE(m_pointer.clickAt(checkBoxOf(list, 0)));
    ASSERT_TRUE(waitFor([&] { return checkedIds().isEmpty(); }));
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    ASSERT_TRUE(m_pointer.clickAt(checkBoxOf(list, 0)));
    ASSERT_TRUE(waitFor([&] { return checkedIds() == QList<qint64>{2, 4, 7}; }));

    // After a group unchecked the all item, its text changes nothing and its box checks every group.
    ASSERT_TRUE(m_pointer.clickAt(checkBoxOf(list, 3)));
    ASSERT_TRUE(waitFor([&] { return all->checkState() == Qt::Unchecked; }));
    // Shows that the press on the text has arrived. Without it, unchanged ids could simply mean
    // that the press was still under way.
    QSignalSpy clicked(list, &QListWidget::itemClicked);
    ASSERT_TRUE(m_pointer.clickAt(textOf(list, 0)));
    ASSERT_TRUE(waitFor([&] { return clicked.count() == 1; }));
    // Still without 7, which the press on row 3 unchecked.
    EXPECT_EQ(checkedIds(), (QList<qint64>{2, 4}));
    ASSERT_TRUE(m_pointer.clickAt(checkBoxOf(list, 0)));
    ASSERT_TRUE(waitFor([&] { return checkedIds() == QList<qint64>{2, 4, 7}; }));
    const kxtest::PageShot shot = kxtest::PageShot::take(&groups);
    EXPECT_EQ(shot.legibilityFaults(), QStringList());
}

TEST_F(FaceGrids, PictureSourceDialogEndsOnAButtonOrLeavesNoChoice)
{
    // A null button stands for closing the dialog without a choice. Both buttons end it with 1 and
    // differ only in the option, 0 or 1; closing gives -1 for both values, where QDialog::Rejected
    // would be 0.
    struct Case
    {
        const char *button;
        int result;
        int option;
    };
    for (const Case &c : {Case{"m_pBtnLocal", 1, 0}, Case{"m_pBtnCaptrue", 1, 1}, Case{nullptr, -1, -1}}) {
        // The option is read from content after exec() has returned, so content must still exist
        // once the dialog has closed.
        auto *content = new AddOptionDialog();
        Dialog_Base frame(content, LoadStringFromID(628), nullptr);
        int result = 99;
        // Queued before exec(), which blocks until the dialog ends; the lambda then runs inside
        // the dialog's own event loop. The references it captures stay valid because exec()
        // returns within the same pass.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            if (c.button) {
                auto *button = content->findChild<QPushButton *>(c.button);
                ASSERT_TRUE(button != nullptr);
                EXPECT_FALSE(button->text().isEmpty());
                EXPECT_TRUE(m_pointer.click(button));
            } else {
                frame.reject();
            }
        });
        result = frame.exec();
        // A null button name must not be streamed as a C string, so the closing case is given a
        // word of its own.
        EXPECT_EQ(result, c.result) << (c.button ? c.button : "closed");
        EXPECT_EQ(content->m_nOption, c.option) << (c.button ? c.button : "closed");
    }
}

} // namespace
