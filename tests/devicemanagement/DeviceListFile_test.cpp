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
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "settings/KXAppSettingItemBase.h"
#include "devicemanagement/KXDeviceListFile.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXStoredPasswordCipher.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

namespace {

// A key of the test's own: the export must follow the setting, not the program's key.
const QString kKeyHex = QStringLiteral("00112233445566778899aabbccddeeff");

// Puts the test's own key into the settings for as long as the object lives. Export, import and
// MEncrypt then work with a known key that can also be given to openssl, and the destructor leaves
// neither of the two settings behind for other tests.
class StoredKey
{
public:
    // Clears the check setting before the new key goes in, so that nothing stored along with an
    // earlier key is held against this one.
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

// The program's string table for the texts a test compares, unloaded again at its end.
class LanguageTable
{
public:
    LanguageTable() { InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml")); }
    ~LanguageTable() { UnInitXmlLanguage(); }
    // A copy would unload the table a second time when it is destroyed.
    LanguageTable(const LanguageTable &) = delete;
    LanguageTable &operator=(const LanguageTable &) = delete;
};

// The umask belongs to the whole process, so a test that changes it has to put the old one back
// even when an ASSERT leaves the test early.
class RestoredUmask
{
public:
    // umask() sets the new mask and returns the previous one, so a single call both changes and
    // saves it.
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
    // Ends the program's input. openssl reads up to the end of its standard input and would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    // waitForFinished() is also false when the program could not be started, so an uninstalled
    // tool fails the same way as a timeout or a bad exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray();
    QByteArray out = process.readAllStandardOutput();
    // A program may succeed and print nothing, as xmllint does with --noout. That becomes an empty
    // text that is not null, and isNull() keeps meaning failure.
    return out.isNull() ? QByteArray("") : out;
}

// A small configuration in memory, with no model or database behind it. It owns its objects, and
// the lists it gives out hold plain pointers, so it has to outlive an export or import that uses
// them. Each object is allocated on its own and stays at its address while the vectors grow.
struct Configuration
{
    std::vector<std::unique_ptr<DeviceIteminfo>> devices;
    std::vector<std::unique_ptr<kxGroupData>> groups;
    std::vector<std::unique_ptr<kxChannelData>> channels;

    // Returns the new device so that a test can set further fields, such as the P2P ID. The object
    // stays owned by the vector.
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
    // A channel names both its group and its device. The tests rely on this double link to check
    // what is kept or dropped together with a device.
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

// Checks the export from outside with programs that know nothing of this code: stat for the mode,
// xmllint for the form and openssl for the cipher. Then the elements are compared one by one.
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
    // The password of the second device has 32 characters and fills the protected field
    // completely. It repeats a text of 16, and the search below looks for that half.
    config.device(6, QStringLiteral("Yard"), QStringLiteral("127.0.0.2"), 8000, QStringLiteral("viewer"),
                  QStringLiteral("0123456789abcdef0123456789abcdef"), 3);
    config.channel(10, 2, 5, QStringLiteral("Channel1_Hall"), 0);
    config.channel(11, 3, 6, QStringLiteral("Channel1_Yard"), 0);
    QList<DeviceIteminfo *> devices = config.deviceList();
    // A device list may hold null entries. The export has to pass over this one, so the file still
    // has two Devices elements.
    devices.insert(1, nullptr); // an empty slot of the list

    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Device.xml"));
    ASSERT_TRUE(KXDeviceListFile::save(
        path, KXDeviceListFile::exportDocument(devices, config.groupList(), config.channelList())));

    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask leaves just the permission bits, without the file type. With a umask of 0 nothing
    // else narrows the mode, so 0600 has to come from save() itself.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}).isNull())
        << "xmllint refuses it";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file is searched as raw bytes, so a user name or password in clear would be found in any
    // element or attribute.
    for (const char *secret : {"operator", "Pa55word-one", "viewer", "0123456789abcdef"})
        EXPECT_FALSE(text.contains(secret)) << secret << " is in the file";
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomNodeList written = document.documentElement().childNodes();
    QStringList tags;
    for (int i = 0; i < written.size(); ++i)
        tags << written.at(i).toElement().tagName();
    // Devices come first, then groups, then channels. The three groups include the root with ID 1,
    // which the import passes over.
    EXPECT_EQ(tags.join(','), QStringLiteral("Devices,Devices,Groups,Groups,Groups,Channels,Channels"));

