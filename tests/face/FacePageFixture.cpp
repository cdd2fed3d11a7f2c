/*
 * Sets up and dismantles the surroundings a face search page needs in a test. SetUp registers
 * service factories, builds the service registry from them and gives the group tree its root.
 * givenDevice then starts devsim, logs an entry in and hangs four channels under that root, after
 * which givenPage can open the page on that entry. The page, the device list and the channels hold
 * plain pointers to the one entry the fixture owns, so TearDown releases things in a fixed order.
 * Process-wide settings changed on the way are saved first and put back at the end.
 */
#include "FacePageFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include "devices/DevMsgDistributor.h"
#include "devices/KXDeviceList.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "face/FaceOperateObj.h"
#include "face/KXSearchPicWidget.h"
#include "kxcommon/TimeScale.h"
#include "settings/DataBaseWrap.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PopupWatch.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Widget_Popup.h"

namespace kxface_test {
namespace {

using kxdev_test::waitFor;

/** The one device of these tests, as the device trees see it. */
class OneDevice : public KXDeviceList
{
public:
    QMap<quint64, DeviceIteminfo *> devicesById() const override
    {
        QMap<quint64, DeviceIteminfo *> out;
        if (device)
            out.insert(device->m_nDevID, device);
        return out;
    }
    // Null for an unknown id as well as when no device has been set.
    DeviceIteminfo *getDevItemByID(quint64 id) const override
    {
        return device && device->m_nDevID == id ? device : nullptr;
    }
    void sendDevConnectStatus(quint64) override {}
    // Not owned: it points at the fixture's entry and must be cleared before that entry is
    // destroyed.
    DeviceIteminfo *device = nullptr;
};

// The list is a static shared by the tests of one process, so a device left in it would still be
// there for the next test.
OneDevice &oneDevice()
{
    static OneDevice list;
    return list;
}

} // namespace

QString jpegBase64(const QSize &size, const QColor &colour)
{
    return QString::fromLatin1(jpeg(size, colour).toBase64());
}

// A file that cannot be opened gives an empty list, so a log not yet written reads as no requests.
// A line that does not parse still counts, as an empty object.
QList<QJsonObject> jsonLines(const QString &path)
{
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A file ending in a newline splits into a last empty piece, which would otherwise add an
        // empty object.
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    }
    return out;
}

std::unique_ptr<DeviceIteminfo> devsimEntry(const kxdev_test::DevsimDevice &dev, const QString &name)
{
    auto entry = std::make_unique<DeviceIteminfo>(true);
    entry->m_nDevID = 5;
    entry->m_strName = name;
    entry->m_strAddress = QStringLiteral("127.0.0.1");
    entry->m_strUser = QStringLiteral("admin");
    entry->m_strPassword = dev.password;
    entry->m_nPort = quint16(dev.port());
    return entry;
}

// The caller keeps ownership. Login completes while waitFor polls, so the QPointer is tested first
// in the condition: it turns null if the entry is deleted meanwhile, and the members are then not
// touched.
bool logInWithFaceGroups(DeviceIteminfo *entry)
{
    const QPointer<DeviceIteminfo> watched(entry);
    entry->login(true);
    return waitFor(
        [&] { return watched && watched->m_bOnline && watched->m_pDev && watched->m_bFaceGroupCfg; });
}

// The old cache path is copied in the initialiser list, before the body overwrites it; m_settings
// is declared first because that copy reads through it.
FaceSettingsScope::FaceSettingsScope(const QString &cache, std::optional<bool> faceFunction)
    : m_settings(KXAppSettings::instance()), m_oldCache(m_settings->m_strFacePicCache)
{
    m_settings->m_strFacePicCache = cache;
    // Without a value m_oldFeature stays empty, which tells the destructor to leave the flag
    // alone.
    if (faceFunction) {
        m_oldFeature = m_settings->flag(KXAppSettings::faceFunction);
        m_settings->setFlag(KXAppSettings::faceFunction, *faceFunction);
    }
}

