/* kxnet.h: own-device network client.
 *
 * Results: synchronous requests return KXNET_OK, KXNET_NO_AUTHORITY (the device
 * answered result 50) or KXNET_FAILED; the other calls return what their
 * comment says.
 * Handles: start calls return a handle or NULL; stop calls take &handle and
 * clear it. A NULL or unknown handle (also one already stopped) gets the
 * failure value, never a crash, and nothing is touched.
 * Threads: callable from any thread, not from a callback of the same handle.
 * Strings: copied before the call returns; a NULL text is taken as "".
 * Callbacks: on client worker threads, one at a time per handle; the data they
 * get is borrowed until they return. Once a stop call returns, no callback of
 * that handle runs or will run.
 * Status numbers: every family reports through a status callback with the
 * numbers of KXNetMsg below; the names are also the words of the log lines.
 * Bracket: KXNetInit once at start and KXNetRelease at the end, after every
 * connection has been stopped. Calls work before KXNetInit as well.
 */
#pragma once
#include <stdint.h>

#define KXNET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles ------------------------------------------------------------ */

typedef struct KXNetConnection_ *KXNetConnectionHandle; /* opaque: one device session */
typedef struct KXNetPreview_ *KXNetPreviewHandle;       /* opaque: one client of a live stream */

/* ---- Results and status numbers ------------------------------------------ */

enum
{
    KXNET_FAILED = 0,
    KXNET_OK = 1,
    KXNET_NO_AUTHORITY = 2
};

/* Status and message numbers of the status and message callbacks. A number
 * belongs to one family; 309 means one thing to a live preview and another to
 * a remote playback. */
enum KXNetMsg
{
    /* connection */
    KXNetMsgConnectStart = 0,   /* connecting to the current address */
    KXNetMsgConnectSuccess = 1, /* control socket connected */
    KXNetMsgConnectFail = 2,    /* address resolution or connect failed */
    KXNetMsgConnectClosed = 3,  /* session closed (the worker reconnects when asked to) */
    KXNetMsgConnectStop = 4,    /* stopped by the caller: the last status of a stop call */

    /* login */
    KXNetMsgLoginRequest = 100,           /* login request sent */
    KXNetMsgLoginSuccess = 101,           /* logged in */
    KXNetMsgLoginUserLogined = 102,       /* refused: user logged in (result 10) */
    KXNetMsgLoginNoUserName = 103,        /* refused: no such user (results 11, 10004) */
    KXNetMsgLoginPasswordError = 104,     /* refused: wrong password (12, 10001, 10002, 10005) */
    KXNetMsgLoginFail = 105,              /* login failed otherwise */
    KXNetMsgLoginNoRight = 106,           /* refused: no right (result 50) */
    KXNetMsgIpFilter = 107,               /* refused by the address filter (result 13) */
    KXNetMsgOverMaxUser = 108,            /* refused: too many users (result 66) */
    KXNetMsgLoginUserDisable = 110,       /* refused: user disabled (result 14) */
    KXNetMsgLoginForceChangePWD = 111,    /* refused: the password must be changed (result 15) */
    KXNetMsgLoginForceCloseBrowser = 112, /* refused: close the browser first (result 16) */
    KXNetMsgLoginForbidIP = 113, /* message callback: login answer of result 18, payload handed over */
    KXNetMsgAdminIsLogin = 150,  /* refused: the administrator is logged in (result 3) */

    /* address kinds that went through the P2P helper */
    KXNetTypeP2P = 121,      /* resolved through a direct tunnel */
    KXNetTypeP2PRelay = 122, /* resolved through a relayed tunnel */
    KXNetTypeP2PLAN = 127,   /* resolved through a LAN tunnel */

    /* one-shot push connections */
    KXNetMsgPushParamSent = 123,    /* push parameters accepted */
    KXNetMsgPushParamFail = 124,    /* push parameters failed */
    KXNetMsgSavePasswordSent = 125, /* save password accepted */
    KXNetMsgSavePasswordFail = 126, /* save password failed */

    /* message callback: a connection without user name resolved its address;
     * data is KXNetResolvedPort */
    KXNetMsgResolvedPort = 60000,

