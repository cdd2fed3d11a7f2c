// The service registry: services by login mode, icons and pictures, the small helpers, the date-time
// record, and the start-up load chain over real database jobs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXCheckingMode.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "widgets/KXKitServices.h"
#include "shell/KxSplashScreen.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDataBaseEvent.h"
#include "views/KXCruisePlans.h"
#include "widgets/ResFun.h"
#include "support/ShellFixture.h"
#include "devices/kxChannelData.h"
#include "devices/KXDeviceTrees.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"

// A service type whose name is declared away from the registry, as a later subsystem's header does.
class LanResults : public QObject
{
public:
    using QObject::QObject;
};
// Has to stay in the global namespace beside LanResults. It is declared after the registry's
// header, so a template there can reach it only through argument-dependent lookup on the pointer's
// type. The pointer merely picks the overload and is not read.
constexpr const char *kxServiceName(const LanResults *)
{
    return "kx_onlineModel";
}

namespace {

using kxtest::ShellTest;

// Fixture whose makers count what they build, so that a test can tell a service that was kept from
// one that was made again.
class Registry : public ShellTest
{
protected:
    // Registers a plain QObject maker for every service name and counts the objects made.
    void registerAllServices()
    {
        // Walks the registry's own table of names, so a service added there gets a maker here
        // without a change to the tests.
        for (const Model_ServiceLocator::ServiceName &name : Model_ServiceLocator::kServiceNames()) {
            KXExtensionTable::instance().registerService({QString::fromLatin1(name.name), [this](QObject *parent) {
                                                              // Counts when the maker is called, not when it is
                                                              // registered. The lambda writes through this, so it
                                                              // may only be called while the fixture lives.
                                                              ++m_made;
                                                              return new QObject(parent);
                                                          }});
        }
    }
    // A test that goes through several rounds sets this back to 0 itself.
    int m_made = 0;
};

// Both sides of a comparison go through ARGB32, because QImage treats pictures of different
// formats as unequal even when they look the same. A name that does not resolve gives a null
// image.
QImage imageOf(const QString &name)
{
    return QImage(ResFun::GetPngResUrlByName(name, true)).convertToFormat(QImage::Format_ARGB32);
}

// Compares pixels, not names. The null checks matter: a null icon yields a null image, and two
// null images compare equal, so a missing picture would otherwise pass as a match. The pixmap is
// asked for at the picture's own size to keep scaling out of the comparison.
bool iconShows(const QIcon &icon, const QString &name)
{
    const QImage expected = imageOf(name);
    return !icon.isNull() && !expected.isNull() &&
           icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32) == expected;
}

// Collects unresolved names in the checking report instead of failing at the first one, so a
// single run lists them all. The mode is on before createServices, so anything reported while the
// services are made counts as well.
TEST_F(Registry, IconLayoutAndOverlayNamesAllResolve)
{
    // The report is static and shared by all tests in the process, so it is emptied before this
    // one adds to it.
    KXCheckingMode::clear();
    KXCheckingMode::enable();
    registry()->createServices();
    // Kinds 0 to 17 must have a path in both variants. The checks below the report take the values
    // just outside, 18 and -1, which must answer an empty path.
    for (int kind = 0; kind < 18; ++kind) {
        SCOPED_TRACE(kind);
        KXCheckingMode::checkResource(Model_ServiceLocator::getViewPicPath(kind));
        KXCheckingMode::checkResource(Model_ServiceLocator::getViewPicPathEx(kind));
    }
    for (const QString &name : Model_ServiceLocator::iconNames() + Model_ServiceLocator::overlayNames())
        KXCheckingMode::checkResource(ResFun::GetPngResUrlByName(name, true));
    KXCheckingMode::disable();
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << KXCheckingMode::report().join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(Model_ServiceLocator::getViewPicPath(18).isEmpty());
    EXPECT_TRUE(Model_ServiceLocator::getViewPicPathEx(-1).isEmpty());
    // The order of these lists is part of the contract, since callers can only pick by index. One
    // picture in the middle of the six and the last of the eight are compared, which would show a
    // shifted or shortened list.
    const QList<QImage> preview = Model_ServiceLocator::getPicList();
    const QList<QImage> pemra = Model_ServiceLocator::getPemraPicList();
    ASSERT_EQ(preview.size(), 6);
    ASSERT_EQ(pemra.size(), 8);
    EXPECT_EQ(preview[3], imageOf(QStringLiteral("model/PIR")));
    EXPECT_EQ(pemra[7], imageOf(QStringLiteral("model/Red_Hdd")));
    EXPECT_EQ(preview[0].format(), QImage::Format_ARGB32);
}

