#pragma once
#include "MsgHeadWrap.h"

#include <kxnet.h>

#include <cstdint>

namespace kxnet {

/** The callback forms of asynchronous requests. An entry keeps one of them as AnyCallback; the answer
 *  dispatcher casts it back to the form its request's types and unpack kind call for. */
using AnyCallback = void (*)();
/** Whole-array form: records as the device sent them, their count, the user data. */
using WholeArrayCallback = KXNetRecordArrayCallback;
/** Element form: one record padded to the kind's record size; NULL as the end mark. */
using ElementCallback = KXNetRecordCallback;
/** Sub type 105 (picture delete): the device's result and the payload. */
using ResultCallback = KXNetDeleteResultCallback;
/** Main type 429 with unpack kind 9: 1 when the device answered result 0, else 0. */
using JsonDoneCallback = KXNetJsonSetCallback;
/** Main type 429 with any other unpack kind; the last argument is 429. */
using JsonCallback = KXNetJsonCallback;
/** Every other answer: the type (main type, 367 or 723), the data and its size. */
using TypedCallback = KXNetTypedCallback;
/** Called first when the device answered result 50: a 256-byte block whose first byte is 1. */
using NoRightCallback = KXNetQueryStatusCallback;

/** Unpack kinds of asynchronous requests. */
enum UnpackKind : uint32_t
{
    kUnpackElements28 = 1,
    kUnpackElements12 = 2,
    kUnpackElements48 = 4,
    kUnpackWholeArray5 = 5,
    kUnpackWholeArray6 = 6,
    kUnpackWholeArray7 = 7,
    kUnpackJsonDone = 9
};

/** An asynchronous request waiting for its answers, keyed by its sequence number. Its callback runs on the
 *  connection's worker with the table lock held; when the session closes it runs under the send lock too,
 *  so a callback must not send on the connection. */
struct AsyncEntry
{
    MsgHeadWrap head;
    uint32_t unpackKind = 0;
    AnyCallback callback = nullptr;
    void *user = nullptr;
    bool final = false; // main type 429: the last answer has arrived; the entry goes with the next one
    NoRightCallback noRight = nullptr;
};

/** Hands one answer of an asynchronous request to its callback. payload may be NULL when size is 0; the
 *  element forms rewrite the first word of each record in place. Every length the device sent is checked
 *  against size before it is used. */
void dispatchAnswer(const AsyncEntry &entry, uint8_t *payload, uint32_t size, uint16_t result);

} // namespace kxnet
