// The face search page of a devsim device as the operator works it under the X server: searches of today
// by the checked channels and groups (what the device receives, from devsim's face log), pages of 30 with
// the page buttons and a typed page, humans and vehicles, a clicked result's picture, its record played
// in the playback panel for ten seconds, refused by the device, or ended by Stop while a relay limit runs,
// and the large playback window opened on the result, drawing and playing its record.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "FacePageFixture.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDeviceList.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "face/FaceOperateObj.h"
#include "face/KXFaceID.h"
#include "face/KXFaceImageWidget.h"
#include "face/KXFacePlaybackWidget.h"
#include "face/KXSearchPicWidget.h"
#include "face/SelChannelWidget.h"
#include "kxcommon/TimeScale.h"
#include "playback/Widget_Playback_Fisheye.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Video.h"
#include "playback/_recfile_info_t.h"
#include "preview/PreviewDevList.h"
#include "settings/DataBaseWrap.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ClientStyleSheet.h"
#include "support/DevsimDevice.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "widgets/KXFacePicWidget.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_Popup.h"

namespace {

using kxdev_test::waitFor;
using kxface_test::jsonLines;

constexpr qint64 kFirstSnap = 5000;

/** The still upper part of devsim's picture, above its moving bar. */
QImage upper(const QImage &picture)
{
    return picture.copy(0, 0, picture.width(), picture.height() * 2 / 3 - 8);
}

/** A date-time as devsim logs it in a playback open: year (low byte first), month, day, hour, minute,
 *  second, in hex. */
QString dateTimeHex(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return QString::asprintf("%02X%02X%02X%02X%02X%02X%02X", d.year() & 0xff, d.year() >> 8, d.month(),
                             d.day(), tm.hour(), tm.minute(), tm.second());
}

/** A device date-time's time of day, "hh:mm:ss". */
QString timeOfDay(const DateTime &t)
{
    return QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

/** "BEGIN-END" of a logged playback open ("121 SUB HEX": begin at byte 12, end at byte 20). */
QString openSpan(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    return parts.size() == 3 ? parts[2].mid(24, 14) + '-' + parts[2].mid(40, 14) : QString();
}

class FaceSearchPage : public kxface_test::FacePageFixture
{
protected:
    KXFacePlaybackWidget *panel() const { return find<KXFacePlaybackWidget>("m_pVideo"); }
    /** The picture of result tile i, once the grid has laid its tiles out. */
    QWidget *resultPicture(int i) const
    {
        const QList<KXFaceImageWidget *> tiles = grid()->tiles();
        if (i >= tiles.size())
            return nullptr;
        waitFor([&] {
            return tiles.size() < 2 || tiles.at(1)->geometry().left() > tiles.at(0)->geometry().left();
        });
        return tiles.at(i)->findChild<KXFacePicWidget *>("m_pWidgetPic");
    }
    QList<qint64> shownIds() const
    {
        QList<qint64> out;
        for (KXFaceImageWidget *tile : grid()->tiles())
            out << tile->m_id;
        return out;
    }
    /** A face result's "StartTime", seconds since 1970 UTC. */
    QDateTime resultTime(qint64 id) const
    {
        return QDateTime::fromSecsSinceEpoch(
            qint64(service->getJsonObjForID(id).value("StartTime").toDouble()), Qt::UTC);
    }
    /** Clicks widget and waits until the page's wait dialog has come and gone, and done holds. */
    bool clickAndWait(QWidget *widget, const std::function<bool()> &done)
    {
        return m_pointer.click(widget) && waitFor([&] { return !page->isWaiting() && done(); }, 30000);
    }
};

TEST_F(FaceSearchPage, SearchOfTodayCarriesTheChoiceAndPagesThirtyAtATime)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    auto *pageLabel = find<QLabel>("m_pLabPage");
    auto *pageField = find<QLineEdit>("m_pEditPage");

    ASSERT_TRUE(
        clickAndWait(find<QPushButton>("m_pBtnSearch"), [&] { return grid()->tiles().size() == 30; }));
    const QList<QJsonObject> searches = logOf("AI_searchSnapedFaces");
    ASSERT_EQ(searches.size(), 1);
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(searches[0], (QJsonObject{{"MsgId", "VMS"},
                                        {"StartTime", day + " 00:00:00"},
                                        {"EndTime", day + " 23:59:59"},
                                        {"AlarmGroup", QJsonArray{1, 2, 3}},
                                        {"Chn", QJsonArray{0, 1, 2, 3}},
                                        {"Similarity", -1},
                                        {"WithRecord", 1},
                                        {"Engine", 0},
                                        {"count", 0}}));
    EXPECT_EQ(pageLabel->text(), QStringLiteral("/2"));
    EXPECT_EQ(pageField->text(), QStringLiteral("1"));
    EXPECT_EQ(shownIds().first(), kFirstSnap);

    // Next shows the 31st; Next on the last page sends nothing.
    ASSERT_TRUE(clickAndWait(find<SSToolButton>("m_pBtnNext"), [&] { return grid()->tiles().size() == 1; }));
    EXPECT_EQ(shownIds(), QList<qint64>{kFirstSnap + 30});
    EXPECT_EQ(pageField->text(), QStringLiteral("2"));
    const int asked = jsonLines(facelog()).size();
    ASSERT_TRUE(m_pointer.click(find<SSToolButton>("m_pBtnNext")));
    ASSERT_TRUE(
        clickAndWait(find<SSToolButton>("m_pBtnFirst"), [&] { return grid()->tiles().size() == 30; }));
    EXPECT_EQ(pageField->text(), QStringLiteral("1"));
    EXPECT_EQ(logOf("AI_getSnapedFacesById").size(), 3)
        << "one request per page shown, none for Next on the last";
    EXPECT_GT(jsonLines(facelog()).size(), asked);

    // A page number far past the end goes to the last page.
    ASSERT_TRUE(m_pointer.click(pageField));
    ASSERT_TRUE(m_pointer.xdotool({"key", "ctrl+a", "type", "666666666"}));
    ASSERT_TRUE(waitFor([&] { return pageField->text() == QStringLiteral("666666666"); }));
    ASSERT_TRUE(m_pointer.xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return !page->isWaiting() && grid()->tiles().size() == 1; }, 30000));
    EXPECT_EQ(shownIds(), QList<qint64>{kFirstSnap + 30});
    EXPECT_EQ(page->currentPage(), 1);
    EXPECT_EQ(pageField->text(), QStringLiteral("2"));

    const kxtest::PageShot shot = kxtest::PageShot::take(page.get());
    EXPECT_EQ(shot.faults({"m_pSearchPic", "m_pLabPage", "m_pBtnSearch"}), QStringList());
    EXPECT_EQ(shot.legibilityFaults().join('\n').toStdString(), "");
}

