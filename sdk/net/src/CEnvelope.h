#pragma once
#include "MsgBuf.h"

#include <cstddef>
#include <cstdint>

namespace kxnet {

/** The envelope protection: a 400-byte record with a SHA-1 check text in front of the inner message,
 *  both encrypted with AES-128-OFB under the session key and IV of the SRP login. */
class CEnvelope
{
public:
    static constexpr uint32_t kRecordSize = 400;
    static constexpr uint32_t kCheckOffset = 8;
    static constexpr uint32_t kCheckSize = 136;
    static constexpr uint32_t kTailOffset = 144; // start of the zero bytes covered by the check
    static constexpr size_t kKeySize = 16;

    /** AES-128-OFB over data in place (encrypting and decrypting are the same), a fresh context per call. */
    static bool crypt(const uint8_t *key, const uint8_t *iv, uint8_t *data, size_t len);

    /** Upper-case hexadecimal SHA-1 (40 characters and a NUL) of the record's first 8 bytes, the tail
     *  bytes and the inner message. */
    static bool checkText(const uint8_t *record, const uint8_t *tail, size_t tailLen, const uint8_t *inner,
                          size_t innerLen, char out[41]);

    /** Fills the record at sealed (its 400 bytes are followed by innerLen bytes of inner message) and
     *  encrypts record and inner message in place. */
    static bool seal(uint8_t *sealed, size_t innerLen, uint32_t counter, const uint8_t *key,
                     const uint8_t *iv);

    /** Decrypts the payload of buf in place, checks record and check text, and on success puts the
     *  inner message in the place of the outer one. On failure the buffer holds unchecked data. */
    static bool open(MsgBuf &buf, const uint8_t *key, const uint8_t *iv);
};

} // namespace kxnet
