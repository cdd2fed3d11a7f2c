// Devices in use before a deletion, against devsim: which checked devices still play, which are open in the
// face page, and which channels of a group still have streams on their devices. Asking closes nothing.
#include <QSignalSpy>
#include <QWidget>

#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "support/DevsimDevice.h"

namespace {

using kxdev_test::waitFor;
using kxtest::DeviceModelTest;

class DevicesInUse : public DeviceModelTest
{
protected:
    // Devices Gate (2 channels) and Yard (1 channel) with their groups, a sub-group Porch of Gate's group
    // holding Yard's channel 0 as "porch cam"; both devices logged in to one devsim.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Gate"), 2, 9001), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Yard"), 1, 9002), 0);
        // Both inserts must come before load(), because the models take their content from the
        // database there. The second insert finds Porch by name, so it also needs the first.
        sql(QStringLiteral(
            "INSERT INTO TGroup(Name, parentID) SELECT 'Porch', GroupID FROM TDevice WHERE Name = 'Gate';"
            "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) SELECT 'porch cam', "
            "(SELECT ID FROM TGroup WHERE Name = 'Porch'), ID, 0 FROM TDevice WHERE Name = 'Yard'"));
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_TRUE(m_devsim.startDevsim({"--channels", "2"}));
        m_gate = m_devices->getDevItemByID(deviceId(QStringLiteral("Gate")));
        m_yard = m_devices->getDevItemByID(deviceId(QStringLiteral("Yard")));
        for (DeviceIteminfo *device : {m_gate, m_yard}) {
            ASSERT_NE(device, nullptr);
            // Both records are pointed at the one simulator before login, replacing the stored
            // 9001 and 9002 in the loaded objects.
            device->m_nPort = quint16(m_devsim.port());
            device->m_strPassword = QStringLiteral("Secret-42");
            device->login(false);
        }
        // The test bodies need both sessions up: startPreview() is called on Gate's device, and
        // Yard has to be online but idle for the comparisons to mean something.
        ASSERT_TRUE(waitFor([this] { return m_gate->m_bOnline && m_yard->m_bOnline; }));
        m_window.winId(); // a native window for the preview to draw in
    }
    void TearDown() override
    {
        // The preview is closed while Gate is still logged in, then the devices log out, and the
        // base class cleans up last because it holds the model that owns them. GoogleTest runs
        // TearDown even after a fatal failure in SetUp, so the device pointers may still be null
        // here.
        stopPreview();
        for (DeviceIteminfo *device : {m_gate, m_yard}) {
            if (device)
                device->logout();
        }
        DeviceModelTest::TearDown();
    }

    // Returns once the first preview status event has reached the sink. An ASSERT in a helper
    // leaves only the helper, so the tests wrap this call in ASSERT_NO_FATAL_FAILURE.
    void givenGatePlaying()
    {
        _Stream_Params_ params;
        params.receiver = &m_sink;
        params.request = QStringLiteral(R"({"channel":1,"stream type":"sub stream"})");
        params.window = reinterpret_cast<void *>(m_window.winId());
        m_preview = m_gate->m_pDev->startPreview(params);
        ASSERT_NE(m_preview, nullptr);
        ASSERT_TRUE(waitFor([this] { return m_sink.count(KXEvPreviewStatus) > 0; }));
    }
    // Clearing the handle makes a second call harmless: a test may stop the preview itself and
    // TearDown then finds nothing to stop.
    void stopPreview()
    {
        if (m_preview)
            m_gate->m_pDev->stopPreview(m_preview);
        m_preview = nullptr;
    }
    // The first group with that name, or null when none matches.
    kxGroupData *group(const QString &name) const
    {
        for (kxGroupData *g : m_groups->getAllGroup()) {
            if (g->itemName() == name)
                return g;
        }
        return nullptr;
    }
    // The first channel with that name, or null; the deletion below dereferences the result, so
    // its name has to exist.
    kxChannelData *channel(const QString &name) const
    {
        for (kxChannelData *c : m_groups->getmChannel()) {
            if (c->itemName() == name)
                return c;
        }
        return nullptr;
    }
    static QStringList names(const QList<kxChannelData *> &channels)
    {
        QStringList out;
        for (const kxChannelData *c : channels)
            out << c->itemName();
        return out;
    }
    static QStringList names(const QList<DeviceIteminfo *> &devices)
    {
        QStringList out;
        for (const DeviceIteminfo *d : devices)
            out << d->m_strName;
        return out;
    }

    kxdev_test::DevsimDevice m_devsim;
    // Receives the preview's events, so it has to live until stopPreview() has run.
    kxdev_test::EventSink m_sink;
    // A widget can only be constructed once a QApplication exists, so the test program needs one
    // before this fixture is built.
    QWidget m_window;
    kx_session_handle m_preview = nullptr;
    DeviceIteminfo *m_gate = nullptr;
    DeviceIteminfo *m_yard = nullptr;
};