    /* live preview (a refused open also gives 306, 308 or 323) */
    KXNetMsgPreviewWaitLogin = 200,          /* the stream waits for its connection's login */
    KXNetMsgPreviewOpenStream = 201,         /* an open attempt begins */
    KXNetMsgPreviewOpenStreamSuccess = 202,  /* opened; a late-joining client also gets it with 209 */
    KXNetMsgPreviewOpenStreamFail = 203,     /* the open failed */
    KXNetMsgPreviewStreamClosed = 204,       /* a stream that had opened stopped receiving */
    KXNetMsgPreviewMaxPrevNumErr = 208,      /* refused: too many streams (result 65) */
    KXNetMsgPreviewNetworkFrameArrive = 209, /* the first whole frame after an open */
    KXNetMsgNoPreviewAuth = 309,             /* refused: no preview right (result 408 or 50) */

    /* record download */
    KXNetMsgDownloadRecordClosed = 290,
    KXNetMsgDownloadRecordOK = 291,
    KXNetMsgDownloadRecordNoFile = 292,
    KXNetMsgDownloadRecordFail = 293,
    KXNetMsgDownloadRecordStoreFail = 294,
    KXNetMsgDownloadRecordPercent = 295,

    /* remote playback (306-311 and 323 also refuse previews and downloads) */
    KXNetMsgRecordPlayClosed = 300,
    KXNetMsgRecordPlayNoData = 301,
    KXNetMsgRecordPlayWaitLogin = 302,
    KXNetMsgRecordPlayOpenStream = 303,
    KXNetMsgRecordPlayOpenStreamSuccess = 304,
    KXNetMsgRecordPlayOpenStreamFail = 305,
    KXNetMsgRecordPlayDevicePlayback = 306,
    KXNetMsgRecordPlayHDDFormat = 307,
    KXNetMsgNoBandWidth = 308,
    KXNetMsgRecordPlayIFrameEnd = 309,
    KXNetMsgNoPlaybackAuth = 310,
    KXNetMsgIsModifyHdd = 311,
    KXMetMsgPreviewActivateFaile = 323,
    KXNetMsgRecordPlayNetworkFrameArrive = 324,

    /* talk */
    KXNetMsgDualtalkClosed = 350,

    /* firmware upgrade */
    KXNetMsgRemoteUpgradeClosed = 390,
    KXNetMsgRemoteUpgradeOK = 391,
    KXNetMsgRemoteUpgradeReadFileFail = 392,
    KXNetMsgRemoteUpgradeInvalidFile = 393,
    KXNetMsgRemoteUpgradePercent = 394,
    KXNetMsgRemoteUpgradeVerError = 395,
    KXNetMsgRemoteUpgrading = 396,
    KXNetMsgRemoteUpgradeVerSame = 397,
    KXNetMsgRemoteUpgradeLanguageError = 398,
    KXNetMsgRemoteInUserInterface = 399,
    KXNetMsgRemoteUpgradeIPCPercent = 402,
    MsgRemoteUpgradeWriteFlashInProgress = 764
};

/* Talk refused as busy (answer result 20), delivered before 350. Also a value
 * KXNetGetLastError can return. Outside the enum: it does not fit an int. */
#define KXNetEDualtalkBusy 0xE1010001u

/* ---- Structures ----------------------------------------------------------- */

/* Address kinds of KXNetConnectionParamEx.p2p_type. */
enum KXNetAddressKind
{
    KXNET_ADDR_DIRECT = 0,        /* ip_or_id is the host */
    KXNET_ADDR_ID_HTTP = 1,       /* device ID looked up over HTTP at ddns_id_server_addr */
    KXNET_ADDR_P2P_2 = 2,         /* tunnel through the P2P helper */
    KXNET_ADDR_P2P_4 = 4,         /* tunnel through the P2P helper, customer service */
    KXNET_ADDR_P2P_5 = 5,         /* tunnel through the P2P helper */
    KXNET_ADDR_P2P_OWN = 7,       /* tunnel through the P2P helper, the system's own service */
    KXNET_ADDR_DIRECTORY = 10,    /* device ID looked up at a customer directory (port 7026) */
    KXNET_ADDR_ID_HTTP_V2 = 11,   /* device ID looked up over HTTP, second form */
    KXNET_ADDR_P2P_12 = 12,       /* tunnel through the P2P helper, customer service */
    KXNET_ADDR_P2P_13 = 13,       /* tunnel through the P2P helper */
    KXNET_ADDR_P2P_14 = 14,       /* tunnel through the P2P helper */
    KXNET_ADDR_UNRESOLVABLE = 21, /* no resolution method: every round reports 2 */
    KXNET_ADDR_DDNS_REDIRECT = 23 /* ip_or_id is a DDNS name answering with an HTTP redirect */
};

