/*
 * Gives the table a maker that creates a new page per call.
 */
#include "KXLiveViewPage.h"

#include "shell/KXExtensionTable.h"
#include "KXPreview.h"

void registerLiveView(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::LiveView, [](QWidget *parent) { return new KXPreview(parent); });
}