FaceSettingsScope::~FaceSettingsScope()
{
    m_settings->m_strFacePicCache = m_oldCache;
    if (m_oldFeature)
        m_settings->setFlag(KXAppSettings::faceFunction, *m_oldFeature);
}

// A failed ASSERT ends SetUp early, yet googletest still runs TearDown. What TearDown restores is
// therefore saved before the first ASSERT or has a usable default, such as m_doubleClick's 400.
void FacePageFixture::SetUp()
{
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    // The playback windows' timelines keep the records of this many windows.
    m_windows = *GlobalArg::supportPlayBackWnd();
    *GlobalArg::supportPlayBackWnd() = 16; // as start-up sets it
    ASSERT_TRUE(m_dir.isValid());
    m_faceSettings.emplace(m_dir.filePath(QStringLiteral("data/facePicChche")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("dump")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("source")));

    // The services the client makes for these pages: the group tree, the device tree and the face service.
    KXExtensionTable &table = KXExtensionTable::instance();
    // The table is a process-wide singleton, so registrations left by another test are dropped
    // first.
    table.clear();
    table.registerService(
        {QStringLiteral("kx_treeModel"), [](QObject *registry) { return new kxTreeModel(registry); }});
    table.registerService({QStringLiteral("kx_RealdevtreeModel"), [](QObject *registry) {
                               // The group model is fetched when this factory runs, so the group
                               // tree must be obtainable by then. The distributor below gets the
                               // getter itself instead of its result.
                               return new kxRealDevTreeModel(&oneDevice(),
                                                             Model_ServiceLocator::getGroupModel(), registry);
                           }});
    table.registerService({QStringLiteral("kx_msgDistributor"), [](QObject *registry) {
                               return DevMsgDistributor::adoptOrMake(registry,
                                                                     &Model_ServiceLocator::getGroupModel);
                           }});
    table.registerService({QStringLiteral("kx_faceOperateObj"),
                           [](QObject *registry) { return new FaceOperateObj(registry); }});
    Model_ServiceLocator::kx_nLoginType = 0;
    m_registry = std::make_unique<Model_ServiceLocator>();
    // Published before the services are made, because the device tree's factory goes through the
    // static getGroupModel() while they are being created.
    Model_ServiceLocator::m_pthis = m_registry.get();
    m_registry->createUserServices();
    m_registry->createServices();
    // The cast gives null for a missing service and for one of another type, so the ASSERT below
    // covers both.
    service = dynamic_cast<FaceOperateObj *>(Model_ServiceLocator::getService("kx_faceOperateObj"));
    ASSERT_TRUE(service != nullptr);
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    ASSERT_TRUE(model != nullptr);
    m_root = new kxGroupData;
    // givenDevice puts its channels into group 1, so this id and its setGroupID(1) must stay the
    // same.
    m_root->setID(1);
    m_root->setTreeItemName(QStringLiteral("Root"));
    model->addGroup(m_root, false);
    model->initModel();
    kxtest::popupWatch().start();
    // The operator's clicks on one place follow each other too slowly to make a double click.
    m_doubleClick = QApplication::doubleClickInterval();
    // At 1 ms, two clicks further apart than that count as two single clicks.
    QApplication::setDoubleClickInterval(1);
}

// Users go before what they use: first the page, then the login, then the registry, and the entry
// after them, since page and channels were given its raw address.
void FacePageFixture::TearDown()
{
    page.reset();
    QApplication::setDoubleClickInterval(m_doubleClick);
    m_pointer.stop();
    kxtest::popupWatch().stop();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Widget_Popup *>(w))
            w->deleteLater();
    // Null when the test never called givenDevice or devsim did not start.
    if (entry)
        entry->logout();
    oneDevice().device = nullptr;
    DataBaseWrap::releaseDbWrap();
    m_registry.reset();
    Model_ServiceLocator::m_pthis = nullptr;
    entry.reset();
    KXExtensionTable::instance().clear();
    m_faceSettings.reset();
    // These are process-wide values a test may have changed, so they are reset whether or not it
    // did.
    FaceOperateObj::s_EngineType = 0;
    kxcommon::setTimeScaleDivisor(1);
    *GlobalArg::supportPlayBackWnd() = m_windows;
    QCoreApplication::sendPostedEvents();
    // Objects passed to deleteLater() are destroyed here, as no event loop is running to do it
    // between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UnInitXmlLanguage();
}

