/*
 * Writes the configured devices, groups and channels as flat XML elements and turns such a file
 * back into items for the group tree. On the way in, read parses the file into plain records,
 * analyse filters them against the snapshot taken in the constructor and settles names, makeItems
 * builds the model objects, and handOver passes them to the tree. Devices are staged before groups
 * and groups before channels, because the later stages depend on what the earlier ones dropped or
 * renamed. Until handOver the items belong to the import, which deletes them.
 */
#include "KXDeviceListFile.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QSet>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <random>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLog.h"
#include "settings/KXStoredPasswordCipher.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

namespace {

// stageGroup does not take this id from a file; dropBelow hangs groups below it when their own
// parent is dropped.
constexpr quint64 kRootGroupId = 1;
// Numbers run from 0 to 9999, so a base name has ten thousand variants.
constexpr int kRenameRange = 10000;
// Random draws before counting on: while few numbers are taken a draw finds a free one at once, and counting
// keeps a nearly full range from costing thousands of draws per name.
constexpr int kRandomDraws = 16;
// "tree" > "Devices": a little room for elements of newer versions below them, none for a nesting bomb.
constexpr int kMaxDepth = 4;
// Records between two looks at the cancel flag and two progress reports.
constexpr int kReportEvery = 256;
// A name in a message is cut here: a name of a million characters would hide the rest.
constexpr int kShownNameChars = 40;

enum TextId : int
{
    kTextCannotOpen = 1475,
    kTextTooLarge = 1476,
    kTextTooDeep = 1477,
    kTextMalformed = 1478,
    kTextCancelled = 1479,
    kTextNoFreeName = 1481,
};

// Shared by the export and the reader, so the element names cannot drift apart.
const QString kDevices = QStringLiteral("Devices");
const QString kGroups = QStringLiteral("Groups");
const QString kChannels = QStringLiteral("Channels");

QString number(qint64 value)
{
    return QString::number(value);
}

QString unsignedNumber(quint64 value)
{
    return QString::number(value);
}

// A text that is not a decimal number of the field's width reads as 0.
quint64 readU64(const QXmlStreamAttributes &a, const char *name)
{
    return a.value(QLatin1String(name)).toULongLong();
}

// Wider than a port or a channel count needs: 70000 or -1 arrives as it stands and is refused by
// the entry check, where a narrower type could wrap it into range.
qint64 readI64(const QXmlStreamAttributes &a, const char *name)
{
    return a.value(QLatin1String(name)).toLongLong();
}

QString readText(const QXmlStreamAttributes &a, const char *name)
{
    return a.value(QLatin1String(name)).toString();
}

KXDeviceListFile::DeviceEntry readDevice(const QXmlStreamAttributes &a)
{
    KXDeviceListFile::DeviceEntry d;
    d.id = readU64(a, "nID");
    d.name = readText(a, "DeviceName");
    d.address = readText(a, "IP");
    d.deviceType = readText(a, "DeviceType");
    d.protocol = a.value(QLatin1String("Protocol")).toInt();
    d.agreementType = readText(a, "AgreementType");
    d.port = readI64(a, "MediaPort");
    d.channelCount = readI64(a, "ChannelNum");
    d.p2pId = readText(a, "P2PID");
    d.loginType = a.value(QLatin1String("m_nLoginType")).toInt();
    d.groupId = readU64(a, "GroupID");
    // Only the value 1 marks the credentials as enciphered; with the attribute missing or
    // different they are taken as plain text.
    d.enciphered = a.value(QLatin1String("encode")).toInt() == 1;
    d.user = readText(a, "UserName");
    d.password = readText(a, "Password");
    return d;
}

// The values fill the struct by position, so a change in the order of its members has to be
// repeated here; the same holds for readChannel.
KXDeviceListFile::GroupEntry readGroup(const QXmlStreamAttributes &a)
{
    return {readU64(a, "ID"), readText(a, "GroupName"), readU64(a, "ParentID")};
}

KXDeviceListFile::ChannelEntry readChannel(const QXmlStreamAttributes &a)
{
    return {readU64(a, "ID"),           readU64(a, "GroupID"), readU64(a, "DeviceID"),
            readText(a, "ChannelName"), readU64(a, "number"),  readU64(a, "StreamType")};
}

// Returns false so that a caller can set the message and leave in one statement. A null error is
// allowed and drops the message.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A name of 40 characters is shown whole; one of 41 is shown as its first 40 and an ellipsis.
QString shownName(const QString &name)
{
    return name.size() > kShownNameChars ? name.left(kShownNameChars) + QChar(0x2026) : name;
}

} // namespace

