// The e-map subsystem in the shell: its model as a service, the model's start-up load and the repair of its
// tables.
#include "KXEmapRegistration.h"

#include <QSqlQuery>

#include "KXEMapsModel.h"
#include "KXEmapObjectTable.h"
#include "KXEmapPage.h"
#include "devices/kxgroupTable.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXPages.h"
#include "shell/Model_ServiceLocator.h"

namespace {

// IF NOT EXISTS leaves an existing table exactly as it is, so a column that an older TEmapObject
// lacks is not added here; KXEmapObjectTable::repairEmapObjTable has to see to that afterwards.
const char *const kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS TEmap (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL DEFAULT '', "
    "Path TEXT NOT NULL DEFAULT '', ZoomRate REAL DEFAULT 0, CoordinateX REAL DEFAULT 0, CoordinateY REAL "
    "DEFAULT 0, Width REAL DEFAULT 0, Height REAL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS TEmapObject (ID INTEGER PRIMARY KEY AUTOINCREMENT, CoordinateX REAL DEFAULT "
    "0, "
    "CoordinateY REAL DEFAULT 0, Type INTEGER NOT NULL DEFAULT 0, EmapID INTEGER NOT NULL DEFAULT 0, "
    "ChannelID "
    "INTEGER, LinkMapID INTEGER, Name TEXT NOT NULL DEFAULT '', ColorName TEXT NOT NULL DEFAULT 'Black', "
    "picType INTEGER DEFAULT 0)",
};

// Rows a deletion of an older program left behind: a later map or channel given the same id would take
// them over.
const char *const kDropOrphans[] = {
    "DELETE FROM TEmapObject WHERE EmapID NOT IN (SELECT ID FROM TEmap)",
    "DELETE FROM TEmapObject WHERE Type = 1 AND LinkMapID NOT IN (SELECT ID FROM TEmap)",
    "DELETE FROM TEmapObject WHERE Type = 0 AND ChannelID NOT IN (SELECT ID FROM TGroupChannel)",
};

// The deletion of a map and the search for linkable maps both filter TEmapObject by EmapID, which
// the first index serves.
const char *const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS TEmapObject_EmapID ON TEmapObject(EmapID)",
    "CREATE INDEX IF NOT EXISTS TEmapObject_ChannelID ON TEmapObject(ChannelID)",
};

// Runs one statement and logs a failure instead of returning it, so the statements after it still
// get their turn.
void run(QSqlQuery *query, const char *statement)
{
    if (!query->exec(QString::fromLatin1(statement)))
        KXDebugLine() << "e-map table repair failed:" << statement;
    // Releases the finished statement so that the shared query holds nothing open when the next
    // one runs.
    query->finish();
}

// Looks the model up at each call, so the callbacks below hold no pointer of their own; the result
// is null when there is no e-maps model.
KXEMapsModel *maps()
{
    return Model_ServiceLocator::service<KXEMapsModel>();
}

} // namespace

void repairEmapTables(QSqlQuery *query)
{
    if (!query)
        return;
    // Tables come first: the column repair, the indexes and the clean-up all work on TEmapObject,
    // and on a new database it exists only after this loop.
    for (const char *statement : kCreateTables)
        run(query, statement);
    KXEmapObjectTable::repairEmapObjTable(query);
    for (const char *statement : kIndexes)
        run(query, statement);
    // With maps 1 and 2 stored, an object with EmapID 3 goes by the first statement, and a Type 1
    // object on map 1 with LinkMapID 5 goes by the second. A NULL LinkMapID is kept while TEmap
    // has rows, because NULL NOT IN a filled list is not true.
    for (const char *statement : kDropOrphans)
        run(query, statement);
}

void registerEmap(KXExtensionTable &table)
{
    table.registerSchemaRepair({QStringLiteral("e-map tables"), &repairEmapTables});
    table.registerService({QString::fromLatin1(kxServiceName(static_cast<const KXEMapsModel *>(nullptr))),
                           [](QObject *registry) {
                               // The group model is fetched when this factory runs, not at
                               // registration, so registerEmap can be called before that model
                               // exists.
                               return new KXEMapsModel(registry, Model_ServiceLocator::getGroupModel());
                           }});
    // The load names two event types, one for the maps and one for their objects. Both must be
    // answered on each path, which is why the branch without a model posts a successful answer for
    // each type itself.
    table.registerStartupLoad({QStringLiteral("e-maps"),
                               [](QObject *receiver) {
                                   if (KXEMapsModel *model = maps()) {
                                       model->init(receiver);
                                       return;
                                   }
                                   // Device-login mode has no maps: nothing to wait for.
                                   for (int type : {KXEvDbEmap, KXEvDbEmapObject})
                                       kxgroupTable::notifyUI(type, KXDbOpQuery, true, receiver, nullptr);
                               },
                               {KXEvDbEmap, KXEvDbEmapObject},
                               [](int type) {
                                   KXEMapsModel *model = maps();
                                   if (!model)
                                       return;
                                   // KXEvDbEmap leads to the map list; the other type registered
                                   // here, KXEvDbEmapObject, leads to initChMap. A type added to
                                   // the list above would also end in the else branch.
                                   if (type == KXEvDbEmap)
                                       model->createList();
                                   else
                                       model->initChMap();
                               }});
    table.registerPageMaker(KXPage::Emap, [](QWidget *parent) { return new KXEmapPage(parent); });
}