TEST_F(FaceSearchPage, ChannelChooserSelectAllAndAGroupLeftOut)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    auto *chooser = find<SelChannelWidget>("SelChannelWidget");
    ASSERT_TRUE(chooser != nullptr);
    QList<int> rows;
    chooser->getChkChannels(rows);
    EXPECT_EQ(rows, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(chooser->allBox()->isChecked());

    ASSERT_TRUE(m_pointer.click(find<QPushButton>("m_pBtnChannels")));
    ASSERT_TRUE(waitFor([&] { return chooser->isVisible(); }));
    ASSERT_TRUE(
        m_pointer.clickAt(chooser->allBox()->mapToGlobal(QPoint(8, chooser->allBox()->height() / 2))));
    ASSERT_TRUE(waitFor([&] {
        QList<int> now;
        chooser->getChkChannels(now);
        return now.isEmpty();
    }));
    // Clearing one row leaves the box as it is; the box then checks every row again.
    chooser->hide();
    ASSERT_TRUE(m_pointer.click(find<QPushButton>("m_pBtnSearch")));
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(626)); }));
    EXPECT_TRUE(logOf("AI_searchSnapedFaces").isEmpty());
    chooser->allBox()->click();
    rows.clear();
    chooser->getChkChannels(rows);
    EXPECT_EQ(rows, (QList<int>{0, 1, 2, 3}));
    chooser->list()->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(chooser->allBox()->isChecked());

    ASSERT_TRUE(clickAndWait(find<QPushButton>("m_pBtnSearch"), [&] { return !grid()->tiles().isEmpty(); }));
    const QList<QJsonObject> searches = logOf("AI_searchSnapedFaces");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].value("Chn").toArray(), (QJsonArray{0, 1, 3}));
}