namespace KXDeviceListFile {

QString defaultPath()
{
    return QDir::homePath() + QStringLiteral("/Device.xml");
}

QDomDocument exportDocument(const QList<DeviceIteminfo *> &devices, const QList<kxGroupData *> &groups,
                            const QList<kxChannelData *> &channels)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("tree"));
    document.appendChild(root);
    for (const DeviceIteminfo *device : devices) {
        if (!device)
            continue;
        QDomElement e = document.createElement(kDevices);
        e.setAttribute(QStringLiteral("DeviceName"), device->m_strName);
        e.setAttribute(QStringLiteral("IP"), device->m_strAddress);
        e.setAttribute(QStringLiteral("DeviceType"), device->m_strEquipmentType);
        e.setAttribute(QStringLiteral("Protocol"), number(device->m_nFactoryType));
        e.setAttribute(QStringLiteral("AgreementType"), device->m_strAgreementType);
        e.setAttribute(QStringLiteral("MediaPort"), number(device->m_nPort));
        e.setAttribute(QStringLiteral("ChannelNum"), unsignedNumber(quint32(device->m_nChannelNum)));
        e.setAttribute(QStringLiteral("P2PID"), device->m_strP2PID);
        e.setAttribute(QStringLiteral("m_nLoginType"), number(device->m_nLoginType));
        e.setAttribute(QStringLiteral("nID"), unsignedNumber(device->m_nDevID));
        e.setAttribute(QStringLiteral("GroupID"), unsignedNumber(device->m_nGroupID));
        // Belongs to the two MEncrypt calls below: stageDevice deciphers both credentials only
        // when this mark was read as 1.
        e.setAttribute(QStringLiteral("encode"), QStringLiteral("1"));
        e.setAttribute(QStringLiteral("Password"), MEncrypt(device->m_strPassword));
        e.setAttribute(QStringLiteral("UserName"), MEncrypt(device->m_strUser));
        root.appendChild(e);
    }
    appendGroups(document, root, groups, channels);
    return document;
}

void appendGroups(QDomDocument &document, QDomElement &root, const QList<kxGroupData *> &groups,
                  const QList<kxChannelData *> &channels)
{
    // Null devices are skipped in exportDocument, but entries are used here without a test, so
    // neither list may hold a null.
    for (const kxGroupData *group : groups) {
        QDomElement e = document.createElement(kGroups);
        e.setAttribute(QStringLiteral("GroupName"), group->itemName());
        e.setAttribute(QStringLiteral("ID"), unsignedNumber(group->getID()));
        e.setAttribute(QStringLiteral("ParentID"), unsignedNumber(group->getParentID()));
        root.appendChild(e);
    }
    for (const kxChannelData *channel : channels) {
        QDomElement e = document.createElement(kChannels);
        e.setAttribute(QStringLiteral("ID"), unsignedNumber(channel->getID()));
        e.setAttribute(QStringLiteral("GroupID"), unsignedNumber(channel->getGroupID()));
        e.setAttribute(QStringLiteral("DeviceID"), unsignedNumber(channel->getDevID()));
        e.setAttribute(QStringLiteral("ChannelName"), channel->itemName());
        e.setAttribute(QStringLiteral("number"), unsignedNumber(channel->getChNo()));
        e.setAttribute(QStringLiteral("StreamType"), unsignedNumber(channel->getStreamType()));
        root.appendChild(e);
    }
}

