/* kxonvif.h: ONVIF client.
 *
 * Handles: start calls return a handle or NULL; stop calls take &handle and
 * clear it. A NULL or unknown handle (also one already stopped) is refused
 * with the call's failure value and nothing is touched.
 * Threads: callable from any thread, not from a callback of the same handle.
 * Callbacks: on the library's I/O thread, one at a time, in the order the
 * library posted them; the data they get is borrowed until they return. Once
 * a stop call has returned, no callback of that handle starts any more.
 * Records: the parameter blocks and result records are those of kxnet.h; the
 * few that only this library takes are below.
 * Results: 1 (or non-zero) for success, 0 for failure, unless a comment says
 * otherwise.
 */
#pragma once
#include <stdint.h>

#include <kxnet.h>

#define KXONVIF_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KXOnvifSearch_ *KXOnvifSearchHandle; /* opaque: one camera search */
typedef struct KXOnvifDevice_ *KXOnvifDeviceHandle; /* opaque: one camera session */

/* Session status numbers (status callback of KXNetConnectionParam). */
enum
{
    KXONVIF_CONNECTING = 0,     /* a connect attempt begins */
    KXONVIF_NOT_CONNECTED = 2,  /* the attempt failed, or a stream was lost (a new attempt follows) */
    KXONVIF_CONNECTED = 101,    /* capabilities and media profiles read */
    KXONVIF_LOGIN_REFUSED = 104 /* the camera refused the media request (user name or password) */
};

/* PTZ request of KXOnvifPTZControl. */
typedef struct PTZControlReq
{
    uint32_t channel;  /* not read */
    uint32_t stop_or_preset; /* moves: 1 stop, 0 start; presets (91-93): the preset number */
    uint32_t speed;    /* 100 = full speed */
} PTZControlReq;

/* One preset of KXOnvifGetPresets. */
typedef struct NVC_PTZ_Preset_s
{
    uint32_t number; /* place in the camera's list from 1, as PTZ commands 91-93 take it; 0: none */
    char name[64];   /* the camera's name of it (its token when it has none), terminated */
} NVC_PTZ_Preset_s;

/* Configuration pages a camera supports (KXOnvifGetDevPages). */
typedef struct ONVIF_PAGE_S
{
    uint8_t sub_stream;
    uint8_t third_stream;
    uint8_t sub_stream_page;
    uint8_t third_stream_page;
    uint8_t live_page; /* always 0 */
    uint8_t user_admin;
} ONVIF_PAGE_S;

/* ---- Camera events --------------------------------------------------------
 * A connected session subscribes to the camera's events (pull point where the
 * camera offers one, else notifications it pushes to a listener on the local
 * address that reaches it) and hands reports to the alarm callback of
 * KXNetConnectionParam: (message number, record, record size, user pointer). */
enum
{
    KXONVIF_MSG_MOTION = 191, /* KXOnvifMotionReport: motion started or ended */
    KXONVIF_MSG_DISK = 213    /* KXOnvifDiskReport: a disk is full or failed */
};

/* Motion report, 552 bytes. Times are the camera's local time when its zone is
 * known, else UTC. */
typedef struct KXOnvifMotionReport
{
    uint32_t reserved0;
    uint32_t state;       /* 1 motion started, 0 motion ended */
    KXNetDateTime time;   /* when the camera saw it */
    uint8_t reserved16[84];
    uint32_t msg_type;    /* KXONVIF_MSG_MOTION */
    uint8_t reserved104[448];
} KXOnvifMotionReport;

enum
{
    KXONVIF_DISK_ERROR = 3,
    KXONVIF_DISK_FULL = 4
};

/* Disk report, 44 bytes. */
typedef struct KXOnvifDiskReport
{
    uint8_t status;      /* KXONVIF_DISK_FULL or KXONVIF_DISK_ERROR */
    uint8_t zero[3];
    char disk_no[32];    /* the camera's disk number text, not terminated at 32 bytes */
    KXNetDateTime time;
} KXOnvifDiskReport;

/** Starts the live-stream loop; a second call does nothing. Returns 0. */
KXONVIF_API int KXOnvifInit(void);
/** Stops the live-stream loop and the library's I/O threads (they start again on
 *  later use). Stop streams and sessions first; a stopped session's request in
 *  flight is waited for. Not from a callback. Returns 0. */
KXONVIF_API int KXOnvifRelease(void);

/** Creates a session with one camera and starts connecting in the background.
 *  Returns a handle, or NULL when param is NULL or no session could be made.
 *  Ownership: copies *param and its texts.
 *  Callbacks: param->status_callback gets 0 at each attempt, then 101 or 2
 *  (104 before 2 when the camera refused the login); attempts repeat every
 *  22 s after a failure and after a lost stream.
 *  Blocks: no. */
KXONVIF_API KXOnvifDeviceHandle KXOnvifConnectionStart(const KXNetConnectionParam *param);
/** Stops a session after stopping its open streams; no status arrives once the
 *  stop has run on the I/O thread. Ownership: clears *device (also when unknown). */
