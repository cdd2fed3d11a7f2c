// The device list file: the written file is owner-only XML that xmllint accepts, carries no user name or
// password in clear and deciphers with openssl under the configured key; the import skips configured
// devices with what belongs only to them, renames clashes to free names and reads plain credentials.
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "DeviceIteminfo.h"
#include "KXAppSettingItemBase.h"
#include "KXDeviceListFile.h"
#include "KXSharedSettings.h"
#include "KXStoredPasswordCipher.h"
#include "kxChannelData.h"
#include "kxGroupData.h"

namespace {

// A key of the test's own: the export must follow the setting, not the program's key.
const QString kKeyHex = QStringLiteral("00112233445566778899aabbccddeeff");

class StoredKey
{
public:
    StoredKey()
    {
        KXSharedSettings *settings = KXAppSettingItemBase::settings();
        settings->remove(QLatin1String(kStoredPasswordCheckSetting));
        settings->setValue(QLatin1String(kStoredPasswordKeySetting), kKeyHex);
    }
    ~StoredKey()
    {
        KXSharedSettings *settings = KXAppSettingItemBase::settings();
        settings->remove(QLatin1String(kStoredPasswordKeySetting));
        settings->remove(QLatin1String(kStoredPasswordCheckSetting));
    }
};

class RestoredUmask
{
public:
    explicit RestoredUmask(mode_t mask) : m_old(umask(mask)) {}
    ~RestoredUmask() { umask(m_old); }

private:
    mode_t m_old;
};

// The text a program printed on stdout, or a null text when it failed.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray();
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

struct Configuration
{
    std::vector<std::unique_ptr<DeviceIteminfo>> devices;
    std::vector<std::unique_ptr<kxGroupData>> groups;
    std::vector<std::unique_ptr<kxChannelData>> channels;

    DeviceIteminfo *device(quint64 id, const QString &name, const QString &address, quint16 port,
                           const QString &user, const QString &password, quint64 groupId)
    {
        devices.push_back(std::make_unique<DeviceIteminfo>());
        DeviceIteminfo *d = devices.back().get();
        d->m_nDevID = id;
        d->m_strName = name;
        d->m_strAddress = address;
        d->m_nPort = port;
        d->m_strUser = user;
        d->m_strPassword = password;
        d->m_nGroupID = groupId;
        d->m_nChannelNum = 1;
        return d;
    }
    void group(quint64 id, const QString &name, quint64 parent)
    {
        groups.push_back(std::make_unique<kxGroupData>());
        groups.back()->setID(id);
        groups.back()->setTreeItemName(name);
        groups.back()->setParentID(parent);
    }
    void channel(quint64 id, quint64 groupId, quint64 deviceId, const QString &name, quint64 number)
    {
        channels.push_back(std::make_unique<kxChannelData>());
        kxChannelData *c = channels.back().get();
        c->setID(id);
        c->setGroupID(groupId);
        c->setDevID(deviceId);
        c->setTreeItemName(name);
        c->setChNo(number);
        c->setStreamType(1);
    }
    QList<DeviceIteminfo *> deviceList() const
    {
        QList<DeviceIteminfo *> out;
        for (const auto &d : devices)
            out << d.get();
        return out;
    }
    QList<kxGroupData *> groupList() const
    {
        QList<kxGroupData *> out;
        for (const auto &g : groups)
            out << g.get();
        return out;
    }
    QList<kxChannelData *> channelList() const
    {
        QList<kxChannelData *> out;
        for (const auto &c : channels)
            out << c.get();
        return out;
    }
};

TEST(DeviceListFile, ExportIsOwnerOnlyValidXmlWithCredentialsOnlyInTheirProtectedForm)
{
    StoredKey key;
    RestoredUmask openUmask(0); // the file's mode must not depend on the caller's umask
    Configuration config;
    config.group(1, QStringLiteral("root"), 0);
    config.group(2, QStringLiteral("Hall"), 1);
    config.group(3, QStringLiteral("Yard"), 1);
    config.device(5, QStringLiteral("Hall"), QStringLiteral("127.0.0.1"), 9000, QStringLiteral("operator"),
                  QStringLiteral("Pa55word-one"), 2);
    config.device(6, QStringLiteral("Yard"), QStringLiteral("127.0.0.2"), 8000, QStringLiteral("viewer"),
                  QStringLiteral("0123456789abcdef0123456789abcdef"), 3);
    config.channel(10, 2, 5, QStringLiteral("Channel1_Hall"), 0);
    config.channel(11, 3, 6, QStringLiteral("Channel1_Yard"), 0);
    QList<DeviceIteminfo *> devices = config.deviceList();
    devices.insert(1, nullptr); // an empty slot of the list

    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Device.xml"));
    ASSERT_TRUE(KXDeviceListFile::save(
        path, KXDeviceListFile::exportDocument(devices, config.groupList(), config.channelList())));

    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}).isNull())
        << "xmllint refuses it";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char *secret : {"operator", "Pa55word-one", "viewer", "0123456789abcdef"})
        EXPECT_FALSE(text.contains(secret)) << secret << " is in the file";
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomNodeList written = document.documentElement().childNodes();
    QStringList tags;
    for (int i = 0; i < written.size(); ++i)
        tags << written.at(i).toElement().tagName();
    EXPECT_EQ(tags.join(','), QStringLiteral("Devices,Devices,Groups,Groups,Groups,Channels,Channels"));

    const QList<std::pair<const char *, QString>> credentials = {
        {"UserName", QStringLiteral("operator")}, {"Password", QStringLiteral("Pa55word-one")}};
    const QDomElement hall = written.at(0).toElement();
    EXPECT_EQ(hall.attribute(QStringLiteral("encode")), QStringLiteral("1"));
    EXPECT_EQ(hall.attribute(QStringLiteral("nID")), QStringLiteral("5"));
    EXPECT_EQ(hall.attribute(QStringLiteral("MediaPort")), QStringLiteral("9000"));
    for (const auto &[attribute, plain] : credentials) {
        SCOPED_TRACE(attribute);
        const QString stored = hall.attribute(QLatin1String(attribute));
        ASSERT_EQ(stored.size(), 44);
        const QByteArray deciphered =
            run(QStringLiteral("openssl"),
                {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-ecb"),
                 QStringLiteral("-nopad"), QStringLiteral("-a"), QStringLiteral("-A"), QStringLiteral("-K"),
                 kKeyHex},
                stored.toLatin1());
        ASSERT_EQ(deciphered.size(), 32) << "openssl failed";
        EXPECT_EQ(deciphered, plain.toLatin1() + QByteArray(32 - plain.size(), '\0'));
    }
}