bool save(const QString &path, const QDomDocument &document)
{
    // QSaveFile writes to a temporary file and replaces the target at commit. Leaving before that,
    // or a failed commit, keeps an earlier export as it was.
    QSaveFile file(path);
    // The file holds device credentials: the owner alone may read it, from its first byte on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        KXDebugLog::write("device list export: %s cannot be written", qUtf8Printable(path));
        return false;
    }
    const QByteArray text = document.toByteArray();
    if (file.write(text) != text.size() || !file.commit()) {
        KXDebugLog::write("device list export: writing %s failed", qUtf8Printable(path));
        return false;
    }
    return true;
}

// Appends a number in brackets, as in "Door(42)", trying random ones first and then counting. With
// a cursor the count resumes where the last call for the same base stopped; without one it goes
// once round the range. An empty result means that no free number was found.
QString freeName(const QString &base, const std::function<bool(const QString &)> &taken, int *cursor)
{
    const auto named = [&base](int n) { return QStringLiteral("%1(%2)").arg(base).arg(n); };
    // Renames within one second draw the same first number; the next draws tell them apart.
    std::minstd_rand generator(
        std::minstd_rand::result_type(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    // Declared outside the loop because the last draw is where the count without a cursor begins.
    int n = 0;
    for (int draw = 0; draw < kRandomDraws; ++draw) {
        n = int(generator() % kRenameRange);
        if (!taken(named(n)))
            return named(n);
    }
    if (cursor) {
        // The cursor ends up past the number given out. Starting at 3 with 3 and 4 taken, the call
        // returns number 5 and leaves the cursor at 6.
        for (; *cursor < kRenameRange; ++*cursor) {
            if (!taken(named(*cursor)))
                return named((*cursor)++);
        }
        return QString();
    }
    // Wraps at the end of the range: after a last draw of 9998 it tries 9999, 0, 1 and so on. The
    // draw itself was already found taken, so 9999 steps cover the rest.
    for (int step = 1; step < kRenameRange; ++step) {
        const int next = (n + step) % kRenameRange;
        if (!taken(named(next)))
            return named(next);
    }
    return QString();
}

// contents must not be null; error, cancel and progress may be left empty. The whole file is
// passed through once, and records are collected without judging their values, which is left to
// the analysis.
bool read(const QString &path, Contents *contents, QString *error, const std::atomic<bool> *cancel,
          const std::function<void(qint64, qint64)> &progress)
{
    *contents = Contents();
    // Records gather here and move to contents only at the very end, so a failed or cancelled read
    // leaves contents empty and not half filled.
    Contents found;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, LoadStringFromID(kTextCannotOpen).arg(shown));
    const qint64 total = file.size();
    const auto tooLarge = [&] {
        return LoadStringFromID(kTextTooLarge).arg(shown, QString::number(kMaxFileBytes / (1024 * 1024)));
    };
    if (total > kMaxFileBytes)
        return fail(error, tooLarge());
    QXmlStreamReader xml(&file);
    int depth = 0;
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Counts tokens of every kind, not records. A file with fewer than 256 of them is read
        // without a look at the cancel flag, and its only report is the final one.
        if (++tokens % kReportEvery == 0) {
            if (cancel && cancel->load())
                return fail(error, LoadStringFromID(kTextCancelled).arg(shown));
            // A file that grows while it is read (or a device file) is held to the same bound.
            if (file.pos() > kMaxFileBytes)
                return fail(error, tooLarge());
            if (progress)
                progress(file.pos(), total);
        }
        if (token == QXmlStreamReader::DTD) {
            // The format has no document type; its entities are where expansion bombs live.
            xml.raiseError(QStringLiteral("document type"));
            // The raised error is picked up by hasError after the loop, so the file is reported as
            // malformed.
            break;
        }
        if (token == QXmlStreamReader::EndElement) {
            // depth counts the elements now open, so each end element has to undo what its start
            // element added.
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > kMaxDepth)
            return fail(error, LoadStringFromID(kTextTooDeep).arg(shown));
        // Records are direct children of the root: the root is at depth 1, a device at 2. The
        // root's own name is not checked, and deeper elements or unknown names are passed over.
        if (depth != 2)
            continue;
        const QStringRef name = xml.name();
        if (name == kDevices)
            found.devices.append(readDevice(xml.attributes()));
        else if (name == kGroups)
            found.groups.append(readGroup(xml.attributes()));
        else if (name == kChannels)
            found.channels.append(readChannel(xml.attributes()));
    }
    // A file that breaks off in the middle ends here as well: atEnd turns true on an error, so the
    // loop just stops.
    if (xml.hasError())
        return fail(error,
                    LoadStringFromID(kTextMalformed)
                        .arg(shown, QString::number(xml.lineNumber()), QString::number(xml.columnNumber())));
    *contents = std::move(found);
    if (progress)
        progress(total, total);
    return true;
}

} // namespace KXDeviceListFile

