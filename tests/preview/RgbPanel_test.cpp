// The colour panel: values load without echoing back to the cell, only the sliders' moves (each step) ask
// for a refresh, the spin boxes only show, the sharpness row and the apply button never show, and a click
// elsewhere closes the pop-up.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "preview/PreviewRgbPanel.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;

namespace {

// The bytes come back as ints so that a failed comparison prints numbers instead of characters.
// Position 1 is brightness and position 3 saturation, as the tests below use them.
std::array<int, 5> values(const PreviewRgbPanel &panel)
{
    unsigned char c = 0, b = 0, ct = 0, s = 0, sh = 0;
    panel.getRgbValue(c, b, ct, s, sh);
    return {c, b, ct, s, sh};
}

class RgbPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The panel reads its texts when it is made; other fixtures of the binary may have unloaded the
        // table.
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        panel = std::make_unique<PreviewRgbPanel>();
        panel->move(100, 100);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    // The test framework makes a new fixture object for each test, so no values or focus carry
    // over from one test to the next.
    std::unique_ptr<PreviewRgbPanel> panel;
};

} // namespace

TEST_F(RgbPanel, LoadedValuesComeBackAndAskForNoRefresh)
{
    // The spy is attached before the first load, so a signal sent from inside either setRgbValue
    // call would be counted in the check at the end.
    QSignalSpy refresh(panel.get(), &PreviewRgbPanel::refreshRgbRequest);
    // Six values go in but getRgbValue gives back five, so the last argument takes no part in the
    // comparison.
    panel->setRgbValue(10, 20, 30, 40, 50, 60);
    EXPECT_EQ(values(*panel), (std::array<int, 5>{10, 20, 30, 40, 50}));
    EXPECT_EQ(panel->spinBox(PreviewRgbPanel::Saturation)->value(), 40);
    // The second load uses both ends of the byte range and their neighbours, 0, 1, 254 and 255, to
    // show that nothing is clipped or rounded on the way through the sliders.
    panel->setRgbValue(255, 0, 128, 1, 254, 0);
    EXPECT_EQ(values(*panel), (std::array<int, 5>{255, 0, 128, 1, 254}));
    EXPECT_EQ(refresh.count(), 0);
}

TEST_F(RgbPanel, EachSliderStepAsksForARefresh)
{
    panel->setRgbValue(10, 20, 30, 40, 50, 0);
    QSignalSpy refresh(panel.get(), &PreviewRgbPanel::refreshRgbRequest);
    QSlider *brightness = panel->slider(PreviewRgbPanel::Brightness);
    brightness->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(brightness, Qt::Key_Right);
    // Three presses of the Right key move the slider from 20 to 23, and each step sends its own
    // signal instead of one for the whole move.
    EXPECT_EQ(refresh.count(), 3);
    EXPECT_EQ(values(*panel), (std::array<int, 5>{10, 23, 30, 40, 50}));
    // The spin box only shows what was loaded.
    EXPECT_EQ(panel->spinBox(PreviewRgbPanel::Brightness)->value(), 20);
}

TEST_F(RgbPanel, TypingIntoASpinBoxChangesNothing)
{
    panel->setRgbValue(10, 20, 30, 40, 50, 0);
    QSignalSpy refresh(panel.get(), &PreviewRgbPanel::refreshRgbRequest);
    QSpinBox *contrast = panel->spinBox(PreviewRgbPanel::Contrast);
    contrast->setFocus();
    // With the old text selected, the typed digits replace the loaded 30 instead of being added to
    // it.
    contrast->selectAll();
    QTest::keyClicks(contrast, QStringLiteral("99"));
    QTest::keyClick(contrast, Qt::Key_Enter);
    EXPECT_EQ(contrast->value(), 99);
    EXPECT_EQ(refresh.count(), 0);
    // The box now reads 99 while contrast still comes back as 30, so getRgbValue does not take its
    // values from the spin boxes.
    EXPECT_EQ(values(*panel), (std::array<int, 5>{10, 20, 30, 40, 50}));
}

TEST_F(RgbPanel, ButtonsAndRowsShownAsTheFormHasThem)
{
    EXPECT_FALSE(panel->applyButton()->isVisible());
    EXPECT_FALSE(panel->slider(PreviewRgbPanel::Sharpness)->isVisible());
    EXPECT_FALSE(panel->spinBox(PreviewRgbPanel::Sharpness)->isVisible());
    for (auto row : {PreviewRgbPanel::Colour, PreviewRgbPanel::Brightness, PreviewRgbPanel::Contrast,
                     PreviewRgbPanel::Saturation}) {
        EXPECT_TRUE(panel->slider(row)->isVisible());
        EXPECT_EQ(panel->slider(row)->objectName(), QStringLiteral("rgbSlider"));
    }
    panel->setSharpnessVisible();
    EXPECT_FALSE(panel->slider(PreviewRgbPanel::Sharpness)->isVisible());
    EXPECT_EQ(panel->infoLabel()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(panel->defaultButton()->text(), QStringLiteral("Default"));
    panel->setMessage(QStringLiteral("Saved"));
    EXPECT_EQ(panel->infoLabel()->text(), QStringLiteral("Saved"));

    QSignalSpy reset(panel.get(), &PreviewRgbPanel::resetRgbRequest);
    // Both signals are watched because the default button must send the reset request alone; a
    // refresh request from the same click would fail the test.
    QSignalSpy refresh(panel.get(), &PreviewRgbPanel::refreshRgbRequest);
    QTest::mouseClick(panel->defaultButton(), Qt::LeftButton);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(refresh.count(), 0);
}

TEST_F(RgbPanel, ClickElsewhereClosesIt)
{
    // The point is relative to the panel, which stands at 100, 100, so the click lands near 70,
    // 70: outside the panel but still on the screen.
    QTest::mouseClick(panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
    EXPECT_TRUE(waitFor([&] { return !panel->isVisible(); }, 10000));
}