TEST(DeviceListFile, AFileThatCannotBeWrittenIsReported)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Device.xml")));
    const QDomDocument document = KXDeviceListFile::exportDocument({}, {}, {});
    for (const char *path : {"gone/Device.xml", "Device.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(KXDeviceListFile::save(home.filePath(QLatin1String(path)), document));
    }
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Device.xml"))).isDir());
}

// One line per staged item: D<file id>:<name>:<user>/<password>:g<group>, G<id>:<name><<parent>,
// C<id>:<name>@<device name text>.
QString summary(const KXDeviceListImport &import)
{
    QStringList out;
    for (auto it = import.devices.cbegin(); it != import.devices.cend(); ++it)
        out << QStringLiteral("D%1:%2:%3/%4:g%5")
                   .arg(it.key())
                   .arg(it.value()->m_strName, it.value()->m_strUser, it.value()->m_strPassword)
                   .arg(it.value()->m_nGroupID);
    for (auto it = import.groups.cbegin(); it != import.groups.cend(); ++it)
        out << QStringLiteral("G%1:%2<%3")
                   .arg(it.key())
                   .arg(it.value()->itemName())
                   .arg(it.value()->getParentID());
    for (auto it = import.channels.cbegin(); it != import.channels.cend(); ++it)
        out << QStringLiteral("C%1:%2@%3")
                   .arg(it.key())
                   .arg(it.value()->itemName(), it.value()->getDevName());
    return out.join(' ');
}