// staged counts how many staged records carry a name. A record that replaces an earlier one of the
// same id may keep that one's name: with a count of 1 and ownName equal to it, no other holder
// remains and the name is free.
bool KXDeviceListImport::TakenNames::taken(const QString &name, const QString *ownName) const
{
    if (configured.contains(name))
        return true;
    const int holders = staged.value(name) - (ownName && *ownName == name ? 1 : 0);
    return holders > 0;
}

// A name held twice stays with a count of 1; the last holder takes the entry away. A name that is
// not staged is ignored.
void KXDeviceListImport::TakenNames::remove(const QString &name)
{
    auto it = staged.find(name);
    if (it != staged.end() && --it.value() <= 0)
        staged.erase(it);
}

KXDeviceListImport::KXDeviceListImport(const QList<DeviceIteminfo *> &configured,
                                       const QList<kxGroupData *> &groups)
{
    // Only names and keys are copied. The analysis can therefore run in another thread without
    // touching the configured items.
    for (const DeviceIteminfo *device : configured) {
        if (!device)
            continue;
        m_deviceNames.configured.insert(device->m_strName);
        m_addresses.insert(addressKey(device->m_strAddress, device->m_nPort));
        m_p2pIds.insert(device->m_strP2PID);
    }
    for (const kxGroupData *group : groups) {
        if (group)
            m_groupNames.configured.insert(group->itemName());
    }
}

KXDeviceListImport::~KXDeviceListImport()
{
    clear();
}

// The line feed keeps the two parts apart: without it "host1" with port 2 and "host" with port 12
// would give the same key.
QString KXDeviceListImport::addressKey(const QString &address, qint64 port)
{
    return address + QLatin1Char('\n') + QString::number(port);
}

// Deletes only what the maps still hold; handOver empties them, so items given to the tree are not
// reached from here.
void KXDeviceListImport::deleteItems()
{
    qDeleteAll(devices);
    qDeleteAll(groups);
    qDeleteAll(channels);
    devices.clear();
    groups.clear();
    channels.clear();
}

// The configured names, addresses and P2P IDs are kept: they come from the constructor, and
// analyse, which begins with this call, needs them each time.
void KXDeviceListImport::clear()
{
    deleteItems();
    droppedGroups.clear();
    renamedDevices.clear();
    m_deviceNames.staged.clear();
    m_deviceNames.cursors.clear();
    m_groupNames.staged.clear();
    m_groupNames.cursors.clear();
    m_devices.clear();
    m_groups.clear();
    m_channels.clear();
    m_fileNames.clear();
    m_refused.clear();
    m_skipped.clear();
    m_itemsMade = false;
}

QString KXDeviceListImport::freeName(const QString &base, TakenNames &names, const QString *ownName)
{
    // Names are only ever added while analysing: the numbers below a base's cursor stay taken, so each
    // base is counted through once, however many records share it.
    int &cursor = names.cursors[base];
    return KXDeviceListFile::freeName(
        base, [&](const QString &n) { return names.taken(n, ownName); }, &cursor);
}

