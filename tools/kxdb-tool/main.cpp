// kxdb-tool: lists what a client database holds, read through the same layer the client uses.
//   kxdb-tool [--settings FILE.ini] DATABASE [devices] [users] [groups] [channels]
//   kxdb-tool merge CURRENT.ini OLD.ini CURRENT.db OLD.db
//   kxdb-tool [--settings FILE.ini] add-device DATABASE --name NAME --address HOST --port PORT --user USER
//             --password-file FILE --channels N [--vendor own|onvif]
//   kxdb-tool --settings FILE.ini add-admin DATABASE --name NAME --password-file FILE
//   kxdb-tool remove-device DATABASE --name NAME
// Without a section name every section is listed. Secrets (passwords, password hashes) are never printed.
// A listing opens the database read-only: it never creates or changes a file. Only merge writes, and only
// the current files.

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <memory>

#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "settings/GlobalArg.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "AddAdminCommand.h"
#include "AddDeviceCommand.h"
#include "MergeCommand.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"
#include "devices/kxgroupChTable.h"
#include "devices/kxgroupTable.h"

namespace {

// One function-local stream serves all listings, so the sections share a single buffer and come
// out in the order they were written. The text stays in that buffer until main flushes it.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

const char kUsage[] =
    "usage: kxdb-tool [--settings FILE.ini] DATABASE [devices] [users] [groups] [channels]\n"
    "       kxdb-tool merge CURRENT.ini OLD.ini CURRENT.db OLD.db\n"
    "       kxdb-tool [--settings FILE.ini] add-device DATABASE --name NAME --address HOST --port PORT\n"
    "                 --user USER --password-file FILE --channels N [--vendor own|onvif]\n"
    "       kxdb-tool --settings FILE.ini add-admin DATABASE --name NAME --password-file FILE\n"
    "       kxdb-tool remove-device DATABASE --name NAME\n";

int usage()
{
    // The temporary stream flushes when it is destroyed at the end of the statement, so the text
    // is written before the function returns. Bad arguments use stderr and code 2, whereas help()
    // writes the same text to stdout and returns 0.
    QTextStream(stderr) << kUsage;
    return 2;
}

int help()
{
    QTextStream(stdout) << kUsage
                        << "Lists what a client database holds: every section named, or all four. The file is\n"
                           "opened read-only. --settings names the client's settings file (where the key of\n"
                           "stored passwords may be set). Passwords and password hashes are never printed.\n"
                           "merge folds an earlier installation's settings file and database into the current\n"
                           "ones in one transaction, prints the rows merged per table and keeps the old files.\n"
                           "add-device stores a device (an own device, or with --vendor onvif an ONVIF camera of\n"
                           "one channel) with its group and channels, replacing the devices of that name, and\n"
                           "prints the new channel ids; the password comes from the first line of the file.\n"
                           "add-admin stores the administrator account as the first-run registration does, set\n"
                           "to log in automatically, and turns on the account mode in the settings file; a\n"
                           "database with an administrator is left alone (exit 3). remove-device removes the\n"
                           "devices of that name with their groups and channels.\n"
                           "Exit codes: 0 listed; 1 the file is missing, not a client database, or a listed\n"
                           "table is missing; 2 bad arguments.\n";
    return 0;
}

struct Section
{
    const char *name;
    const char *table;
};
// The order here is the listing order when no section is named. A new entry also needs its own
// branch in main's dispatch, because the last branch there takes every remaining name as channels.
const Section kSections[] = {
    {"devices", "TDevice"}, {"users", "TUser"}, {"groups", "TGroup"}, {"channels", "TGroupChannel"}};

bool tableReadable(DataBaseWrap *wrap, const char *table)
{
    // Stays false unless the callback reports success. The callback writes to this local by
    // reference, so the code depends on sendSqlexec having run it before it returns.
    bool readable = false;
    // The name comes from kSections, never from the command line.
    wrap->sendSqlexec(KXSqlStatement(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))),
                      [&readable](QSqlQuery *, bool ok) { readable = ok; });
    return readable;
}

// Every job queued before it has run once this returns.
bool drain(DataBaseWrap *wrap)
{
    // The empty callback does no work of its own; it is queued behind the earlier jobs and so acts
    // as a barrier for them.
    return wrap->sendSqlexec([](QSqlQuery *, bool) {});
}

// getDevices may only queue its query, so the list must not be read until drain() has returned.
// The list holds raw pointers that belong to this function, which deletes them after printing.
void listDevices(DataBaseWrap *wrap)
{
    QList<DeviceIteminfo *> devices;
    KXEquipmentTable().getDevices(devices, nullptr);
    drain(wrap);
    out() << "# devices\nID\tName\tAddress\tPort\tChannelNum\tLoginType\tP2PID\tGroupID\tFactoryType\n";
    for (DeviceIteminfo *device : devices) {
        out() << device->m_nDevID << '\t' << device->m_strName << '\t' << device->m_strAddress << '\t'
              << device->m_nPort << '\t' << device->m_nChannelNum << '\t' << device->m_nLoginType << '\t'
              << device->m_strP2PID << '\t' << device->m_nGroupID << '\t' << device->m_nFactoryType << '\n';
    }
    qDeleteAll(devices);
}

