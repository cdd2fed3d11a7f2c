#pragma once

#include <QDomDocument>
#include <QDomNodeList>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class DeviceIteminfo;
class kxChannelData;
class kxGroupData;
class kxTreeModel;

/** The device list file "Device.xml": every configured device, group and channel under the root element
 *  "tree". User names and passwords travel in the stored-password form (MEncrypt), marked by encode="1".
 *  Thread: GUI thread. */
namespace KXDeviceListFile {

/** The file's place: the user's home folder. */
QString defaultPath();

/** The document of a configuration: one "Devices" element per device in the given order (null entries
 *  skipped), then the groups and the channels in the given order (callers pass them by ascending id). */
QDomDocument exportDocument(const QList<DeviceIteminfo *> &devices, const QList<kxGroupData *> &groups,
                            const QList<kxChannelData *> &channels);

/** Appends one "Groups" element per group, then one "Channels" element per channel, to root. */
void appendGroups(QDomDocument &document, QDomElement &root, const QList<kxGroupData *> &groups,
                  const QList<kxChannelData *> &channels);

/** Writes the document to path readable by its owner only (0600), replacing the file only once the new
 *  one is complete. Returns false (the old file untouched) when it could not be written. */
bool save(const QString &path, const QDomDocument &document);

/** A name free of every name taken answers: base + "(n)" with n from 0 to 9999, drawn from a generator
 *  seeded with the seconds since local midnight, drawing again while the name is taken. An empty text
 *  when no draw gave a free name. */
QString freeName(const QString &base, const std::function<bool(const QString &)> &taken);

} // namespace KXDeviceListFile

/** One import of a device list file against a configuration: which devices are new (renamed where their
 *  name is taken), which groups and channels come with them, and what belongs only to devices that are
 *  already configured. Owns the new items until handOver. */
class KXDeviceListImport
{
public:
    /** configured: the device list (null entries allowed); groups: the group tree's groups. Not owned. */
    KXDeviceListImport(QList<DeviceIteminfo *> configured, QList<kxGroupData *> groups);
    ~KXDeviceListImport();
    KXDeviceListImport(const KXDeviceListImport &) = delete;
    KXDeviceListImport &operator=(const KXDeviceListImport &) = delete;

    /** Reads the children of the file's root element ("Devices", "Groups", "Channels"; others ignored),
     *  then drops the groups and channels of devices already configured and names the channels of renamed
     *  devices after their new name. */
    void analyse(const QDomNodeList &nodes);
    /** Drops the groups to import below a dropped parent unless a new device lives in them (those move
     *  under the root group), and so on downwards. */
    void impDelGroup(quint64 parentId);

    /** Stages every item with the tree model and starts its import job; the items belong to the model
     *  from then on. Returns what importDev answers (false: nothing was queued; the model deletes what it
     *  was given). */
    bool handOver(kxTreeModel &tree);

    /** Staged items by file id. */
    QMap<quint64, DeviceIteminfo *> devices;
    QMap<quint64, kxGroupData *> groups;
    QMap<quint64, kxChannelData *> channels;
    /** Group id to the file device id of the configured device it belongs to (0: dropped below one). */
    QMap<quint64, quint64> droppedGroups;
    /** File device id to the new name the device got. */
    QMap<quint64, QString> renamedDevices;

private:
    void readDevice(const QDomElement &element);
    void readGroup(const QDomElement &element);
    void readChannel(const QDomElement &element);
    bool isConfigured(const QString &address, quint16 port, int loginType, const QString &p2pId) const;
    bool deviceNameTaken(const QString &name, quint64 exceptId) const;
    bool groupNameTaken(const QString &name, quint64 exceptId) const;
    void clear();

    QList<DeviceIteminfo *> m_configured;
    QList<kxGroupData *> m_groups;
    QMap<quint64, QString> m_fileNames; ///< file device id to its name in the file
};