// Returns false only for a cancel, with everything staged thrown away. Records that are refused do
// not make it fail; they are listed by skipped.
bool KXDeviceListImport::analyse(const KXDeviceListFile::Contents &contents, const std::atomic<bool> *cancel,
                                 const std::function<void(qint64, qint64)> &progress)
{
    clear();
    const qint64 total = contents.devices.size() + contents.groups.size() + contents.channels.size();
    qint64 done = 0;
    // Polled every few hundred records: a look per record would cost more than the record.
    const auto carryOn = [&] {
        if (++done % kReportEvery != 0)
            return true;
        if (cancel && cancel->load())
            return false;
        if (progress)
            progress(done, total);
        return true;
    };
    for (const KXDeviceListFile::DeviceEntry &entry : contents.devices) {
        stageDevice(entry);
        if (!carryOn()) {
            // Nothing half staged may remain, or makeItems would build an import out of part of
            // the file.
            clear();
            return false;
        }
    }
    // A renamed device's own group takes the device's new name; the first device by file id decides.
    QHash<QPair<quint64, QString>, QString> ownGroupNames;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        if (renamedDevices.contains(it.key())) {
            // The key is the group id with the name the device had in the file. If device "Gate"
            // in group 7 became "Gate(42)", group 7 takes that name too, but only if it was called
            // "Gate" itself.
            const QPair<quint64, QString> key(it.value().groupId, m_fileNames.value(it.key()));
            if (!ownGroupNames.contains(key))
                ownGroupNames.insert(key, it.value().name);
        }
    }
    for (const KXDeviceListFile::GroupEntry &entry : contents.groups) {
        stageGroup(entry, ownGroupNames);
        if (!carryOn()) {
            clear();
            return false;
        }
    }
    for (const KXDeviceListFile::ChannelEntry &entry : contents.channels) {
        // A later record with the same id replaces the earlier one.
        m_channels.insert(entry.id, entry);
        if (!carryOn()) {
            clear();
            return false;
        }
    }
    if (!m_groups.isEmpty()) {
        // A copy of the keys, because dropBelow adds to droppedGroups while it works through them.
        const QList<quint64> dropped = droppedGroups.keys();
        dropBelow(dropped);
    }
    // Collects the file ids of devices that do not come in, refused or already configured, so that
    // their channels are taken out below.
    QSet<quint64> leftOut = m_refused;
    for (quint64 id : qAsConst(droppedGroups))
        leftOut.insert(id);
    // dropBelow enters 0 for a group that went with its parent and not because of a device. It is
    // no device id here and must not take channels with it.
    leftOut.remove(0);
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (leftOut.contains(it.value().deviceId))
            it = m_channels.erase(it);
        else
            ++it;
    }
    KXDebugLog::write("import dev:%d import group:%d import chs:%d left out:%d", m_devices.size(),
                      m_groups.size(), m_channels.size(), m_skipped.size());
    return true;
}

