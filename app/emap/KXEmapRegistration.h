#pragma once

class KXExtensionTable;
class QSqlQuery;

/** Registers the e-map subsystem in the shell: the e-maps model as service "kx_eMapModel" (account login
 *  only), its start-up load (register it after every other load: its answers are the last ones) and the
 *  repair of its tables. */
void registerEmap(KXExtensionTable &table);

/** Gives an older database the e-map tables and the icon kind column it lacks, and drops objects that lead
 *  from or to a map that is gone, and hot spots of channels that are gone. A database that needs none of it
 *  is left as it is. Runs on query, directly (the start-up repair on the database thread). */
void repairEmapTables(QSqlQuery *query);
