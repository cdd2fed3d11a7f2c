#include "KXDeviceListFile.h"

#include <QDir>
#include <QFileDevice>
#include <QSaveFile>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <random>

#include "DeviceIteminfo.h"
#include "KXDebugLog.h"
#include "KXStoredPasswordCipher.h"
#include "kxChannelData.h"
#include "kxGroupData.h"
#include "kxTreeModel.h"

namespace {

constexpr quint64 kRootGroupId = 1;
constexpr int kRenameRange = 10000;
// Past this many draws every number has most likely been tried: the name is given up.
constexpr int kMaxDraws = 20 * kRenameRange;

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
quint64 readU64(const QDomElement &e, const QString &name)
{
    return e.attribute(name).toULongLong();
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

QString freeName(const QString &base, const std::function<bool(const QString &)> &taken)
{
    // Renames within one second draw the same first number; the next draws tell them apart.
    std::minstd_rand generator(
        std::minstd_rand::result_type(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        const QString name = QStringLiteral("%1(%2)").arg(base).arg(generator() % kRenameRange);
        if (!taken(name))
            return name;
    }
    return QString();
}

} // namespace KXDeviceListFile

KXDeviceListImport::KXDeviceListImport(QList<DeviceIteminfo *> configured, QList<kxGroupData *> groups)
    : m_configured(std::move(configured)), m_groups(std::move(groups))
{}

KXDeviceListImport::~KXDeviceListImport()
{
    clear();
}

void KXDeviceListImport::clear()
{
    qDeleteAll(devices);
    qDeleteAll(groups);
    qDeleteAll(channels);
    devices.clear();
    groups.clear();
    channels.clear();
    droppedGroups.clear();
    renamedDevices.clear();
}

void KXDeviceListImport::analyse(const QDomNodeList &nodes)
{
    clear();
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement element = nodes.at(i).toElement();
        if (element.isNull())
            continue;
        if (element.tagName() == kDevices)
            readDevice(element);
        else if (element.tagName() == kGroups)
            readGroup(element);
        else if (element.tagName() == kChannels)
            readChannel(element);
    }
    if (!groups.isEmpty()) {
        for (quint64 dropped : droppedGroups.keys())
            impDelGroup(dropped);
    }
    const QSet<quint64> skippedDevices = [this] {
        QSet<quint64> ids;
        for (quint64 id : qAsConst(droppedGroups))
            ids.insert(id);
        ids.remove(0);
        return ids;
    }();
    for (auto it = channels.begin(); it != channels.end();) {
        kxChannelData *channel = it.value();
        if (skippedDevices.contains(channel->getDevID())) {
            delete channel;
            it = channels.erase(it);
            continue;
        }
        if (renamedDevices.contains(channel->getDevID()))
            channel->setDevName(renamedDevices.value(channel->getDevID()));
        ++it;
    }
    KXDebugLog::write("import dev:%d import group:%d import chs:%d", devices.size(), groups.size(),
                      channels.size());
}

bool KXDeviceListImport::isConfigured(const QString &address, quint16 port, int loginType,
                                      const QString &p2pId) const
{
    for (const DeviceIteminfo *device : m_configured) {
        if (!device)
            continue;
        if (device->m_strAddress == address && device->m_nPort == port)
            return true;
        if (loginType != 0 && device->m_strP2PID == p2pId)
            return true;
    }
    return false;
}

bool KXDeviceListImport::deviceNameTaken(const QString &name, quint64 exceptId) const
{
    for (const DeviceIteminfo *device : m_configured) {
        if (device && device->m_strName == name)
            return true;
    }
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (it.key() != exceptId && it.value()->m_strName == name)
            return true;
    }
    return false;
}

bool KXDeviceListImport::groupNameTaken(const QString &name, quint64 exceptId) const
{
    for (const kxGroupData *group : m_groups) {
        if (group && group->itemName() == name)
            return true;
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.key() != exceptId && it.value()->itemName() == name)
            return true;
    }
    return false;
}

