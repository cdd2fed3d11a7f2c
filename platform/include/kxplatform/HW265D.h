/* HW265D.h: the H.265 decoder kit's five calls.
 *
 * On this platform the kit is a small layer over libavcodec's HEVC decoder with the kit's calling
 * convention: a decoder is created from an initialisation block, fed one access unit per call and
 * answers with a decode status and the number of bytes it consumed; a ready picture is 8-bit 4:2:0 in
 * three planes owned by the decoder until its next call.
 *
 * Results: IHW265D_OK (0) or a negative IHW265D_* code; IHW265D_DecodeFrame may also answer
 * IHW265D_NEED_MORE_BITS (1).
 * Threads: one decoder handle is used by one thread at a time; distinct handles are independent.
 */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *IH265DEC_HANDLE; /* opaque */

enum
{
    IHW265D_OK = 0,
    IHW265D_NEED_MORE_BITS = 1,    /* DecodeFrame: input taken, no picture yet */
    IHW265D_INVALID_ARGUMENT = -1, /* null pointer, zero size, unknown option */
    IHW265D_MALLOC_FAIL = -2,      /* the memory function or libavcodec could not allocate */
    IHW265D_STREAM_ERROR = -3,     /* the bit stream does not decode */
    IHW265D_UNSUPPORTED = -4,      /* a picture larger than the maximum, or not 8-bit 4:2:0 */
};

/* Decode status in IH265DEC_OUTARGS. */
typedef enum
{
    IH265D_GETDISPLAY = 0,     /* a picture is ready in the output block */
    IH265D_NEED_MORE_BITS = 1, /* all input taken, no picture to show yet */
    IH265D_NO_PICTURE = 2,     /* end of stream: no picture is left inside the decoder */
} IH265DEC_DECODE_STATUS;

typedef enum
{
    IH265D_SINGLE_THREAD = 0,
    IH265D_MULTI_THREAD = 1
} IH265DEC_THREAD_TYPE;
typedef enum
{
    IH265D_DISPLAY_ORDER = 0,
    IH265D_DECODE_ORDER = 1
} IH265DEC_OUTPUT_ORDER;

typedef void *(*HW265D_MALLOC_FXN)(uint32_t channel, uint32_t size);
typedef void (*HW265D_FREE_FXN)(uint32_t channel, void *pointer);
typedef void (*HW265D_LOG_FXN)(uint32_t channel, int32_t level, const char *format, ...);

/* Creation parameters; fields the caller does not set must be zero. */
typedef struct IHW265D_INIT_PARAM
{
    uint32_t uiChannelID; /* passed back to the memory and log functions */
    int32_t iMaxWidth;    /* pixels; larger pictures are refused */
    int32_t iMaxHeight;   /* pixels */
    int32_t iMaxRefNum;   /* reference pictures, 1..16 */
    int32_t iMaxVPSNum;   /* parameter sets the stream may carry */
    int32_t iMaxSPSNum;
    int32_t iMaxPPSNum;
    int32_t iBitDepth;                  /* 8 */
    IH265DEC_THREAD_TYPE eThreadType;   /* multi-thread: frame threads inside the decoder */
    IH265DEC_OUTPUT_ORDER eOutputOrder; /* display order only */
    HW265D_MALLOC_FXN MallocFxn;        /* NULL: the C heap */
    HW265D_FREE_FXN FreeFxn;            /* NULL: the C heap */
    HW265D_LOG_FXN LogFxn;              /* NULL: no log */
} IHW265D_INIT_PARAM;

/* Input of one decode call: an Annex-B access unit. A length of 0 asks DecodeFrame for the pictures
 * still held (end of stream). */
typedef struct IH265DEC_INARGS
{
    uint8_t *pStream;
    uint32_t uiStreamLen;
    uint32_t uiTimeStamp; /* carried to the picture's uiTimeStamp */
} IH265DEC_INARGS;

/* Output of one decode call. The planes belong to the decoder until its next call. */
typedef struct IH265DEC_OUTARGS
{
    int32_t eDecodeStatus;   /* an IH265DEC_DECODE_STATUS; callers may preset -1 (none yet) */
    uint32_t uiBytsConsumed; /* bytes of the input taken by this call */
    uint32_t uiDecWidth;     /* pixels of the ready picture */
    uint32_t uiDecHeight;
    uint32_t uiYStride;  /* bytes per luma row */
    uint32_t uiUVStride; /* bytes per row of each chroma plane */
    uint8_t *pucOutYUV[3];
    uint32_t uiTimeStamp;
} IH265DEC_OUTARGS;

typedef struct IHWVIDEO_ALG_VERSION_STRU
{
    char cVersionChar[64];     /* NUL-terminated text */
    uint32_t uiCompileVersion; /* libavcodec's version number */
} IHWVIDEO_ALG_VERSION_STRU;

/** Creates a decoder.
 *  Returns IHW265D_OK and sets *phDecoder, IHW265D_INVALID_ARGUMENT for a null pointer, a size of 0,
 *  a bit depth other than 8 or decode-order output, IHW265D_MALLOC_FAIL when it cannot be allocated.
 *  Ownership: copies *pstInitParam. Release with IHW265D_Delete. */
int32_t IHW265D_Create(IH265DEC_HANDLE *phDecoder, const IHW265D_INIT_PARAM *pstInitParam);

/** Decodes one access unit and reports the picture that is ready, if any.
 *  Input of length 0: hands out the pictures still held, one per call, then IH265D_NO_PICTURE; after
 *  that the decoder accepts a new stream.
 *  Returns IHW265D_OK or IHW265D_NEED_MORE_BITS with the status in *pstOutArgs, or a negative code
 *  (IHW265D_STREAM_ERROR for data that does not decode, IHW265D_UNSUPPORTED for a picture the
 *  decoder was not created for). */
int32_t IHW265D_DecodeFrame(IH265DEC_HANDLE hDecoder, IH265DEC_INARGS *pstInArgs,
                            IH265DEC_OUTARGS *pstOutArgs);

/** Decodes one access unit and returns its picture at once, even when the stream reorders pictures
 *  (the decoder is then emptied, so following predicted pictures lose their references).
 *  Returns IHW265D_OK with the picture in *pstOutArgs, or a negative code; no picture is an error. */
int32_t IHW265D_DecodeAU(IH265DEC_HANDLE hDecoder, IH265DEC_INARGS *pstInArgs, IH265DEC_OUTARGS *pstOutArgs);

/** Releases a decoder; a null handle is refused with IHW265D_INVALID_ARGUMENT. */
int32_t IHW265D_Delete(IH265DEC_HANDLE hDecoder);

/** Fills in the decoder's version. Returns IHW265D_OK, or IHW265D_INVALID_ARGUMENT for null. */
int32_t IHW265D_GetVersion(IHWVIDEO_ALG_VERSION_STRU *pstVersion);

#ifdef __cplusplus
} /* extern "C" */
#endif
