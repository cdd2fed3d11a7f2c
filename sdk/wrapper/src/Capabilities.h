// Yes-or-no questions answered from what the device already reported.
#pragma once
#include "LoginAnswer.h"
#include "StatusTables.h"

#include <string>

namespace kxwrap {

/** 1 when the user's rights mask of term allows channel; 0 otherwise and for an unknown term. */
int hasAuthority(const DevInfoBlock &info, const std::string &term, uint32_t channel);

/** 1 when the device (or the camera on channel, whose stored remote status record is given) can do term. */
int hasAbility(const DevInfoBlock &info, const std::array<uint8_t, kWholeStatusBytes> &wholeStatus,
               const std::array<uint8_t, kChannelRecordBytes> &channelRecord, const std::string &term);

} // namespace kxwrap
