/*
 * Enters two factories in the extension table: one for the channel tree model, one for the
 * playback page.
 */
#include "KXLocalPlaybackRegistration.h"

#include "Widget_LocalPlayback.h"
#include "kxLocalTreeModel.h"
#include "shell/KXExtensionTable.h"

void registerLocalPlayback(KXExtensionTable &table)
{
    // The null pointer is never read; its type alone tells kxServiceName which service is meant.
    table.registerService({QString::fromLatin1(kxServiceName(static_cast<const kxLocalTreeModel *>(nullptr))),
                           [](QObject *registry) { return new kxLocalTreeModel(registry); }});
    table.registerPageMaker(KXPage::LocalPlayback,
                            [](QWidget *parent) -> QWidget * { return new Widget_LocalPlayback(parent); });
}
