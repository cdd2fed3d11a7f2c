/*
 * Puts two factories into the extension table; whoever calls one supplies the parent or registry
 * that the new object is constructed with.
 */
#include "KXPlaybackPage.h"

#include "shell/KXExtensionTable.h"
#include "KXPicOperateObj.h"
#include "Widget_Playback.h"

void registerPlayback(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::RemotePlayback,
                            [](QWidget *parent) { return new Widget_Playback(parent); });
    table.registerService(
        {QStringLiteral("kx_PicOprateObj"), [](QObject *registry) { return new KXPicOperateObj(registry); }});
}
