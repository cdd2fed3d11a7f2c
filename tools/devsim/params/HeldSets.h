// --set-hold: parameter sets put aside until a file exists, the connection serving everything else meanwhile.
#pragma once
#include "core/Connection.h"

#include <string>

namespace devsim {

using SetHandler = bool (*)(Connection &conn, const Message &msg);

/** With path empty, handle(conn, msg) now. Otherwise msg waits beside the connection until path exists and is
 *  then handled; held sets are handled in the order they came. True unless the connection is to end. */
bool handleOnceReleased(Connection &conn, const Message &msg, const std::string &path, SetHandler handle);

} // namespace devsim
