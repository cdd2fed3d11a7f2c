// The live cell tests' set-up: the live models (the service registry with its overlay pictures, message
// helper, group tree model and alarm distributor), a log writer that records, device entries logged in to
// devsim or an onvifsim camera through their own device objects, channel items of those entries in the group
// tree, and a window of cell frames at exact sizes.
#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/DevsimDevice.h"
#include "support/LogRecorder.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"

class DeviceIteminfo;
class PreviewVideo;
class PreviewVideoFrame;
class QWidget;
class kxChannelData;

namespace kxpreview_test {

class LiveModels;

/** devsim's sub stream, and the small cell the overlay places are given for. */
constexpr int kSubWidth = 352;
constexpr int kSubHeight = 288;
constexpr int kCellWidth = 180;
constexpr int kCellHeight = 120;

/** The rows of devsim's pattern that never change in a cell h pixels high: its bars, less margin rows for
 *  the scaling of their lower edge. */
constexpr int stillBarRows(int h, int margin)
{
    return h * 2 / 3 - margin;
}

/** The box from (left, top) to (right, bottom), both edges' pixels inside. */
inline QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

class CellTest : public ::testing::Test
{
protected:
    CellTest();
    ~CellTest() override;
    void SetUp() override;
    void TearDown() override;

    /** Starts devsim with options and logs a new entry (device id devId) in to it; false when either
     *  failed. */
    bool givenDevsimEntry(std::vector<std::string> options, quint64 devId = 7);
    /** Starts the RTSP server (with args) and an onvifsim camera streaming it, and logs a new entry of
     *  vendor 3 in to the camera. */
    bool givenOnvifEntry(std::vector<std::string> rtspArgs, quint64 devId = 9);
    /** A new entry of the device list for 127.0.0.1:port (not logged in). */
    DeviceIteminfo *newEntry(quint64 devId, int vendor, int port);
    /** Logs entry in; true once it is online. */
    bool login(DeviceIteminfo *entry);
    /** A channel item numbered chNo of entry in the group tree, on the sub stream, online as the trees mark
     *  it after a login. */
    kxChannelData *newChannel(DeviceIteminfo *entry, quint64 chNo);
    /** Opens channel ch of the first entry in frame index; waits for its first picture. */
    kxChannelData *givenOpen(int index, int ch);
    /** A shown window holding count frames in rows of perRow, each giving its cell w x h pixels. */
    void givenFrames(int count, int w, int h, int perRow = 4);
    PreviewVideo *cell(int index) const;

    /** The cell's picture as the X server shows it. */
    static QImage shotOf(PreviewVideo *cell);
    /** The preview starts and stops of the operation log ("StartPreview:<channel>", "StopPreview:<channel>").
     */
    QStringList previewLog() const;
    /** Texts of the message pop-ups shown since SetUp. */
    static QStringList popupTexts();
    /** Folder for simulator files. */
    QString folder() const { return m_dir.path(); }

    kxdev_test::DevsimDevice dev;
    kxdev_test::LogRecorder log;
    std::vector<std::unique_ptr<DeviceIteminfo>> entries;
    std::unique_ptr<QWidget> window;
    std::vector<PreviewVideoFrame *> frames;
    std::unique_ptr<kxtest::RtspServer> rtsp;
    std::unique_ptr<kxtest::OnvifSim> onvif;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LiveModels> m_models;
    kxGroupData *m_group = nullptr;
};

/** PSNR (dB) of the upper part of two pictures of one size: rows 0 to rows - 1. */
double psnrOfRows(const QImage &a, const QImage &b, int rows);

} // namespace kxpreview_test
