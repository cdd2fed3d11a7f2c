/* kxplay.h: the player SDK (decode, render, audio, record files).
 *
 * Results: 0 success, -1 failure or unknown handle, -2 resources could not be
 * created, -3 a decoder took a frame without a picture yet. A few queries
 * return a value instead; their comments say so.
 * Handles: KXPlayCreatePlayInstance returns a handle or NULL; the handle is
 * valid until KXPlayDestroyPlayInstance. A NULL or destroyed handle gets the
 * failure value of the call (-1 unless the comment names another), never a
 * crash, and nothing is touched.
 * Instances: every call on a handle is answered by the instance's kind. A kind
 * that does not take a call answers with the default the comment names
 * ("default -1"), and does nothing else.
 * Threads: create, destroy, init and deinit from one controlling thread; the
 * other calls from any thread. Calls on one handle are serialised only as far
 * as its kind says.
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
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define KXPLAY_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The text KXPlayGetSDKVesion writes, and the bytes it takes with its zero. */
#define KXPLAY_SDK_VERSION_TEXT "1.UV_VERSION_MINOR.2.48"
#define KXPLAY_SDK_VERSION_SIZE 24

/* ---- Handles ------------------------------------------------------------ */

typedef struct KXPlayInstance_ *KXPlayHandle; /* opaque: one play instance */

/* ---- Results, kinds, messages ------------------------------------------- */

enum KXPlayResult
{
    KXPLAY_OK = 0,
    KXPLAY_FAILED = -1,
    KXPLAY_NO_RESOURCES = -2,
    KXPLAY_NO_PICTURE_YET = -3
};

/* Kinds of KXPlayCreatePlayInstance. 5 and every number not listed create nothing. */
enum KXPlayKind
{
    KXPLAY_KIND_LOCAL_FILE = 0,    /* playback of local record files */
    KXPLAY_KIND_NET_FILE = 1,      /* remote playback stream */
    KXPLAY_KIND_NET_STREAM = 2,    /* live stream */
    KXPLAY_KIND_DUAL_TALK = 3,     /* two-way talk */
    KXPLAY_KIND_SYNC_PLAY = 4,     /* synchronous playback group */
    KXPLAY_KIND_DECODE = 6,        /* decode without a window */
    KXPLAY_KIND_FILE_THUMBNAIL = 7 /* thumbnails of local record files */
};

/* Message numbers of the status callback (KXPlaySetCallbackMessageEx). */
enum KXPlayMessage
{
    KXPLAY_MSG_NEED_DATA = 1,            /* remote playback: the queue fell below 2/5 after high water */
    KXPLAY_MSG_STREAM_END = 11,          /* the end-of-stream marker left the frame queue */
    KXPLAY_MSG_SHORTAGE = 21,            /* resources short; once per process until KXPlayClearFlag */
    KXPLAY_MSG_RECORD_OPEN_FAILED = 31,  /* a record file did not open when switching or splitting */
    KXPLAY_MSG_RECORD_WRITE_FAILED = 32, /* writing a frame to the record file failed */
    KXPLAY_MSG_SYNC_REMOVED = 33,        /* a sync group dropped this member from its time line */
    KXPLAY_MSG_FISHEYE_FRAMES = 34,      /* pictures now carry the FishEye bit */
    KXPLAY_MSG_NORMAL_FRAMES = 35,       /* pictures no longer carry the FishEye bit */
    KXPLAY_MSG_CONVERT = 100             /* file conversion, through the conversion callback */
};

/* Bits of KXPlayClearFlag. */
enum KXPlayClearBits
{
    KXPLAY_CLEAR_SHORTAGE_COUNT = 1
};

/* ---- Frame head and decoded pictures ---------------------------------- */