TEST(DeviceListFile, ImportSkipsConfiguredDevicesRenamesClashesAndDropsWhatBelongsToSkippedOnes)
{
    StoredKey key;
    Configuration config;
    config.group(1, QStringLiteral("root"), 0);
    config.group(2, QStringLiteral("Cam"), 1);
    config.group(3, QStringLiteral("Floor"), 1);
    config
        .device(5, QStringLiteral("Cam"), QStringLiteral("10.0.0.5"), 9000, QStringLiteral("u"),
                QStringLiteral("p"), 2)
        ->m_strP2PID = QStringLiteral("P2PCAM01");
    const QString user = MEncrypt(QStringLiteral("admin"));
    const QString password = MEncrypt(QStringLiteral("s3cret"));
    const QString cam = QStringLiteral("Cam\\(\\d{1,4}\\)");
    // The configured device in the file (file id 7, own group 20, channel 30).
    const QString configured =
        QStringLiteral("<Devices nID='7' DeviceName='Cam' IP='10.0.0.5' MediaPort='9000' GroupID='20'/>"
                       "<Groups ID='20' GroupName='Cam' ParentID='1'/>"
                       "<Channels ID='30' GroupID='20' DeviceID='7' ChannelName='c_Cam' number='0'/>");
    struct Case
    {
        const char *why;
        QString body;
        QString expected; // a pattern of the summary
    };
    const Case cases[] = {
        {"configured by address and port: skipped with its group and channels", configured, QString()},
        {"configured by P2P ID under a P2P login",
         "<Devices nID='7' DeviceName='X' IP='1.2.3.4' MediaPort='1' m_nLoginType='4' P2PID='P2PCAM01' "
         "GroupID='20'/>",
         QString()},
        {"the same P2P ID by address is another device",
         "<Devices nID='8' DeviceName='Gate' IP='10.0.0.6' MediaPort='9000' m_nLoginType='0' "
         "P2PID='P2PCAM01' "
         "GroupID='21' encode='1' UserName='" +
             user + "' Password='" + password + "'/>",
         "D8:Gate:admin/s3cret:g21"},
        {"a clashing name: device, own group and channels take one free name",
         "<Devices nID='8' DeviceName='Cam' IP='10.0.0.7' MediaPort='9000' GroupID='21'/>"
         "<Groups ID='21' GroupName='Cam' ParentID='1'/>"
         "<Channels ID='31' GroupID='21' DeviceID='8' ChannelName='c1' number='0'/>",
         QStringLiteral("D8:(%1):/:g21 G21:\\1<1 C31:c1@\\1").arg(cam)},
        {"a group named like a configured one is renamed", "<Groups ID='22' GroupName='Floor' ParentID='1'/>",
         "G22:Floor\\(\\d{1,4}\\)<1"},
        {"two elements with one id: the later",
         "<Devices nID='8' DeviceName='A' IP='10.0.0.8' MediaPort='1'/><Devices nID='8' DeviceName='B' "
         "IP='10.0.0.9' MediaPort='1'/>",
         "D8:B:/:g0"},
        {"the root group, other cases of the names and deeper elements are not read",
         "<Groups ID='1' GroupName='root' ParentID='0'/><devices nID='9' IP='1.1.1.1'/>"
         "<Other><Groups ID='23' GroupName='Deep' ParentID='1'/></Other>",
         QString()},
        {"below a skipped device's group: a group with a new device moves to the root, the rest is dropped",
         configured + "<Devices nID='10' DeviceName='New' IP='10.0.0.10' MediaPort='1' GroupID='24'/>"
                      "<Groups ID='24' GroupName='Holds' ParentID='20'/><Groups ID='25' GroupName='Empty' "
                      "ParentID='20'/>"
                      "<Groups ID='26' GroupName='Deeper' ParentID='25'/>"
                      "<Channels ID='32' GroupID='24' DeviceID='10' ChannelName='n' number='0'/>",
         "D10:New:/:g24 G24:Holds<1 C32:n@"},
        {"credentials without encode, or with another number, are plain",
         "<Devices nID='11' DeviceName='P1' IP='10.0.1.1' MediaPort='1' UserName='u1' Password='p1'/>"
         "<Devices nID='12' DeviceName='P2' IP='10.0.1.2' MediaPort='1' encode='2' UserName='u2' "
         "Password='p2'/>",
         "D11:P1:u1/p1:g0 D12:P2:u2/p2:g0"},
        {"numbers that do not read are 0",
         "<Devices nID='13' DeviceName='N' IP='10.0.1.3' MediaPort='70000' GroupID='x'/>", "D13:N:/:g0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QStringLiteral("<tree>%1</tree>").arg(c.body)));
        KXDeviceListImport import(config.deviceList(), config.groupList());
        import.analyse(document.documentElement().childNodes());
        const QString got = summary(import);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.expected)).match(got).hasMatch())
            << got.toStdString() << "\n  expected " << c.expected.toStdString();
    }
}

TEST(DeviceListFile, NamesClashingInOneImportGetFreeNamesOfTheirOwn)
{
    Configuration config;
    config.device(5, QStringLiteral("Cam"), QStringLiteral("10.0.0.5"), 9000, {}, {}, 2);
    QString body;
    for (int id = 8; id < 14; ++id)
        body +=
            QStringLiteral("<Devices nID='%1' DeviceName='Cam' IP='10.0.0.%1' MediaPort='1' GroupID='%2'/>"
                           "<Groups ID='%2' GroupName='Cam' ParentID='1'/>")
                .arg(id)
                .arg(id + 100);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral("<tree>%1</tree>").arg(body)));
    KXDeviceListImport import(config.deviceList(), config.groupList());
    import.analyse(document.documentElement().childNodes());
    ASSERT_EQ(import.devices.size(), 6);
    QSet<QString> names;
    for (DeviceIteminfo *device : qAsConst(import.devices)) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^Cam\\(\\d{1,4}\\)$")).match(device->m_strName).hasMatch())
            << device->m_strName.toStdString();
        names.insert(device->m_strName);
        ASSERT_TRUE(import.groups.contains(device->m_nGroupID));
        EXPECT_EQ(import.groups.value(device->m_nGroupID)->itemName(), device->m_strName)
            << "its own group follows";
    }
    EXPECT_EQ(names.size(), 6) << "every name is free";
}

} // namespace
