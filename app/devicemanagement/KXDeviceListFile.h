#pragma once

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

#include "KXDeviceEntryCheck.h"

class DeviceIteminfo;
class kxChannelData;
class kxGroupData;
class kxTreeModel;

/** The device list file "Device.xml": every configured device, group and channel under the root element
 *  "tree". User names and passwords travel in the stored-password form (MEncrypt), marked by encode="1".
 *  Thread: GUI thread, except read. */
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
 *  seeded with the seconds since local midnight; after a few taken draws, the first free number counting
 *  on from the last draw, or from *cursor when given (a caller renaming many records of one base keeps
 *  it between calls; it moves past the number given). An empty text when every number is taken. */
QString freeName(const QString &base, const std::function<bool(const QString &)> &taken,
                 int *cursor = nullptr);

/** The largest file read accepts: a list of thousands of devices stays far below it. */
inline constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

/** One "Devices" element as the file has it. Numbers too wide for the record keep their value so that the
 *  entry check sees them; a text that is not a number reads as 0. */
struct DeviceEntry
{
    quint64 id = 0; ///< "nID", the file's own id
    QString name;
    QString address;
    QString deviceType;
    int protocol = 0;
    QString agreementType;
    qint64 port = 0;
    qint64 channelCount = 0;
    QString p2pId;
    int loginType = 0;
    quint64 groupId = 0;
    bool enciphered = false; ///< encode="1": user and password in the stored-password form
    QString user;
    QString password;
};

/** One "Groups" element. */
struct GroupEntry
{
    quint64 id = 0;
    QString name;
    quint64 parentId = 0;
};

/** One "Channels" element. */
struct ChannelEntry
{
    quint64 id = 0;
    quint64 groupId = 0;
    quint64 deviceId = 0;
    QString name;
    quint64 number = 0;
    quint64 streamType = 0;
};

/** The elements of a file in file order. */
struct Contents
{
    QVector<DeviceEntry> devices;
    QVector<GroupEntry> groups;
    QVector<ChannelEntry> channels;
};

/** Reads the children of the file's root element: "Devices", "Groups" and "Channels" (other names and
 *  deeper elements are passed over).
 *  Returns true with contents filled; false with *error an operator's text naming the file when it does
 *  not open, is larger than kMaxFileBytes (then it is not read), nests elements deeper than the format
 *  has, is not well-formed XML, or cancel turned true.
 *  Thread: any; no QObject is made. Callbacks: progress (may be empty) on the calling thread with bytes
 *  read and the file's size. */
bool read(const QString &path, Contents *contents, QString *error, const std::atomic<bool> *cancel = nullptr,
          const std::function<void(qint64, qint64)> &progress = {});

} // namespace KXDeviceListFile

/** One import of a device list file against a configuration: which devices are new (renamed where their
 *  name is taken), which are left out because they break an entry rule, which groups and channels come
 *  with them, and what belongs only to devices that are already configured.
 *  The constructor and makeItems run on the GUI thread; analyse on any thread, one at a time. */
class KXDeviceListImport
{
public:
    /** Takes a copy of what is configured: device names, address and port pairs, P2P IDs, group names.
     *  configured: the device list (null entries allowed); groups: the group tree's groups. Not kept.
     *  Thread: GUI thread. */
    KXDeviceListImport(const QList<DeviceIteminfo *> &configured, const QList<kxGroupData *> &groups);
    ~KXDeviceListImport();
    KXDeviceListImport(const KXDeviceListImport &) = delete;
    KXDeviceListImport &operator=(const KXDeviceListImport &) = delete;

    /** Decides what to import from the file's records: drops configured devices with the groups and
     *  channels that belong only to them, leaves out devices that break an entry rule with their channels,
     *  renames clashing devices and groups, and names the channels of renamed devices after them.
     *  Returns false when cancel turned true (nothing staged).
     *  Thread: any. Callbacks: progress (may be empty) on the calling thread with records done and total. */
    bool analyse(const KXDeviceListFile::Contents &contents, const std::atomic<bool> *cancel = nullptr,
                 const std::function<void(qint64, qint64)> &progress = {});

    /** Makes the staged items (devices, groups, channels) from the analysis. Thread: GUI thread. */
    void makeItems();

    /** The devices left out by an entry rule or for want of a free name, each "name: reason" (a long name
     *  shortened).
     *  Thread: GUI thread (the texts come from the string table). */
    QStringList skipped() const;

    /** Stages every item with the tree model (making them first if makeItems was not called) and starts
     *  its import job; the items belong to the model from then on. Returns what importDev answers (false:
     *  nothing was queued; the model deletes what it was given). Thread: GUI thread. */
    bool handOver(kxTreeModel &tree);

    /** Staged items by file id, once made. */
    QMap<quint64, DeviceIteminfo *> devices;
    QMap<quint64, kxGroupData *> groups;
    QMap<quint64, kxChannelData *> channels;
    /** Group id to the file device id of the configured device it belongs to (0: dropped below one). */
    QMap<quint64, quint64> droppedGroups;
    /** File device id to the new name the device got. */
    QMap<quint64, QString> renamedDevices;

private:
    struct Skip
    {
        QString name;
        KXDeviceEntryCheck::Refusal refusal; ///< empty: no free name was left
    };
    /** Names taken by the configuration and by what is staged so far. */
    struct TakenNames
    {
        QSet<QString> configured;
        QHash<QString, int> staged;  ///< name to how many staged records carry it
        QHash<QString, int> cursors; ///< base to the number its counting goes on from
        /** Whether name is taken by anything but the staged record now called *ownName (may be null). */
        bool taken(const QString &name, const QString *ownName) const;
        void add(const QString &name) { ++staged[name]; }
        void remove(const QString &name);
    };

    static QString addressKey(const QString &address, qint64 port);
    void stageDevice(const KXDeviceListFile::DeviceEntry &read);
    void stageGroup(const KXDeviceListFile::GroupEntry &read,
                    const QHash<QPair<quint64, QString>, QString> &ownGroupNames);
    QString freeName(const QString &base, TakenNames &names, const QString *ownName);
    /** Drops the staged groups below the given parents unless a new device lives in them (those move
     *  under the root group), and so on downwards. */
    void dropBelow(const QList<quint64> &parentIds);
    void deleteItems();
    void clear();

    QSet<QString> m_addresses; ///< configured addressKey pairs
    QSet<QString> m_p2pIds;    ///< configured P2P IDs
    TakenNames m_deviceNames;
    TakenNames m_groupNames;
    QMap<quint64, KXDeviceListFile::DeviceEntry> m_devices; ///< by file id, deciphered and renamed
    QMap<quint64, KXDeviceListFile::GroupEntry> m_groups;
    QMap<quint64, KXDeviceListFile::ChannelEntry> m_channels;
    QHash<quint64, QString> m_fileNames; ///< file device id to its name in the file
    QSet<quint64> m_refused;             ///< file ids of devices left out by a rule
    QVector<Skip> m_skipped;
    bool m_itemsMade = false;
};
