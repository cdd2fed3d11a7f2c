#pragma once
#include <kxnet.h>

#include <cstdint>

namespace kxnet {

/** Where the structures of a parameter answer go: a callback per part, each handed a structure of at least
 *  the caller's length (in place, or a zero-filled copy when the device's is shorter) whose length word
 *  reads the caller's length. */
struct ParamTargets
{
    uint32_t msgType = 0; // 524: padded copies keep the device's length word
    uint32_t paramSize = 0;
    KXNetParamCallback param = nullptr;
    uint32_t listSize = 0;
    KXNetParamCallback list = nullptr;
    void *user = nullptr;
};

/** Unpacking of parameter answers. Every length the device sent is checked against the payload before it
 *  is used; nothing outside [payload, payload + size) is read or written. */
class CParamUnpacker
{
public:
    /** [u32 T][structure][u32 B][{u32 stride}{element}...], T + 4 = size. False for an answer whose lengths
     *  do not add up; the structure and elements already delivered stay delivered. May rewrite length
     *  words inside payload. */
    static bool unpackQuery(uint8_t *payload, uint32_t size, const ParamTargets &targets);

    /** The answer of a temporary query with sub type 0: [u32 S][structure][trailing bytes]. With a buffer
     *  (param non-null) the structure goes into param padded to paramSize and what follows it into the
     *  trailingCapacity bytes behind; without one the payload must be a whole number of structures and the
     *  first goes to targets.param. With targets.list every structure is walked in turn; the walk ends at a
     *  length word below 4. */
    static bool unpackTemporary(const uint8_t *payload, uint32_t size, void *param, uint32_t trailingCapacity,
                                const ParamTargets &targets);

    /** ParamTargets callbacks that copy into the buffers of a KXNetQueryParamParamEx; user is a
     *  CParamUnpacker::ExCopy. */
    struct ExCopy
    {
        const KXNetQueryParamParamEx *block;
        uint32_t stored = 0;
    };
    static void ParamCallbackEx(const void *structure, void *user);
    static void ListParamCallbackEx(const void *element, void *user);
};

} // namespace kxnet
