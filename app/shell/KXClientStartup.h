#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class KXExtensionTable;

/** The whole life of the client process: one instance per user, the SDK layers, settings, database,
 *  backup merge, language, registry, login, services, splash and main window, the event loop, and the
 *  shutdown in order (windows and pages, then the SDK layers, then the application object), with the
 *  restart after a log-out. registerSubsystems fills the extension table (and may register a login)
 *  before the registry exists.
 *  Returns the exit code: 0 (second instance, cancelled login, event loop ended with 0), -1 (the
 *  settings file or database cannot be made, saved or used, which a dialog says first; the start-up did
 *  not finish in time; the account store is unreadable), or the event loop's code. */
int kxClientMain(int argc, char **argv, const std::function<void(KXExtensionTable &)> &registerSubsystems);

/** Registers the shell's own pages (the system configuration page) and entries. */
void registerStartupPages(KXExtensionTable &table);

/** The initialisation texts that start-up hands to the own devices' SDK wrapper, in order: the P2P helper's
 *  folder (programFolder + "/Documents", for the customer variant with its own P2P network only) and the
 *  number of hardware decoders (gpuNumber when the GPU decoder is supported, else 0; none when the number
 *  is above 64, a negative one included). */
QList<QByteArray> wrapperInitTexts(bool ownP2PNetwork, const QString &programFolder, bool gpuSupported,
                                   int gpuNumber);
