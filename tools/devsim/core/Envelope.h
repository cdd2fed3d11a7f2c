#pragma once
#include <cstdint>
#include <vector>

namespace devsim {

struct SessionKeys
{
    uint8_t key[16] = {};
    uint8_t iv[16] = {};
};

/** Outer payload for an inner message (header, extension, payload); corruptCheck alters one character
 *  of the check text. */
std::vector<uint8_t> sealEnvelope(const std::vector<uint8_t> &inner, uint32_t counter,
                                  const SessionKeys &keys, bool corruptCheck);
/** Decrypts an outer payload and checks it; inner receives the inner message on success. */
bool openEnvelope(std::vector<uint8_t> payload, const SessionKeys &keys, std::vector<uint8_t> &inner);

} // namespace devsim