void KXDeviceListImport::readDevice(const QDomElement &e)
{
    const quint64 fileId = readU64(e, QStringLiteral("nID"));
    const QString fileName = e.attribute(QStringLiteral("DeviceName"));
    const QString address = e.attribute(QStringLiteral("IP"));
    const quint16 port = e.attribute(QStringLiteral("MediaPort")).toUShort();
    const int loginType = e.attribute(QStringLiteral("m_nLoginType")).toInt();
    const QString p2pId = e.attribute(QStringLiteral("P2PID"));
    if (isConfigured(address, port, loginType, p2pId)) {
        droppedGroups.insert(readU64(e, QStringLiteral("GroupID")), fileId);
        return;
    }
    QString name = fileName;
    if (deviceNameTaken(name, fileId)) {
        name = KXDeviceListFile::freeName(fileName,
                                          [&](const QString &n) { return deviceNameTaken(n, fileId); });
        if (name.isEmpty()) {
            KXDebugLog::write("device list import: no free name for a device; it is left out");
            return;
        }
        renamedDevices.insert(fileId, name);
    } else {
        renamedDevices.remove(fileId);
    }

    const bool enciphered = e.attribute(QStringLiteral("encode")).toInt() == 1;
    const QString password = e.attribute(QStringLiteral("Password"));
    const QString user = e.attribute(QStringLiteral("UserName"));
    auto *device = new DeviceIteminfo(true);
    device->m_strName = name;
    device->m_strAddress = address;
    device->m_nPort = port;
    device->m_strUser = enciphered ? MDecrypt(user) : user;
    device->m_strPassword = enciphered ? MDecrypt(password) : password;
    device->m_nChannelNum = int(e.attribute(QStringLiteral("ChannelNum")).toUInt());
    device->m_nFactoryType = e.attribute(QStringLiteral("Protocol")).toInt();
    device->m_strAgreementType = e.attribute(QStringLiteral("AgreementType"));
    device->m_strP2PID = p2pId;
    device->m_bHasP2PID = !p2pId.isEmpty();
    device->m_strEquipmentType = e.attribute(QStringLiteral("DeviceType"));
    device->m_nLoginType = loginType;
    device->m_nGroupID = readU64(e, QStringLiteral("GroupID"));
    device->m_nDevID = fileId;
    delete devices.value(fileId);
    devices.insert(fileId, device);
    m_fileNames.insert(fileId, fileName);
}

void KXDeviceListImport::readGroup(const QDomElement &e)
{
    const quint64 id = readU64(e, QStringLiteral("ID"));
    if (id == kRootGroupId || droppedGroups.contains(id))
        return;
    QString name = e.attribute(QStringLiteral("GroupName"));
    // A renamed device's own group takes the device's new name.
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (it.value()->m_nGroupID == id && renamedDevices.contains(it.key()) &&
            m_fileNames.value(it.key()) == name) {
            name = it.value()->m_strName;
            break;
        }
    }
    if (groupNameTaken(name, id)) {
        const QString base = name;
        name = KXDeviceListFile::freeName(base, [&](const QString &n) { return groupNameTaken(n, id); });
        if (name.isEmpty()) {
            KXDebugLog::write("device list import: no free name for a group; it is left out");
            return;
        }
    }
    auto *group = new kxGroupData();
    group->setTreeItemName(name);
    group->setID(id);
    group->setParentID(readU64(e, QStringLiteral("ParentID")));
    delete groups.value(id);
    groups.insert(id, group);
}

void KXDeviceListImport::readChannel(const QDomElement &e)
{
    auto *channel = new kxChannelData();
    const quint64 id = readU64(e, QStringLiteral("ID"));
    const quint64 chNo = readU64(e, QStringLiteral("number"));
    channel->setID(id);
    channel->setGroupID(readU64(e, QStringLiteral("GroupID")));
    channel->setDevID(readU64(e, QStringLiteral("DeviceID")));
    channel->setTreeItemName(e.attribute(QStringLiteral("ChannelName")));
    channel->setChNo(chNo);
    channel->setChSortKey(chNo);
    channel->setStreamType(readU64(e, QStringLiteral("StreamType")));
    delete channels.value(id);
    channels.insert(id, channel);
}

void KXDeviceListImport::impDelGroup(quint64 parentId)
{
    // A worklist, not recursion: the file decides how deep its groups go.
    QList<quint64> parents{parentId};
    while (!parents.isEmpty()) {
        const quint64 parent = parents.takeLast();
        QList<quint64> below;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            if (it.value()->getParentID() == parent)
                below << it.key();
        }
        for (quint64 id : qAsConst(below)) {
            const bool holdsNewDevice =
                std::any_of(devices.cbegin(), devices.cend(),
                            [id](const DeviceIteminfo *d) { return d->m_nGroupID == id; });
            if (holdsNewDevice) {
                groups.value(id)->setParentID(kRootGroupId);
                continue;
            }
            delete groups.take(id);
            droppedGroups.insert(id, 0);
            parents << id;
        }
    }
}

bool KXDeviceListImport::handOver(kxTreeModel &tree)
{
    for (kxGroupData *group : qAsConst(groups))
        tree.stageImportGroup(group);
    for (kxChannelData *channel : qAsConst(channels))
        tree.stageImportChannel(channel);
    for (DeviceIteminfo *device : qAsConst(devices))
        tree.stageImportDevice(device);
    groups.clear();
    channels.clear();
    devices.clear();
    // The configuration may change once the job runs: nothing of it is kept.
    m_configured.clear();
    m_groups.clear();
    if (tree.importDev())
        return true;
    tree.clearImportData();
    return false;
}