// Covers the known codes and the fallbacks for codes outside the range, comparing each icon with
// the picture it should show.
TEST_F(Registry, IconsByStatusDomeAndColour)
{
    registry()->createServices();
    struct Case
    {
        const char *why;
        QIcon icon;
        const char *name;
    };
    // The getters run while this table is built, so the services are created first. A second
    // argument other than 0 takes the picture from the dome folder. Unknown codes do not give an
    // empty icon: channel status 11 or -1 shows ch_alarm+play, group status 7 shows
    // grp_online+alarm and colour 7 shows red.
    const Case cases[] = {
        {"status 0 offline", Model_ServiceLocator::getChIconForStatus(0, 0), "model/ch_offline"},
        {"status 5 alarm playing", Model_ServiceLocator::getChIconForStatus(5, 0), "model/ch_alarm+play"},
        {"status 6 sleep, dome", Model_ServiceLocator::getChIconForStatus(6, 1), "model/Ball_machine/ch_sleep"},
        {"status 10 offline on a map", Model_ServiceLocator::getChIconForStatus(10, 0), "model/ch_offline+map"},
        {"unknown status, dome", Model_ServiceLocator::getChIconForStatus(11, 1),
         "model/Ball_machine/ch_alarm+play"},
        {"negative status", Model_ServiceLocator::getChIconForStatus(-1, 0), "model/ch_alarm+play"},
        {"online channel", Model_ServiceLocator::getChIcon(true, 0), "model/ch_online"},
        {"offline dome", Model_ServiceLocator::getChIcon(false, 2), "model/Ball_machine/ch_offline"},
        {"group offline", Model_ServiceLocator::getGrpIconForStatus(1), "model/grp_offline"},
        {"group other", Model_ServiceLocator::getGrpIconForStatus(7), "model/grp_online+alarm"},
        {"colour 3 black", Model_ServiceLocator::getColorIcon(3), "emap/black-color"},
        {"colour 0 red", Model_ServiceLocator::getColorIcon(0), "emap/red-color"},
        {"colour 7 red", Model_ServiceLocator::getColorIcon(7), "emap/red-color"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(iconShows(c.icon, QString::fromLatin1(c.name)));
    }
}

// Runs the whole life of the registry once per login type: create, look up, create again, destroy.
TEST_F(Registry, ServicesFollowTheLoginModeAndAreMadeOnce)
{
    for (int loginType : {0, 1}) {
        SCOPED_TRACE(loginType);
        // Each round starts from nothing. The old registry goes before the makers and the count
        // are cleared, so no service of the previous round is left to be found.
        m_registry.reset();
        KXExtensionTable::instance().clear();
        m_made = 0;
        registerAllServices();
        // Set before createServices, because the login type decides which services get made.
        Model_ServiceLocator::kx_nLoginType = loginType;
        registry()->createServices();
        for (const Model_ServiceLocator::ServiceName &name : Model_ServiceLocator::kServiceNames()) {
            SCOPED_TRACE(name.name);
            // With login type 0 every name must answer an object. With 1, the names marked
            // accountLoginOnly must answer null and the rest must still be there.
            const bool expected = !(name.accountLoginOnly && loginType != 0);
            EXPECT_EQ(Model_ServiceLocator::getService(QString::fromLatin1(name.name)) != nullptr, expected);
        }
        // The count catches any service that is made twice; the two pointers also catch one that
        // was replaced.
        const int made = m_made;
        QObject *users = Model_ServiceLocator::getService(QStringLiteral("kx_users"));
        KxSplashScreen *splash = Model_ServiceLocator::getStartSplashScreen();
        // Called in the opposite direction on purpose of the check: neither the part nor the whole
        // may make anything again, whichever comes first.
        registry()->createUserServices();
        registry()->createServices();
        EXPECT_EQ(m_made, made) << "a second call creates nothing";
        EXPECT_EQ(Model_ServiceLocator::getService(QStringLiteral("kx_users")), users);
        EXPECT_EQ(Model_ServiceLocator::getStartSplashScreen(), splash);
        ASSERT_NE(splash, nullptr);
        // The kit's getters must hand out the registry's own objects, not copies, and must answer
        // null once the registry is gone, as checked after the loop.
        EXPECT_EQ(KXKitServices::getMsgHelper(), Model_ServiceLocator::getMsgHelper());
        EXPECT_EQ(KXKitServices::getWidgetStyleSheet(), Model_ServiceLocator::getWidgetStyleSheet());
    }
    m_registry.reset();
    EXPECT_EQ(Model_ServiceLocator::getService(QStringLiteral("kx_users")), nullptr) << "gone with the registry";
    EXPECT_EQ(KXKitServices::getMsgHelper(), nullptr);
}

// No maker is registered here, so the look-ups by name have nothing to find and must answer null,
// while the two device login slots exist all the same.
TEST_F(Registry, UnregisteredServicesAndDeviceLoginGettersAreNull)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    registry()->createServices();
    EXPECT_EQ(Model_ServiceLocator::getGroupTree(), nullptr);
    EXPECT_EQ(Model_ServiceLocator::getRealDevTree(), nullptr);
    EXPECT_EQ(Model_ServiceLocator::getService(QStringLiteral("kx_equipmentModel")), nullptr);
    EXPECT_EQ(Model_ServiceLocator::getCurUserRight(), nullptr);
    EXPECT_EQ(KXAppSettings::loginType(), 1) << "the settings read the registry's login type";
    ASSERT_NE(Model_ServiceLocator::getDevForDevLogin(), nullptr);
    // Walks the slots through a full cycle. After the delete both getters answer the same device,
    // and after the reset they must differ again, which shows that the first slot has been filled
    // anew.
    Model_ServiceLocator::delDevLogin(false);
    EXPECT_EQ(Model_ServiceLocator::getDevForDevLogin(), Model_ServiceLocator::getDevForDevLoginEx())
        << "the second slot stands in for a missing first";
    Model_ServiceLocator::reSetDevLogin();
    EXPECT_NE(Model_ServiceLocator::getDevForDevLogin(), Model_ServiceLocator::getDevForDevLoginEx());
}