TEST_F(FaceSearchPage, HumansAndVehiclesAskBothTypesAndShowTheClickedDetail)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    auto *human = find<QRadioButton>("m_pRadHuman");
    ASSERT_TRUE(m_pointer.clickAt(human->mapToGlobal(QPoint(8, human->height() / 2))));
    ASSERT_TRUE(waitFor([&] { return !KXFaceID::s_bFaceSearch; }));
    EXPECT_FALSE(find<QPushButton>("m_pBtnAlarmGrp")->isVisible());
    ASSERT_TRUE(
        clickAndWait(find<QPushButton>("m_pBtnSearchHV"), [&] { return grid()->tiles().size() == 30; }));
    const QList<QJsonObject> searches = logOf("AI_searchSnapedObjects");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].value("Type").toArray(), (QJsonArray{1, 2}));
    EXPECT_FALSE(searches[0].contains("AlarmGroup"));

    KXFaceImageWidget *second = grid()->tiles().at(1);
    const QJsonObject record = service->getHVJsonObjForID(second->m_id);
    ASSERT_FALSE(record.isEmpty());
    ASSERT_TRUE(m_pointer.click(resultPicture(1)));
    auto *channelField = find<QLineEdit>("m_pEditCh");
    ASSERT_TRUE(waitFor([&] { return !channelField->text().isEmpty(); }));
    EXPECT_EQ(channelField->text(), QStringLiteral("CH%1").arg(record.value("Chn").toInt() + 1));
    EXPECT_EQ(find<QLineEdit>("m_pEditType")->text(),
              record.value("Type").toInt() == 1 ? QStringLiteral("Human") : QStringLiteral("Vehicle"));
    EXPECT_EQ(find<KXFacePicWidget>("m_pHVPicWidget")->m_picData,
              dumped(QStringLiteral("scene_%1.jpg").arg(second->m_id)));
    EXPECT_TRUE(panel()->playButton()->isEnabled());

    // Only Vehicle: [2].
    find<QCheckBox>("m_pChkHuman")->setChecked(false);
    ASSERT_TRUE(clickAndWait(find<QPushButton>("m_pBtnSearchHV"), [] { return true; }));
    ASSERT_TRUE(waitFor([&] { return logOf("AI_searchSnapedObjects").size() == 2; }));
    EXPECT_EQ(logOf("AI_searchSnapedObjects").at(1).value("Type").toArray(), QJsonArray{2});
}

