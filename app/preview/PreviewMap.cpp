/*
 * Keeps two static indexes from a channel to the cell showing it, one by channel pointer and one
 * by device id and channel number. mapChToVideo fills both, breakChToVideoMap empties both, and
 * the look-up registered at load reads them. The maps hold plain pointers and delete neither
 * channels nor cells.
 */
#include "PreviewMap.h"

#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLog.h"
#include "devices/KXLiveCell.h"
#include "PreviewVideo.h"
#include "devices/kxChannelData.h"
#include <QDebug>

QMap<kxChannelData *, PreviewVideo *> PreviewMap::channelToVideo;
QMap<devch_index, PreviewVideo *> PreviewMap::chToVideo;

namespace {

devch_index keyOf(qint64 devId, const kxChannelData *channel)
{
    devch_index key;
    key.devId = devId;
    // Only the low 16 bits are kept, so 65537 becomes 1. The byChannel look-up cuts its number the
    // same way, or the keys would not match.
    key.chNo = quint16(channel->getChNo() & 0xffff);
    return key;
}

// The device model reaches the cells through its own interface; the map answers its look-up from load on.
const bool g_lookupRegistered = [] {
    KXLiveCell::Lookup lookup;
    lookup.byItem = [](const kxChannelData *channel) -> KXLiveCell * {
        return PreviewMap::getPreviewVideo(const_cast<kxChannelData *>(channel));
    };
    lookup.byChannel = [](quint64 deviceId, quint64 channel) -> KXLiveCell * {
        devch_index key;
        key.devId = qint64(deviceId);
        key.chNo = quint16(channel & 0xffff);
        return PreviewMap::getPreviewVideo(key);
    };
    KXLiveCell::setLookup(std::move(lookup));
    return true;
}();

} // namespace

void PreviewMap::mapChToVideo(kxChannelData *channel, PreviewVideo *cell)
{
    // The first cell wins: a channel already mapped is left alone until breakChToVideoMap releases
    // it.
    if (!channel || channelToVideo.contains(channel))
        return;
    channelToVideo.insert(channel, cell);
    if (!channel->getDevice())
        return;
    const qint64 devId = qint64(channel->getDevID());
    if (devId == -1)
        return;
    chToVideo.insert(keyOf(devId, channel), cell);
}

PreviewVideo *PreviewMap::getPreviewVideo(kxChannelData *channel)
{
    return channelToVideo.value(channel, nullptr);
}

PreviewVideo *PreviewMap::getPreviewVideo(devch_index &key)
{
    return chToVideo.value(key, nullptr);
}

void PreviewMap::breakChToVideoMap(kxChannelData *channel)
{
    if (!channel)
        return;
    channelToVideo.remove(channel);
    // The key is worked out afresh, so the channel must still have the device and number it was
    // mapped with. Removing an absent key does nothing.
    const devch_index key = keyOf(channel->getDevice() ? qint64(channel->getDevID()) : 0, channel);
    chToVideo.remove(key);
    KXDebugLog::write("delete id: %llu ch: %d size: %d", static_cast<unsigned long long>(key.devId), int(key.chNo),
                      int(chToVideo.size()));
}