TEST_F(DevicesInUse, OnlyCheckedDevicesThatPlayAreReported)
{
    QSignalSpy gateCells(m_gate, &DeviceIteminfo::DevLogout);
    ASSERT_NO_FATAL_FAILURE(givenGatePlaying());
    EXPECT_FALSE(m_devices->hasDevPlaying()) << "nothing checked";
    // Gate plays but is unchecked, so playing alone is not enough to be reported.
    EXPECT_TRUE(m_devices->playingDevices().isEmpty());

    m_gate->m_nCheckState = Qt::Checked;
    // Yard is online and checked but has no preview, so it has to stay out of the list.
    m_yard->m_nCheckState = Qt::Checked;
    EXPECT_TRUE(m_devices->hasDevPlaying());
    EXPECT_EQ(names(m_devices->playingDevices()), QStringList{"Gate"});

    // Both check marks stay set, so only the end of the preview can change the answers.
    stopPreview();
    EXPECT_FALSE(m_devices->hasDevPlaying());
    EXPECT_TRUE(m_devices->playingDevices().isEmpty()) << "the list is made anew";
    EXPECT_EQ(gateCells.count(), 0) << "asking closes no cell";
}

TEST_F(DevicesInUse, CheckedDevicesOpenInTheFacePage)
{
    struct Case
    {
        const char *why;
        bool gateChecked, gateOnFacePage, yardChecked, yardOnFacePage;
        bool expected;
    };
    // The two flags must meet on one device: in the second case Gate has the page and Yard the
    // check mark, which gives false. The last case finds its match on Yard, so the search may not
    // end at the first checked device.
    const Case cases[] = {
        {"checked and on the face page", true, true, false, false, true},
        {"on the face page, not checked", false, true, true, false, false},
        {"checked, neither on the face page", true, false, true, false, false},
        {"the second of two checked", true, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case sets all four flags, so nothing carries over from the case before.
        m_gate->m_nCheckState = c.gateChecked ? Qt::Checked : Qt::Unchecked;
        m_gate->m_bOpenFaceIDOP = c.gateOnFacePage;
        m_yard->m_nCheckState = c.yardChecked ? Qt::Checked : Qt::Unchecked;
        m_yard->m_bOpenFaceIDOP = c.yardOnFacePage;
        EXPECT_EQ(m_devices->hasDevOpenFaceIDOP(), c.expected);
    }
}

TEST_F(DevicesInUse, ChannelsOfAGroupWhoseDevicesStillStream)
{
    QSignalSpy gateCells(m_gate, &DeviceIteminfo::DevLogout);
    ASSERT_NO_FATAL_FAILURE(givenGatePlaying());
    struct Case
    {
        const char *why;
        kxItemData *item;
        // The expected names in the order the model lists them; an empty list also means that the
        // question is answered with false.
        QStringList streaming;
    };
    // Only one channel of Gate is previewed, yet Gate-01 and Gate-02 are both expected, because
    // the device decides and not the single channel. Porch lies under Gate's group but holds
    // Yard's channel, so it gives nothing and "porch cam" is missing from Gate's list and the
    // root's.
    const Case cases[] = {
        {"the playing device's group", group("Gate"), {"Gate-01", "Gate-02"}},
        {"a sub-group of another device's channel", group("Porch"), {}},
        {"the other device's group", group("Yard"), {}},
        {"the whole tree", group("root"), {"Gate-01", "Gate-02"}},
        {"a channel row itself", channel("Gate-02"), {"Gate-02"}},
        {"no row", nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // This call fills the list that getHasStreamChannels() returns, so it has to come first.
        // Its result replaces the previous one: after Gate's two names, Porch leaves the list
        // empty.
        EXPECT_EQ(m_groups->hasSteramForCurGroup(c.item), !c.streaming.isEmpty());
        EXPECT_EQ(names(m_groups->getHasStreamChannels()), c.streaming);
    }
    EXPECT_EQ(gateCells.count(), 0) << "asking closes no cell";

    // A listed channel deleted before the view reads the list leaves it.
    ASSERT_TRUE(m_groups->hasSteramForCurGroup(group("Gate")));
    // The question is not asked again after this, so the model itself must drop the deleted
    // channel from the list it already holds.
    m_groups->delChannel(channel("Gate-02")->getID());
    EXPECT_EQ(names(m_groups->getHasStreamChannels()), QStringList{"Gate-01"});

    stopPreview();
    EXPECT_FALSE(m_groups->hasSteramForCurGroup(group("Gate")));
    EXPECT_TRUE(m_groups->getHasStreamChannels().isEmpty());
}

} // namespace