TEST_F(FaceSearchPage, AResultsRecordPlaysInThePanelAndEndsBackOnItsPicture)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    ASSERT_TRUE(
        clickAndWait(find<QPushButton>("m_pBtnSearch"), [&] { return grid()->tiles().size() == 30; }));
    KXFaceImageWidget *tile = grid()->tiles().at(2);
    ASSERT_TRUE(m_pointer.click(resultPicture(2)));
    KXFacePlaybackWidget *video = panel();
    ASSERT_TRUE(waitFor([&] { return !video->pictureWidget()->m_picData.isEmpty(); }));
    qint64 shownId = -1;
    for (qint64 id = kFirstSnap; id < kFirstSnap + kSnapshots; ++id)
        if (dumped(QStringLiteral("scene_%1.jpg").arg(id)) == video->pictureWidget()->m_picData)
            shownId = id;
    EXPECT_EQ(shownId, tile->m_id);

    ASSERT_TRUE(m_pointer.click(video->playButton()));
    ASSERT_TRUE(waitFor([&] { return video->m_bPlaying; }));
    EXPECT_TRUE(video->videoWidget()->isVisible());
    EXPECT_FALSE(video->pictureWidget()->isVisible());
    EXPECT_FALSE(video->relayTimer()->isActive());
    // The record of the result's channel: its still upper part as devsim's source has it.
    const int chn = service->getJsonObjForID(tile->m_id).value("Chn").toInt();
    Widget_Video *surface = video->videoWidget();
    const QString sourceFile =
        QDir(m_dir.filePath("source")).filePath(QStringLiteral("ch%1_main.h264").arg(chn));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(sourceFile); }));
    const QImage source = kxdev_test::ffmpegFrame(sourceFile, surface->width(), surface->height());
    ASSERT_FALSE(source.isNull());
    EXPECT_TRUE(waitFor([&] {
        return kxdev_test::psnr(upper(kxdev_test::grabWindow(surface)), upper(source)) >= 30;
    })) << "PSNR "
        << kxdev_test::psnr(upper(kxdev_test::grabWindow(surface)), upper(source));
    // While it plays, a result click is refused.
    ASSERT_TRUE(m_pointer.click(resultPicture(0)));
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(625)); }));
    // Ten seconds of record, then "file play end" brings the picture back.
    ASSERT_TRUE(waitFor([&] { return !video->m_bPlaying; }, 60000));
    EXPECT_TRUE(video->pictureWidget()->isVisible());
    EXPECT_TRUE(video->playButton()->isEnabled());
    // The one open asked the device for the snapshot's time to ten seconds later; the device's end of that
    // span ended the play, not a Stop.
    const QDateTime start = resultTime(tile->m_id);
    const QStringList opens = dev.requests(121);
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(openSpan(opens[0]), dateTimeHex(start) + '-' + dateTimeHex(start.addSecs(10)));
    EXPECT_FALSE(video->stopButton()->isEnabled());
}

