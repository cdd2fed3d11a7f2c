// What the operator reads on the playback page and its download dialogs under the application's style
// sheet, as the X server shows it: the windows' titles on the dark page, every text and picture of the
// page, and the dialogs' "..." buttons with all three dots.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "shell/KXExtensionTable.h"
#include "playback/KXPicOperateObj.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackPageFixture.h"
#include "widgets/ResFun.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_DownloadRecord_Cut.h"
#include "playback/Widget_Playback_DownloadRecord_File.h"
#include "playback/Widget_Playback_Video.h"
#include "support/PageShot.h"
#include "ui_Widget_Playback.h"

namespace kxtest {
namespace {

// The groups of ink columns in a picture: pixels that stand out from its commonest colour. Dots a few
// pixels wide seldom have three pixels of the text's full colour, which textContrast looks for.
int inkGroups(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground))
            ground = it.key();
    int groups = 0;
    bool previous = false;
    for (int x = 0; x < picture.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < picture.height() && !ink; ++y)
            ink = contrastRatio(QColor(picture.pixel(x, y)), QColor(ground)) >= 1.5;
        groups += ink && !previous;
        previous = ink;
    }
    return groups;
}

class StyledPlayback : public PlaybackPageTest
{
protected:
    void SetUp() override
    {
        PlaybackPageTest::SetUp();
        QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        PlaybackPageTest::TearDown();
    }
};

TEST_F(StyledPlayback, WindowTitlesReadOnTheDarkPage)
{
    givenPage();
    const PageShot shot = PageShot::take(top.get());
    int titles = 0;
    for (Widget_Playback_Video *video : page->videos()) {
        if (!video->isVisible())
            continue;
        for (const char *name : {"window", "datetime"}) {
            for (const QLabel *label : video->findChildren<QLabel *>(QLatin1String(name))) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                SCOPED_TRACE(label->text().toStdString());
                const TextContrast c = textContrast(shot.region(globalRectOf(label)));
                EXPECT_GE(c.inkRuns, 4) << "the text is drawn";
                EXPECT_GE(c.ratio, kMinTextContrast)
                    << c.text.name().toStdString() << " on " << c.background.name().toStdString();
                ++titles;
            }
        }
    }
    EXPECT_GE(titles, 2) << "a window's number and its play time";
}

TEST_F(StyledPlayback, EveryTextAndPictureOfThePageShows)
{
    // With the picture service the page offers both modes; each choice says which it is.
    KXExtensionTable::instance().registerService(
        {QStringLiteral("kx_PicOprateObj"), [](QObject *registry) { return new KXPicOperateObj(registry); }});
    registry()->createServices();
    givenPage();
    Ui::Widget_Playback *form = page->form();
    ASSERT_TRUE(form->m_pRadioImage->isVisible());
    EXPECT_FALSE(form->m_pRadioVideo->text().isEmpty());
    EXPECT_FALSE(form->m_pRadioImage->text().isEmpty());
    // The bar's commands that a search has not enabled yet next to those always enabled (stop all, the
    // layouts, full screen), the calendar's month and year arrows and the timeline's four buttons.
    const QStringList names = {
        QStringLiteral("m_pRadioVideo"),      QStringLiteral("m_pRadioImage"),
        QStringLiteral("m_pSearchConfigLab"), QStringLiteral("m_pBtnPlay"),
        QStringLiteral("m_pBtnStopAll"),      QStringLiteral("m_pBtnLayoutMenu"),
        QStringLiteral("m_pBtnFullScreen"),   QStringLiteral("toolButton_monB_2"),
        QStringLiteral("toolButton_monT_3"),  QStringLiteral("toolButton_yearB_2"),
        QStringLiteral("toolButton_yearT_2"),
    };
    EXPECT_TRUE(form->m_pBtnStopAll->isEnabled());
    EXPECT_FALSE(form->m_pBtnPlay->isEnabled());
    const PageShot shot = PageShot::take(top.get());
    int timelineButtons = 0;
    for (const ShotWidget &w : shot.widgets)
        timelineButtons += w.className == QLatin1String("SSToolButton") && w.objectName.isEmpty();
    EXPECT_EQ(timelineButtons, 4) << "zoom in and out, earlier and later";
    const QStringList faults = shot.check(QStringLiteral(KX_BINARY_DIR "/shots/playback"),
                                          QStringLiteral("styled-page"), names, PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StyledPlayback, DownloadDialogsShowAllThreeDots)
{
    auto cut = std::make_unique<Widget_Playback_DownloadRecord_Cut>();
    auto byFile = std::make_unique<Widget_Playback_DownloadRecord_File>();
    struct Case
    {
        const char *why;
        QWidget *dialog;
        int buttons;
    };
    const Case cases[] = {
        {"by time: the four windows' reveal buttons and the folder's", cut.get(), 5},
        {"by file: the folder's", byFile.get(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Every window's box, as a cut of four windows shows them.
        for (QGroupBox *box : c.dialog->findChildren<QGroupBox *>())
            box->show();
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
        for (bool enabled : {false, true}) {
            SCOPED_TRACE(enabled ? "enabled" : "disabled");
            if (c.dialog == cut.get())
                cut->SetBtnPathEnable(enabled);
            const PageShot shot = PageShot::take(c.dialog);
            int seen = 0;
            for (const QPushButton *button : c.dialog->findChildren<QPushButton *>()) {
                if (button->text() != QLatin1String("...") || !button->isVisible())
                    continue;
                ++seen;
                // Inside the button's border.
                EXPECT_EQ(inkGroups(shot.region(globalRectOf(button).adjusted(3, 3, -3, -3))), 3)
                    << button->width() << " x " << button->height() << " px";
            }
            EXPECT_EQ(seen, c.buttons);
        }
        c.dialog->hide();
    }
}

} // namespace
} // namespace kxtest
