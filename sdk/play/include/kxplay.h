/* kxplay.h: the player SDK (decode, render, audio, record files).
 *
 * Results: 0 success, -1 failure or unknown handle, -2 resources could not be
 * created, -3 a decoder took a frame without a picture yet. A few queries
 * return a value instead; their comments say so.
 * Handles: KXPlayCreatePlayInstance returns a handle or NULL; the handle is
 * valid until KXPlayDestroyPlayInstance. A NULL or destroyed handle gets the
 * failure value of the call, never a crash.
 * Threads: create, destroy, init and deinit from one controlling thread; the
 * other calls from any thread.
 * Strings and buffers: copied before the call returns unless a comment says
 * otherwise.
 * Callbacks: plain functions with a user pointer, called on the thread that
 * detects the event (a pool worker for decode and render, the caller's thread
 * for events raised inside KXPlayInputNetFrame). Data handed to a callback is
 * borrowed until it returns.
 * Bracket: KXPlayInitPlayLib once before any instance; every instance stopped
 * and destroyed before KXPlayDeinitPlayLib.
 */
#pragma once
#include <stddef.h>
#include <stdint.h>

#define KXPLAY_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Frame head and decoded pictures ---------------------------------- */

/* Video frame head fields at offset 32. */
typedef struct KXVideoHead {
    uint16_t Width;    /* pixels */
    uint16_t Height;   /* pixels */
    uint8_t FrameRate; /* frames per second as sent; 0 = not known */
    uint8_t Reserved;  /* carried unchanged, read by nobody */
    uint16_t Reserved0 : 2;
    uint16_t RefDistance : 11; /* 'V' frame: FrameNo - RefDistance is its I frame */
    uint16_t FishEye : 1;      /* picture comes from a fisheye lens */
    uint16_t Reserved1 : 2;
} KXVideoHead;

/* Audio frame head fields at offset 32. */
typedef struct KXAudioHead {
    uint32_t SampleRate;   /* samples per second */
    uint8_t Channels;      /* 1 = mono */
    uint8_t BitsPerSample; /* bits of one decoded sample */
    uint16_t PackLen;      /* bytes of one packet; FrameSize is a whole multiple */
} KXAudioHead;

/* The 40-byte head that opens every coded frame; FrameSize payload bytes follow it.
 * Little-endian, no padding. */
typedef struct __KX_FRAME_S__ {
    char FrameTag[4];   /* "KXFm" */
    uint8_t FrameType;  /* 'I', 'P', 'V' or 'A' */
    uint8_t EncodeType; /* codec, KX_ENC_* */
    uint16_t Channel : 7;
    uint16_t Reserved0 : 1;
    uint16_t NoDisplay : 1; /* decode but never show */
    uint16_t Reserved1 : 7;
    uint32_t FrameNo;   /* +1 per video frame of one stream */
    uint32_t FrameSize; /* payload bytes, head not counted */
    uint64_t Time;      /* microseconds since 1970 of the device clock, counted as UTC */
    uint64_t Timestamp; /* microseconds, for display pacing only */
    union {
        KXVideoHead Video;
        KXAudioHead Audio;
    };
} __KX_FRAME_S__;

#define KX_FRAME_HEAD_SIZE 40
#define KX_FRAME_TAG "KXFm"

enum KXFrameType { KX_FRAME_I = 'I', KX_FRAME_P = 'P', KX_FRAME_V = 'V', KX_FRAME_A = 'A' };

/* Video EncodeType values. 9 is handled exactly like 2, 10 exactly like 8. */
enum KXVideoEncode {
    KX_ENC_H264_ONVIF = 1,
    KX_ENC_H264 = 2,
    KX_ENC_MJPEG = 4,
    KX_ENC_MJPEG2 = 5,
    KX_ENC_H265_KIT = 7,
    KX_ENC_H265 = 8,
    KX_ENC_H264_ALT = 9,
    KX_ENC_H265_ALT = 10
};

/* Audio EncodeType values. */
enum KXAudioEncode {
    KX_AENC_G711A = 1,
    KX_AENC_G711U = 2,
    KX_AENC_DVI4 = 3,
    KX_AENC_G726_16_RTP = 4,
    KX_AENC_G726_24_RTP = 5,
    KX_AENC_G726_32_RTP = 6,
    KX_AENC_G726_40_RTP = 7,
    KX_AENC_UNKNOWN = 10,
    KX_AENC_GSM = 27,
    KX_AENC_G722 = 30,
    KX_AENC_IMA_ADPCM = 35,
    KX_AENC_G726_16 = 36,
    KX_AENC_G726_24 = 37,
    KX_AENC_G726_32 = 38,
    KX_AENC_G726_40 = 39
};

/* A decoded 4:2:0 picture (or one RGBA plane when HasAlpha). In memory only. */
typedef struct __KX_DEC_FRAME_S__ {
    uint8_t *Y;       /* luma plane */
    uint8_t *U;       /* Cb plane, or interleaved chroma in the two-plane form */
    uint8_t *V;       /* Cr plane; NULL in the two-plane form */
    void *FrameRef;   /* decoder frame that owns the planes, or NULL */
    uint32_t Width;   /* pixels */
    uint32_t Height;  /* pixels */
    uint32_t YStride; /* bytes per luma row */
    uint32_t UVStride;
    uint8_t Synthetic; /* 1 for pictures the player composes itself */
    uint8_t HasAlpha;  /* 1 when Y holds RGBA pixels */
    uint8_t Channel;   /* frame head Channel, set just before drawing */
} __KX_DEC_FRAME_S__;

/* A decoded picture held by the stream player: the head it came from, the
 * picture, then (when owned) Y, U and V tightly packed in the same block. */
typedef struct __KX_PICTURE_S__ {
    __KX_FRAME_S__ Head;
    __KX_DEC_FRAME_S__ Dec;
} __KX_PICTURE_S__;

#ifdef __cplusplus
} /* extern "C" */
#endif