    const QList<std::pair<const char *, QString>> credentials = {
        {"UserName", QStringLiteral("operator")}, {"Password", QStringLiteral("Pa55word-one")}};
    const QDomElement hall = written.at(0).toElement();
    // Marks the two credentials as enciphered. The import deciphers for the value 1 and takes them
    // as plain text otherwise.
    EXPECT_EQ(hall.attribute(QStringLiteral("encode")), QStringLiteral("1"));
    EXPECT_EQ(hall.attribute(QStringLiteral("nID")), QStringLiteral("5"));
    EXPECT_EQ(hall.attribute(QStringLiteral("MediaPort")), QStringLiteral("9000"));
    for (const auto &[attribute, plain] : credentials) {
        SCOPED_TRACE(attribute);
        const QString stored = hall.attribute(QLatin1String(attribute));
        // 32 enciphered bytes in base64: 11 groups of up to three bytes, with four characters
        // each, make 44.
        ASSERT_EQ(stored.size(), 44);
        // The options mirror the stored form: -a -A reads base64 on one line, -K takes the key as
        // hex digits, and -nopad keeps the trailing zero bytes that openssl would otherwise try to
        // interpret as padding.
        const QByteArray deciphered =
            run(QStringLiteral("openssl"),
                {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-ecb"),
                 QStringLiteral("-nopad"), QStringLiteral("-a"), QStringLiteral("-A"), QStringLiteral("-K"),
                 kKeyHex},
                stored.toLatin1());
        // Asserted ahead of the comparison, because a failed run gives a null text of size 0 and
        // would show up as a confusing mismatch.
        ASSERT_EQ(deciphered.size(), 32) << "openssl failed";
        // The plain text is filled up with zero bytes to 32: "operator" has 8 characters and is
        // followed by 24 of them.
        EXPECT_EQ(deciphered, plain.toLatin1() + QByteArray(32 - plain.size(), '\0'));
    }
}

// Two ways for a write to fail: "gone/Device.xml" lies in a folder that does not exist, and
// "Device.xml" is itself a folder. In the second case the folder also has to survive the attempt.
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
    // Devices, groups and channels are joined in this order with single blanks, and the expected
    // patterns are written to match. An import that stages nothing gives an empty text.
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

// Writes text to a file of the folder and returns its path.
QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    // A partial write counts as a failure too. The null path that results is caught by the callers
    // that assert on it, so a test does not go on with half a file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

// Reads "<tree>body</tree>" from a file and analyses it against the configuration; the items are made.
void importBody(KXDeviceListImport &import, const QString &body)
{
    // The path of a real import in its fixed order: read the file, analyse the contents, make the
    // items. The folder is deleted at the end, which is fine because the contents are in memory by
    // then. It returns nothing because it uses ASSERT, so callers wrap it to stop on a failure.
    QTemporaryDir folder;
    const QString path =
        writeFile(folder, QStringLiteral("Device.xml"), QStringLiteral("<tree>%1</tree>").arg(body).toUtf8());
    ASSERT_FALSE(path.isEmpty());
    KXDeviceListFile::Contents contents;
    QString error;
    ASSERT_TRUE(KXDeviceListFile::read(path, &contents, &error)) << error.toStdString();
    ASSERT_TRUE(import.analyse(contents));
    import.makeItems();
}

// Each row is imported against the same configuration: a device "Cam" with its own group of that
// name, and a further group "Floor". The summary of what was staged is compared with a pattern,
// since the number in a new name is not fixed.
TEST(DeviceListFile, ImportSkipsConfiguredDevicesRenamesClashesAndDropsWhatBelongsToSkippedOnes)
{
    StoredKey key;
    Configuration config;
    config.group(1, QStringLiteral("root"), 0);
    config.group(2, QStringLiteral("Cam"), 1);
    config.group(3, QStringLiteral("Floor"), 1);
    // Can be recognised in two ways, by address and port or by its P2P ID. The rows use both.
    config
        .device(5, QStringLiteral("Cam"), QStringLiteral("10.0.0.5"), 9000, QStringLiteral("u"),
                QStringLiteral("p"), 2)
        ->m_strP2PID = QStringLiteral("P2PCAM01");
    // Enciphered with the key set above, as the values of a file with encode='1' have to be.
    const QString user = MEncrypt(QStringLiteral("admin"));
    const QString password = MEncrypt(QStringLiteral("s3cret"));
    // Accepts "Cam(7)" as well as "Cam(1234)": the test asks for a free number, not for a
    // particular one.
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
    // An empty pattern demands that nothing was staged. In the row with the clashing name, \1
    // repeats what the first bracket matched, so device, group and channel have to carry the same
    // new name. Under the skipped group 20, group 24 holds the new device 10 and moves to the
    // root, while 25 and 26 hold no device and go.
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
         "<Devices nID='13' DeviceName='N' IP='10.0.1.3' MediaPort='1' GroupID='x'/>", "D13:N:/:g0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new import for each row, as the staged items belong to the object.
        KXDeviceListImport import(config.deviceList(), config.groupList());
        ASSERT_NO_FATAL_FAILURE(importBody(import, c.body));
        // Devices that are already configured are left out silently. skipped() is kept for rows
        // that were refused, and no row here is.
        EXPECT_TRUE(import.skipped().isEmpty()) << import.skipped().join('|').toStdString();
        const QString got = summary(import);
        // The pattern has to cover the whole summary, so an additional staged item fails the case
        // as well.
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.expected)).match(got).hasMatch())
            << got.toStdString() << "\n  expected " << c.expected.toStdString();
    }
}

