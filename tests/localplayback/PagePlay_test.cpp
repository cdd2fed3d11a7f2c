// What the page's searches find, played as the operator starts it: three checked channels' files in
// windows 0 to 2 from the grid's menu, each window showing its own channel's frame as ffmpeg decodes it; a
// channel dropped from the tree onto a stopped window; and an account of the users subsystem without the
// local playback right on a channel, which neither searches nor plays it.
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <algorithm>

#include "PageFixture.h"
#include "devices/kxChannelData.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "playback/Widget_Video.h"
#include "settings/KXPasswordHash.h"
#include "shell/KXExtensionTable.h"
#include "support/Accounts.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "users/KXUsersRegistration.h"
#include "users/kxAccountTableModel.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxCalendar.h"

using kxdev_test::waitFor;
using namespace kxlocalplayback_test;

namespace {

constexpr int kFps = 25;
constexpr double kLeastPsnr = 30.0;

QDate thisMonth(int day)
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), day);
}

/** ffmpeg's frames first to last of a video file, scaled to size as a GL view samples the chroma. */
QList<QImage> framesBetween(const QString &path, int first, int last, const QSize &size)
{
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
         QStringLiteral("select=between(n\\,%1\\,%2),scale=%3:%4:flags=bicubic+full_chroma_int+"
                        "full_chroma_inp+accurate_rnd")
             .arg(first)
             .arg(last)
             .arg(size.width())
             .arg(size.height()),
         QStringLiteral("-vsync"), QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    QList<QImage> frames;
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return frames;
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const int bytes = size.width() * size.height() * 3;
    for (int at = 0; bytes > 0 && at + bytes <= raw.size(); at += bytes)
        frames << kxdev_test::fromRgb(raw.mid(at, bytes), size.width(), size.height());
    return frames;
}

/** The best PSNR of picture against the frames of files that lie between from and to. */
double bestMatch(const QImage &picture, const QList<RecordFile> &files, const QDateTime &from,
                 const QDateTime &to)
{
    double best = 0;
    for (const RecordFile &file : files) {
        const int first = std::max<qint64>(0, file.begin.msecsTo(from) * kFps / 1000);
        const int last = std::min<qint64>(file.frames - 1, file.begin.msecsTo(to) * kFps / 1000);
        if (first > last)
            continue;
        // ffmpeg cannot read the private format; its stream holds the same frames.
        const QString decoded = file.format == RecordFormat::Private ? file.stream : file.path;
        for (const QImage &frame : framesBetween(decoded, first, last, picture.size()))
            best = std::max(best, kxdev_test::psnr(picture, frame));
    }
    return best;
}

class LocalPlaybackPlay : public PageFixture
{
protected:
    void TearDown() override
    {
        PageFixture::TearDown();
        KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations);
    }

    /** Three channels and their files of day: Cam_1 two MP4 files, Cam_2 a private file, Cam_3 an AVI. */
    void givenDay(const QDate &day)
    {
        givenChannels(3);
        QList<quint64> ids;
        for (kxChannelData *channel : m_channels)
            ids << channel->getID();
        m_files = m_day->threeChannelDay(day, ids);
        ASSERT_EQ(m_files.size(), 3) << m_day->lastError().toStdString();
    }

    const QList<RecordFile> &filesOf(const kxChannelData *channel) const
    {
        static const QList<RecordFile> none;
        const auto it = m_files.constFind(channel->getID());
        return it == m_files.constEnd() ? none : *it;
    }

    /** How well the window's picture matches frames of files around the time in its title: the title is
     *  read before and after the grab and counts whole seconds, refreshed once a second. */
    double shownMatch(Widget_LocalPlayback_Video *window, const QList<RecordFile> &files) const
    {
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        const QDateTime before = QDateTime::fromString(window->titleTime(), format);
        const QImage picture = kxdev_test::grabWindow(window->renderSurface());
        const QDateTime after = QDateTime::fromString(window->titleTime(), format);
        if (!before.isValid() || !after.isValid() || picture.isNull())
            return 0;
        return bestMatch(picture, files, before.addSecs(-1), after.addSecs(2));
    }

    /** Waits until the window shows a frame of its channel's files; the best match found. */
    double waitForOwnPicture(Widget_LocalPlayback_Video *window)
    {
        double match = 0;
        waitFor(
            [&] {
                match = shownMatch(window, filesOf(window->getChannel()));
                return match >= kLeastPsnr;
            },
            kWaitMs);
        return match;
    }

    ChannelFiles m_files;
};