// A typed look-up must check the object's real type. A plain QObject under the right name has to
// give null, not a pointer cast to the wrong class.
TEST_F(Registry, TypedLookUpAnswersOnlyARegisteredServiceOfThatType)
{
    struct Case
    {
        const char *why;
        bool registered;
        bool rightType;
    };
    const Case cases[] = {
        {"not registered", false, false},
        {"registered under the name as another type", true, false},
        {"registered as the type", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_registry.reset();
        KXExtensionTable::instance().clear();
        if (c.registered) {
            // The makers capture this copy by value, so they hold no reference to the loop's case.
            const bool right = c.rightType;
            KXExtensionTable::instance().registerService(
                {QStringLiteral("kx_cruisePlans"), [right](QObject *parent) {
                     return right ? new KXCruisePlans(parent) : new QObject(parent);
                 }});
            KXExtensionTable::instance().registerService(
                {QStringLiteral("kx_onlineModel"), [right](QObject *parent) {
                     return right ? new LanResults(parent) : new QObject(parent);
                 }});
            // The group tree's name always holds a plain object here.
            KXExtensionTable::instance().registerService(
                {QStringLiteral("kx_treeModel"), [](QObject *parent) { return new QObject(parent); }});
        }
        registry()->createServices();
        // The look-up by name does not care about the type, so it serves as the baseline: the
        // object is there in the second round too, and a null from the typed look-up can then only
        // come from the type check.
        QObject *plans = Model_ServiceLocator::getService(QStringLiteral("kx_cruisePlans"));
        QObject *lan = Model_ServiceLocator::getService(QStringLiteral("kx_onlineModel"));
        ASSERT_EQ(plans != nullptr, c.registered);
        ASSERT_EQ(lan != nullptr, c.registered);
        EXPECT_EQ(Model_ServiceLocator::service<KXCruisePlans>(), c.rightType ? plans : nullptr);
        EXPECT_EQ(Model_ServiceLocator::service<LanResults>(), c.rightType ? lan : nullptr);
        EXPECT_EQ(Model_ServiceLocator::getCruisePlans(), Model_ServiceLocator::service<KXCruisePlans>())
            << "the named getter answers the same";
        // Null in all three rounds: at most a plain QObject is registered under a tree's name,
        // never an object of these types.
        EXPECT_EQ(Model_ServiceLocator::service<kxTreeModel>(), nullptr);
        EXPECT_EQ(Model_ServiceLocator::service<KXGroupTree>(), nullptr);
        EXPECT_EQ(Model_ServiceLocator::service<kxRealDevTreeModel>(), nullptr) << "never registered";
    }
}

// Both login slots must receive the same values, with the address doubling as the device ID.
TEST_F(Registry, FillDevParamStoresTheAddressWithoutBlanks)
{
    // Called only to bring the registry into being; the slots are filled without createServices.
    registry();
    // Blanks at the start, in the middle and at the end must all go, so trimming alone would not
    // be enough: the result is 192.168.1.20.
    Model_ServiceLocator::fillDevParam(QStringLiteral("  192.168 .1.20 "), 6000, QStringLiteral("admin"),
                                       QStringLiteral("pw"));
    for (DeviceIteminfo *device :
         {Model_ServiceLocator::getDevForDevLogin(), Model_ServiceLocator::getDevForDevLoginEx()}) {
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->m_strAddress, QStringLiteral("192.168.1.20"));
        EXPECT_EQ(device->m_strDeviceID, QStringLiteral("192.168.1.20"));
        EXPECT_EQ(device->m_nPort, 6000);
        EXPECT_EQ(device->m_strUser, QStringLiteral("admin"));
        EXPECT_EQ(device->m_nLoginType, 0);
        EXPECT_EQ(device->m_nFactoryType, 0);
    }
    // The hook gets the type and port by reference and may overwrite both. For the address below
    // it turns port 6000 into 0 and sets the type to 2, which shows that its results are stored
    // and not the values passed in.
    KXExtensionTable::instance().devicesHooks().loginTypeDeriver = [](int &type, int &port,
                                                                      const QString &address) {
        type = address.startsWith(QLatin1String("P2P")) ? 2 : 0;
        port = 0;
    };
    Model_ServiceLocator::fillDevParam(QStringLiteral("P2P 77"), 6000, QString(), QString());
    EXPECT_EQ(Model_ServiceLocator::getDevForDevLogin()->m_nLoginType, 2);
    EXPECT_EQ(Model_ServiceLocator::getDevForDevLogin()->m_nPort, 0);
}

