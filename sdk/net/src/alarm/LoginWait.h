#pragma once
#include <kxcommon/Event.h>

namespace kxnet {

class DevConnection;

/** Waits until connection is logged in, testing stop every 100 ms. False when stop was set first. */
bool waitForLogin(DevConnection &connection, kxcommon::CEvent &stop);

} // namespace kxnet
