/*
 * Builds the live models for each grid test, fills them with groups, devices and channels, and
 * turns a grid's cells into plain lists that are easy to compare. SetUp must run first, because
 * the add methods all work through the models. A grid from makeGrid belongs to the test; one held
 * in a local variable is gone before TearDown drops the models.
 */
#include "support/GridFixture.h"

#include <QApplication>

#include "widgets/KXVideoScreenLayout.h"
#include "widgets/Model_MsgHelper.h"
#include "preview/PreviewVideoFrame.h"
#include "widgets/Widget_Popup.h"
#include "support/Eventually.h"

namespace kxpreview_test {

bool eventually(const std::function<bool()> &done, int deadlineMs)
{
    return kxtest::eventually(
        [&] {
            // Pending events are handled before each check, for up to about 20 ms, so queued
            // signals and timers can bring about the awaited state.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        std::chrono::milliseconds(deadlineMs));
}

void GridTest::SetUp()
{
    m_models = std::make_unique<LiveModels>();
    m_model = m_models->model();
    ASSERT_NE(m_model, nullptr);
}

void GridTest::TearDown()
{
    m_models.reset();
}

kxGroupData *GridTest::addGroup(const QString &name)
{
    kxGroupData *group = m_models->addGroup(name);
    EXPECT_NE(group, nullptr) << name.toStdString();
    return group;
}

kxChannelData *GridTest::addChannel(kxGroupData *group, DeviceIteminfo *device, int number, int status)
{
    kxChannelData *channel = m_models->addChannel(group, device, number, status);
    EXPECT_NE(channel, nullptr) << number;
    return channel;
}

QList<kxChannelData *> GridTest::addChannels(kxGroupData *group, int count, int status)
{
    // The counter gives each call its own device name, dev1, then dev2, within one test.
    DeviceIteminfo *device = addDevice(QStringLiteral("dev%1").arg(++m_deviceCount));
    QList<kxChannelData *> channels;
    for (int i = 0; i < count; ++i)
        channels << addChannel(group, device, i, status);
    return channels;
}

std::unique_ptr<KXVideoScreen> GridTest::makeGrid()
{
    auto grid = std::make_unique<KXVideoScreen>();
    grid->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
    grid->resize(800, 600);
    grid->show();
    return grid;
}

StreamStatus GridTest::savedCell(quint64 channelId, int cell, bool selected)
{
    StreamStatus status;
    status.groupChannelID = qint64(channelId);
    status.videoIndex = cell;
    status.isCurSelected = selected ? 1 : 0;
    return status;
}

QList<int> GridTest::usedCells(const KXVideoScreen &grid)
{
    QList<int> used;
    for (int i = 0; i < grid.cellCount(); ++i) {
        if (KXVideoScreen::channelOf(grid.cellAt(i)))
            used << i;
    }
    return used;
}

// Keeps one entry per cell, so the index is the cell number. With channel 7 in cell 2 of four,
// this gives 0, 0, 7, 0, while usedCells gives just 2.
QList<quint64> GridTest::cellChannels(const KXVideoScreen &grid)
{
    QList<quint64> ids;
    for (int i = 0; i < grid.cellCount(); ++i) {
        const kxChannelData *channel = KXVideoScreen::channelOf(grid.cellAt(i));
        ids << (channel ? channel->getID() : 0);
    }
    return ids;
}

QString GridTest::lastPopupText()
{
    Model_MsgHelper *helper = Msg();
    return helper && helper->lastPopup() ? helper->lastPopup()->text() : QString();
}

} // namespace kxpreview_test
