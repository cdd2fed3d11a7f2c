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

    /* live preview */
    KXNetMsgPreviewWaitLogin = 200,
    KXNetMsgPreviewOpenStream = 201,
    KXNetMsgPreviewOpenStreamSuccess = 202,
    KXNetMsgPreviewOpenStreamFail = 203,
    KXNetMsgPreviewStreamClosed = 204,
    KXNetMsgPreviewMaxPrevNumErr = 208,
    KXNetMsgPreviewNetworkFrameArrive = 209,
    KXNetMsgNoPreviewAuth = 309,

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