KXONVIF_API void KXOnvifConnectionStop(KXOnvifDeviceHandle *device);
/** Opens a live stream of a connected session: stream_type 0 main, 1 sub,
 *  2 third profile. Returns the stream index (>= 1), or -1 when the handle is
 *  unknown, the session is not connected or the profile has no stream address.
 *  Callbacks: frames and statuses 201-204 as KXNetPreviewParam says. */
KXONVIF_API int KXOnvifStartPreview(KXOnvifDeviceHandle device, const KXNetPreviewParam *param);
/** Stops a stream; returns once none of its callbacks can start any more.
 *  Unknown handle or index: nothing. Not from a callback. */
KXONVIF_API void KXOnvifStopPreview(KXOnvifDeviceHandle device, int index);
/** Does nothing: sessions reconnect by themselves. */
KXONVIF_API void KXOnvifReconnect(void);
/** Lists the camera's presets (main profile, the camera's order) into presets[0..count); entries past
 *  its list are zeroed. Returns 1 when the camera answered; 0 for an unknown handle, a session that is not
 *  connected or has no PTZ service, or no answer (presets then untouched).
 *  Blocks: for the camera's answer. */
KXONVIF_API int KXOnvifGetPresets(KXOnvifDeviceHandle device, NVC_PTZ_Preset_s *presets, unsigned count);
/** Asks the camera for its snapshot address and downloads the picture into
 *  param->path in the background (credentials only to the login host).
 *  Returns 1 when the download started. Blocks: for the address request. */
KXONVIF_API int KXOnvifAsyncCapture(KXOnvifDeviceHandle device, const KXNetDevCaptureParam *param);
/** One PTZ command: 1-8 and 21 continuous moves (up, down, left, right, the
 *  diagonals, scan left), 11/12 zoom in/out, 13/14 focus near/far, each stopped
 *  instead when stop_or_preset is 1; 51 preset tour start (0) or stop (1); 91
 *  set, 92 remove, 93 go to preset stop_or_preset. Speed s moves at s/100 of full.
 *  Preset n is the n-th of the camera's list (KXOnvifGetPresets), addressed by the
 *  camera's own token; a set of the number just past the list makes a new one.
 *  Returns 1 when the camera carried it out; 0 when it refused, the preset does
 *  not exist, the command is not supported, the session is not connected or has no PTZ service, or the
 *  handle is unknown. Blocks: for the camera's answer. */
KXONVIF_API int KXOnvifPTZControl(KXOnvifDeviceHandle device, unsigned command, const PTZControlReq *request);
/** 1 while the session is connected, 0 otherwise; changes nothing. */
KXONVIF_API int KXOnvifAlarmSubscribe(KXOnvifDeviceHandle device);
/** Writes this computer's offset from UTC as "+HH:MM" or "-HH:MM" into buffer
 *  (at least 7 bytes); nothing when the whole-hour part is 0. Returns 0. */
KXONVIF_API int KXOnvifGetLocalTimeZone(char *buffer);
/** Fills pages for a connected session; 0 when the handle is unknown or the
 *  session is not connected. */
KXONVIF_API int KXOnvifGetDevPages(KXOnvifDeviceHandle device, ONVIF_PAGE_S *pages);

/* Camera settings in the parameter structures of kxnet.h, by message type
 * (Q query: structure callback for 502, element callback for the others;
 *  X extended query into the structure buffer; S set: the structure for 511,
 *  521 and 524, the element list for the others):
 *   502 Q   device information
 *   505 X S users: the session's own account (its password field left zero);
 *           a set sends every element, as Administrator or User
 *   508 Q S colour in percent of the camera's ranges
 *   511 X S network: address, mask, gateway, DNS, ports, DHCP
 *   516 X S motion grid, its size and sensitivity level (at most 2,048 cells)
 *   521   S factory defaults (the block's content is not read)
 *   524 X S date, time, zone and NTP server; the zone text is the camera's own
 *           POSIX text both ways, so a query then a set keeps the zone
 *   570, 571 Q S main and sub stream encoder
 *   573 Q S on-screen date and channel-name texts (704 x 576 positions)
 *   587 Q   infrared cut filter, backlight, wide dynamic range, white balance
 * Settings a set does not change go back to the camera as they were read.
 * Each returns 1 when the camera answered every request, 0 for a failure, a
 * type the call does not serve, an unknown handle or a session that is not
 * connected. Blocks: for the camera's answers. */
KXONVIF_API int KXOnvifQueryParam(KXOnvifDeviceHandle device, const KXNetQueryParamParam *param);
KXONVIF_API int KXOnvifQueryParamEx(KXOnvifDeviceHandle device, const KXNetQueryParamParamEx *param);
KXONVIF_API int KXOnvifSetParam(KXOnvifDeviceHandle device, const KXNetSetParamParam *param);
/** Remote test 303 restarts the camera (the block's content is not read); 1 when
 *  the camera accepted it, 0 for another type or a failure. */
KXONVIF_API int KXOnvifRemoteTest(KXOnvifDeviceHandle device, const KXNetRemoteTestParam *param);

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