// Besides the configured name, the names given earlier in the same import count as taken.
// Otherwise two of the six devices could get the same number.
TEST(DeviceListFile, NamesClashingInOneImportGetFreeNamesOfTheirOwn)
{
    Configuration config;
    config.device(5, QStringLiteral("Cam"), QStringLiteral("10.0.0.5"), 9000, {}, {}, 2);
    QString body;
    // IDs 8 to 13 with the groups 108 to 113, each group named like its device. The addresses
    // differ, so these are six new devices and not repeats of the configured one.
    for (int id = 8; id < 14; ++id)
        body +=
            QStringLiteral("<Devices nID='%1' DeviceName='Cam' IP='10.0.0.%1' MediaPort='1' GroupID='%2'/>"
                           "<Groups ID='%2' GroupName='Cam' ParentID='1'/>")
                .arg(id)
                .arg(id + 100);
    KXDeviceListImport import(config.deviceList(), config.groupList());
    ASSERT_NO_FATAL_FAILURE(importBody(import, body));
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
    // A set drops equal names, so six entries mean six different names.
    EXPECT_EQ(names.size(), 6) << "every name is free";
}

// Files from anywhere: each is refused with a message naming the file, before anything is kept.
TEST(DeviceListFile, ReadRefusesHostileFilesNamingThem)
{
    LanguageTable texts;
    QTemporaryDir folder;
    // 60,000 nested elements: about 180 kB that a recursive parser follows to the end of its stack.
    QByteArray deep = "<tree>";
    // Three bytes for each of the 60,000 elements plus the 6 of "<tree>" make 180,006 bytes, just
    // above the size asserted next.
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    ASSERT_GT(deep.size(), 180000);
    // A device before the fault: nothing of a refused file is kept.
    const QByteArray good = "<tree><Devices nID='1' DeviceName='A' IP='10.0.0.1' MediaPort='1'/>";
    struct Case
    {
        const char *why;
        QString path;
        int textId; // the message's text; its first argument is the file
    };
    // tree, Devices, a, b and c make five levels, which is refused; the three levels of
    // ReadTakesQuotesEntitiesAndOddAttributesAsWritten are accepted. A document type gets the same
    // text as malformed XML, although its entities are well-formed. A folder gets the same text as
    // an absent file.
    const Case cases[] = {
        {"nesting past the format", writeFile(folder, QStringLiteral("deep.xml"), deep), 1477},
        {"nesting a little past the format",
         writeFile(folder, QStringLiteral("five.xml"), good + "<Devices><a><b><c/></b></a></Devices></tree>"),
         1477},
        {"not well-formed", writeFile(folder, QStringLiteral("cut.xml"), good + "<Groups ID='1'"), 1478},
        {"an attribute twice",
         writeFile(folder, QStringLiteral("twice.xml"), good + "<Groups ID='1' ID='2'/></tree>"), 1478},
        {"a document type with entities",
         writeFile(folder, QStringLiteral("dtd.xml"),
                   "<!DOCTYPE tree [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" + good +
                       "<Groups ID='2' GroupName='&b;'/></tree>"),
         1478},
        {"no file", folder.filePath(QStringLiteral("gone.xml")), 1475},
        {"a folder", folder.path(), 1475},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_FALSE(c.path.isEmpty());
        KXDeviceListFile::Contents contents;
        // An entry from before the call. A refused read has to empty the contents, so that a
        // caller who overlooks the result does not import old data.
        contents.groups.append({7, QStringLiteral("left from before"), 1});
        QString error;
        EXPECT_FALSE(KXDeviceListFile::read(c.path, &contents, &error));
        EXPECT_TRUE(contents.devices.isEmpty() && contents.groups.isEmpty() && contents.channels.isEmpty());
        // Compares the message up to its second argument. What follows is detail about the fault,
        // which the test leaves open; the part before it has to name the file.
        EXPECT_TRUE(error.startsWith(LoadStringFromID(c.textId)
                                         .section(QStringLiteral("%2"), 0, 0)
                                         .arg(QDir::toNativeSeparators(c.path))))
            << error.toStdString();
    }
}

