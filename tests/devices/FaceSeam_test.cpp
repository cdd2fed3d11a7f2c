// The device entry's face traffic against devsim's face channel and report stream: replies routed by their
// tag, the face groups asked for when the channel comes up, and face alarms, all through the face seam;
// with no face service registered the face messages end at the entry.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "settings/KXEventTypes.h"
#include "face/KXFace.h"
#include "settings/QDevDataEvent.h"
#include "support/DevsimDevice.h"

namespace {

using kxdev_test::DevsimDevice;
using kxdev_test::waitFor;

// The face groups and face operation bits (6 and 7 of ControlBitArray[0]) in devsim's login answer.
constexpr const char *kFaceBits = "552=C0000000";

QString tagOf(const char *text)
{
    const QJsonObject root = QJsonDocument::fromJson(QByteArray(text)).object();
    return root.value(QStringLiteral("data")).toObject().value(QStringLiteral("MsgId")).toString();
}

// The face service's intake: each call as "<call>:<detail>".
class FaceProbe : public KXFace
{
public:
    FaceProbe() { KXFace::setInstance(this); }
    ~FaceProbe() override { KXFace::setInstance(nullptr); }
    void faceOperateEvent(QDevDataEvent *event) override { calls << "face:" + tagOf(event->m_pData); }
    void picOperateEvent(QDevDataEvent *event) override { calls << "picture:" + tagOf(event->m_pData); }
    void getGroupInfo(DeviceIteminfo *device) override { calls << "groups:" + device->m_strName; }
    void ParseFaceAlarmData(const char *json, int len, DeviceIteminfo *device) override
    {
        const QJsonObject alarm = QJsonDocument::fromJson(QByteArray(json, len)).object();
        calls << QStringLiteral("alarm:%1:%2").arg(device->m_strName).arg(alarm.contains("FaceInfo"));
    }
    QWidget *createFaceAlarmReport(QWidget *) override { return nullptr; }
    QStringList calls;
};

// Counts the face alarm events the entry receives, whoever handles them.
class FaceAlarmCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Type(KXEvFaceAlarm);
        return false;
    }
};

// A face report of one face on channel 1: a 12-byte head (version 2), one 72-byte entry, its picture.
QByteArray faceReport()
{
    const QByteArray picture("\xFF\xD8\x01\x02\xFF\xD9", 6);
    QByteArray report(12 + 72, '\0');
    const auto put32 = [&report](int at, quint32 value) { qToLittleEndian(value, report.data() + at); };
    put32(0, 12);
    put32(4, 1);
    report[8] = 2;
    put32(12, 72);
    put32(16, 1);
    put32(20, quint32(picture.size()));
    return report + picture;
}

class FaceSeam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        m_faceFeature = KXAppSettings::instance()->flag(KXAppSettings::faceFunction);
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, false);
        QFile report(dev.path(QStringLiteral("face.bin")));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(faceReport());
        report.close();
        ASSERT_TRUE(dev.startDevsim({"--kind", "ipc", "--channels", "1", "--devinfo", kFaceBits,
                                     "--face-report", dev.path(QStringLiteral("face.bin")).toStdString()}));
        entry = std::make_unique<DeviceIteminfo>(true);
        entry->m_nDevID = 5;
        entry->m_strName = QStringLiteral("Hall");
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        entry->m_strUser = QStringLiteral("admin");
        entry->m_strPassword = QStringLiteral("Secret-42");
        entry->m_nPort = quint16(dev.port());
        entry->installEventFilter(&alarms);
        QObject::connect(entry.get(), &DeviceIteminfo::faceWebParam,
                         [this](QDevDataEvent *event) { web << tagOf(event->m_pData); });
    }
    void TearDown() override
    {
        if (entry)
            entry->logout();
        entry.reset();
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, m_faceFeature);
        UnInitXmlLanguage();
    }

    // A login and the face channel up, its "success" seen by the entry.
    bool givenFaceChannelUp()
    {
        entry->login(true);
        return waitFor([this] {
            return entry->m_bOnline && entry->m_jsonFaceLink.value(QStringLiteral("status")) == "success";
        });
    }
    bool sendTagged(const char *tag)
    {
        const QByteArray text = QStringLiteral(R"({"msgType":"AI_getGroupConfig","data":{"MsgId":"%1"}})")
                                    .arg(QLatin1String(tag))
                                    .toUtf8();
        return entry->sendFaceParam(text.constData(), text.size());
    }

    DevsimDevice dev;
    std::unique_ptr<DeviceIteminfo> entry;
    FaceAlarmCounter alarms;
    QStringList web; // tags of the replies passed on to the web page bridge
    bool m_faceFeature = false;
};

TEST_F(FaceSeam, RepliesGoWhereTheirTagSays)
{
    auto face = std::make_unique<FaceProbe>();
    ASSERT_TRUE(givenFaceChannelUp());
    EXPECT_EQ(face->calls, QStringList{"groups:Hall"}) << "the channel came up on a face alarm device";

    struct Case
    {
        const char *why;
        const char *tag;
        const char *faceCall; // nullptr: passed on to the web page bridge
    };
    const Case cases[] = {
        {"the face engine's tag", "VMS", "face:VMS"},
        {"a tag holding it", "selDev_VMS", "face:selDev_VMS"},
        {"picture playback", "PicPlayBack_3", "picture:PicPlayBack_3"},
        {"case counts", "vms", nullptr},
        {"no tag", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        face->calls.clear();
        web.clear();
        ASSERT_TRUE(sendTagged(c.tag));
        if (c.faceCall) {
            ASSERT_TRUE(waitFor([&] { return !face->calls.isEmpty(); }));
            EXPECT_EQ(face->calls, QStringList{QLatin1String(c.faceCall)});
            EXPECT_TRUE(web.isEmpty());
        } else {
            ASSERT_TRUE(waitFor([&] { return !web.isEmpty(); }));
            EXPECT_EQ(web, QStringList{QLatin1String(c.tag)});
            EXPECT_TRUE(face->calls.isEmpty());
        }
    }

    // Without a face service the face engine's reply ends at the entry; the channel keeps its order, so
    // once the reply sent after it has come, it has been handled.
    face.reset();
    web.clear();
    ASSERT_TRUE(sendTagged("VMS"));
    ASSERT_TRUE(sendTagged("PicPlayBack_4"));
    ASSERT_TRUE(sendTagged("web"));
    ASSERT_TRUE(waitFor([&] { return !web.isEmpty(); }));
    EXPECT_EQ(web, QStringList{"web"});
}

TEST_F(FaceSeam, FaceAlarmsReachTheFaceServiceOnlyWithTheFaceFeature)
{
    FaceProbe face;
    ASSERT_TRUE(givenFaceChannelUp());
    ASSERT_TRUE(waitFor([&] { return alarms.count > 0; })) << "devsim's report reached the entry";
    EXPECT_FALSE(face.calls.join(',').contains("alarm:"));

    entry->logout(); // the next login opens a new report stream, which gets the report again
    // What the old stream had posted is delivered before the feature goes on: the report counted next is
    // the new stream's.
    kxdev_test::drainEvents();
    KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, true);
    const int before = alarms.count;
    ASSERT_TRUE(givenFaceChannelUp());
    ASSERT_TRUE(waitFor([&] { return alarms.count > before; }));
    EXPECT_EQ(face.calls.filter("alarm:"), QStringList{"alarm:Hall:1"});
}

} // namespace
