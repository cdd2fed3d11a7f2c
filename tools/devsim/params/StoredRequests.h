#pragma once
#include "core/Connection.h"

#include <json/value.h>

namespace devsim {

/** A JSON request (main 429) whose "msgType" is the name of a page of the store, such as a disk format
 *  ("HDD_FormatHdd") or a network-disk test ("HDD_TestNetHdd"): answered with that page's object, its
 *  "msgType" set to the request's, so a test decides the device's verdict ("result", "reason", ...) by
 *  seeding the page. False, with nothing sent, when no such page is stored; sent is then untouched. */
bool answerStoredRequest(Connection &conn, const Message &msg, const Json::Value &request, bool &sent);

} // namespace devsim