// The size limit is checked from both sides: 17 MiB is refused before the first byte is read,
// while a file exactly at the limit goes on to the parser.
TEST(DeviceListFile, ReadRefusesAFileOverSixteenMebibytesWithoutReadingIt)
{
    LanguageTable texts;
    QTemporaryDir folder;
    const QString path = writeFile(folder, QStringLiteral("large.xml"), "<tree>");
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(17 * 1024 * 1024)); // a hole past the start: a read would find no XML
    }
    KXDeviceListFile::Contents contents;
    QString error;
    // Holds the largest number of bytes reported as read. It stays 0 if the size is checked before
    // the reading starts.
    qint64 reported = 0;
    EXPECT_FALSE(KXDeviceListFile::read(path, &contents, &error, nullptr,
                                        [&](qint64 done, qint64) { reported = std::max(reported, done); }));
    EXPECT_EQ(error, LoadStringFromID(1476).arg(path).arg(16));
    EXPECT_EQ(reported, 0) << "nothing was read";

    // Exactly at the bound it is read (and found not to be XML).
    QFile file(path);
    // Shrinks the same file to the limit itself. Text 1478 in place of 1476 then shows that the
    // size was accepted and the contents were refused.
    ASSERT_TRUE(file.resize(KXDeviceListFile::kMaxFileBytes));
    file.close();
    EXPECT_FALSE(KXDeviceListFile::read(path, &contents, &error));
    EXPECT_TRUE(error.startsWith(LoadStringFromID(1478).section(QStringLiteral("%2"), 0, 0).arg(path)))
        << error.toStdString();
}

