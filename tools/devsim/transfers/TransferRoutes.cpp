/*
 * Joins the routes of five transfer families into one list, in the order of the calls, without
 * checking for two routes with the same main type.
 */
#include "core/Families.h"

namespace devsim {

std::vector<Route> downloadRoutes();
std::vector<Route> snapshotRoutes();
std::vector<Route> thumbnailRoutes();
std::vector<Route> configRoutes();
std::vector<Route> upgradeRoutes();

std::vector<Route> transferRoutes()
{
    std::vector<Route> routes;
    for (const std::vector<Route> &family :
         {downloadRoutes(), snapshotRoutes(), thumbnailRoutes(), configRoutes(), upgradeRoutes()})
        routes.insert(routes.end(), family.begin(), family.end());
    return routes;
}

} // namespace devsim
