// The search-result JSON of one device found, shared by the LAN search and the ONVIF search.
#pragma once
#include <json/value.h>
#include <kxnet.h>

namespace kxwrap {

/** {"ip", "netmask", ..., "p2p id"} of a search record. */
Json::Value searchResultJson(const SearchDevRsp &found);

} // namespace kxwrap
