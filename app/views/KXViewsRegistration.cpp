/*
 * Hands the shell factories for the plan service and the plan page; neither object is made here.
 */
#include "KXViewsRegistration.h"

#include "CruiseSetting.h"
#include "KXCruisePlans.h"
#include "shell/KXExtensionTable.h"

void registerViews(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_cruisePlans"), [](QObject *registry) {
                               auto *plans = new KXCruisePlans(registry);
                               // Loaded before it is returned, so the registry receives a service
                               // that has already read its plans.
                               plans->load();
                               return plans;
                           }});
    table.registerPageMaker(KXPage::CruiseSetting, [](QWidget *parent) { return new CruiseSetting(parent); });
}
