/*
 * Hands over two factories, one for the face page and one for the alarm panel, which is hidden
 * before it is returned.
 */
#include "KXFacePagesRegistration.h"

#include "FaceOperateObj.h"
#include "KXFaceAlarmReport.h"
#include "KXFaceIDEx.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXPages.h"

void registerFacePages(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::FaceId, [](QWidget *parent) { return new KXFaceIDEx(parent); });
    FaceOperateObj::setAlarmReportMaker([](QWidget *grid) -> QWidget * {
        auto *panel = new KXFaceAlarmReport(grid);
        panel->hide();
        return panel;
    });
}
