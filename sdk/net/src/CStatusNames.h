#pragma once
#include <cstdint>

namespace kxnet {

/** The name of a status or message number of kxnet.h ("KXNetMsgLoginSuccess"), as it is written into log
 *  lines; "unknown" for a number that has none. 309 is named as the live preview's number. */
const char *statusName(uint32_t status);

} // namespace kxnet
