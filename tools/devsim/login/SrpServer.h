#pragma once
#include "core/Config.h"
#include "core/Connection.h"
#include "core/Envelope.h"

#include <cstdint>
#include <vector>

namespace devsim {

/** Client hello: checks the identity (upper-case hex SHA-256 of the configured user) and A, draws b and
 *  a salt, and writes B and the salt into answer. Returns the result code of the answer. */
uint16_t srpHello(SrpSession &session, const Config &config, const std::vector<uint8_t> &payload,
                  std::vector<uint8_t> &answer);

/** Client proof: checks M1; on success writes M2 into answer and the session key and IV into keys.
 *  Returns the result code of the answer (10002 for a proof that does not match). */
uint16_t srpProof(SrpSession &session, const Config &config, const std::vector<uint8_t> &payload,
                  std::vector<uint8_t> &answer, SessionKeys &keys);

} // namespace devsim