// Settles one record: a device that is already configured is dropped together with its group, one
// that breaks a rule is noted as left out, and the others are staged, under a new name where
// theirs is taken.
void KXDeviceListImport::stageDevice(const KXDeviceListFile::DeviceEntry &read)
{
    // The P2P ID counts only for logins that use it; address and port are compared for every login
    // kind.
    const bool byP2P = read.loginType != 0 && m_p2pIds.contains(read.p2pId);
    if (byP2P || m_addresses.contains(addressKey(read.address, read.port))) {
        // Remembers the group, which stageGroup then passes over. The device gets no entry among
        // the skipped ones, since the list already has it.
        droppedGroups.insert(read.groupId, read.id);
        return;
    }
    KXDeviceListFile::DeviceEntry entry = read;
    entry.enciphered = false;
    // Deciphered before the check, because the rules apply to the plain text. The staged copy is
    // marked as not enciphered to match.
    entry.user = read.enciphered ? MDecrypt(read.user) : read.user;
    entry.password = read.enciphered ? MDecrypt(read.password) : read.password;
    KXDeviceEntryCheck::Entry checked{entry.name,         entry.address, entry.loginType, entry.port,
                                      entry.channelCount, entry.user,    entry.password};
    auto refuse = [&](const KXDeviceEntryCheck::Refusal &refusal) {
        m_skipped.append({read.name, refusal});
        // If an earlier record with this id was accepted, it stays and so do its channels;
        // otherwise the id counts as refused.
        if (!m_devices.contains(read.id))
            m_refused.insert(read.id);
    };
    if (const KXDeviceEntryCheck::Refusal refusal =
            KXDeviceEntryCheck::check(checked, KXDeviceEntryCheck::Source::Imported)) {
        refuse(refusal);
        return;
    }
    const auto staged = m_devices.constFind(read.id);
    // Points into the staged entry, so it is valid only until that entry is overwritten by the
    // insert below.
    const QString *ownName = staged != m_devices.cend() ? &staged->name : nullptr;
    if (m_deviceNames.taken(entry.name, ownName)) {
        entry.name = freeName(read.name, m_deviceNames, ownName);
        if (entry.name.isEmpty()) {
            // An empty refusal stands for a name without a free number; skipped gives it a text of
            // its own.
            refuse({});
            return;
        }
        // The number can carry a name at the limit past it.
        checked.name = entry.name;
        // A name of 64 characters passes the first check, but with "(42)" added it has 68 and is
        // refused here.
        if (const KXDeviceEntryCheck::Refusal refusal =
                KXDeviceEntryCheck::check(checked, KXDeviceEntryCheck::Source::Imported)) {
            refuse(refusal);
            return;
        }
        renamedDevices.insert(read.id, entry.name);
    } else {
        // A later record of the same id that needs no new name withdraws the rename of the earlier
        // one.
        renamedDevices.remove(read.id);
    }
    // The old name has to be released before the insert, which overwrites the entry that ownName
    // points into.
    if (ownName)
        m_deviceNames.remove(*ownName);
    m_deviceNames.add(entry.name);
    m_devices.insert(read.id, entry);
    m_fileNames.insert(read.id, read.name);
    // An accepted record makes up for an earlier refused one with the same id, so the device's
    // channels are kept.
    m_refused.remove(read.id);
}

void KXDeviceListImport::stageGroup(const KXDeviceListFile::GroupEntry &read,
                                    const QHash<QPair<quint64, QString>, QString> &ownGroupNames)
{
    // The root is there already, and a dropped group belongs to a device that is configured.
    if (read.id == kRootGroupId || droppedGroups.contains(read.id))
        return;
    KXDeviceListFile::GroupEntry entry = read;
    // Falls back to the name in the file when no renamed device of this group had the same name.
    entry.name = ownGroupNames.value(qMakePair(read.id, read.name), read.name);
    const auto staged = m_groups.constFind(read.id);
    const QString *ownName = staged != m_groups.cend() ? &staged->name : nullptr;
    if (m_groupNames.taken(entry.name, ownName)) {
        entry.name = freeName(entry.name, m_groupNames, ownName);
        if (entry.name.isEmpty()) {
            KXDebugLog::write("device list import: no free name for a group; it is left out");
            return;
        }
    }
    if (ownName)
        m_groupNames.remove(*ownName);
    m_groupNames.add(entry.name);
    m_groups.insert(read.id, entry);
}

// Removes the groups below dropped ones, except those that hold newly staged devices: these move
// to the root and keep what is below them. If 5 is dropped, 6 below it holds a new device and 7
// lies below 6, then 6 gets the root as parent and 7 stays under 6.
void KXDeviceListImport::dropBelow(const QList<quint64> &parentIds)
{
    QHash<quint64, QVector<quint64>> children;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        children[it.value().parentId].append(it.key());
    QSet<quint64> holdNewDevices;
    for (const KXDeviceListFile::DeviceEntry &device : qAsConst(m_devices))
        holdNewDevices.insert(device.groupId);
    // A worklist, not recursion: the file decides how deep its groups go; each parent is looked at once.
    QList<quint64> parents = parentIds;
    QSet<quint64> visited;
    while (!parents.isEmpty()) {
        const quint64 parent = parents.takeLast();
        if (visited.contains(parent))
            continue;
        visited.insert(parent);
        for (quint64 id : children.value(parent)) {
            auto group = m_groups.find(id);
            // The index of children was built before any change, so each entry is compared with
            // the map before it is acted on.
            if (group == m_groups.end() || group->parentId != parent)
                continue;
            if (holdNewDevices.contains(id)) {
                group->parentId = kRootGroupId;
                continue;
            }
            m_groupNames.remove(group->name);
            m_groups.erase(group);
            droppedGroups.insert(id, 0);
            // The group just removed becomes a parent to look at, so its own children are treated
            // the same way.
            parents << id;
        }
    }
}