// Returns false at the first step that fails. The extra arguments follow the default ones on
// devsim's command line.
bool FacePageFixture::givenDevice(std::vector<std::string> extra)
{
    const QString day = morning().toString("yyyy-MM-dd");
    std::vector<std::string> args = {"--kind",
                                     "nvr",
                                     "--channels",
                                     "4",
                                     "--devinfo",
                                     "552=C0080000",
                                     "--face-snapshots",
                                     std::to_string(kSnapshots),
                                     "--face-snapshot-start",
                                     std::to_string(morning().toSecsSinceEpoch()),
                                     "--face-log",
                                     facelog().toStdString(),
                                     "--face-dump",
                                     m_dir.filePath("dump").toStdString(),
                                     "--dump-source",
                                     m_dir.filePath("source").toStdString(),
                                     "--main-video",
                                     "352x288@25"};
    for (int ch = 0; ch < 4; ++ch) {
        args.push_back("--record");
        // The second arg() fills both %2 places: channel 0 gets "0=", the day with T08:00:00, two
        // dots and the same day with T09:00:00.
        args.push_back(QStringLiteral("%1=%2T08:00:00..%2T09:00:00").arg(ch).arg(day).toStdString());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    if (!dev.startDevsim(args))
        return false;
    // Stored in the fixture before the login, so TearDown logs out and frees it even if the login
    // fails.
    entry = devsimEntry(dev, QStringLiteral("Hall"));
    entry->m_jsonLoginRsp = QJsonObject();
    if (!logInWithFaceGroups(entry.get()))
        return false;
    entry->m_nChannelNum = 4;
    // The list must hold the device before initDeviceModel() runs on the tree that was built over
    // that list.
    oneDevice().device = entry.get();
    Model_ServiceLocator::getRealDevModel()->initDeviceModel();
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    for (int ch = 0; ch < 4; ++ch) {
        auto *channel = new kxChannelData;
        channel->setTreeItemType(kxItemData::Channel);
        // Ids run from 200 to 203, channel numbers from 0 and names from 1: ch 0 becomes id 200,
        // number 0, "Hall_1".
        channel->setID(200 + ch);
        channel->setTreeItemName(QStringLiteral("Hall_%1").arg(ch + 1));
        channel->setGroupID(1);
        channel->setDevID(entry->m_nDevID);
        channel->setChNo(quint64(ch));
        channel->setDevice(entry.get());
        channel->m_nPreviewStatus = kxChannelData::Online;
        if (!model->addChannel(channel, false))
            return false;
    }
    return true;
}

// Call it after givenDevice, as the page is built on entry. A failed ASSERT leaves just this
// function, not the calling test.
void FacePageFixture::givenPage()
{
    page = std::make_unique<KXFaceID>(entry.get());
    // Without a window frame the page's own corner lies at the screen's origin.
    page->setWindowFlag(Qt::FramelessWindowHint);
    page->move(0, 0);
    page->resize(1400, 900);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->activateWindow();
}

KXSearchPicWidget *FacePageFixture::grid() const
{
    return find<KXSearchPicWidget>("m_pSearchPic");
}

// The log is read afresh on each call, so it can be polled while devsim is writing. A request
// without "data" appears as an empty object.
QList<QJsonObject> FacePageFixture::logOf(const QString &type) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &line : jsonLines(facelog()))
        if (line.value("msgType").toString() == type)
            out << line.value("data").toObject();
    return out;
}

// A missing file and an empty one both give an empty array.
QByteArray FacePageFixture::dumped(const QString &name) const
{
    QFile file(m_dir.filePath(QStringLiteral("dump/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FacePageFixture::popups()
{
    return kxtest::popupWatch().texts();
}

} // namespace kxface_test
