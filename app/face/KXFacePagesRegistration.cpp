#include "KXFacePagesRegistration.h"

#include "KXFaceIDEx.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXPages.h"

void registerFacePages(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::FaceId, [](QWidget *parent) { return new KXFaceIDEx(parent); });
}