// Input that is unusual but allowed has to be read, with the values kept as they stand. Judging
// them is left to the analysis.
TEST(DeviceListFile, ReadTakesQuotesEntitiesAndOddAttributesAsWritten)
{
    QTemporaryDir folder;
    // Text and unknown elements inside a Devices element are passed over. The second Devices
    // stands in a CDATA section and is therefore character data, which is why one device is
    // expected.
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a comment --><tree version='9'>\n"
        // Attributes in another order, double and single quotes, unknown ones, entities and references.
        "  <Devices Extra='x' IP=\"10.0.0.1\" DeviceName=\"O'Hara &amp; &quot;Sons&quot; &lt;1&gt;\" "
        "nID='18446744073709551615' MediaPort=' 80' ChannelNum='-1' GroupID='1e3' "
        "P2PID='&#x263A;&#65;' m_nLoginType='2'>text<Unknown/></Devices>\n"
        "  <Groups ID='5' GroupName=\"a&#10;b\" ParentID='1'/><![CDATA[<Devices nID='9'/>]]>\n"
        "  <Channels ID='6' GroupID='5' DeviceID='18446744073709551615' ChannelName='' number='4' "
        "StreamType='x'/>\n</tree>";
    const QString path = writeFile(folder, QStringLiteral("odd.xml"), text);
    KXDeviceListFile::Contents contents;
    QString error;
    ASSERT_TRUE(KXDeviceListFile::read(path, &contents, &error)) << error.toStdString();
    ASSERT_EQ(contents.devices.size(), 1);
    const KXDeviceListFile::DeviceEntry &d = contents.devices.first();
    EXPECT_EQ(d.name, QStringLiteral("O'Hara & \"Sons\" <1>"));
    // The largest 64-bit number, 18446744073709551615, which a signed or narrower type could not
    // hold.
    EXPECT_EQ(d.id, std::numeric_limits<quint64>::max());
    EXPECT_EQ(d.address, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(d.port, 80) << "blanks around the digits are read over";
    // The reader does not judge the value. ImportNamesAndSkipsBadRowsAndKeepsTheGoodOnes refuses
    // the same -1 when the file is analysed.
    EXPECT_EQ(d.channelCount, -1) << "kept for the check to refuse";
    // "1e3" is not a whole number in digits, so it reads as 0 and not as 1000.
    EXPECT_EQ(d.groupId, 0u);
    EXPECT_EQ(d.p2pId, QString(QChar(0x263A)) + QLatin1Char('A'));
    EXPECT_EQ(d.loginType, 2);
    EXPECT_FALSE(d.enciphered);
    ASSERT_EQ(contents.groups.size(), 1);
    // A line break written as a character reference stays a line break. Written directly in the
    // attribute, XML would turn it into a blank.
    EXPECT_EQ(contents.groups.first().name, QStringLiteral("a\nb"));
    ASSERT_EQ(contents.channels.size(), 1);
    EXPECT_EQ(contents.channels.first().deviceId, std::numeric_limits<quint64>::max());
    EXPECT_EQ(contents.channels.first().number, 4u);
    EXPECT_EQ(contents.channels.first().streamType, 0u);
}

// All rows go into one file, so the test also shows that a bad row neither stops the import nor
// disturbs the rows after it. Each row either imports or appears in skipped() with its name and
// reason.
TEST(DeviceListFile, ImportNamesAndSkipsBadRowsAndKeepsTheGoodOnes)
{
    LanguageTable texts;
    StoredKey key;
    const QString million(1000000, QLatin1Char('N'));
    // One character that Latin-1 does not contain, so the stored form of a password cannot hold
    // it.
    const QString euro(QChar(0x20AC));
    struct Case
    {
        const char *why;
        QString attributes; // of one "Devices" element, besides nID and GroupID
        QString reason;     // the expected line in skipped(), empty for a row that imports
    };
    // Most limits are tried on both sides: names of 64 and 65 characters, 288 channels against
    // 4294967295 and -1, port 0 by P2P ID and by address. In a report a long name is cut to 40
    // characters and an ellipsis, so a million characters do not reach the user. A fault in a
    // credential also names its field ahead of the reason.
    const Case cases[] = {
        {"a name of a million characters",
         QStringLiteral("DeviceName='%1' IP='10.0.0.1' MediaPort='80'").arg(million),
         QString(40, QLatin1Char('N')) + QChar(0x2026) + QStringLiteral(": ") +
             LoadStringFromID(1471).arg(64)},
        {"a name of 65 characters",
         QStringLiteral("DeviceName='%1' IP='10.0.0.1' MediaPort='80'").arg(QString(65, 'n')),
         QString(40, QLatin1Char('n')) + QChar(0x2026) + QStringLiteral(": ") +
             LoadStringFromID(1471).arg(64)},
        {"a name of 64 characters",
         QStringLiteral("DeviceName='%1' IP='10.0.0.1' MediaPort='80'").arg(QString(64, 'm')), QString()},
        {"ChannelNum 4294967295", "DeviceName='Wide' IP='10.0.0.2' MediaPort='80' ChannelNum='4294967295'",
         "Wide: " + LoadStringFromID(1474).arg(288)},
        {"ChannelNum -1", "DeviceName='Minus' IP='10.0.0.2' MediaPort='81' ChannelNum='-1'",
         "Minus: " + LoadStringFromID(1474).arg(288)},
        {"288 channels", "DeviceName='Full' IP='10.0.0.2' MediaPort='82' ChannelNum='288'", QString()},
        {"port 70000", "DeviceName='Far' IP='10.0.0.3' MediaPort='70000'", "Far: " + LoadStringFromID(1362)},
        {"port 0 by address", "DeviceName='Zero' IP='10.0.0.3' MediaPort='0'",
         "Zero: " + LoadStringFromID(1362)},
        {"port 0 by P2P ID", "DeviceName='ById' P2PID='CHA01' IP='CHA01' MediaPort='0' m_nLoginType='4'",
         QString()},
        {"no name", "IP='10.0.0.4' MediaPort='80'", ": " + LoadStringFromID(590)},
        {"no address", "DeviceName='Nowhere' MediaPort='80'", "Nowhere: " + LoadStringFromID(591)},
        {"an apostrophe", "DeviceName=\"Yard's\" IP='10.0.0.5' MediaPort='80'",
         "Yard's: " + LoadStringFromID(594)},
        {"a control character", "DeviceName='Tab&#9;bed' IP='10.0.0.5' MediaPort='80'",
         "Tab\tbed: " + LoadStringFromID(1472)},
        {"a blank in the address", "DeviceName='Blank' IP='10.0.0.6 ' MediaPort='80'",
         "Blank: " + LoadStringFromID(1473)},
        {"an address of 256 characters",
         QStringLiteral("DeviceName='LongHost' IP='%1' MediaPort='80'").arg(QString(256, 'h')),
         "LongHost: " + LoadStringFromID(1473)},
        {"a user of 33 characters",
         QStringLiteral("DeviceName='User33' IP='10.0.0.7' MediaPort='80' UserName='%1'")
             .arg(QString(33, 'u')),
         "User33: " + LoadStringFromID(809) + ": " + LoadStringFromID(1301)},
        {"a password outside Latin-1",
         QStringLiteral("DeviceName='Euro' IP='10.0.0.8' MediaPort='80' UserName='u' Password='%1'")
             .arg(euro),
         "Euro: " + LoadStringFromID(589) + ": " + LoadStringFromID(1302)},
        {"a 32-character password",
         QStringLiteral("DeviceName='P32' IP='10.0.0.9' MediaPort='80' UserName='u' "
                        "Password='%1'")
             .arg(QString(32, 'p')),
         QString()},
    };
    // Every row in one file, each with a channel: the bad rows' channels go with them.
    QString body;
    // Collected in the order of the rows, because the comparison with skipped() includes the
    // order.
    QStringList expected;
    int good = 0;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Device and channel share one number, so row 3 is device 103 with channel 103. The check
        // at the end can look up both with the same ID.
        body += QStringLiteral("<Devices nID='%1' GroupID='2' %2/>"
                               "<Channels ID='%1' GroupID='2' DeviceID='%1' ChannelName='c%1' number='0'/>")
                    .arg(100 + i)
                    .arg(cases[i].attributes);
        if (cases[i].reason.isEmpty())
            ++good;
        else
            expected << cases[i].reason;
    }
    // The one group of all rows. It has to be staged once, as good devices refer to it even though
    // bad ones do too.
    body += QStringLiteral("<Groups ID='2' GroupName='All' ParentID='1'/>");
    KXDeviceListImport import({}, {});
    ASSERT_NO_FATAL_FAILURE(importBody(import, body));
    const QStringList skipped = import.skipped();
    EXPECT_EQ(skipped, expected);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].why);
        const quint64 id = quint64(100 + i);
        EXPECT_EQ(import.devices.contains(id), cases[i].reason.isEmpty());
        EXPECT_EQ(import.channels.contains(id), cases[i].reason.isEmpty())
            << "the channel follows its device";
    }
    EXPECT_EQ(import.devices.size(), good);
    for (const DeviceIteminfo *device : qAsConst(import.devices)) {
        // The limits once more for whatever was staged, independent of the table's own
        // expectations.
        EXPECT_LE(device->m_strName.size(), 64);
        EXPECT_LE(device->m_nChannelNum, 288);
        EXPECT_GE(device->m_nChannelNum, 0);
    }
    EXPECT_EQ(import.groups.size(), 1);
}