// Builds the objects from the staged records. The import run calls it in the GUI thread and not in
// the worker: kxChannelData is held by a QPointer, so it is a QObject and belongs to the thread
// that creates it.
void KXDeviceListImport::makeItems()
{
    // A second call replaces the earlier objects, which would otherwise leak when the maps are
    // filled again.
    deleteItems();
    for (const KXDeviceListFile::DeviceEntry &entry : qAsConst(m_devices)) {
        auto *device = new DeviceIteminfo(true);
        device->m_strName = entry.name;
        device->m_strAddress = entry.address;
        device->m_nPort = quint16(entry.port); // checked to be within 0 to 65535
        device->m_strUser = entry.user;
        device->m_strPassword = entry.password;
        device->m_nChannelNum = int(entry.channelCount);
        device->m_nFactoryType = entry.protocol;
        device->m_strAgreementType = entry.agreementType;
        device->m_strP2PID = entry.p2pId;
        device->m_bHasP2PID = !entry.p2pId.isEmpty();
        device->m_strEquipmentType = entry.deviceType;
        device->m_nLoginType = entry.loginType;
        device->m_nGroupID = entry.groupId;
        device->m_nDevID = entry.id;
        devices.insert(entry.id, device);
    }
    for (const KXDeviceListFile::GroupEntry &entry : qAsConst(m_groups)) {
        auto *group = new kxGroupData();
        group->setTreeItemName(entry.name);
        group->setID(entry.id);
        group->setParentID(entry.parentId);
        groups.insert(entry.id, group);
    }
    for (const KXDeviceListFile::ChannelEntry &entry : qAsConst(m_channels)) {
        auto *channel = new kxChannelData();
        channel->setID(entry.id);
        channel->setGroupID(entry.groupId);
        channel->setDevID(entry.deviceId);
        channel->setTreeItemName(entry.name);
        channel->setChNo(entry.number);
        channel->setChSortKey(entry.number);
        channel->setStreamType(entry.streamType);
        // A channel record carries no device name, so the new name of a renamed device has to be
        // passed on here.
        if (renamedDevices.contains(entry.deviceId))
            channel->setDevName(renamedDevices.value(entry.deviceId));
        channels.insert(entry.id, channel);
    }
    m_itemsMade = true;
}

// Worded on request from the stored refusals, in the order in which the records were refused. Long
// names are cut so that the reason stays in sight.
QStringList KXDeviceListImport::skipped() const
{
    QStringList out;
    for (const Skip &skip : m_skipped) {
        const QString reason =
            skip.refusal ? KXDeviceEntryCheck::reasonText(skip.refusal) : LoadStringFromID(kTextNoFreeName);
        out << QStringLiteral("%1: %2").arg(shownName(skip.name), reason);
    }
    return out;
}

// Passes the items to the tree and asks it to begin the job. True means that the job was accepted,
// not that anything is stored yet; the import run learns the outcome from importFinished.
bool KXDeviceListImport::handOver(kxTreeModel &tree)
{
    if (!m_itemsMade)
        makeItems();
    for (kxGroupData *group : qAsConst(groups))
        tree.stageImportGroup(group);
    for (kxChannelData *channel : qAsConst(channels))
        tree.stageImportChannel(channel);
    for (DeviceIteminfo *device : qAsConst(devices))
        tree.stageImportDevice(device);
    // Emptied without deleting: the tree holds the items from here on, and the destructor must not
    // delete them as well.
    groups.clear();
    channels.clear();
    devices.clear();
    if (tree.importDev())
        return true;
    // The job was not taken, so the tree is told to let go of what was staged above.
    tree.clearImportData();
    return false;
}