void listUsers()
{
    // No drain() is needed here: the users come back as the return value instead of being filled
    // into a container by a queued job. The caller owns the objects and deletes them below.
    const QList<KXUser *> users = KXUserTable().getAllUsers();
    out() << "# users\nID\tName\tType\tLoginTimes\tLastLoginTime\n";
    for (KXUser *user : users) {
        out() << user->m_nID << '\t' << user->m_strName << '\t' << user->m_nType << '\t'
              << user->m_nLoginTimes << '\t' << user->m_strLastLoginTime << '\n';
    }
    qDeleteAll(users);
}

// Fills the map through a queued job and drains before reading it, as listDevices does. QMap
// iterates in ascending key order, so rows follow the map's keys and not the order in which the
// query delivered them.
void listGroups(DataBaseWrap *wrap)
{
    QMap<quint64, kxGroupData *> groups;
    kxgroupTable().getGroup(groups, nullptr, 0);
    drain(wrap);
    out() << "# groups\nID\tName\tparentID\n";
    for (kxGroupData *group : groups)
        out() << group->getID() << '\t' << group->itemName() << '\t' << group->m_nParentID << '\n';
    qDeleteAll(groups);
}

void listChannels(DataBaseWrap *wrap)
{
    QMap<quint64, kxChannelData *> channels;
    kxgroupChTable().getChannel(channels, nullptr, 0);
    // Without this barrier the loop could run over a map that is still empty or being filled by
    // the queued job.
    drain(wrap);
    out() << "# channels\nID\tName\tGroupID\tDeviceID\tNO\tStreamType\n";
    for (kxChannelData *channel : channels) {
        out() << channel->getID() << '\t' << channel->itemName() << '\t' << channel->m_nGroupID << '\t'
              << channel->m_nDeviceID << '\t' << channel->m_nChannelNo << '\t' << channel->m_nStreamType
              << '\n';
    }
    qDeleteAll(channels);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The database layer's debug lines are the client's log matter; the tool prints its results, its own
    // errors and the layer's warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QStringList args = app.arguments().mid(1);
    // Checked before everything else and at any position, so a help request wins over a
    // sub-command and nothing is opened or written.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return help();
    // value(0) yields an empty string for an empty list, so no size check is needed before the
    // comparison. merge is matched before --settings is removed, so it is recognised only as the
    // very first argument.
    if (args.value(0) == QLatin1String("merge"))
        return runMergeCommand(args.mid(1));
    // Needs both the option and its value. The path is stored before the sub-commands are
    // dispatched because add-admin receives it as an argument and the database layer may look up
    // the key there.
    if (args.size() >= 2 && args.first() == QLatin1String("--settings")) {
        *GlobalArg::settingConfigPath() = args.at(1); // the stored-password key may be set there
        args = args.mid(2);
    }
    if (args.value(0) == QLatin1String("add-device"))
        return runAddDeviceCommand(args.mid(1));
    if (args.value(0) == QLatin1String("add-admin"))
        return runAddAdminCommand(args.mid(1), *GlobalArg::settingConfigPath());
    if (args.value(0) == QLatin1String("remove-device"))
        return runRemoveDeviceCommand(args.mid(1));
    if (args.isEmpty())
        return usage();
    const QString database = args.takeFirst();
    // Rejects a missing path as well as a directory before the database layer is involved, so a
    // mistyped name gets a plain message and exit code 1.
    if (!QFileInfo(database).isFile()) {
        QTextStream(stderr) << "kxdb-tool: no database file " << database << '\n';
        return 1;
    }
    QStringList known;
    for (const Section &section : kSections)
        known << QLatin1String(section.name);
    // All names are checked before the database is opened, so one unknown section ends the run
    // with code 2 and no partial listing.
    for (const QString &section : args) {
        if (!known.contains(section)) {
            QTextStream(stderr) << "kxdb-tool: unknown section \"" << section << "\"\n";
            return usage();
        }
    }
    // Named sections keep the order of the command line, and a repeated name is listed again:
    // "users devices users" prints the users twice.
    const QStringList sections = args.isEmpty() ? known : args;

    // Both settings are made before the wrap is first fetched, so that no statement can run
    // against another file or with write access.
    kxDataBase::setReadOnly(true);
    kxDataBase::setDatabaseFile(database);
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    // Every SQLite database has sqlite_master, so a failed read here means the file is not a
    // usable database at all, as opposed to one that merely lacks the client's tables.
    if (!tableReadable(wrap, "sqlite_master")) {
        QTextStream(stderr) << "kxdb-tool: " << database << " is not a database\n";
        DataBaseWrap::releaseDbWrap();
        return 1;
    }
    // Only requested sections are checked: "DATABASE users" works on a file without TGroup.
    // Missing tables are collected first, so the message names all of them and nothing has been
    // listed yet.
    QStringList missing;
    for (const Section &section : kSections) {
        if (sections.contains(QLatin1String(section.name)) && !tableReadable(wrap, section.table))
            missing << QLatin1String(section.table);
    }
    if (!missing.isEmpty()) {
        QTextStream(stderr) << "kxdb-tool: " << database << " is not a client database: no table "
                            << missing.join(QStringLiteral(", ")) << '\n';
        DataBaseWrap::releaseDbWrap();
        return 1;
    }
    for (const QString &section : sections) {
        if (section == QLatin1String("devices"))
            listDevices(wrap);
        else if (section == QLatin1String("users"))
            listUsers();
        else if (section == QLatin1String("groups"))
            listGroups(wrap);
        else
            listChannels(wrap);
    }
    // The stream is a static that outlives main's body, so its buffer is written out explicitly
    // here, before the database layer is released.
    out().flush();
    DataBaseWrap::releaseDbWrap();
    return 0;
}
