#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KXNetPreview_ *KXNetPreviewHandle; /* opaque: one client of a live stream */

/* Live frame: head and payload, size bytes in all; borrowed until the callback returns. */
typedef void (*KXNetPreviewDataCallback)(const void *frame, uint32_t size, void *user);
/* Live status: a KXNetMsgPreview* number (or 306, 308, 309, 323 for refusals). */
typedef void (*KXNetPreviewStatusCallback)(uintptr_t status, void *user);

/* Request block of KXNetStartPreview. */
typedef struct KXNetPreviewParam
{
    uint32_t channel;      /* device channel, from 0 */
    uint8_t stream_type;   /* 0 main, 1 sub, 2 mobile */
    uint8_t content;       /* passed to the device unchanged (0) */
    uint8_t time_pos;      /* passed to the device unchanged (0) */
    uint8_t reserved0;     /* not read */
    uint32_t protocol;     /* 1: datagram stream; anything else: stream socket (0) */
    uint8_t auto_reconnect; /* non-zero: reopen after every failure until stopped */
    KXNetPreviewDataCallback data_callback; /* may be NULL */
    void *user_param;       /* passed back to both callbacks */
    uint64_t silent;        /* non-zero: this client gets no status numbers */
    uint32_t reserved;      /* copied, never read */
    KXNetPreviewStatusCallback status_callback; /* NULL: the connection's status callback */
} KXNetPreviewParam;

#ifdef __cplusplus
}
#endif
