#pragma once

#include <QMap>
#include <QObject>
#include <QtGlobal>

class PreviewVideo;
class kxChannelData;

/** Key of a channel of a device: device id, then the low 16 bits of the channel number. */
struct devch_index
{
    qint64 devId = 0;
    quint16 chNo = 0;

    bool operator<(const devch_index &other) const
    {
        return devId != other.devId ? devId < other.devId : chNo < other.chNo;
    }
};

/** Which live cell shows a channel, by channel item and by device id and channel number. The cells keep
 *  it: a cell enters its channel when it is bound and takes it out when it stops its video, before it goes.
 *  Plain pointers, nothing owned. Thread: GUI thread. */
class PreviewMap : public QObject
{
    Q_OBJECT
public:
    /** Records that cell shows channel; a channel already recorded keeps its cell (both maps unchanged).
     *  Without a device entry, or with device id -1, only the channel item is recorded. */
    static void mapChToVideo(kxChannelData *channel, PreviewVideo *cell);
    /** The cell recorded for the channel item, or null. */
    static PreviewVideo *getPreviewVideo(kxChannelData *channel);
    /** The cell recorded under (device id, channel number), or null. */
    static PreviewVideo *getPreviewVideo(devch_index &key);
    /** Forgets the channel in both maps (the key with device id 0 when its device entry is gone). */
    static void breakChToVideoMap(kxChannelData *channel);

    static QMap<kxChannelData *, PreviewVideo *> channelToVideo;
    static QMap<devch_index, PreviewVideo *> chToVideo;

private:
    PreviewMap() = default;
};