// The clash asks for a number, but even the shortest, such as "(1)", takes 64 characters to 67.
// The row is then refused for its length and not stored under a shortened name.
TEST(DeviceListFile, ARenamedNameStaysWithinTheNameLength)
{
    LanguageTable texts;
    const QString base(64, QLatin1Char('b'));
    Configuration config;
    config.device(5, base, QStringLiteral("10.0.0.5"), 9000, {}, {}, 2);
    KXDeviceListImport import(config.deviceList(), config.groupList());
    ASSERT_NO_FATAL_FAILURE(importBody(
        import, QStringLiteral("<Devices nID='8' DeviceName='%1' IP='10.0.0.7' MediaPort='1'/>").arg(base)));
    EXPECT_TRUE(import.devices.isEmpty());
    EXPECT_EQ(import.skipped(),
              QStringList{QString(40, 'b') + QChar(0x2026) + ": " + LoadStringFromID(1471).arg(64)});
}

// Fills the contents directly, without a file, so that just the analysis is at work. The 2000
// names have to fit into the at most 10,000 numbers of one to four digits without a repeat.
TEST(DeviceListFile, TwoThousandDevicesOfOneNameGetDistinctFreeNames)
{
    Configuration config;
    config.device(5, QStringLiteral("Cam"), QStringLiteral("10.0.0.5"), 9000, {}, {}, 2);
    KXDeviceListFile::Contents contents;
    for (int i = 0; i < 2000; ++i) {
        KXDeviceListFile::DeviceEntry d;
        d.id = quint64(1000 + i);
        d.name = QStringLiteral("Cam");
        // Gives each device an address of its own: number 1999 becomes 10.1.7.249. With equal
        // addresses and ports they could count as one device.
        d.address = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250);
        d.port = 80;
        // The group takes the number of its device. Devices and groups are looked up separately,
        // so the equal IDs do not meet.
        d.groupId = d.id;
        contents.devices.append(d);
        contents.groups.append({d.id, d.name, 1});
    }
    KXDeviceListImport import(config.deviceList(), config.groupList());
    ASSERT_TRUE(import.analyse(contents));
    import.makeItems();
    ASSERT_EQ(import.devices.size(), 2000);
    EXPECT_TRUE(import.skipped().isEmpty());
    QSet<QString> names;
    const QRegularExpression pattern(QStringLiteral("^Cam\\(\\d{1,4}\\)$"));
    for (const DeviceIteminfo *device : qAsConst(import.devices)) {
        EXPECT_TRUE(pattern.match(device->m_strName).hasMatch()) << device->m_strName.toStdString();
        names.insert(device->m_strName);
        ASSERT_TRUE(import.groups.contains(device->m_nGroupID));
        EXPECT_EQ(import.groups.value(device->m_nGroupID)->itemName(), device->m_strName);
    }
    EXPECT_EQ(names.size(), 2000);
}