/* Video frame head fields at offset 32. */
typedef struct KXVideoHead
{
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
typedef struct KXAudioHead
{
    uint32_t SampleRate;   /* samples per second */
    uint8_t Channels;      /* 1 = mono */
    uint8_t BitsPerSample; /* bits of one decoded sample */
    uint16_t PackLen;      /* bytes of one packet; FrameSize is a whole multiple */
} KXAudioHead;

/* The 40-byte head that opens every coded frame; FrameSize payload bytes follow it.
 * Little-endian, no padding. Reserved bits are carried unchanged through copies and files. */
typedef struct __KX_FRAME_S__
{
    char FrameTag[4];   /* "KXFm" */
    uint8_t FrameType;  /* 'I', 'P', 'V' or 'A' */
    uint8_t EncodeType; /* codec, KX_ENC_* or KX_AENC_* */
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

enum KXFrameType
{
    KX_FRAME_I = 'I',
    KX_FRAME_P = 'P',
    KX_FRAME_V = 'V',
    KX_FRAME_A = 'A'
};

/* Video EncodeType values. 9 is handled exactly like 2, 10 exactly like 8; 0, 3, 6 and values
 * above 10 cannot be decoded. */
enum KXVideoEncode
{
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
enum KXAudioEncode
{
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
typedef struct __KX_DEC_FRAME_S__
{
    uint8_t *Y;       /* luma plane */
    uint8_t *U;       /* Cb plane, or interleaved chroma in the two-plane form */
    uint8_t *V;       /* Cr plane; NULL in the two-plane form */
    void *FrameRef;   /* decoder frame (AVFrame) that owns the planes, or NULL */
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
typedef struct __KX_PICTURE_S__
{
    __KX_FRAME_S__ Head;
    __KX_DEC_FRAME_S__ Dec;
} __KX_PICTURE_S__;

/* ---- Records of the calls ------------------------------------------------ */

/* 512-byte information block stored with private record files. */
typedef struct backupspecialinfo_t
{
    char Magic[8];             /* "BackInfo", written by the record file */
    uint32_t Size;             /* 512, written by the record file */
    uint32_t Channel;          /* channel of the first key frame written */
    uint8_t CallerData[96];    /* the caller's, returned by KXPlayGetFileInfo */
    uint64_t BeginTime;        /* microseconds, filled in when the file is closed */
    uint64_t EndTime;          /* microseconds, filled in when the file is closed */
    uint8_t CallerDataEx[384]; /* the caller's */
} backupspecialinfo_t;

/* Local recording, KXPlayStartlocalrecordFile. */
typedef struct KXFILE_INFO
{
    const char *Path;        /* record file; the text after the last '.' picks the format */
    const char *PictureName; /* snapshot taken at the first key frame, or NULL */
    int32_t Value;           /* kept, without effect */
    int32_t RecordAtOutput;  /* non-zero: record frames as they are shown, not as they arrive */
} KXFILE_INFO;

/* Local recording, KXPlayStartlocalrecordFileEx. */
typedef struct KXFILE_INFO_EX
{
    const char *Path;                /* record file; the text after the last '.' picks the format */
    const char *PictureName;         /* snapshot taken at the first key frame, or NULL */
    int32_t MaxFileSizeMiB;          /* split size; 0 = no splitting */
    const backupspecialinfo_t *Info; /* stored with private record files, or NULL */
} KXFILE_INFO_EX;

/* Picture of a local record file, KXPlayCreatePicbylocalFile. */
typedef struct KXFILE_INFOEx
{
    const char *Path;        /* record file */
    const char *PictureName; /* picture file to create */
} KXFILE_INFOEx;

/* Times of a stopped local recording, KXPlayStoplocalrecord. */
typedef struct record_ex_param
{
    uint64_t BeginTime; /* microseconds; filled by KXPlayStoplocalrecord */
    uint64_t EndTime;   /* microseconds; the caller's (the player writes the end to its second output) */
} record_ex_param;

/* Two-way talk start parameters, KXPlayStartDualTalk. */
typedef struct AudioTalkConfig_t
{
    int32_t SampleRate;    /* capture rate in Hz; 8000 when the device names none */
    int32_t BitsPerSample; /* 16 */
    int32_t Codec;         /* 36..39 G.726 at 16/24/32/40 kbit/s; anything else G.711 A-law */
    int32_t EchoCancel;    /* stored only */
    int32_t Reserved;      /* zero */
} AudioTalkConfig_t;

typedef struct RECT
{
    int32_t left, top, right, bottom;
} RECT;

/* One OSD text of a window (36 per window), 180 bytes. */
typedef struct __osd_info_t
{
    char FontName[24]; /* UTF-8, NUL-terminated */
    int32_t FontSize;  /* points */
    int32_t Reserved;  /* read by no view */
    uint8_t Red, Green, Blue;
    RECT Position;  /* view points */
    char Text[128]; /* UTF-8, NUL-terminated */
} __osd_info_t;

#define KXPLAY_OSD_COUNT 36

/* Overlay rectangle or segment: fractions 0..1 of the picture, origin top-left, y downwards. */
typedef struct kx_rect
{
    float x1, y1, x2, y2;
} kx_rect;

/* Overlay colour, 0.0..1.0 each. */
typedef struct kx_color
{
    float red, green, blue;
} kx_color;

/* Fisheye display mode: 0-12 ceiling, 13-24 desktop, 25-32 wall, 33-40 tilt mounting; the first
 * of each range is the undewarped disc. */
typedef enum kxFISHEYE_COMB_TYPE_E
{
    KXFISHEYE_CEILING_DISC = 0,
    KXFISHEYE_DESKTOP_DISC = 13,
    KXFISHEYE_WALL_DISC = 25,
    KXFISHEYE_TILT_DISC = 33,
    KXFISHEYE_LAST_MODE = 40,
    KXFISHEYE_MODE_NONE = 41 /* no mode set: no dewarping */
} kxFISHEYE_COMB_TYPE_E;

/* Fisheye control request, zero-filled by the caller. */
typedef struct _FISH_CONTROL_REQ_S_
{
    int32_t Index;     /* sub-view of an event (snapshot slot) */
    int32_t Kind;      /* 0 PTZ command, 1 mouse event, 2 event */
    int32_t Width;     /* written back: render area width, pixels */
    int32_t Height;    /* written back: render area height, pixels */
    int32_t SubKind;   /* PTZ 0-10; mouse 0 move, 1 wheel, 2 left down, 3 left up, 4 left double, 5 right
                          double; event 0 snapshot, 1 preview toggle, 2 channel select */
    float X;           /* mouse: fraction of the width; PTZ: speed factor */
    float Y;           /* mouse: fraction of the height from the top; PTZ: zoom direction */
    uint8_t Data[256]; /* wheel: float zoom factor; PTZ: first byte 1 start, 0 stop; snapshot: path */
    uint8_t Selected;  /* written back by channel select */
} _FISH_CONTROL_REQ_S_;

/* What the picture callback gets for each decoded picture; all zero when none could be made. */
typedef struct KXPlayPictureInfo
{
    const uint8_t *Data; /* 24-bit top-down BMP with its 54-byte header; borrowed until return */
    int32_t Length;      /* bytes */
    uint64_t Time;       /* Time of the picture's frame head */
} KXPlayPictureInfo;

/* What became of the pictures of one instance since it was created, KXPlayGetPictureCounts.
 * Received == Drawn + DroppedUndrawable + DroppedCleared + Waiting in every snapshot. */
typedef struct KXPlayPictureCounts
{
    uint64_t Received;          /* decoded and queued to be drawn */
    uint64_t Drawn;             /* drawn into the window or handed to the picture callback, each once */
    uint64_t DroppedUndrawable; /* the view could not draw it in its turn (window gone, hidden or 0 x 0) */
    uint64_t DroppedCleared;    /* thrown away undrawn by a clear of the buffers or a stop */
    uint64_t FramesCut;         /* frames the queue dropped on overflow, and P frames after a lost one */
    uint64_t FramesUndecoded;   /* video frames meant for display that gave no picture */
    uint32_t Waiting;           /* received and not yet drawn nor dropped */
    uint32_t Reserved;          /* 0 */
} KXPlayPictureCounts;

/* Digital zoom of a window, handed to the zoom callback. */
typedef struct KXPlayZoomCallbackInfo
{
    int32_t PictureWidth, PictureHeight;
    int32_t ZoomLeft, ZoomTop, ZoomWidth, ZoomHeight;
} KXPlayZoomCallbackInfo;

/* Entry of a file list, KXPlayNewOpenPlayFileListEx. */
typedef struct KXPlayFileListEntry
{
    char Path[260];     /* NUL-terminated */
    uint64_t BeginTime; /* microseconds; chooses the file when seeking in a list */
    uint64_t EndTime;   /* microseconds */
    char Password[64];  /* of an encrypted file, NUL-terminated */
} KXPlayFileListEntry;

/* Entry of a file list, KXPlayOpenPlayFileListEx (the older layout, 280 bytes): the times follow the
   path at their natural alignment, so the four bytes between them are the only unread field. */
typedef struct KXPlayOldFileListEntry
{
    char Path[260];     /* NUL-terminated */
    uint8_t Unread[4];  /* not read */
    uint64_t BeginTime; /* microseconds */
    uint64_t EndTime;   /* microseconds */
} KXPlayOldFileListEntry;

/* ---- Callbacks ------------------------------------------------------------ */

typedef void (*KXPlayMessageCallback)(unsigned message, void *user);
typedef void (*KXPlayCaptureBufCallback)(unsigned char *data, unsigned length, int value, void *user);
typedef void (*KXPlayCapturePictureCallback)(void *data, int length, uint64_t time, void *user);
typedef int (*KXPlayDualTalkCallback)(int length, const char *data, void *user);
typedef void (*KXPlayAudioLevelCallback)(int level, int zero, void *user);
typedef void (*KXPlayDrawFun)(void *context, unsigned width, unsigned height, void *user, unsigned left,
                              unsigned top);
typedef int (*KXPlayBeforeRenderCallback)(void *context, void *user);
typedef void (*KXPlaySdkwrapperDrawCallback)(void *context, void *user);
typedef int (*KXPlayConvertCallback)(int percent, void *user);
typedef void (*KXPlayPictureCallback)(const KXPlayPictureInfo *info, void *user);
typedef void (*KXPlayZoomCallback)(const KXPlayZoomCallbackInfo *info, void *user);
typedef void (*KXPlayDecCallback)(const __KX_DEC_FRAME_S__ *frame, void *user);
typedef void (*KXPlayGuiTask)(void *argument);
typedef void (*KXPlayGuiDispatcher)(KXPlayGuiTask task, void *argument, void *user);

/* Picture callback registration, KXPlayRegisterPictureCallback. */
typedef struct PictureCallbackParam
{
    KXPlayPictureCallback Callback;
    void *User;
    const uint8_t *Bitmap; /* 24-bit uncompressed BMP shown until pictures arrive, or NULL */
    int32_t BitmapSize;    /* bytes */
} PictureCallbackParam;

/* Zoom callback registration, KXPlaySetZoomCallback. */
typedef struct KXPlayZoomCallbackParam
{
    KXPlayZoomCallback Callback;
    void *User;
} KXPlayZoomCallbackParam;

/* File list, KXPlayNewOpenPlayFileListEx. */
typedef struct KXPlayNewOpenPlayFileListExParam
{
    const KXPlayFileListEntry *Files;
    int32_t Count;
} KXPlayNewOpenPlayFileListExParam;

/* File information query, KXPlayGetFileInfo. */
typedef struct KXPlayGetFileInfoParam
{
    char Path[256];          /* in */
    uint64_t BeginTime;      /* out, microseconds */
    uint64_t EndTime;        /* out, microseconds */
    uint32_t Reserved;       /* not written */
    uint32_t Channel;        /* out; 0 when the file has no information block */
    uint8_t SpecialInfo[96]; /* out: the caller data of the file's backupspecialinfo_t, or zeros */
} KXPlayGetFileInfoParam;

/* ---- Library -------------------------------------------------------------- */

/** Initialises the library: keeps the application type (4: the desktop renderer; 1: smaller
 *  live queues, single-threaded H.265 kit) and the draw type (stored only).
 *  Returns 0. The path is not used.
 *  Thread: the controlling thread, once, before any instance. */
KXPLAY_API int KXPlayInitPlayLib(int appType, int drawType, const char *path);

/** Releases the library's process-wide objects: the timer manager (pending timers are dropped).
 *  Returns 0.
 *  Thread: the controlling thread, once, after every instance is destroyed. */
KXPLAY_API int KXPlayDeinitPlayLib(void);

/** Writes KXPLAY_SDK_VERSION_TEXT with its zero: KXPLAY_SDK_VERSION_SIZE bytes.
 *  Returns 0, or -1 for a NULL buffer. */
KXPLAY_API int KXPlayGetSDKVesion(char *buffer);

/** Stores the largest number of streams to decode in hardware (negative: 0). Decoding is software
 *  only; the value is kept for the caller.
 *  Returns the stored value. */
KXPLAY_API int KXPlaySetMaxHardwareDecodeNumber(int n);

/** Reads the time range and information block of the record file named in param->Path (format by
 *  the file's head, whatever its name).
 *  Returns 0, or the negative code of the record file's open: -1 for NULL or a file that does not open,
 *  -2 (not found), -3 (no access), -5/-6 (a foreign MP4), -10 (no record format's head: also an empty
 *  or short file), -11 (a folder or another non-regular file). */
KXPLAY_API int KXPlayGetFileInfo(KXPlayGetFileInfoParam *param);

/** Re-arms the once-per-process shortage message (21); with KXPLAY_CLEAR_SHORTAGE_COUNT also
 *  forgets the shortages counted so far, so stream instances queue and decode again.
 *  Returns 0. Thread: any. */
KXPLAY_API int KXPlayClearFlag(int bits);

/** Opens the player's diagnostic log (append; created readable by its owner only): the lines that
 *  start "===tarvo " and the other failure notes. They never go to the terminal; without a log they
 *  are dropped. A NULL or empty path closes the log.
 *  Returns 0, or -1 when the file does not open.
 *  Thread: any. */
KXPLAY_API int KXPlayInitLog(const char *path);

/** Registers how the player runs a task on the application's GUI thread (NULL removes it). The
 *  dispatcher must run each task exactly once, later, on the GUI thread, and must not wait for it.
 *  Thread: the controlling thread, before instances draw into windows. */
KXPLAY_API void KXPlaySetGuiDispatcher(KXPlayGuiDispatcher dispatcher, void *user);

/* ---- Create and destroy ------------------------------------------------------ */

/** Creates an idle instance of a KXPlayKind: no window, no callback, not started.
 *  Returns the handle, or NULL for kind 5, an unknown kind or no memory.
 *  Thread: the controlling thread. */
KXPLAY_API KXPlayHandle KXPlayCreatePlayInstance(unsigned kind);

/** Stops the instance (KXPlayStopPlay) and frees it; the handle is dead once this returns.
 *  Returns 0, also for NULL or an unknown handle.
 *  Callbacks: none of this instance follows, unless another thread is still inside a call on the
 *  same handle: the instance is then freed when that call returns.
 *  Thread: the controlling thread, not from this instance's callbacks. */
KXPLAY_API int KXPlayDestroyPlayInstance(KXPlayHandle handle);

/* ---- Set-up ----------------------------------------------------------------- */

/** Binds the native window (X11 window id as a pointer) to draw into; NULL: draw nothing.
 *  Default -1. */
KXPLAY_API int KXPlaySetPlayWnd(KXPlayHandle handle, void *window);

/** Sets the frame-queue limit. Default -1. */
KXPLAY_API int KXPlaySetNetPlayBufNum(KXPlayHandle handle, int n);

/** Holds frames back by ms (100..5000) before display while on is non-zero. Default -1. */
KXPLAY_API int KXPlaySetCushionRange(KXPlayHandle handle, signed char on, int ms);

/** Registers the status callback, called as callback(KXPlayMessage, user).
 *  Default -1. Callbacks: on pool workers, or inside KXPlayInputNetFrame on the caller's thread. */
KXPLAY_API int KXPlaySetCallbackMessageEx(KXPlayHandle handle, KXPlayMessageCallback callback, void *user);

/** Stores a message target; while one is stored, stream kinds call no status callback.
 *  Default -1. */
KXPLAY_API int KXPlaySetCallbackMessage(KXPlayHandle handle, void *target, unsigned message, void *user);

/** Registers the callback called as callback(0, user) when a local recording crosses midnight.
 *  Default -1. */
KXPLAY_API int KXPlaySetCrossDayCallbackMessageEx(KXPlayHandle handle, KXPlayMessageCallback callback,
                                                  void *user);

/** Registers the draw function called after each picture by the fixed-function view.
 *  Default -1. */
KXPLAY_API int KXPlayRegisterDrawFun(KXPlayHandle handle, KXPlayDrawFun callback, void *user);

/** As KXPlayRegisterDrawFun, with a third value for the instance. Default -1. */
KXPLAY_API int KXPlayRegisterDrawFun_s(KXPlayHandle handle, KXPlayDrawFun callback, void *user, void *third);

/** Stores a callback kept for the renderer; no renderer calls it. Default -1. */
KXPLAY_API int KXPlayRegisterBeforeRenderCallback(KXPlayHandle handle, KXPlayBeforeRenderCallback callback,
                                                  void *user);

/** Registers the overlay callback, called as callback(NULL, user) once per drawn picture; overlay
 *  calls (KXPlaySetColor, KXPlayDraw*) are made from inside it.
 *  Default -1. Callbacks: on the render thread, with the window's GL context current. */
KXPLAY_API int KXPlayRegisterSdkwrapperDrawCallback(KXPlayHandle handle,
                                                    KXPlaySdkwrapperDrawCallback callback, void *user);

/** Hands each decoded picture to param->Callback as a bitmap instead of drawing it; a bitmap in
 *  param is shown until pictures arrive. NULL param: forget that bitmap.
 *  Default -1. Ownership: copies the bitmap. Callbacks: on the render thread; the picture is
 *  borrowed until the callback returns. */
KXPLAY_API int KXPlayRegisterPictureCallback(KXPlayHandle handle, const PictureCallbackParam *param);

/** Registers the zoom callback of the window. Nothing happens for NULL. Ownership: copies *param. */
KXPLAY_API void KXPlaySetZoomCallback(KXPlayHandle handle, const KXPlayZoomCallbackParam *param);

/* ---- Play ---------------------------------------------------------------------- */

/** Starts decode and render work. Default -1. */
KXPLAY_API int KXPlayStartPlay(KXPlayHandle handle);

/** Stops decode and render work; returns when it has ended. Default -1. */
KXPLAY_API int KXPlayStopPlay(KXPlayHandle handle);

/** Copies one frame (head and payload, size bytes) into the frame queue; NULL with size 0 marks the
 *  end of the stream.
 *  Returns 0; -1 when the frame was not taken or the queue is above 4/5 of its limit (the frame
 *  is still queued then). Default -1. Ownership: copies the frame. */
KXPLAY_API int KXPlayInputNetFrame(KXPlayHandle handle, __KX_FRAME_S__ *frame, int size);

/** Sets the play mode (1 normal, 3 pause, 4-7 slower, 16-19 faster, 48 single step, ...).
 *  Default -1. */
KXPLAY_API int KXPlaySetPlayMode(KXPlayHandle handle, int mode, int value);

/** Returns the play mode. Default -1. */
KXPLAY_API int KXPlayGetPlayMode(KXPlayHandle handle);

/** Empties the frame queue. Default -1. */
KXPLAY_API int KXPlayClearFrameBuffer(KXPlayHandle handle);

/** Clears the time bookkeeping before a seek. Default -1. */
KXPLAY_API int KXPlayClearTime(KXPlayHandle handle);

/** Attaches a member instance to a sync group's time line.
 *  Returns the group's answer; -1 when member is NULL or not a live handle. Default -1. */
KXPLAY_API int KXPlayAddSyncPlayInstance(KXPlayHandle group, KXPlayHandle member);

/** Drops a member from a sync group (message 33 to the member follows).
 *  Returns the group's answer; -1 when member is NULL or not a live handle. Default -1. */
KXPLAY_API int KXPlayDelSyncPlayInstance(KXPlayHandle group, KXPlayHandle member);

/* ---- Files ------------------------------------------------------------------------ */

/** Opens a record file for playback, in the format its head shows whatever its name.
 *  Returns 0; -2 not found, -3 not accessible, -4 needs a password, -5/-6 foreign MP4, -10 no record
 *  format's head (also an empty or short file), -11 a folder or another non-regular file. Default -1. */
KXPLAY_API int KXPlayOpenPlayFile(KXPlayHandle handle, const char *path);

/** Opens count old-style list entries at list. Default -1. */
KXPLAY_API int KXPlayOpenPlayFileListEx(KXPlayHandle handle, const char *list, unsigned long count);

/** Opens a list of record files to play in order.
 *  Returns 0 at the first file that opens, else the last file's code. Default -1. */
KXPLAY_API int KXPlayNewOpenPlayFileListEx(KXPlayHandle handle,
                                           const KXPlayNewOpenPlayFileListExParam *param);

/** Closes the open record file. Default -1. */
KXPLAY_API int KXPlayClosePlayFile(KXPlayHandle handle);

/** Writes the open files' time range (microseconds); both outputs get 0 when there is none.
 *  Default -1. */
KXPLAY_API int KXPlayGetPlayFileTimeRange(KXPlayHandle handle, uint64_t *begin, uint64_t *end);

/** Returns the time of the frame being played, microseconds; 0 when none, for NULL or an
 *  unknown handle. Default 0. */
KXPLAY_API uint64_t KXPlayGetCurPlayedTime(KXPlayHandle handle);

/** Seeks the open file to a time (microseconds). Default -1. */
KXPLAY_API int KXPlaySetCurPlayedTime(KXPlayHandle handle, uint64_t time);

/** Seeks within the open file list to a time (microseconds). Default -1. */
KXPLAY_API int KXPlaySetCurPlayedTimeEX(KXPlayHandle handle, uint64_t time);

/** Returns the number of key frames of the open file; 0 for NULL or an unknown handle. Default 0. */
KXPLAY_API int KXPlayGetKeyFrameCount(KXPlayHandle handle);

/** Seeks the open file to a key frame by index. Default -1. */
KXPLAY_API int KXPlaySeekByKeyFrameIndex(KXPlayHandle handle, int index);

/** Copies the source record file into target (format by extension) on the task pool, reporting
 *  10, 20, ... 100 through callback(percent, user).
 *  Returns 0 when started. Default -1. Callbacks: on a pool worker. */
KXPLAY_API int KXPlayConvertFileStart(KXPlayHandle handle, const char *source, const char *target, void *user,
                                      KXPlayConvertCallback callback);

/** Same as KXPlayConvertFileStart. */
KXPLAY_API int KXPlay264ToAviStart(KXPlayHandle handle, const char *source, const char *target, void *user,
                                   KXPlayConvertCallback callback);

/** Stops a running conversion and closes the target. Default -1. */
KXPLAY_API int KXPlayConvertFileStop(KXPlayHandle handle);

/** Same as KXPlayConvertFileStop. */
KXPLAY_API int KXPlay264ToAviStop(KXPlayHandle handle);

/* ---- Recording and capture -------------------------------------------------------- */

/** Starts a local recording of path; a is kept without effect, b is the record-at-output flag.
 *  Default -1. */
KXPLAY_API int KXPlayStartlocalrecord(KXPlayHandle handle, const char *path, int a, int b);

/** Starts a local recording. Returns -1 for a NULL info. Default -1. */
KXPLAY_API int KXPlayStartlocalrecordFile(KXPlayHandle handle, KXFILE_INFO *info);

/** Starts a local recording with splitting and an information block. Returns -1 for a NULL info.
 *  Default -1. */
KXPLAY_API int KXPlayStartlocalrecordFileEx(KXPlayHandle handle, KXFILE_INFO_EX *info);

/** Writes a picture of a local record file. Returns -1 for a NULL info. Default -1. */
KXPLAY_API int KXPlayCreatePicbylocalFile(KXPlayHandle handle, const KXFILE_INFOEx *info);

/** Stops the local recording; the closed file's begin time goes to out->BeginTime and its end
 *  time to the 8 bytes at out2 (each only when not NULL). Default -1. */
KXPLAY_API int KXPlayStoplocalrecord(KXPlayHandle handle, record_ex_param *out, void **out2);

/** Continues the local recording in a new file from the next key frame. Default -1. */
KXPLAY_API int KXPlaySwitchRecordFile(KXPlayHandle handle, const char *path, int value);

/** Writes the current picture to a file (format by extension). Default -1. */
KXPLAY_API int KXPlayCapturePicture(KXPlayHandle handle, const char *path);

/** Hands the current picture to callback(data, length, value, user). Default -1. */
KXPLAY_API int KXPlayCapturePictureToBuf(KXPlayHandle handle, KXPlayCaptureBufCallback callback, void *user,
                                         int value);

/** Captures each frame shown after a seek as a picture (value 1 PNG) for callback(data, length,
 *  time, user). Default -1. Callbacks: on a pool worker; the bytes are borrowed until return. */
KXPLAY_API int KXPlaySetCapturePictureCallback(KXPlayHandle handle, int value,
                                               KXPlayCapturePictureCallback callback, void *user);

/* ---- Sound and talk ---------------------------------------------------------------- */

/** Turns audio output on. Default -1. */
KXPLAY_API int KXPlayOpenSound(KXPlayHandle handle);

/** Turns audio output off. Default -1. */
KXPLAY_API int KXPlayCloseSound(KXPlayHandle handle);

/** Sets the volume (0..100). Default -1. */
KXPLAY_API int KXPlaySetPlayVolume_s(KXPlayHandle handle, int volume);

/** Returns the volume. Default -1. */
KXPLAY_API int KXPlayGetPlayVolume_s(KXPlayHandle handle);

/** Mutes (true) or unmutes. Default -1. */
KXPLAY_API int KXPlaySetMute_s(KXPlayHandle handle, bool mute);

/** Returns 1 muted, 0 not muted; 0 for NULL or an unknown handle. Default -1. */
KXPLAY_API int KXPlayGetMute_s(KXPlayHandle handle);

/** Starts microphone capture and encoding, and playback of the talk audio fed in.
 *  Default -1. */
KXPLAY_API int KXPlayStartDualTalk(KXPlayHandle handle, AudioTalkConfig_t *config);

/** Stops talk capture and playback. Default -1. */
KXPLAY_API int KXPlayStopDualTalk(KXPlayHandle handle);

/** Registers the receiver of each encoded talk packet, callback(length, data, user).
 *  Default -1. Callbacks: on the capture worker; data borrowed until return. */
KXPLAY_API int KXPlayRegisterSetDualCallback(KXPlayHandle handle, KXPlayDualTalkCallback callback,
                                             void *user);

/** Registers the receiver of the audio level, callback(level 0..100, 0, user).
 *  Returns -1 also when callback or user is NULL. Default -1. */
KXPLAY_API int KXPlayRegisterSetAudioDbCallback(KXPlayHandle handle, KXPlayAudioLevelCallback callback,
                                                void *user);

/* ---- Display --------------------------------------------------------------------- */

/** Writes the current picture's size in pixels. Default -1. */
KXPLAY_API int KXPlayGetPlayPicSize(KXPlayHandle handle, int *width, int *height);

/** Shows only that pixel rectangle of the picture (digital zoom); note the order. Default -1. */
KXPLAY_API int KXPlayAdjustViewArea(KXPlayHandle handle, int left, int right, int top, int bottom);

/** Returns non-zero while the window is in digital zoom; 0 for NULL or an unknown handle.
 *  Default 0. */
KXPLAY_API int KXPlayWindowInZoomStatus(KXPlayHandle handle);

/** Sets the fit: 0 fill, 1 the picture's proportion, 2 4:3, 3 16:9. */
KXPLAY_API void KXPlayRenderActualProportion(KXPlayHandle handle, int mode);

/** Sets OSD text index (0..35). Returns -1 also for a NULL info. Default -1. Ownership: copies. */
KXPLAY_API int KXPlaySetOsdString(KXPlayHandle handle, int index, const __osd_info_t *info);

/** Removes OSD text index. Default -1. */
KXPLAY_API int KXPlayRemoveOsdstring(KXPlayHandle handle, int index);

/** Copies all 36 OSD records and their valid flags out. Default -1. */
KXPLAY_API int KXPlayGetAllOsdstring(KXPlayHandle handle, __osd_info_t *infos, bool *valid);

/** Returns the frame rate of the stream (true: of the last second). Default -1. */
KXPLAY_API int KXPlayGetFrameRate(KXPlayHandle handle, bool recent);

/** Returns the bit rate of the stream (true: of the last second). Default -1. */
KXPLAY_API int KXPlayGetBitRate(KXPlayHandle handle, bool recent);

/** Copies the instance's picture counts (a consistent snapshot) to *counts. Default -1; -1 for a NULL
 *  counts. Answered by the live and remote stream kinds. */
KXPLAY_API int KXPlayGetPictureCounts(KXPlayHandle handle, KXPlayPictureCounts *counts);

/** Answered by no kind. Returns -1. */
KXPLAY_API int KXPlayGetPosImage(KXPlayHandle handle, int a, int b);

/** Sets the fisheye dewarp mode. Default -1. */
KXPLAY_API int KXPlayFishSetMode(KXPlayHandle handle, kxFISHEYE_COMB_TYPE_E mode);

/** Passes a mouse event or virtual PTZ command to the dewarper. Default -1. */
KXPLAY_API int KXPlayFishControl(KXPlayHandle handle, _FISH_CONTROL_REQ_S_ *request);

/* ---- Overlays (from inside the overlay callback) ------------------------------------ */

/** Loads a PNG overlay picture. Returns its number 1..16, or -1. Ownership: copies. Default -1. */
KXPLAY_API int KXPlayUploadPictureFromMemory(KXPlayHandle handle, const char *data, int length);

/** Deletes overlay picture 1..16. Default -1. */
KXPLAY_API int KXPlayDeletePicture(KXPlayHandle handle, int picture);

/** Sets the colour of the following drawings. Default -1. */
KXPLAY_API int KXPlaySetColor(KXPlayHandle handle, const kx_color *color);

/** Draws count segments. Default -1. */
KXPLAY_API int KXPlayDrawLine(KXPlayHandle handle, const kx_rect *rects, int count);

/** Draws count rectangle outlines. Default -1. */
KXPLAY_API int KXPlayDrawRect(KXPlayHandle handle, const kx_rect *rects, int count);

/** Draws count filled rectangles with alpha 0..1. Default -1. */
KXPLAY_API int KXPlayDrawSolidRect(KXPlayHandle handle, const kx_rect *rects, int count, float alpha);

/** Draws count circle outlines. Default -1. */
KXPLAY_API int KXPlayDrawHollowCircle(KXPlayHandle handle, const kx_rect *rects, int count);

/** Draws a text. Default -1. */
KXPLAY_API int KXPlayDrawText(KXPlayHandle handle, const char *text, const kx_rect *rect);

/** Draws overlay picture 1..16 with alpha 0..1. Default -1. */
KXPLAY_API int KXPlayDrawPicture(KXPlayHandle handle, int picture, const kx_rect *rect, float alpha);

/* ---- Entries without effect: kept for callers; they change nothing ------------------- */

KXPLAY_API int KXPlayDelPlayWnd(KXPlayHandle handle);                       /* -1 */
KXPLAY_API int KXPlayHardwareStretch(KXPlayHandle handle, int on);          /* -1 */
KXPLAY_API int KXPlaySetPlayVolume(int volume);                             /* -1 */
KXPLAY_API int KXPlayGetPlayVolume(void);                                   /* -1 */
KXPLAY_API int KXPlaySetMute(bool mute);                                    /* -1 */
KXPLAY_API int KXPlayGetMute(void);                                         /* 0 */
KXPLAY_API int KXPlaySetPlayVolume_bysoft(KXPlayHandle handle, int volume); /* -1 */
KXPLAY_API int KXPlayRegisterDecCallback(KXPlayHandle handle, KXPlayDecCallback callback,
                                         void *user);                                            /* -1 */
KXPLAY_API int KXPlayImageCallback(KXPlayHandle handle, KXPlayDecCallback callback, void *user); /* -1 */
KXPLAY_API int KXPlaySetRenderEffect(KXPlayHandle handle, int effect);                           /* -1 */
KXPLAY_API int KXPlayGetAudioCaptureInfo(KXPlayHandle handle, int *sampleRate, int *bits);       /* -1 */
KXPLAY_API int KXPlaySetHardWareDecode(KXPlayHandle handle, bool on);                            /* -1 */
KXPLAY_API int KXPlayFishGetChnNums(KXPlayHandle handle);                                        /* -1 */
KXPLAY_API int KXPlayRefreshImage(KXPlayHandle handle);                                          /* -1 */
KXPLAY_API int KXShowWaterMark(KXPlayHandle handle, bool show);                                  /* 0 */
KXPLAY_API int KXPlayRePaint(KXPlayHandle handle);                                               /* 0 */
KXPLAY_API int KXPlayNSynchroRePaint(KXPlayHandle handle);                                       /* 1 */
KXPLAY_API void KXUseWaterMarkDecorder(bool use);
KXPLAY_API void KXPlaySetRenderStatus(KXPlayHandle handle, int status);

/* ---- Entries not implemented: every one returns -1 ----------------------------------- */

KXPLAY_API int KXPlaySetPlayPicSize(KXPlayHandle handle, int width, int height);
KXPLAY_API int KXPlayGetNetPlayBufNum(KXPlayHandle handle);
KXPLAY_API int KXPlayGetPlayWnd(KXPlayHandle handle, void **window);
KXPLAY_API int KXPlayOpenPlayFileList(KXPlayHandle handle, const char *list, unsigned long count);
KXPLAY_API int KXPlayGetImageiBpp(KXPlayHandle handle);
KXPLAY_API int KXPlayGetTotalFrames(KXPlayHandle handle);
KXPLAY_API int KXPlayGetListFrameNum(KXPlayHandle handle);
KXPLAY_API int KXPlaySetMicPlayVolume(KXPlayHandle handle, int volume);
KXPLAY_API int KXPlayGetMicPlayVolume(KXPlayHandle handle);
KXPLAY_API int KXPlaySetMicMute(KXPlayHandle handle, bool mute);
KXPLAY_API int KXPlayGetMicMute(KXPlayHandle handle);
KXPLAY_API int KXPlayCapturePictureBuf(KXPlayHandle handle, unsigned char *buffer, int size);
KXPLAY_API int KXPlayCapturePictureCallUser(KXPlayHandle handle, KXPlayCaptureBufCallback callback,
                                            void *user);
KXPLAY_API int KXPlayGetLastError(void);
KXPLAY_API int KXPlayGetCurrentFrameNo(KXPlayHandle handle);

#ifdef __cplusplus
} /* extern "C" */
#endif