// Indexes in range follow (index + 1) * 1024, so 2 gives 3072 megabytes. Values outside 0 to 3,
// such as 4 and -1, give 512.
TEST_F(Registry, VideoMaxSizeFromTheIndex)
{
    const struct
    {
        int index;
        int megabytes;
    } cases[] = {{0, 1024}, {2, 3072}, {3, 4096}, {4, 512}, {-1, 512}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/MaxSize"), c.index);
        EXPECT_EQ(Model_ServiceLocator::getVideoMaxSize(), c.megabytes);
    }
    // A missing setting reads as index 0 and gives 1024, not the 512 of an index out of range.
    KXAppSettingItemBase::settings()->remove(QStringLiteral("file/MaxSize"));
    EXPECT_EQ(Model_ServiceLocator::getVideoMaxSize(), 1024);
}

// The last digit counts from 1 within its group. With 4 analog channels, numbers 0 to 3 belong to
// the first group, so 3 gives T11614. From 4 on the count starts again in the second group: 4
// gives T11621, and 9 gives 9 - 4 + 1 = 6, hence T11626.
TEST_F(Registry, ChannelNamesAndVendorTypes)
{
    DeviceIteminfo device;
    device.m_nAnalogChNum = 4;
    device.m_nFactoryType = 3;
    const struct
    {
        quint64 number;
        const char *name;
    } cases[] = {{0, "T11611"}, {3, "T11614"}, {4, "T11621"}, {9, "T11626"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        kxChannelData channel;
        channel.setDevice(&device);
        channel.m_nChannelNo = c.number;
        EXPECT_EQ(Model_ServiceLocator::getChName(&channel), QString::fromLatin1(c.name));
        EXPECT_EQ(Model_ServiceLocator::getChFactoryType(&channel), 3);
    }
    // A channel without a device and a null channel both answer 4, so callers need not check for
    // either first.
    kxChannelData orphan;
    EXPECT_EQ(Model_ServiceLocator::getChFactoryType(&orphan), 4);
    EXPECT_EQ(Model_ServiceLocator::getChFactoryType(nullptr), 4);
}

TEST_F(Registry, FileVendorTypeFromTheLastUnderscorePart)
{
    QDir dir(m_dir.path());
    // Opening a file does not create its folder, so this one has to exist before the loop.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("dhcams")));
    struct Case
    {
        const char *why;
        QString path;
        bool create;
        int type;
    };
    const Case cases[] = {
        {"hik in the last part", dir.filePath(QStringLiteral("ch1_20190704_hik.rf")), true, 1},
        {"dh but not hik", dir.filePath(QStringLiteral("ch1_x_dhav.mp4")), true, 2},
        {"neither", dir.filePath(QStringLiteral("ch1_own.rf")), true, 0},
        {"hik only in an earlier part", dir.filePath(QStringLiteral("hik_ch1.rf")), true, 0},
        {"dh in a folder after the last underscore", dir.filePath(QStringLiteral("dhcams/record.rf")), true, 2},
        {"missing file", dir.filePath(QStringLiteral("gone_hik.rf")), false, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Empty files are enough, since only the path and the file's existence matter. The missing
        // file keeps hik in its name and still gives 4, so existence outranks the name.
        if (c.create) {
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(Model_ServiceLocator::getFileFactoryType(c.path), c.type);
    }
}

// Each text goes to the record and back, so both directions are checked against each other as well
// as against the expected fields.
TEST(DateTimeRecord, ConvertsThroughTheTextForm)
{
    static_assert(sizeof(DateTime) == 8, "eight bytes, one spare");
    // In a zone equal to UTC, a mix-up of local time and UTC would not change the hour and the
    // test could not see it.
    ASSERT_NE(QDateTime::currentDateTime().offsetFromUtc(), 0) << "tests run in a zone that is not UTC";
    struct Case
    {
        const char *why;
        const char *text;
        DateTime record;
        bool valid;
    };
    // Text that does not parse leaves a recognisable record: an invalid QDate answers 0 for its
    // parts, and an invalid QTime answers -1, which becomes 255 in an unsigned byte. Such a record
    // must convert back to an invalid date-time.
    const Case cases[] = {
        {"an ordinary time", "2019-07-04 09:05:00", {2019, 7, 4, 9, 5, 0, 0}, true},
        {"year below 1000", "0999-12-31 23:59:59", {999, 12, 31, 23, 59, 59, 0}, true},
        {"empty text", "", {0, 0, 0, 255, 255, 255, 0}, false},
        {"T instead of a blank", "2019-07-04T09:05:00", {0, 0, 0, 255, 255, 255, 0}, false},
        {"the 30th of February", "2019-02-30 10:00:00", {0, 0, 0, 255, 255, 255, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const DateTime got = Model_ServiceLocator::getDateTime(QString::fromLatin1(c.text));
        EXPECT_EQ(got.year, c.record.year);
        EXPECT_EQ(got.month, c.record.month);
        EXPECT_EQ(got.day, c.record.day);
        EXPECT_EQ(got.hour, c.record.hour);
        EXPECT_EQ(got.minute, c.record.minute);
        EXPECT_EQ(got.second, c.record.second);
        const QDateTime back = Model_ServiceLocator::getQDateTime(got);
        EXPECT_EQ(back.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(back.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QString::fromLatin1(c.text));
            EXPECT_EQ(back.timeSpec(), Qt::LocalTime) << "wall-clock time, not UTC";
        }
    }
    // These records are filled by hand and never passed through the parser, so the conversion back
    // has to reject month 13 and the 31st of April itself.
    EXPECT_FALSE(Model_ServiceLocator::getQDateTime({2019, 13, 1, 0, 0, 0, 0}).isValid());
    EXPECT_FALSE(Model_ServiceLocator::getQDateTime({2019, 4, 31, 0, 0, 0, 0}).isValid());
}

// The load chain: loads answering through real database jobs, one 1039 to the main window after the
// last answer.
class LoadChain : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_counter = std::make_unique<Counter>();
    }
    void TearDown() override
    {
        // Qt drops a destroyed event filter from the objects it watched, so the counter may go
        // before the main window.
        m_counter.reset();
        ShellTest::TearDown();
    }

    // Watches the main window from outside and counts the done events that reach it.
    struct Counter : QObject
    {
        int loadsDone = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == kxEventType(KXEvStartupLoadsDone))
                ++loadsDone;
            // False lets the event travel on, so the main window still does its own work for it,
            // which the tests check too.
            return false;
        }
    };

    // A load whose answers come from real jobs: a query of the test database per answer type.
    void registerLoad(const QString &name, QList<int> types)
    {
        // The types are captured by value because the load runs long after this call has returned.
        // They are also handed over as a list, which tells the registry what answers to expect,
        // and the last function notes each answer it accepts.
        KXExtensionTable::instance().registerStartupLoad(
            {name,
             [this, types](QObject *receiver) {
                 for (int type : types) {
                     // One job per type, each posting its own answer. postEvent may be called from
                     // any thread and takes ownership of the event, so the callback need not care
                     // where it runs.
                     DataBaseWrap::getDbWrap()->postSqlexec(
                         KXSqlStatement{QStringLiteral("SELECT COUNT(*) FROM TUser"), {}},
                         [receiver, type](QSqlQuery *, bool ok) {
                             QCoreApplication::postEvent(receiver, new QDataBaseEvent(type, KXDbOpQuery, ok, nullptr));
                         });
                 }
             },
             types, [this, name](int type) { m_answers << QStringLiteral("%1:%2").arg(name).arg(type); }});
    }

    std::unique_ptr<Counter> m_counter;
    // Entries of the form name:type, in the order the registry passed the answers on.
    QStringList m_answers;
};

// Three loads expect 1 + 2 + 2 = 5 answers between them, and only the fifth may set off the step
// after the loads and the done event.
TEST_F(LoadChain, OneDoneEventAfterTheLastAnswer)
{
    registerPages({0});
    registerLoad(QStringLiteral("devices"), {KXEvDbDevice});
    registerLoad(QStringLiteral("groups"), {KXEvDbGroup, KXEvDbGroupChannel});
    registerLoad(QStringLiteral("maps"), {KXEvDbEmap, KXEvDbEmapObject});
    QStringList steps;
    // Notes how many answers were in when it ran, so a step that ran too early would show a number
    // below 5.
    KXExtensionTable::instance().registerAfterLoadStep({QStringLiteral("logins"), [&steps, this] {
                                                            steps << QStringLiteral("logins after %1 answers")
                                                                         .arg(m_answers.size());
                                                        }});
    // The window has to exist before the loads finish, since the done event is addressed to it.
    MainWindow *main = window();
    main->installEventFilter(m_counter.get());
    // An answer of another operation does not count.
    QCoreApplication::postEvent(registry(), new QDataBaseEvent(KXEvDbDevice, KXDbOpAdd, true, nullptr));
    registry()->initServices();
    ASSERT_TRUE(kxtest::waitUntil([this] { return m_counter->loadsDone > 0; }, 10000));
    // Another pass of the event loop, so that a second done event already posted would be
    // delivered and counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_counter->loadsDone, 1);
    // Had the answer to the add operation counted, the devices entry would stand here twice.
    EXPECT_EQ(m_answers, (QStringList{QStringLiteral("devices:1030"), QStringLiteral("groups:1031"),
                                      QStringLiteral("groups:1032"), QStringLiteral("maps:1048"),
                                      QStringLiteral("maps:1049")}));
    EXPECT_EQ(steps, QStringList{QStringLiteral("logins after 5 answers")});
    ASSERT_NE(main->isPageExist(QStringLiteral("Mainview")), nullptr) << "the live view opens first";
    EXPECT_TRUE(main->getServiceState()) << "no repair registered: start-up is finished";

    // A late duplicate answer starts nothing again.
    QCoreApplication::postEvent(registry(), new QDataBaseEvent(KXEvDbEmapObject, KXDbOpQuery, true, nullptr));
    // The first pass delivers the late answer, the second anything its handling might have posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_counter->loadsDone, 1);
}

// With nothing to wait for, the loads must count as finished when initServices returns, without a
// turn of the event loop.
TEST_F(LoadChain, NoLoadsGiveTheDoneEventAtOnce)
{
    MainWindow *main = window();
    main->installEventFilter(m_counter.get());
    registry()->initServices();
    EXPECT_TRUE(registry()->loadsFinished());
    // Delivers only what is already posted to the main window, so the done event must have been
    // posted inside initServices.
    QCoreApplication::sendPostedEvents(main);
    EXPECT_EQ(m_counter->loadsDone, 1);
    EXPECT_EQ(main->isPageExist(QStringLiteral("Mainview")), nullptr) << "kind 0 has no maker here";
}

TEST_F(LoadChain, WithoutAMainWindowNothingIsTold)
{
    registerLoad(QStringLiteral("devices"), {KXEvDbDevice});
    registry()->initServices();
    // Waits for the answer before looking at the state; otherwise false would only mean that the
    // load was still on its way.
    ASSERT_TRUE(kxtest::waitUntil([this] { return m_answers.size() == 1; }, 10000));
    EXPECT_FALSE(registry()->loadsFinished());
}

TEST_F(LoadChain, SchemaRepairsRunOnTheDatabaseWorker)
{
    KXExtensionTable::instance().registerSchemaRepair({QStringLiteral("emap"), [](QSqlQuery *query) {
                                                           query->exec(QStringLiteral(
                                                               "ALTER TABLE TUser ADD COLUMN Repaired INTEGER"));
                                                       }});
    registry()->repairDB();
    EXPECT_TRUE(sql(QStringLiteral("PRAGMA table_info(TUser)")).contains(QStringLiteral("Repaired")));
}

} // namespace
