// Helpers of the widget tests: the kit's services registered for one test, a small string table whose
// text n reads "T<n>", pictures made at test time and pixels read from grabs.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "widgets/KXStyleSheet.h"
#include "widgets/Model_MsgHelper.h"

namespace kxtest {

/** Registers a style-sheet service and a message helper for the test's life, loads the "T<n>" string
 *  table, records what the pop-ups reveal and open, scales the kit's time-outs down by kTimeScale, and
 *  clears the customer style flags. Everything goes back in TearDown. */
class KitWidgetsTest : public ::testing::Test
{
protected:
    static constexpr unsigned kTimeScale = 10;

    void SetUp() override;
    void TearDown() override;

    /** Sets exactly these customer flags among the colour-scheme flags. */
    static void setStyleFlags(std::initializer_list<int> flags);
    /** Writes a PNG of equal tiles side by side (horizontal) or stacked, one colour each; returns its path. */
    QString strip(const QList<QColor> &colours, int tile, bool horizontal = true);
    /** Writes a one-colour PNG of the given size; returns its path. */
    QString picture(const QColor &colour, int width, int height);

    QTemporaryDir m_dir;
    std::unique_ptr<KXStyleSheet> m_styleSheet;
    std::unique_ptr<Model_MsgHelper> m_msg;
    QStringList m_revealed;
    QStringList m_opened;
};

/** The colour of one pixel of the widget's grab. */
QColor pixelAt(QWidget *widget, int x, int y);
/** The colour of the widget's centre. */
QColor centreOf(QWidget *widget);
/** Processes events until pred holds or deadlineMs passes; returns pred. */
bool waitUntil(const std::function<bool()> &pred, int deadlineMs = 5000);

} // namespace kxtest