TEST_F(FaceSearchPage, TheLargeWindowSearchesTheResultsRecordAndOpensOnlyOnce)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    ASSERT_TRUE(
        clickAndWait(find<QPushButton>("m_pBtnSearch"), [&] { return grid()->tiles().size() == 30; }));
    KXFaceImageWidget *tile = grid()->tiles().at(4);
    ASSERT_TRUE(m_pointer.click(resultPicture(4)));
    KXFacePlaybackWidget *video = panel();
    ASSERT_TRUE(waitFor([&] { return video->fullScreenButton()->isEnabled(); }));
    const QDateTime start = resultTime(tile->m_id);
    // The fifth snapshot, in the first of devsim's ten-minute record files (08:00 to 08:10).
    ASSERT_EQ(start, morning().addSecs(4 * 60));
    const int chn = service->getJsonObjForID(tile->m_id).value("Chn").toInt();

    // The window runs modally inside the button's click: it is looked at, and closed, from its own loop.
    struct Seen
    {
        QString sourceFile; ///< devsim's video of the result's channel
        int popupsBefore = 0;
        int opensBefore = 0;
        bool opened = false;
        bool faceMode = false;
        QSize size;
        QDateTime snapshot;
        QStringList asked;
        QStringList drawn;
        QStringList popups; ///< from the click that opened the window until it is closed
        bool playing = false;
        QString playImage;
        QString played; ///< the span of the device's last playback open
        double psnr = 0;
        QStringList secondOpen;
        bool closed = false;
    };
    const auto watchWindow = [&](Seen &seen, int channel) {
        seen.sourceFile =
            QDir(m_dir.filePath("source")).filePath(QStringLiteral("ch%1_main.h264").arg(channel));
        seen.popupsBefore = popups().size();
        seen.opensBefore = dev.requests(121).size();
        auto *check = new QTimer(page.get());
        check->setInterval(50);
        QObject::connect(check, &QTimer::timeout, [&, check] {
            Dialog_Base *frame = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<Dialog_Base *>(w))
                    if (qobject_cast<Widget_Playback_Fisheye *>(d->getMainWidget()) && d->isVisible())
                        frame = d;
            if (!frame)
                return;
            check->stop();
            check->deleteLater();
            auto *window = static_cast<Widget_Playback_Fisheye *>(frame->getMainWidget());
            seen.opened = true;
            seen.faceMode = window->isFaceMode();
            seen.size = window->size();
            seen.snapshot = window->snapshotTime();
            // The window asks the device for the records of the result's channel around its time.
            waitFor([&] { return window->pendingSearchCount() == 0; });
            seen.asked = dev.requests(111, 101);
            if (const QList<_recfile_info_t> *segments = window->timeControl()->getAllRecFiles(0))
                for (const _recfile_info_t &segment : *segments)
                    seen.drawn << timeOfDay(segment.detail.begin) + '-' + timeOfDay(segment.detail.end);
            Widget_Playback_Video *playback = window->videoWindow();
            waitFor([&] { return playback->isPlaying() || popups().size() > seen.popupsBefore; });
            seen.playing = playback->isPlaying();
            seen.playImage = window->playImage();
            // The device gets the window's playback open, and its picture is the record's: the still upper
            // part as devsim's source has it.
            QStringList opens;
            if (seen.playing)
                waitFor([&] {
                    opens = dev.requests(121);
                    return opens.size() > seen.opensBefore && QFile::exists(seen.sourceFile);
                });
            seen.played = opens.size() > seen.opensBefore ? openSpan(opens.last()) : QString();
            Widget_Video *surface = playback->videoWidget();
            const QImage source =
                QFile::exists(seen.sourceFile)
                    ? kxdev_test::ffmpegFrame(seen.sourceFile, surface->width(), surface->height())
                    : QImage();
            if (!seen.played.isEmpty() && !source.isNull())
                waitFor([&] {
                    seen.psnr = kxdev_test::psnr(upper(kxdev_test::grabWindow(surface)), upper(source));
                    return seen.psnr >= 30;
                });
            seen.popups = popups().mid(seen.popupsBefore);
            // The panel's request for a second window while this one is open only says so.
            const int before = popups().size();
            emit video->OnFullScreenReq();
            waitFor([&] { return popups().size() > before; });
            seen.secondOpen = popups().mid(before);
            auto *close = frame->getDialogTitle()->findChild<QToolButton *>(QStringLiteral("toolbutton"));
            seen.closed = close && m_pointer.click(close);
            if (!waitFor([&] { return !frame->isVisible(); }))
                frame->reject();
        });
        check->start();
    };
    // The records within T - 300 s to T + 300 s, and the play from T to T + 300 s.
    const auto expectPlays = [&](const Seen &seen, const QDateTime &t, const QStringList &drawn) {
        EXPECT_EQ(seen.snapshot, t);
        EXPECT_EQ(seen.drawn, drawn);
        EXPECT_EQ(seen.popups, QStringList()) << "no record message";
        EXPECT_TRUE(seen.playing);
        EXPECT_EQ(seen.playImage, QStringLiteral("playback/Pause"));
        EXPECT_EQ(seen.played, dateTimeHex(t) + '-' + dateTimeHex(t.addSecs(300)));
        EXPECT_GE(seen.psnr, 30) << "the window shows the channel's record";
        EXPECT_EQ(seen.secondOpen, QStringList{LoadStringFromID(1160)});
        EXPECT_TRUE(seen.closed);
    };

    const int frames = Dialog_Base::m_wincount;
    Seen first;
    watchWindow(first, chn);
    ASSERT_TRUE(m_pointer.click(video->fullScreenButton()));
    ASSERT_TRUE(waitFor([&] { return first.opened && Dialog_Base::m_wincount == frames; }, 60000));
    EXPECT_TRUE(first.faceMode);
    EXPECT_EQ(first.size, QSize(1027, 768));
    ASSERT_EQ(first.asked.size(), 1);
    const QString asked = QString::asprintf("%02X000000", chn) + dateTimeHex(start.addSecs(-300)) + "00" +
                          dateTimeHex(start.addSecs(300)) + "00";
    EXPECT_EQ(first.asked[0].section(' ', 2).left(40).toUpper().toStdString(), asked.toUpper().toStdString());
    expectPlays(first, start, {"08:00:00-08:09:00"});

    // Closed, the window opens again, here by a double click on the panel's picture, for the ninth snapshot:
    // its span reaches into the second record file, and both are drawn, each within the span.
    tile = grid()->tiles().at(8);
    ASSERT_TRUE(m_pointer.click(resultPicture(8)));
    ASSERT_TRUE(waitFor([&] {
        return video->pictureWidget()->m_picData == dumped(QStringLiteral("scene_%1.jpg").arg(tile->m_id));
    }));
    const QDateTime later = resultTime(tile->m_id);
    ASSERT_EQ(later, morning().addSecs(8 * 60));
    Seen second;
    watchWindow(second, service->getJsonObjForID(tile->m_id).value("Chn").toInt());
    QApplication::setDoubleClickInterval(m_doubleClick);
    ASSERT_TRUE(m_pointer.pointTo(kxtest::XPointer::centreOf(video->pictureWidget()),
                                  {"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(waitFor([&] { return second.opened && Dialog_Base::m_wincount == frames; }, 60000));
    EXPECT_EQ(second.asked.size(), 2);
    expectPlays(second, later, {"08:03:00-08:10:00", "08:10:00-08:13:00"});
    EXPECT_EQ(dev.requests(121).size(), 2) << "one playback open per window";
}

TEST_F(FaceSearchPage, ARefusedPlaybackReturnsToThePictureWithAPopup)
{
    ASSERT_TRUE(givenDevice({"--playback-refuse", "1"}));
    ASSERT_NO_FATAL_FAILURE(givenPage());
    ASSERT_TRUE(
        clickAndWait(find<QPushButton>("m_pBtnSearch"), [&] { return grid()->tiles().size() == 30; }));
    ASSERT_TRUE(m_pointer.click(resultPicture(0)));
    KXFacePlaybackWidget *video = panel();
    ASSERT_TRUE(waitFor([&] { return video->playButton()->isEnabled(); }));
    ASSERT_TRUE(m_pointer.click(video->playButton()));
    ASSERT_TRUE(waitFor([&] { return popups().contains(LoadStringFromID(679)); }));
    EXPECT_FALSE(video->m_bPlaying);
    EXPECT_TRUE(video->pictureWidget()->isVisible());
    EXPECT_FALSE(video->videoWidget()->isVisible());
    EXPECT_TRUE(video->playButton()->isEnabled());
    EXPECT_FALSE(video->stopButton()->isEnabled());
    const kxtest::PageShot shot = kxtest::PageShot::take(page.get());
    EXPECT_EQ(shot.faults({"m_pWidgetPic", "m_pBtnPlay"}), QStringList());
}

TEST_F(FaceSearchPage, StopEndsTheRelayLimitOfItsSession)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    ASSERT_TRUE(
        clickAndWait(find<QPushButton>("m_pBtnSearch"), [&] { return grid()->tiles().size() == 30; }));
    ASSERT_TRUE(m_pointer.click(resultPicture(0)));
    KXFacePlaybackWidget *video = panel();
    ASSERT_TRUE(waitFor([&] { return video->playButton()->isEnabled(); }));

    // Over a relay the limit runs (scaled from 300 s to 30 s) and Stop ends it with the session.
    kxcommon::setTimeScaleDivisor(10);
    entry->m_nRelayMode = 1;
    ASSERT_TRUE(m_pointer.click(video->playButton()));
    ASSERT_TRUE(waitFor([&] { return video->m_bPlaying; }));
    EXPECT_TRUE(video->relayTimer()->isActive());
    ASSERT_TRUE(m_pointer.click(video->stopButton()));
    ASSERT_TRUE(waitFor([&] { return !video->m_bPlaying; }));
    EXPECT_FALSE(video->relayTimer()->isActive());

    // A direct play afterwards has no limit of the earlier session hanging over it.
    entry->m_nRelayMode = 0;
    ASSERT_TRUE(m_pointer.click(video->playButton()));
    ASSERT_TRUE(waitFor([&] { return video->m_bPlaying; }));
    EXPECT_FALSE(video->relayTimer()->isActive());
    ASSERT_TRUE(m_pointer.click(video->stopButton()));
    ASSERT_TRUE(waitFor([&] { return !video->m_bPlaying; }));
}

} // namespace
