/* kxonvif.h: ONVIF client.
 *
 * Handles: start calls return a handle or NULL; stop calls take &handle and
 * clear it. A NULL or unknown handle (also one already stopped) is refused
 * with the call's failure value and nothing is touched.
 * Threads: callable from any thread, not from a callback of the same handle.
 * Callbacks: on the library's I/O thread, one at a time, in the order the
 * library posted them; the data they get is borrowed until they return. Once
 * a stop call has returned, no callback of that handle starts any more.
 * Records: the search parameter and result records are those of kxnet.h.
 */
#pragma once
#include <stdint.h>

#include <kxnet.h>

#define KXONVIF_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KXOnvifSearch_ *KXOnvifSearchHandle; /* opaque: one camera search */

/** Starts a WS-Discovery search for network video transmitters from every
 *  local IPv4 address.
 *  Returns a search handle, or NULL when param is NULL or no search could start.
 *  Ownership: copies *param. Stop with KXOnvifSearchDevStop(&search).
 *  Callbacks: param->callback gets one SearchDevRsp per answer (a camera that
 *  answers on two addresses comes twice), then NULL once every address has
 *  been quiet for the receive time-out; records are borrowed until it returns.
 *  Blocks: no. */
KXONVIF_API KXOnvifSearchHandle KXOnvifSearchDevStart(const KXNetSearchDevParam *param);

/** Stops a search: no record and no end marker is delivered afterwards.
 *  Ownership: clears *search (also when it was unknown). */
KXONVIF_API void KXOnvifSearchDevStop(KXOnvifSearchHandle *search);

/** Sets the connect, send and receive time-outs in seconds of later searches;
 *  any of them 0 keeps all three at 5 s.
 *  Returns 1. */
KXONVIF_API int KXOnvifSetSeachTimeout(int connectSeconds, int sendSeconds, int receiveSeconds);

#ifdef __cplusplus
}
#endif