TEST_F(LocalPlaybackPlay, CheckedChannelsPlayTheirOwnFilesInCheckOrder)
{
    const QDate day = thisMonth(10);
    givenDay(day);
    Widget_LocalPlayback *page = givenPage();
    const QList<kxChannelData *> order{m_channels[1], m_channels[2], m_channels[0]};
    for (kxChannelData *channel : order)
        ASSERT_TRUE(tick(channel, true));
    ASSERT_EQ(markedDays(), QList<QDate>{day});
    ASSERT_TRUE(clickDay(day));
    ASSERT_TRUE(clickSearch());
    EXPECT_TRUE(takePopups().isEmpty());

    for (int k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]->itemName().toStdString());
        Widget_LocalPlayback_Video *window = page->getPlaybackWndByIndex(k);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getChannel(), order[k]);
        EXPECT_EQ(window->getRecFileCount(), filesOf(order[k]).size());
        ASSERT_TRUE(playFromMenu(window));
        EXPECT_GE(waitForOwnPicture(window), kLeastPsnr);
        // Another channel's files are not what it shows.
        kxChannelData *other = order[(k + 1) % order.size()];
        EXPECT_LT(shownMatch(window, filesOf(other)), kLeastPsnr);
    }
    // The menu's play reached the page: the calendar waits while windows play.
    EXPECT_FALSE(page->calendar()->isEnabled());
    // No search while a window plays.
    ASSERT_TRUE(clickSearch());
    EXPECT_EQ(takePopups(), QStringList{LoadStringFromID(825)});
    for (int k = 0; k < order.size(); ++k)
        EXPECT_TRUE(page->getPlaybackWndByIndex(k)->isPlaying()) << k;
    page->stopAllPlayBack(false);
}

TEST_F(LocalPlaybackPlay, AChannelDroppedOnAStoppedWindowPlaysThere)
{
    const QDate day = thisMonth(10);
    givenDay(day);
    Widget_LocalPlayback *page = givenPage();
    ASSERT_TRUE(clickDay(day));
    // Not checked: a drop needs no check.
    kxChannelData *dropped = m_channels[2];
    Widget_LocalPlayback_Video *target = page->getPlaybackWndByIndex(3);
    ASSERT_TRUE(dragChannel(dropped, target));
    ASSERT_TRUE(waitFor([&] { return target->isPlaying() && !target->titleTime().isEmpty(); }, kWaitMs));
    EXPECT_EQ(target->getChannel(), dropped);
    EXPECT_EQ(page->m_pCurrentVideo, target);
    EXPECT_EQ(page->playState(), unsigned(Widget_LocalPlayback::NormalPlay));
    EXPECT_FALSE(target->isDragSearchPending());
    EXPECT_FALSE(page->calendar()->isEnabled());
    EXPECT_GE(waitForOwnPicture(target), kLeastPsnr);
    EXPECT_TRUE(takePopups().isEmpty());

    // A playing window takes no drop.
    ASSERT_TRUE(dragChannel(m_channels[0], target));
    EXPECT_EQ(target->getChannel(), dropped);
    EXPECT_TRUE(target->isPlaying());
    page->stopAllPlayBack(false);
}

TEST_F(LocalPlaybackPlay, AnAccountWithoutTheRightNeitherSearchesNorPlaysTheChannel)
{
    const QDate day = thisMonth(10);
    givenDay(day);
    KXPasswordHash::setIterationsForTests(1000);
    registerAccounts(KXExtensionTable::instance());
    m_models->registry()->createUserServices();
    ASSERT_NE(kxAccounts(), nullptr);
    const qint64 op = kxtest::addAccount(QStringLiteral("op"), QStringLiteral("op-pw"), 1);
    ASSERT_NE(op, 0);
    kxChannelData *allowed = m_channels[0];
    kxChannelData *refused = m_channels[1];
    m_day->sql(QStringLiteral("INSERT INTO TChannelRight (UserID, GroupChannelID, LocalPlayBack) VALUES "
                              "(%1, %2, 1), (%1, %3, 0), (%1, %4, 1)")
                   .arg(op)
                   .arg(allowed->getID())
                   .arg(refused->getID())
                   .arg(m_channels[2]->getID()));
    ASSERT_TRUE(m_day->lastError().isEmpty()) << m_day->lastError().toStdString();
    ASSERT_TRUE(kxAccounts()->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, false, false));

    Widget_LocalPlayback *page = givenPage();
    ASSERT_TRUE(clickDay(day));
    const QString refusal = refused->itemName() + QLatin1Char(' ') + LoadStringFromID(183);

    // Checked with one the account may play: that one is searched into window 0, the other reported.
    ASSERT_TRUE(tick(allowed, true));
    ASSERT_TRUE(tick(refused, true));
    ASSERT_TRUE(clickSearch());
    EXPECT_EQ(takePopups(), QStringList{refusal});
    EXPECT_EQ(page->getPlaybackWndByIndex(0)->getChannel(), allowed);
    EXPECT_EQ(page->getPlaybackWndByIndex(0)->getRecFileCount(), filesOf(allowed).size());
    for (int k = 1; k < page->videos().size(); ++k)
        EXPECT_TRUE(page->getPlaybackWndByIndex(k)->recordList().isEmpty()) << k;

    // Dropped: refused at once, nothing searched.
    Widget_LocalPlayback_Video *target = page->getPlaybackWndByIndex(1);
    ASSERT_TRUE(dragChannel(refused, target));
    EXPECT_EQ(takePopups(), QStringList{refusal});
    EXPECT_FALSE(target->isPlaying());
    EXPECT_EQ(target->getChannel(), nullptr);
    EXPECT_TRUE(target->recordList().isEmpty());
    EXPECT_FALSE(target->isDragSearchPending());

    // A channel with the right plays when dropped.
    Widget_LocalPlayback_Video *other = page->getPlaybackWndByIndex(2);
    ASSERT_TRUE(dragChannel(m_channels[2], other));
    EXPECT_TRUE(waitFor([&] { return other->isPlaying(); }, kWaitMs));
    EXPECT_EQ(other->getChannel(), m_channels[2]);
    page->stopAllPlayBack(false);
}

} // namespace
