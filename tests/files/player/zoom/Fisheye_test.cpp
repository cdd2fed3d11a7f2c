// The file player's fisheye control over a recording of a fisheye lens's pictures (kxplay-tool record
// --fisheye-frames of ffmpeg's v360 picture): the combinations picked on the panel with the X pointer against
// kxplay-tool's dewarping of the same picture, the undewarped picture back when fisheye goes off, a pick made
// while paused that changes nothing, and a drag that turns the dewarped view.
#include <QDir>
#include <QLabel>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

#include "PlayerPicture.h"
#include "playback/Widget_Video.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "ui_Widget_Menu_OpenVideo.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/SSToolButton.h"

using namespace kxfiles_player_test;
using kxdev_test::waitFor;

namespace {

// A test pattern seen through a 180-degree lens looking up.
const QString kFisheyeSource = QStringLiteral(
    "testsrc=size=960x480:rate=25,v360=input=e:output=fisheye:h_fov=180:v_fov=180:pitch=-90:w=480:h=480");

/** A ceiling combination: its button's position on the panel's ceiling page and the value it sends. */
struct Combination
{
    const char *name;
    int position;
    int value;
};
const Combination kPanorama360{"360-degree panorama", 6, 3};
const Combination kPanorama180{"180-degree panorama", 5, 4};
const Combination kCylinder{"cylinder", 2, 2};

class PlayerFisheye : public PlayerPicture
{
protected:
    /** The fisheye recording, in the private format that keeps the frames' fisheye mark. */
    void SetUp() override
    {
        PlayerPicture::SetUp();
        m_path = recording(QStringLiteral("fisheye.rf"), kFisheyeSource, 120, true, &m_stream);
        ASSERT_FALSE(m_path.isEmpty());
        m_undewarped = kxdev_test::decodedPicture(m_stream, kSurfaceWidth, kSurfaceHeight);
        ASSERT_FALSE(m_undewarped.isNull());
    }
    /** The recording playing, its undewarped picture shown. */
    void givenPlaying()
    {
        ASSERT_TRUE(plays(m_path));
        double best = 0;
        ASSERT_TRUE(shows(m_undewarped, &best)) << "best PSNR " << best;
    }
    /** The recording playing with fisheye on and combination picked on the panel, shown dewarped. */
    void givenDewarped(const Combination &combination)
    {
        const QImage picture = dewarped(combination.value);
        ASSERT_FALSE(picture.isNull());
        givenPlaying();
        ASSERT_TRUE(click(page()->form()->fishBtn));
        ASSERT_TRUE(pick(combination));
        double best = 0;
        ASSERT_TRUE(shows(picture, &best)) << "best PSNR " << best;
    }
    /** kxplay-tool's dewarping of the recorded stream in mode, at the surface's size. Made before the
     *  picture is grabbed: the tool's window must be gone by then. */
    QImage dewarped(int mode)
    {
        auto known = m_dewarped.find(mode);
        if (known != m_dewarped.end())
            return known->second;
        const QString shot = QDir(folder()).filePath(QStringLiteral("dewarped%1.png").arg(mode));
        QProcess tool;
        tool.start(QStringLiteral(KXPLAY_TOOL),
                   {QStringLiteral("view"), QStringLiteral("--codec"), QStringLiteral("h264"), m_stream,
                    QStringLiteral("--fisheye"), QString::number(mode), QStringLiteral("--size"),
                    QStringLiteral("%1x%2").arg(kSurfaceWidth).arg(kSurfaceHeight),
                    QStringLiteral("--screenshot"), shot, QStringLiteral("--at"), QStringLiteral("1.0")});
        if (!tool.waitForFinished(kWaitMs) || tool.exitCode() != 0) {
            ADD_FAILURE() << "kxplay-tool view: " << tool.readAllStandardError().toStdString();
            return QImage();
        }
        return m_dewarped[mode] = QImage(shot).convertToFormat(QImage::Format_RGB888);
    }
    /** Picks combination on the panel with the pointer. */
    bool pick(const Combination &combination)
    {
        const QList<SSToolButton *> &buttons =
            page()->form()->fisheyeCtrlPanel->layoutButtons(KXFisheyeModeWidget::Ceiling);
        return KXFisheyeModeWidget::layoutValue(KXFisheyeModeWidget::Ceiling, combination.position) ==
                   combination.value &&
               click(buttons.value(combination.position));
    }
    /** Waits until the progress label moves on twice: pictures were drawn since. */
    bool playsOn()
    {
        QLabel *label = page()->form()->label;
        for (int i = 0; i < 2; ++i) {
            const QString before = label->text();
            if (!waitFor([&] { return label->text() != before; }, kWaitMs))
                return false;
        }
        return true;
    }

