/*
 * Registers the maker that builds a kxWebPage for the remote setting page.
 */
#include "KXWebHooks.h"

#include "kxWebPage.h"
#include "shell/KXExtensionTable.h"

void registerWeb(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::RemoteSetting, [](QWidget *parent) { return new kxWebPage(parent); });
}