/* Status callback: a KXNetMsg number of the connection. */
typedef void (*KXNetStatusCallback)(uint32_t status, void *user);
/* Message callback: alarm reports (msg = the report's kind), the login answer
 * of result 18 (KXNetMsgLoginForbidIP) and KXNetMsgResolvedPort. data is
 * borrowed until the callback returns and may be NULL when size is 0. */
typedef void (*KXNetMessageCallback)(uint32_t msg, const void *data, uint32_t size, void *user);

typedef struct KXNetConnectionParam
{
    const char *ip_or_id;    /* host name or dotted address (direct kind) or device ID */
    uint32_t port;           /* device port, at most 65,535 */
    const char *user;        /* at most 35 characters travel in the login */
    const char *password;    /* at most 35 characters travel in the login */
    void *reserved_callback; /* kept, never called */
    uint32_t reserved;       /* kept, never read */
    void *user_param;        /* passed back to both callbacks */
    uint8_t auto_reconnect;  /* non-zero: reconnect after failures and lost sessions */
    KXNetMessageCallback alarm_callback;
    uint8_t alarm_subscribe; /* bit 0: subscribe to alarm reports at login */
    KXNetStatusCallback status_callback;
} KXNetConnectionParam;

typedef struct KXNetConnectionParamEx
{
    const char *ip_or_id;
    uint32_t port;
    const char *user;
    const char *password;
    void *reserved_callback;
    uint32_t reserved;
    void *user_param;
    uint8_t auto_reconnect;
    KXNetMessageCallback alarm_callback;
    uint8_t alarm_subscribe;
    KXNetStatusCallback status_callback;
    uint32_t p2p_type;               /* KXNetAddressKind */
    const char *ddns_id_server_addr; /* lookup or directory server of the kinds that need one */
    uint8_t client_byte;             /* bits 24-31 of the login flags word */
    uint8_t oem_type;                /* customer variant 0-8 */
} KXNetConnectionParamEx;

/* Data of KXNetMsgResolvedPort. */
typedef struct KXNetResolvedPort
{
    uint32_t length; /* 136 */
    uint32_t port;
    uint8_t reserved[128];
} KXNetResolvedPort;

/* Block of KXNetInitLog; the switch names are also the keys of the log INI. */
typedef struct KXNetLogParam
{
    char log_path[256]; /* NUL-terminated; "" opens no file */
    uint8_t gEnableNetErr;
    uint8_t gEnableBroadcastStatus;
    uint8_t gEnableConnStatus;
    uint8_t gEnableLoginStatus;
    uint8_t gEnableMsgStatus;
    uint8_t gEnablePreviewStatus;
    uint8_t gEnableFrameData;
    uint8_t gEnableRecordPlayStatus;
    uint8_t gEnableDualtalkStatus;
    uint8_t gEnableDownloadRecordStatus;
    uint8_t gEnableRemoteUpgradeStatus;
    uint8_t gEnableRemoteParamImportStatus;
    uint8_t gEnableP2PStatus;
    const char *log_dir; /* copied (at most 259 characters), not used otherwise */
} KXNetLogParam;

/* P2P helper status: "{\"status\":\"success\"}" when the helper connected,
 * "{\"status\":\"fail\"}" when its link was lost with tunnel requests pending. */
typedef void (*KXNetP2PProcessCallback)(const char *json, void *user);

/* Live frame: the 40-byte frame head and its payload, size bytes in all. */
typedef void (*KXNetPreviewDataCallback)(const void *frame, uint32_t size, void *user);
/* Live status: a KXNetMsgPreview* number, or 306, 308, 309, 323 for a refused open. */
typedef void (*KXNetPreviewStatusCallback)(uintptr_t status, void *user);

/* Request block of KXNetStartPreview. Requests with equal channel, stream_type,
 * content, time_pos, protocol and auto_reconnect share one stream. */
typedef struct KXNetPreviewParam
{
    uint32_t channel;       /* device channel, from 0 */
    uint8_t stream_type;    /* 0 main, 1 sub, 2 mobile */
    uint8_t content;        /* passed to the device unchanged (0) */
    uint8_t time_pos;       /* passed to the device unchanged (0) */
    uint8_t reserved0;      /* not read */
    uint32_t protocol;      /* 1: datagram stream opened in two steps; any other value: stream socket */
    uint8_t auto_reconnect; /* non-zero: the stream reopens after every failure or loss until stopped */
    KXNetPreviewDataCallback data_callback;     /* each whole frame; may be NULL */
    void *user_param;                           /* passed back to both callbacks */
    uint64_t silent;                            /* non-zero: this client gets no status numbers */
    uint32_t reserved;                          /* copied, never read */
    KXNetPreviewStatusCallback status_callback; /* NULL: the connection's status callback gets them */
} KXNetPreviewParam;

