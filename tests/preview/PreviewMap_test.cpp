// The channel-to-cell map: which cell shows a channel, by item and by device id and channel number.
#include <gtest/gtest.h>

#include <memory>

#include "devices/DeviceIteminfo.h"
#include "devices/KXLiveCell.h"
#include "preview/PreviewMap.h"
#include "preview/PreviewVideo.h"
#include "devices/kxChannelData.h"
#include "devices/kxItemData.h"

namespace {

// Channel items of one device entry (or of none), and cells that are never shown; the maps start and end
// empty.
class PreviewMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = KXItemSources::get();
        // Only the device lookup is replaced; the other sources stay as they were saved.
        KXItemSources sources = m_saved;
        // Knows the fixture's one entry, id 5, and answers null for any other id. The lambda holds
        // this, so TearDown must put the saved sources back before the fixture goes.
        sources.deviceById = [this](quint64 id) { return id == m_entry.m_nDevID ? &m_entry : nullptr; };
        KXItemSources::set(sources);
        m_entry.m_nDevID = 5;
    }
    void TearDown() override
    {
        // Both maps are static and hold plain pointers to this test's channels and cells, so they
        // are emptied before those are destroyed.
        PreviewMap::channelToVideo.clear();
        PreviewMap::chToVideo.clear();
        KXItemSources::set(m_saved);
    }
    kxChannelData *channel(quint64 devId, quint64 chNo)
    {
        // The vector owns the channels through pointers, so an address handed out earlier stays
        // good when the vector grows.
        m_channels.push_back(std::make_unique<kxChannelData>());
        m_channels.back()->setDevID(devId);
        m_channels.back()->setChNo(chNo);
        return m_channels.back().get();
    }
    // chNo is 16 bits wide, so a larger channel number can't be asked for by key.
    static devch_index key(qint64 devId, quint16 chNo)
    {
        devch_index k;
        k.devId = devId;
        k.chNo = chNo;
        return k;
    }

    DeviceIteminfo m_entry;
    PreviewVideo a{nullptr}, b{nullptr};
    std::vector<std::unique_ptr<kxChannelData>> m_channels;
    KXItemSources m_saved;
};

TEST_F(PreviewMapTest, AChannelKeepsItsFirstCellUntilItIsBroken)
{
    kxChannelData *ch = channel(5, 2);
    PreviewMap::mapChToVideo(ch, &a);
    // The channel is still bound to the first cell, so this call changes neither lookup.
    PreviewMap::mapChToVideo(ch, &b);
    devch_index k = key(5, 2);
    EXPECT_EQ(PreviewMap::getPreviewVideo(ch), &a);
    EXPECT_EQ(PreviewMap::getPreviewVideo(k), &a);

    // Breaking removes the item's entry and the key's entry together; after that the channel can
    // be bound to another cell.
    PreviewMap::breakChToVideoMap(ch);
    EXPECT_EQ(PreviewMap::getPreviewVideo(ch), nullptr);
    EXPECT_EQ(PreviewMap::getPreviewVideo(k), nullptr);
    PreviewMap::mapChToVideo(ch, &b);
    EXPECT_EQ(PreviewMap::getPreviewVideo(k), &b);
}

TEST_F(PreviewMapTest, KeysComeFromTheDeviceIdAndTheLow16BitsOfTheChannel)
{
    kxChannelData *first = channel(5, 3);
    // 0x10003 keeps 0x0003 in its low 16 bits, so both items share the key 5/3 while they remain
    // two separate items.
    kxChannelData *sameKey = channel(5, 0x10003);
    PreviewMap::mapChToVideo(first, &a);
    PreviewMap::mapChToVideo(sameKey, &b);
    devch_index k = key(5, 3);
    EXPECT_EQ(PreviewMap::getPreviewVideo(k), &b) << "the second item under one key replaces the first";
    EXPECT_EQ(PreviewMap::getPreviewVideo(first), &a);
    EXPECT_EQ(PreviewMap::getPreviewVideo(sameKey), &b);
    devch_index other = key(6, 3);
    EXPECT_EQ(PreviewMap::getPreviewVideo(other), nullptr);
}

TEST_F(PreviewMapTest, AChannelWithoutItsDeviceEntryIsKnownByItemOnly)
{
    // The lookup has no entry for device 9, so no key can be formed and only the map by item is
    // filled.
    kxChannelData *orphan = channel(9, 1);
    PreviewMap::mapChToVideo(orphan, &a);
    EXPECT_EQ(PreviewMap::getPreviewVideo(orphan), &a);
    devch_index k = key(9, 1);
    EXPECT_EQ(PreviewMap::getPreviewVideo(k), nullptr);
    EXPECT_TRUE(PreviewMap::chToVideo.isEmpty());

    // Its break looks for device id 0 and leaves another device's entry alone.
    kxChannelData *known = channel(5, 1);
    PreviewMap::mapChToVideo(known, &b);
    PreviewMap::breakChToVideoMap(orphan);
    EXPECT_EQ(PreviewMap::getPreviewVideo(orphan), nullptr);
    devch_index kept = key(5, 1);
    EXPECT_EQ(PreviewMap::getPreviewVideo(kept), &b);
}

} // namespace

TEST_F(PreviewMapTest, TheDeviceModelFindsTheBoundCellThroughItsLookup)
{
    kxChannelData *ch = channel(5, 2);
    PreviewMap::mapChToVideo(ch, &a);
    // The cast turns the cell into the base type that cellFor answers, so that both sides compare
    // as the same pointer type.
    EXPECT_EQ(KXLiveCell::cellFor(ch), static_cast<KXLiveCell *>(&a));
    EXPECT_EQ(KXLiveCell::cellFor(5, 2), static_cast<KXLiveCell *>(&a));
    EXPECT_EQ(KXLiveCell::cellFor(5, 3), nullptr);
    // A null channel is allowed and simply has no cell.
    EXPECT_EQ(KXLiveCell::cellFor(nullptr), nullptr);

    PreviewMap::breakChToVideoMap(ch);
    EXPECT_EQ(KXLiveCell::cellFor(ch), nullptr);
    EXPECT_EQ(KXLiveCell::cellFor(5, 2), nullptr);
}