// Uses up the whole supply of names. With no configuration the first device may keep "X", the next
// 10,000 take the numbered forms, and the last of the 10,002 has none left and is reported.
TEST(DeviceListFile, ANameWithEveryNumberTakenIsLeftOutAndNamed)
{
    LanguageTable texts;
    KXDeviceListFile::Contents contents;
    for (int i = 0; i < 10002; ++i) {
        KXDeviceListFile::DeviceEntry d;
        d.id = quint64(1 + i);
        d.name = QStringLiteral("X");
        d.address = QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250);
        d.port = 80;
        contents.devices.append(d);
    }
    KXDeviceListImport import({}, {});
    ASSERT_TRUE(import.analyse(contents));
    import.makeItems();
    // "X" and its 10,000 numbered forms.
    EXPECT_EQ(import.devices.size(), 10001);
    EXPECT_EQ(import.skipped(), QStringList{QStringLiteral("X: ") + LoadStringFromID(1481)});
}

// First a full pass through both phases with the flag clear, which shows that the progress is
// reported, then the same calls with the flag set. A cancelled call returns false and leaves
// nothing behind.
TEST(DeviceListFile, ACancelEndsReadAndAnalysisWithNothingKept)
{
    LanguageTable texts;
    QTemporaryDir folder;
    QByteArray text = "<tree>";
    // All devices share one address and differ in the port, 1 to 5000, so none of them repeats
    // another.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("<Devices nID='%1' DeviceName='D%1' IP='10.0.0.1' MediaPort='%2'/>")
                    .arg(i)
                    .arg(i + 1)
                    .toUtf8();
    text += "</tree>";
    const QString path = writeFile(folder, QStringLiteral("many.xml"), text);
    // Atomic, because the code that cancels may run in another thread than the reading. Here it is
    // simply set between the calls.
    std::atomic<bool> cancel{false};
    KXDeviceListFile::Contents contents;
    QString error;
    qint64 lastDone = -1, lastTotal = -1;
    // Used for both phases and checks that the progress does not go backwards. Reading counts
    // bytes and ends at the size of the file; the analysis counts devices.
    const auto progress = [&](qint64 done, qint64 total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    };
    ASSERT_TRUE(KXDeviceListFile::read(path, &contents, &error, &cancel, progress));
    EXPECT_EQ(lastDone, text.size());
    EXPECT_EQ(lastTotal, text.size());
    ASSERT_EQ(contents.devices.size(), 5000);

    KXDeviceListImport import({}, {});
    // The analysis starts counting anew. Without the reset its first report would lie below the
    // last byte count, and the check in the callback would fail.
    lastDone = -1;
    ASSERT_TRUE(import.analyse(contents, &cancel, progress));
    EXPECT_GT(lastDone, 0);
    // The last report may come before the last device, so the test asks for some progress within
    // the total and not for exactly 5000.
    EXPECT_LE(lastDone, 5000);
    EXPECT_EQ(lastTotal, 5000);

    cancel = true;
    KXDeviceListFile::Contents none;
    EXPECT_FALSE(KXDeviceListFile::read(path, &none, &error, &cancel));
    EXPECT_EQ(error, LoadStringFromID(1479).arg(path));
    EXPECT_TRUE(none.devices.isEmpty());
    // The same object has already been analysed with success. The cancelled second run has to
    // discard that result, or makeItems() would still stage the 5000 devices.
    EXPECT_FALSE(import.analyse(contents, &cancel));
    import.makeItems();
    EXPECT_TRUE(import.devices.isEmpty());
}