/* ---- Device search records --------------------------------------------- */

/* One found device: the 448-byte answer record of the device protocol, also
 * filled by the ONVIF library's camera search. Texts are zero-terminated inside
 * their fields. */
typedef struct SearchDevRsp
{
    char ip[52];            /* 0 */
    char netmask[16];       /* 52 */
    char gateway[16];       /* 68 */
    char dns1[16];          /* 84 */
    char dns2[16];          /* 100 */
    uint32_t media_port;    /* 116 */
    uint32_t web_port;      /* 120 */
    uint32_t net_mode;      /* 124: 0 DHCP, 1 PPPoE, 2 static */
    char dev_type[28];      /* 128 */
    uint8_t dev_type_num[8]; /* 156: unsigned 64-bit, little-endian (not aligned in the record) */
    char dev_version[40];   /* 164 */
    char dev_name[36];      /* 204 */
    char mac_addr[36];      /* 240: six pairs joined by '-' */
    uint32_t channel_num;   /* 276 */
    uint8_t reserved0[2];   /* 280 */
    char p2p_id[72];        /* 282 */
    int8_t analog_channel_num; /* 354 */
    uint8_t reserved1[93];  /* 355 */
} SearchDevRsp;

/* Search result: one call per found device, then one with NULL at the end. The
 * record is borrowed until the callback returns. */
typedef void (*KXNetSearchDevCallback)(const SearchDevRsp *record, void *user);

typedef struct KXNetSearchDevParam
{
    KXNetSearchDevCallback callback;
    void *user_param;   /* passed back to the callback */
    uint64_t kind;      /* customer variant of the own-device search; 0 for the standard one */
    char start_ip[64];  /* first address of a point-to-point search */
    char stop_ip[64];   /* last address of a point-to-point search */
} KXNetSearchDevParam;

/* ---- Library ---------------------------------------------------------------- */

/** Clears the library storage and reads the log INI ("kxnet_log.ini" next to
 *  the executable, section "KXNetLogConig") when there is one.
 *  Returns 1. */
KXNET_API int KXNetInit(void);

/** Closes the log file and stops the P2P helper bridge (and the helper the
 *  library started). Connections are not touched: stop them first.
 *  Blocks: until the bridge's workers have ended (about 2 s at most). */
KXNET_API void KXNetRelease(void);

/** Sets the log switches and opens the log file (append) when any switch is
 *  on and a path is given. Does nothing while a log file is open.
 *  Ownership: copies *param. */
KXNET_API void KXNetInitLog(const KXNetLogParam *param);

/** The calling thread's last system error number when it carries any of the
 *  bits 0xE1010000 (the library's own error numbers), else 0. */
KXNET_API uint32_t KXNetGetLastError(void);

/** Non-zero: logins started afterwards begin in the scramble mode. */
KXNET_API void KXNetSetEncription(int on);

/* ---- Connections ------------------------------------------------------------ */

/** Starts a device session with a direct address.
 *  Returns a handle, or NULL for a NULL block, a port above 65,535 or when no
 *  worker can be started.
 *  Ownership: copies the block and its texts. Stop with KXNetConnectionStop.
 *  Callbacks: status and message callbacks on the connection's worker, one at
 *  a time; the last one is KXNetMsgConnectStop from inside the stop call.
 *  Blocks: no; the outcome arrives as statuses 0, 1, 100, 101 or failures. */
KXNET_API KXNetConnectionHandle KXNetConnectionStart(const KXNetConnectionParam *param);

/** KXNetConnectionStart with an address kind, lookup server, client byte and
 *  customer variant. The P2P kinds need the P2P helper program
 *  ("RUZ2IDadavi" next to the executable); without it they report 2. */
KXNET_API KXNetConnectionHandle KXNetConnectionStartEx(const KXNetConnectionParamEx *param);

/** Stops the session, ends its worker and frees it; *handle becomes NULL.
 *  Nothing happens for a NULL pointer or a NULL or unknown handle.
 *  Thread: any, not from this connection's callbacks.
 *  Callbacks: KXNetMsgConnectStop is reported once, on the calling thread,
 *  after the worker has ended; none follows.
 *  Blocks: until the worker has ended; blocking socket calls are cut short
 *  (a host-name lookup of the system resolver is not). */
KXNET_API void KXNetConnectionStop(KXNetConnectionHandle *handle);

/** Stops the worker and starts it again with the parameters of the start.
 *  Returns 1 when the worker restarted, else 0. Blocks: as KXNetConnectionStop. */