    QString m_path;
    QString m_stream;
    QImage m_undewarped;
    std::map<int, QImage> m_dewarped;
};

} // namespace

TEST_F(PlayerFisheye, ThePanelsCombinationsDewarpAsTheToolDoesAndOffShowsTheLensPictureAgain)
{
    const Combination combinations[] = {kPanorama360, kPanorama180, kCylinder};
    for (const Combination &c : combinations)
        ASSERT_FALSE(dewarped(c.value).isNull()) << c.name;
    const QImage disc = dewarped(KXFISHEYE_CEILING_DISC);
    ASSERT_FALSE(disc.isNull());
    givenPlaying();
    // Each comparison below tells its picture from the others; the panel's first combination, which its
    // reset sends, is no undewarped picture either.
    EXPECT_LT(kxdev_test::psnr(disc, m_undewarped), kSamePicture);
    for (const Combination &c : combinations) {
        EXPECT_LT(kxdev_test::psnr(dewarped(c.value), m_undewarped), kSamePicture) << c.name;
        for (const Combination &other : combinations) {
            if (&other != &c) {
                EXPECT_LT(kxdev_test::psnr(dewarped(c.value), dewarped(other.value)), kSamePicture)
                    << c.name << " and " << other.name;
            }
        }
    }

    Ui::Widget_Menu_OpenVideo *form = page()->form();
    ASSERT_TRUE(form->fishBtn->isEnabled());
    ASSERT_TRUE(click(form->fishBtn));
    ASSERT_TRUE(page()->isFisheyeOn());
    ASSERT_TRUE(form->fisheyeCtrlPanel->isVisible());
    // Turning fisheye on sends nothing: the lens's picture stays until a combination is picked.
    ASSERT_TRUE(playsOn());
    double best = 0;
    EXPECT_TRUE(shows(m_undewarped, &best)) << "best PSNR " << best;

    for (const Combination &c : combinations) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pick(c));
        EXPECT_TRUE(shows(dewarped(c.value), &best)) << "best PSNR " << best;
    }

    // Off: the panel is reset (which sends its first ceiling combination) and then the undewarped type.
    ASSERT_TRUE(click(form->fishBtn));
    EXPECT_FALSE(page()->isFisheyeOn());
    EXPECT_FALSE(form->fisheyeCtrlPanel->isVisible());
    EXPECT_EQ(form->fisheyeCtrlPanel->currentValue(), int(KXFISHEYE_CEILING_DISC));
    EXPECT_TRUE(shows(m_undewarped, &best)) << "best PSNR " << best;
    EXPECT_TRUE(form->zoomBtn->isEnabled());
}

TEST_F(PlayerFisheye, APickWhilePausedChangesNothingUntilOneAfterResuming)
{
    const QImage first = dewarped(kPanorama360.value);
    const QImage second = dewarped(kPanorama180.value);
    ASSERT_FALSE(second.isNull());
    givenDewarped(kPanorama360);

    ASSERT_TRUE(click(page()->form()->pauseBtn));
    ASSERT_TRUE(page()->isPaused());
    ASSERT_TRUE(pick(kPanorama180));
    ASSERT_TRUE(click(page()->form()->playBtn));
    ASSERT_FALSE(page()->isPaused());
    ASSERT_TRUE(playsOn());
    EXPECT_GE(kxdev_test::psnr(grab(), first), kSamePicture) << "the pick while paused went nowhere";

    ASSERT_TRUE(pick(kPanorama180));
    double best = 0;
    EXPECT_TRUE(shows(second, &best)) << "best PSNR " << best;
}

TEST_F(PlayerFisheye, ADragOnTheDewarpedPictureTurnsIt)
{
    givenDewarped(kPanorama360);
    // The press, the move and the release reach the dewarper, which turns the panorama by the drag.
    ASSERT_TRUE(drag({200, 264}, {450, 264}));
    EXPECT_TRUE(leaves(dewarped(kPanorama360.value))) << "the drag turned the panorama";
    EXPECT_TRUE(page()->zoomRect().isNull()) << "no zoom under the dewarper's mouse";
}