// The real import job on a real database: what the analysis leaves out never reaches a row, as sqlite3 reads
// the file.
class DeviceListImportJob : public kxtest::DeviceModelTest
{
protected:
    // Stores and loads one device before the import, so the job runs against a configuration that
    // is not empty and the final query shows whether the existing row was left alone.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        // The program's texts in place of the fixture's numbered ones: the reasons are compared.
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        ASSERT_EQ(addDevice(QStringLiteral("Gate"), 1, 9001), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->InitModel();
    }
    void TearDown() override
    {
        // SetUp may have ended before the model was made, and TearDown runs even then.
        if (m_devices)
            m_devices->LogoutAllDevice();
        DeviceModelTest::TearDown();
    }
};

// Three bad rows and a good one go through reading, analysis and the import job. Each device has
// two channels, so a leftover of a bad row would show in either table.
TEST_F(DeviceListImportJob, BadRowsAreNotStoredAndTheGoodOnesAre)
{
    const QString million(1000000, QLatin1Char('N'));
    QString body = QStringLiteral("<Groups ID='2' GroupName='All' ParentID='1'/>");
    // Each row has to begin with nID, as the loop below takes the ID from the first pair of
    // apostrophes.
    const QString rows[] = {
        QStringLiteral("nID='11' DeviceName='%1' IP='10.0.0.1' MediaPort='80' ChannelNum='1'").arg(million),
        QStringLiteral("nID='12' DeviceName='Wide' IP='10.0.0.2' MediaPort='80' ChannelNum='4294967295'"),
        QStringLiteral("nID='13' DeviceName='Far' IP='10.0.0.3' MediaPort='70000' ChannelNum='1'"),
        QStringLiteral("nID='14' DeviceName='Good' IP='10.0.0.4' MediaPort='80' ChannelNum='2'"),
    };
    for (const QString &row : rows) {
        // Splits at the apostrophes and takes the second part: "nID='14' DeviceName=..." gives
        // "14".
        const QString id = row.section(QLatin1Char('\''), 1, 1);
        body += QStringLiteral("<Devices GroupID='2' %1/>").arg(row);
        // The channel ID is the device ID followed by the channel number, so device 14 gets 140
        // and 141, named c14_0 and c14_1.
        for (int ch = 0; ch < 2; ++ch)
            body += QStringLiteral(
                        "<Channels ID='%1%2' GroupID='2' DeviceID='%1' ChannelName='c%1_%2' number='%2'/>")
                        .arg(id)
                        .arg(ch);
    }
    QTemporaryDir folder;
    const QString path =
        writeFile(folder, QStringLiteral("Device.xml"), QStringLiteral("<tree>%1</tree>").arg(body).toUtf8());
    KXDeviceListFile::Contents contents;
    QString error;
    ASSERT_TRUE(KXDeviceListFile::read(path, &contents, &error)) << error.toStdString();
    // Analysed against the lists of the live model, which hold "Gate" here.
    KXDeviceListImport import(m_devices->deviceList(), m_groups->getAllGroup());
    ASSERT_TRUE(import.analyse(contents));
    EXPECT_EQ(
        import.skipped(),
        QStringList({QString(40, QLatin1Char('N')) + QChar(0x2026) + ": " + LoadStringFromID(1471).arg(64),
                     "Wide: " + LoadStringFromID(1474).arg(288), "Far: " + LoadStringFromID(1362)}));

    // Created before handOver(), so that a signal sent during the call is recorded too.
    QSignalSpy finished(m_groups.get(), &kxTreeModel::importFinished);
    ASSERT_TRUE(import.handOver(*m_groups));
    // The signal may have arrived already. wait() just looks for a further one and would then use
    // up its 60 seconds and fail, so the count is checked first.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool());
    // Comes before the queries, since sqlite3 reads the database file and would not see work that
    // is still queued.
    drainDatabase();

    // A name's first characters and its length: a failure must not print a million characters.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(substr(Name, 1, 8) || '/' || length(Name) || ':' || "
                                 "ChannelNum || ':' || Port, ',') FROM (SELECT * FROM TDevice ORDER BY ID)"))
                  .trimmed(),
              QStringLiteral("Gate/4:1:9001,Good/4:2:80"));
    // All channels of the imported file begin with c1, as the device IDs are 11 to 14. The filter
    // sets aside other channels and would still show those of a bad row.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name, ',') FROM (SELECT Name FROM TGroupChannel "
                                 "WHERE Name LIKE 'c1%' ORDER BY Name)"))
                  .trimmed(),
              QStringLiteral("c14_0,c14_1"))
        << "only the good device's channels";
}

} // namespace