KXNET_API int KXNetResetConnection(KXNetConnectionHandle handle);

/** Switches the reconnection after failures on or off (low byte of on).
 *  Returns 1, or 0 for a NULL or unknown handle. */
KXNET_API int KXNetSetAutoReconect(KXNetConnectionHandle handle, int on);

/** Replaces the host and port used at the next connect.
 *  Returns 1, or 0 when handle or *handle is NULL or unknown, or the port lies
 *  outside 0-65,535. Ownership: copies host. */
KXNET_API int KXNetSetIPAndPort(KXNetConnectionHandle *handle, const char *host, int port);

/** Copies the device-information block of the login without its trailing
 *  extension, zero-filled to length bytes.
 *  Returns 1 when logged in, else 0 (buffer untouched). */
KXNET_API int KXNetGetDevInfo(KXNetConnectionHandle handle, void *buffer, uint32_t length);

/** Copies the trailing extension of the device-information block (logged in
 *  or not): n = min(length, block length, extension length) bytes.
 *  Returns 1, or 0 for a NULL buffer or a NULL or unknown handle. */
KXNET_API int KXNetGetDevInfoEx(KXNetConnectionHandle handle, void *buffer, uint32_t length);

/* ---- Live preview ------------------------------------------------------------ */

/** Joins the open stream with the same key (see KXNetPreviewParam) or opens a
 *  new stream of the channel on a socket of its own beside the session, which
 *  opens (again) whenever the connection is logged in. A client joining an open
 *  stream asks the device for a key frame, gets 202 and 209 with its first frame
 *  and receives nothing before an 'I' frame.
 *  Returns a client handle, or NULL when an argument is NULL, the connection is
 *  unknown or the stream's worker cannot be started.
 *  Ownership: copies *param. Stop with KXNetStopPreview. Stop every client of a
 *  connection before stopping the connection; a client left running waits for a
 *  login that never comes until it is stopped.
 *  Callbacks: on the stream's worker, one stream's clients one after another,
 *  with the stream's client list locked: a callback must not call
 *  KXNetStartPreview, KXNetStopPreview or KXNetGetPreviewBitRate for the same
 *  connection. The frame is borrowed until the callback returns; a frame is
 *  handed on when the first pack of the next frame arrives.
 *  Blocks: no; statuses 201, 202 (or a refusal and 203) and 209 follow. */
KXNET_API KXNetPreviewHandle KXNetStartPreview(KXNetConnectionHandle connection,
                                               const KXNetPreviewParam *param);

/** Removes the client and sets *handle to NULL; the stream closes when it was
 *  its last client. Nothing happens for a NULL pointer or handle, or a handle
 *  that is not a client of that connection; a client of a connection that was
 *  stopped is still removed.
 *  Thread: any, not from a callback of a preview of the same connection.
 *  Callbacks: none of this client after the call returns.
 *  Blocks: when it closes the stream, until the stream's worker has ended. */
KXNET_API void KXNetStopPreview(KXNetConnectionHandle connection, KXNetPreviewHandle *handle);

/** Received bits per second of the client's stream since the measurement last
 *  restarted (the stream's creation, the start and end of every open, or the
 *  previous call; at least one second is counted), then restarts it.
 *  Returns 0 for a NULL or unknown client. */
KXNET_API uint64_t KXNetGetPreviewBitRate(KXNetConnectionHandle connection, KXNetPreviewHandle handle);

/** Asks the device for a key frame on a channel's stream without waiting.
 *  Returns 1 when the request was sent, 0 when the connection is NULL, unknown
 *  or not logged in, or the send fails. */
KXNET_API uint8_t KXNetForceIFrame(KXNetConnectionHandle connection, uint32_t channel, uint8_t stream_type);

/* ---- P2P helper bridge ------------------------------------------------------ */

/** Keeps a copy of the 520-byte P2P server block (not read by the library). */
KXNET_API void KXNetInitP2PServerInfo(const void *info520);

/** Does nothing. */
KXNET_API void KXNetP2PEnterBackgroundDestroy(void);

/** Returns 0xFFFFFFFF whatever it is given. */
KXNET_API uint32_t KXNetCheckP2POnlineStatus(void *unused);

/** Starts the P2P helper bridge (and the helper program) when it is not running
 *  and stores the callback for its status texts.
 *  Returns 0.
 *  Callbacks: on the bridge's receive worker, with user. */
KXNET_API int KXNetRegisterP2PProcessCallback(KXNetP2PProcessCallback callback, void *user);

#ifdef __cplusplus
}
#endif
