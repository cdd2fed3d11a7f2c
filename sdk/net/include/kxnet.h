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
typedef struct KXNetRecordPlay_ *KXNetRecordPlayHandle; /* opaque: one remote playback or key-frame capture */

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

/* ---- Parameter requests --------------------------------------------------- */

/* Structures travel sized: a structure's first u32 is its own length in bytes.
 * A device structure shorter than the caller's type arrives zero-filled to the
 * caller's length, a longer one is cut (buffers) or handed over in place
 * (callbacks); either way its length word reads the caller's length, except
 * in the padded copies of message type 524, which keep the device's. */

/* A structure or list element, borrowed until the callback returns. */
typedef void (*KXNetParamCallback)(const void *structure, void *user);
/* An answer handed over whole: its type (main type, or 723 for the element
 * list of a remote test), the bytes (NULL when size is 0) and their size. */
typedef void (*KXNetTypedCallback)(uint32_t type, const void *data, uint32_t size, void *user);

typedef struct KXNetQueryParamParam
{
    uint32_t type;                   /* message type, sent as the sub type */
    const void *req_param;           /* optional sized request structure */
    uint32_t param_size;             /* length of the caller's structure type */
    KXNetParamCallback param_callback; /* the main structure; may be NULL */
    uint32_t list_param_size;        /* length of the caller's list element type */
    KXNetParamCallback list_callback; /* each list element in order; may be NULL */
    void *user_param;
    uint32_t timeout; /* ms; 0 = 25,000 */
} KXNetQueryParamParam;

typedef struct KXNetQueryParamParamEx
{
    uint32_t type;
    const void *req_param;
    void *param;                /* buffer of param_size bytes for the main structure, or NULL */
    uint32_t param_size;
    void *list_param;           /* array of list_param_count elements of list_param_size bytes */
    uint32_t list_param_size;
    uint32_t list_param_count;  /* further elements are dropped */
    uint32_t timeout;           /* ms; 0 = 25,000 */
} KXNetQueryParamParamEx;

typedef struct KXNetQueryTemporaryParamParam
{
    uint32_t main_type;
    uint32_t sub_type;        /* 0: a sized structure is answered; else the answer is raw bytes */
    const void *req_param;    /* optional raw request */
    void *param;              /* buffer for the answer, or NULL */
    uint32_t req_param_size;
    uint32_t param_size;      /* length of the caller's structure (raw: buffer size, 0 = all) */
    KXNetParamCallback param_callback; /* used when param is NULL */
    uint32_t list_param_size;
    KXNetParamCallback list_callback;  /* each structure of a sub type 0 answer */
    void *user_param;
    uint32_t trailing_capacity; /* sub type 0 with param: bytes of room in param behind param_size for
                                   what follows the device's structure; 0 = none */
} KXNetQueryTemporaryParamParam;

typedef struct KXNetSetParamParam
{
    uint32_t type;              /* message type, sent as the sub type */
    const void *param;          /* sized structure, or NULL */
    const void *list_param;     /* contiguous sized elements of equal length, or NULL */
    uint32_t list_param_count;
    uint32_t timeout;           /* ms; 0 = 25,000 */
} KXNetSetParamParam;

typedef struct KXNetSetParamParamEx
{
    uint32_t main_type;
    uint32_t sub_type;
    const void *param;      /* sized structure (packed) or raw payload */
    uint32_t param_size;    /* payload size when sent raw */
    const void *list_param; /* as in KXNetSetParamParam */
    uint32_t list_param_count;
    uint8_t packed;         /* non-zero: structure and list packed; zero: param sent raw */
} KXNetSetParamParamEx;

typedef struct KXNetRemoteTestParam
{
    uint32_t type;          /* test type (low 16 bits); 723 is the element-list test */
    const void *param;      /* 723: sized structure, sent wrapped; other types: raw bytes */
    uint32_t param_size;    /* raw types: payload size */
    void *user_param;
    KXNetTypedCallback callback;
} KXNetRemoteTestParam;

/* PTZ block, 44 bytes. */
typedef struct KXNetPTZControlParam
{
    uint32_t channel;
    uint32_t flag;    /* 1 stop the movement, 0 start */
    uint32_t command;
    uint8_t data[32]; /* command data; command 52 gets up to 32 answer bytes from offset 4 of the block */
} KXNetPTZControlParam;

typedef struct KXNetSimpleCmdParam
{
    uint32_t main_type; /* low 16 bits */
    uint32_t sub_type;  /* low 16 bits */
    const void *param;  /* optional sized structure, sent wrapped */
} KXNetSimpleCmdParam;

typedef struct KXNetReqControlParam
{
    uint32_t main_type;
    uint32_t sub_type;
    const void *req_param; /* optional raw request */
    uint32_t req_param_size;
    void *rsp_param;       /* buffer for the answer bytes */
    uint32_t rsp_param_size;
    uint32_t timeout;      /* ms; 0 = 25,000 */
} KXNetReqControlParam;

/* JSON answers. Queries (and asynchronous answers of main type 429): text,
 * length, user, main type. Asynchronous sets of main type 429: ok is 1 when
 * the device answered result 0. Other main types: the typed form. */
typedef void (*KXNetJsonCallback)(const void *text, uint32_t length, void *user, uint32_t main_type);
typedef void (*KXNetJsonSetCallback)(int ok, const void *text, uint32_t length, void *user);

typedef struct KXNetParamJsonParam
{
    uint32_t main_type; /* the parameter pages use 429; the sub type is always 0 */
    const void *param;  /* JSON text (no NUL needed) */
    uint32_t param_size;
    union {
        KXNetJsonCallback query;  /* queries */
        KXNetJsonSetCallback set; /* asynchronous sets of main type 429 */
        KXNetTypedCallback other; /* asynchronous answers of other main types */
    } callback;
    void *user_param;
    uint32_t final_flag; /* asynchronous, low byte: 0 keeps the request for further answers (main type
                            429), non-zero ends it with the first answer */
} KXNetParamJsonParam;

/* ---- Record, log and picture queries --------------------------------------- */

/* Wire date-time of record searches and playback, 8 bytes. */
typedef struct KXNetDateTime
{
    uint16_t year;
    uint8_t month, day, hour, minute, second, zero;
} KXNetDateTime;

/* Date-time of the log condition: the reverse order, 8 bytes. */
typedef struct KXNetLogTime
{
    uint8_t zero, second, minute, hour, day, month;
    uint16_t year;
} KXNetLogTime;

enum
{
    KXNET_RECORD_DETAIL_SIZE = 28,     /* RecordDetailRsp: u32 length, begin, end, u32 type, u32 size */
    KXNET_NEW_RECORD_DETAIL_SIZE = 48, /* NewRecordDetailRsp: the 28 bytes and 20 further bytes */
    KXNET_DAY_OUTLINE_SIZE = 12,       /* RecordDayOutlineRsp: u32 length, u16 year, month, day, 4 bytes */
    KXNET_QUERY_STATUS_INFO_SIZE = 256, /* QueryStatusCallbackInfo: byte 0 = 1 (no authority) */
    KXNET_RECORD_REQUEST_SIZE = 136
};

/* One record (padded to the form's size, length word = that size); NULL ends the list. */
typedef void (*KXNetRecordCallback)(const void *record, void *user);
/* All records at once: the device's records as sent and their count; (NULL, 0) when none. */
typedef void (*KXNetRecordArrayCallback)(const void *records, uint32_t count, void *user);
/* Answer of a picture delete: the device's result code and its payload. */
typedef void (*KXNetDeleteResultCallback)(uint32_t result, const void *payload);
/* The 256-byte QueryStatusCallbackInfo of a search answered with result 50. */
typedef void (*KXNetQueryStatusCallback)(const void *info, void *user);

typedef struct KXNetQueryRecordParam
{
    uint32_t type;                            /* 101 day, 102 month; pictures: 104 query, 105 delete */
    uint8_t req[KXNET_RECORD_REQUEST_SIZE];   /* the search request as sent */
    KXNetRecordCallback detail_callback;      /* 101 and 104 */
    union {
        KXNetRecordCallback records;          /* 102 */
        KXNetDeleteResultCallback deleted;    /* 105 */
    } outline_callback;
    void *user_param;
    uint8_t stream_type;                      /* Ex forms: request byte 56 */
    KXNetQueryStatusCallback status_callback; /* KXNetAsyncQueryRecordEx */
    uint32_t ex_word;                         /* Ex forms: request offset 60 */
} KXNetQueryRecordParam;

typedef struct KXNetQueryRecordByMonthParam
{
    uint32_t channel_mask[8]; /* channels 0-255 */
    uint32_t record_type;
    uint8_t stream_type;
    uint8_t search_option;
    uint8_t search_extension[72];
    KXNetDateTime begin, end;
    KXNetRecordCallback outline_callback;            /* RecordDayOutlineRsp one by one, then NULL */
    void *user_param;
    KXNetRecordArrayCallback outline_array_callback; /* used when outline_callback is NULL */
    KXNetQueryStatusCallback status_callback;
    uint32_t ex_word;
} KXNetQueryRecordByMonthParam;

enum KXNetDayQueryType
{
    KXNET_DAY_DETAIL = 1,          /* RecordDetailRsp one by one */
    KXNET_DAY_NEW_DETAIL = 2,      /* NewRecordDetailRsp one by one */
    KXNET_DAY_DETAIL_ARRAY = 3,    /* RecordDetailRsp as sent, at once (asynchronous only) */
    KXNET_DAY_NEW_DETAIL_ARRAY = 4 /* NewRecordDetailRsp as sent, at once (asynchronous only) */
};

typedef struct KXNetQueryRecordByDayParam
{
    uint32_t channel;
    uint32_t record_type;
    uint8_t stream_type;
    uint8_t search_option;
    uint8_t search_extension[72];
    KXNetDateTime begin, end;
    uint32_t type; /* KXNetDayQueryType */
    union {
        KXNetRecordCallback records;     /* types 1, 2 */
        KXNetRecordArrayCallback array;  /* types 3, 4 */
    } callback;
    void *user_param;
    KXNetQueryStatusCallback status_callback;
    uint32_t ex_word;
    uint16_t extended; /* non-zero: extended answer (sub type 106) */
} KXNetQueryRecordByDayParam;

typedef struct KXNetLogCondition
{
    KXNetLogTime begin, end;
    uint32_t main_type;
    uint16_t sub_type;
} KXNetLogCondition;

/* The log answer as the device sent it (NULL when size is 0). */
typedef void (*KXNetLogCallback)(const void *data, uint32_t size, void *user);

typedef struct KXNetQueryLogParam
{
    const KXNetLogCondition *condition;
    void *user_param;
    KXNetLogCallback callback;
} KXNetQueryLogParam;

/* ---- Remote playback --------------------------------------------------------- */

/* A played frame (40-byte head and payload), or (NULL, 0) at the end of the
 * data. Returns 0 when the caller's buffer is full: the device is paused until
 * KXNetReqRecordData. A size-0 call with a head is the head notice. */
typedef uint8_t (*KXNetRecordDataCallback)(const void *frame, uint32_t size, void *user);
/* A KXNetMsgRecordPlay* number (or 308, 310, 311, 323). */
typedef void (*KXNetRecordStatusCallback)(uint32_t status, void *user);

/* Play-control codes: 1-9 speed (4, 5: key frames only), 20-26 reverse (time block). */
typedef struct KXNetRecordPlayParam
{
    uint32_t channel;
    uint32_t record_type;    /* record type mask, sent to the device */
    KXNetDateTime begin_time; /* start of the span and position of the first frame */
    KXNetDateTime end_time;
    KXNetRecordDataCallback data_callback;
    KXNetRecordStatusCallback status_callback; /* NULL: the connection's status callback */
    void *user_param;
    uint64_t silent;     /* non-zero: no statuses while running; once stopping, status_callback only */
    uint32_t reserved;   /* not read */
    uint8_t stream_type; /* 0 main, 1 sub, 2 mobile */
    uint8_t control;     /* play-control code applied after every open; 0 none */
    uint8_t head_notice; /* non-zero: one size-0 call with the first frame's head, once per stream */
    uint8_t reserved2;   /* not read */
} KXNetRecordPlayParam;

typedef struct KXNetRecordPlayParamEx
{
    uint32_t channel;
    uint32_t record_type;
    KXNetDateTime begin_time;
    KXNetDateTime end_time;
    KXNetRecordDataCallback data_callback;
    KXNetRecordStatusCallback status_callback;
    void *user_param;
    uint64_t silent;
    uint32_t reserved;
    uint8_t stream_type;
    uint8_t control;
    uint8_t head_notice;
    uint8_t reserved2;
    uint32_t open_word;    /* sent in the open request */
    uint8_t reserved3[12]; /* not read */
} KXNetRecordPlayParamEx;

/* Position of a reposition: the new begin and end. */
typedef struct KXNetRecordTimeBlock
{
    KXNetDateTime begin, end;
} KXNetRecordTimeBlock;

/* ---- LAN search, network settings, talk and alarm channels ---------------- */

#pragma pack(push, 1)
/* One device found by a LAN search: the device's answer, cut or zero-filled to
 * 448 bytes. Texts are NUL-padded. */
typedef struct SearchDevRsp
{
    char ip[52];              /* 0 */
    char netmask[16];         /* 52 */
    char gateway[16];         /* 68 */
    char dns1[16];            /* 84 */
    char dns2[16];            /* 100 */
    uint32_t media_port;      /* 116 */
    uint32_t web_port;        /* 120 */
    uint32_t net_mode;        /* 124: 0 DHCP, 1 PPPoE, 2 static */
    char dev_type[28];        /* 128 */
    uint64_t dev_type_number; /* 156 */
    char version[40];         /* 164 */
    char name[36];            /* 204 */
    char mac[36];             /* 240: removes duplicates */
    uint32_t channels;        /* 276 */
    uint8_t reserved1[2];     /* 280 */
    char p2p_id[72];          /* 282 */
    int8_t analog_channels;   /* 354 */
    uint8_t reserved2[93];    /* 355 */
} SearchDevRsp;

/* The network settings block, sent unchanged to the device. Addresses are 4
 * octets, first octet first. */
typedef struct KXNetSetNewDevInfoParam
{
    char marker[16];          /* 0: the device echoes it at offset 40 of its reply */
    char user[64];            /* 16 */
    char password[64];        /* 80: travels in the clear (device protocol) */
    uint8_t current_ip[4];    /* 144 */
    uint8_t new_ip[4];        /* 148 */
    uint8_t netmask[4];       /* 152 */
    uint8_t gateway[4];       /* 156 */
    uint8_t dns1[4];          /* 160 */
    uint8_t dns2[4];          /* 164 */
    char mac[40];             /* 168 */
    uint64_t dev_type_number; /* 208 */
    uint16_t media_port;      /* 216 */
    uint8_t reserved1[2];
    uint16_t web_port;        /* 220 */
    uint8_t reserved2[2];
    uint8_t net_mode;         /* 224: 0 DHCP, 1 PPPoE, 2 static */
    uint8_t carried1;         /* 225 */
    uint8_t carried2;         /* 226 */
    uint8_t point_to_point;   /* 227: non-zero sends to current_ip, else broadcast */
    uint8_t zero[516];        /* 228 */
} KXNetSetNewDevInfoParam;

/* The short form of the settings block (input of KXNetSetNewDevInfo). */
typedef struct KXNetNewDevInfoShort
{
    char marker[16];          /* 0 */
    char user[10];            /* 16 */
    char password[14];        /* 26 */
    uint8_t current_ip[4];    /* 40 */
    uint8_t new_ip[4];        /* 44 */
    uint8_t netmask[4];       /* 48 */
    uint8_t gateway[4];       /* 52 */
    uint8_t dns1[4];          /* 56 */
    uint8_t dns2[4];          /* 60 */
    uint16_t media_port;      /* 64 */
    uint16_t web_port;        /* 66 */
    uint8_t net_mode;         /* 68 */
    uint8_t carried1;         /* 69 */
    uint8_t carried2;         /* 70 */
    uint8_t zero;             /* 71 */
    uint64_t dev_type_number; /* 72 */
    char mac[36];             /* 80 */
} KXNetNewDevInfoShort;
#pragma pack(pop)

/* One call per distinct device, then one call with NULL (also when none was
 * found). */
typedef void (*KXNetSearchDevCallback)(const SearchDevRsp *device, void *user_param);

typedef struct KXNetSearchDevParam
{
    KXNetSearchDevCallback callback;
    void *user_param;
    uint8_t kind;      /* 0 standard; 1-8 customer variants */
    char start_ip[64]; /* point-to-point search only */
    char stop_ip[64];
} KXNetSearchDevParam;

typedef struct KXNetDualtalk_ *KXNetDualtalkHandle; /* opaque: one talk */

/* frame: 40-byte frame head followed by its FrameSize bytes. */
typedef void (*KXNetDualtalkDataCallback)(const void *frame, uint32_t size, void *user);
typedef void (*KXNetDualtalkStatusCallback)(int status, void *user);

typedef struct KXNetDualtalkParam
{
    KXNetDualtalkDataCallback data_callback; /* may be NULL */
    void *user_param;
    uint64_t silent;        /* non-zero: statuses only to status_callback */
    uint32_t reserved;
    uint8_t channel_talk;   /* talk with one channel: half duplex */
    uint8_t full_duplex;    /* with channel_talk: full duplex */
    uint8_t analogue_audio; /* talk over the channel's analogue audio (wins) */
    uint8_t unused;
    uint32_t channel;
    KXNetDualtalkStatusCallback status_callback; /* NULL: the connection's callback */
} KXNetDualtalkParam;

typedef struct KXNetAlarmReport_ *KXNetAlarmReportHandle; /* opaque: one alarm report channel */
typedef struct KXNetAlarmParam_ *KXNetAlarmParamHandle;   /* opaque: one alarm parameter channel */

/* The last 8 bytes of a report's frame head. */
typedef struct KXReportHeadOut
{
    uint8_t bytes[8];
} KXReportHeadOut;

/* Report channel: (data, length, head, user). */
typedef void (*KXNetAlarmReportCallback)(const void *data, int32_t length, const KXReportHeadOut *head,
                                         void *user_param);
/* Parameter channel: (JSON text, length, user). */
typedef void (*KXNetAlarmJsonCallback)(const void *text, int32_t length, void *user_param);
typedef void (*KXNetAlarmStatusCallback)(uintptr_t status, void *user_param);

enum KXNetAlarmParamStatus
{
    KXNetAlarmParamConnected = 1,
    KXNetAlarmParamDisconnected = 2
};

typedef struct KXNetAlarmInfoParam
{
    union
    {
        KXNetAlarmReportCallback report; /* report channel */
        KXNetAlarmJsonCallback json;     /* parameter channel */
    } data_callback;
    KXNetAlarmStatusCallback status_callback; /* parameter channel only; may be NULL */
    void *user_param;
} KXNetAlarmInfoParam;

typedef struct KXNetAlarmParamJson
{
    const char *param;
    int32_t param_size;
} KXNetAlarmParamJson;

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

/* ---- Parameter requests --------------------------------------------------- */
/* Every call returns KXNET_FAILED at once for a NULL connection or block, and
 * fails while the connection is not logged in. Synchronous calls run their
 * callbacks on the calling thread before they return; asynchronous ones on the
 * connection's worker. A request id is the request's sequence number, never
 * 0; once a stop call for it returns, its callback is never called. */

/** Reads the structure and element list of a message type (main type 211).
 *  Returns KXNET_OK, KXNET_NO_AUTHORITY, or KXNET_FAILED (also for an answer
 *  whose lengths do not add up; elements delivered before the fault stay).
 *  Blocks: up to param->timeout. */
KXNET_API int KXNetQueryParam(KXNetConnectionHandle connection, const KXNetQueryParamParam *param);
/** KXNetQueryParam into the caller's buffers; clear the array first (the count stored is not reported). */
KXNET_API int KXNetQueryParamEx(KXNetConnectionHandle connection, const KXNetQueryParamParamEx *param);
/** KXNetQueryParam with the caller's main type (217: factory defaults). */
KXNET_API int KXNetQueryDefaultParam(KXNetConnectionHandle connection, const KXNetQueryParamParam *param,
                                     uint32_t main_type);
KXNET_API int KXNetQueryDefaultParamEx(KXNetConnectionHandle connection, const KXNetQueryParamParamEx *param,
                                       uint32_t main_type);
/** A query with the caller's main and sub type and a raw request. Blocks: up to 30 s. */
KXNET_API int KXNetQueryTemporaryParam(KXNetConnectionHandle connection,
                                       const KXNetQueryTemporaryParamParam *param);
/** Writes a structure and element list (main type 216). Blocks: up to param->timeout. */
KXNET_API int KXNetSetParam(KXNetConnectionHandle connection, const KXNetSetParamParam *param);
/** A write with the caller's main and sub type, packed or raw. Blocks: up to 25 s. */
KXNET_API int KXNetSetParamEx(KXNetConnectionHandle connection, const KXNetSetParamParamEx *param);
/** PTZ command (main type 101, sub type = command); param may be NULL.
 *  Blocks: up to 5 s. */
KXNET_API int KXNetPTZControl(KXNetConnectionHandle connection, int32_t command, KXNetPTZControlParam *param);
/** Starts a remote test; its answer goes to param->callback.
 *  Returns 1 when sent and registered, else 0. */
KXNET_API int KXNetRemoteTest(KXNetConnectionHandle connection, const KXNetRemoteTestParam *param);
/** KXNetRemoteTest returning the request id, or 0. */
KXNET_API uint32_t KXNetRemoteTestEx(KXNetConnectionHandle connection, const KXNetRemoteTestParam *param);
/** Drops a pending remote test and sends stop (main type stop->type, raw data) when it is given.
 *  Returns 1 when the stop message was sent, else 0 (also for request id 0, which does nothing). */
KXNET_API int KXNetRemoteTestStopEx(KXNetConnectionHandle connection, const KXNetRemoteTestParam *stop,
                                    uint32_t request_id);
/** Sends one message and waits for nothing. Returns 1 when sent. */
KXNET_API int KXNetSimpleCmd(KXNetConnectionHandle connection, const KXNetSimpleCmdParam *param);
/** A request whose answer bytes are copied to rsp_param (at most rsp_param_size).
 *  Returns 1, or 0 for any failure including result 50. Blocks: up to param->timeout. */
KXNET_API int KXNetReqControl(KXNetConnectionHandle connection, const KXNetReqControlParam *param);
/** Subscribes (non-zero) to alarm reports or unsubscribes; the connection keeps the choice for its
 *  next logins. */
KXNET_API void KXNetAlarmSubscribe(KXNetConnectionHandle connection, uint8_t subscribe);
/** JSON query (sub type 0). Returns 1 when callback.query got the answer, else 0. Blocks: up to 30 s. */
KXNET_API int KXNetQueryParamJson(KXNetConnectionHandle connection, const KXNetParamJsonParam *param);
/** JSON set. Returns 1 when answered with result 0, else 0. Blocks: up to 25 s. */
KXNET_API int KXNetSetParamJson(KXNetConnectionHandle connection, const KXNetParamJsonParam *param);
/** Asynchronous JSON query; refused (0) without a callback. Returns the request id or 0. */
KXNET_API uint32_t KXNetAsyncStartQueryParamJson(KXNetConnectionHandle connection,
                                                 const KXNetParamJsonParam *param);
KXNET_API void KXNetAsyncStopQueryParamJson(KXNetConnectionHandle connection, uint32_t request_id);
/** Asynchronous JSON set. Returns the request id or 0. */
KXNET_API uint32_t KXNetAsyncStartSetParamJson(KXNetConnectionHandle connection,
                                               const KXNetParamJsonParam *param);
KXNET_API void KXNetAsyncStopSetParamJson(KXNetConnectionHandle connection, uint32_t request_id);

/* ---- Record, log and picture queries --------------------------------------- */
/* Record callbacks are made only when both the callback and user_param are
 * set. Synchronous searches block up to 20 s. */

/** Record search (main type 111, sub type = type 101 or 102) with the request as it stands.
 *  Returns 1 delivered, 2 result 50, 0 failure or a type without a delivery form. */
KXNET_API int KXNetQueryRecord(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param);
/** KXNetQueryRecord with stream_type and ex_word placed into the request. */
KXNET_API int KXNetQueryRecordEx(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param);
/** KXNetQueryRecordEx on main type 112: day answers are NewRecordDetailRsp. Result 50 gives 0. */
KXNET_API int KXNetNewQueryRecordEx(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param);
/** Asynchronous KXNetQueryRecord. Returns the request id or 0. */
KXNET_API uint32_t KXNetAsyncQueryRecord(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param);
/** Asynchronous KXNetQueryRecordEx; status_callback gets result 50 first. */
KXNET_API uint32_t KXNetAsyncQueryRecordEx(KXNetConnectionHandle connection,
                                           const KXNetQueryRecordParam *param);
KXNET_API void KXNetAsyncQueryRecordStop(KXNetConnectionHandle connection, uint32_t request_id);
/** The days of the span that have recordings (main 111, sub 102). Returns 1, 2 or 0. */
KXNET_API int KXNetSyncQueryRecordFileByMonth(KXNetConnectionHandle connection,
                                              const KXNetQueryRecordByMonthParam *param);
/** The record files of a day; types 1 (main 111) and 2 (main 112) only. Returns 1, 2 or 0. */
KXNET_API int KXNetSyncQueryRecordFileByDay(KXNetConnectionHandle connection,
                                            const KXNetQueryRecordByDayParam *param);
/** Asynchronous month outline; refused without either outline callback. Returns the id or 0. */
KXNET_API uint32_t KXNetAsyncQueryRecordFileByMonth(KXNetConnectionHandle connection,
                                                    const KXNetQueryRecordByMonthParam *param);
/** Asynchronous day detail, types 1-4. Returns the id or 0. */
KXNET_API uint32_t KXNetAsyncQueryRecordFileByDay(KXNetConnectionHandle connection,
                                                  const KXNetQueryRecordByDayParam *param);
KXNET_API void KXNetAsyncQueryRecordFileStop(KXNetConnectionHandle connection, uint32_t request_id);
/** Asynchronous picture query (type 104) or delete (type 105). Returns the id or 0. */
KXNET_API uint32_t KXNetQueryOrDelPicture(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param);
KXNET_API void KXNetQueryOrDelPictureStop(KXNetConnectionHandle connection, uint32_t request_id);
/** Reads the device's log over a connection of its own.
 *  Returns 1 when the callback got the answer, else 0.
 *  Blocks: for the exchange (connect up to 5 s, answer up to 15 s). */
KXNET_API int KXNetQueryLog(KXNetConnectionHandle connection, const KXNetQueryLogParam *param);

/* ---- Remote playback --------------------------------------------------------- */

/** Plays the span of a channel from a stream socket of its own, reopening (at
 *  the last key frame received) while running. After three opens in a row
 *  that bring nothing from the device (refused, unanswered, or silent once
 *  open) the stream ends: 300, then the data callback's end mark (NULL, 0);
 *  the handle stays until its stop. The device is paced by the
 *  caller: the data callback's 0 pauses it, KXNetReqRecordData resumes it.
 *  Returns a handle, or NULL for a NULL argument, an unknown connection or when
 *  no worker can be started. Ownership: copies *param. Stop with
 *  KXNetStopRecordPlay.
 *  Callbacks: on the stream's receive worker, one at a time.
 *  Blocks: no; statuses 303, 304 (or a refusal and 305) and 324 follow. */
KXNET_API KXNetRecordPlayHandle KXNetStartRecordPlay(KXNetConnectionHandle connection,
                                                     const KXNetRecordPlayParam *param);
KXNET_API KXNetRecordPlayHandle KXNetStartRecordPlayEx(KXNetConnectionHandle connection,
                                                       const KXNetRecordPlayParamEx *param);
/** Key frames of the span, not paced; KXNetMsgRecordPlayIFrameEnd at their end. */
KXNET_API KXNetRecordPlayHandle KXNetStartCaptureIFrame(KXNetConnectionHandle connection,
                                                        const KXNetRecordPlayParam *param);
/** Stops both workers and frees the stream; *handle becomes NULL.
 *  Thread: any, not from this stream's callbacks. Blocks: until the workers have ended. */
KXNET_API void KXNetStopRecordPlay(KXNetRecordPlayHandle *handle);
KXNET_API void KXNetStopCaptureIFrame(KXNetRecordPlayHandle *handle);
/** Asks for more data (playback only); skipped while a data callback runs. */
KXNET_API void KXNetReqRecordData(KXNetRecordPlayHandle handle);
/** Moves the position to block->begin. The data after the device's acknowledgement is held until
 *  KXNetReplayRecordData, which must come from another thread than the stream's callbacks.
 *  Blocks: until the device acknowledged or the stream closed; with no stream open, the next open starts
 *  there. */
KXNET_API void KXNetReposRecordData(KXNetRecordPlayHandle handle, const KXNetRecordTimeBlock *block);
KXNET_API void KXNetReposIFrameData(KXNetRecordPlayHandle handle, const KXNetRecordTimeBlock *block);
/** Releases the data held after a reposition. */
KXNET_API void KXNetReplayRecordData(KXNetRecordPlayHandle handle);
KXNET_API void KXNetReplayIFrameData(KXNetRecordPlayHandle handle);
/** Sends a play-control code (no time block). */
KXNET_API void KXNetReqRecordPlayCtrol(KXNetRecordPlayHandle handle, int code);
/** Reposition with a reverse code 20-26 (other codes are ignored), which becomes the stream's control.
 *  Blocks: as KXNetReposRecordData. */
KXNET_API void KXNetReverseRecordData(KXNetRecordPlayHandle handle, const KXNetRecordTimeBlock *block,
                                      uint32_t code);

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

/* ---- Record download ---------------------------------------------------------- */

typedef struct KXNetDownload_ *KXNetDownloadHandle;             /* opaque: one download by file or time */
typedef struct KXNetDownloadRecord_ *KXNetDownloadRecordHandle; /* opaque: one download of the older form */

/* Status of a download: status (290-295, or a refusal 306-311), value (a percent for 295, else 0), the index
 * of the file it concerns. */
typedef void (*KXNetDownloadStatusCallback)(uint32_t status, uint32_t value, uint32_t file_index, void *user);
typedef void (*KXNetDownloadStatusCallback3)(uint32_t status, uint32_t value, void *user);

enum
{
    KXNET_DOWNLOAD_NAME_SIZE = 512,     /* one target name of a download by file */
    KXNET_DOWNLOAD_NAME_ENTRY_SIZE = 264, /* 260-byte path, u32 */
    KXNET_DOWNLOAD_NEW_NAME_ENTRY_SIZE = 584, /* 260-byte path, u32, 320-byte text (password) */
    KXNET_BACKUP_INFO_SIZE = 512          /* backupspecialinfo_t of kxplay.h */
};

typedef struct KXNetDownloadByFileParam
{
    uint32_t channel;
    uint8_t stream_type;
    int32_t entry_kind;      /* 1: entries are RecordDetailRsp (28 bytes); 2: NewRecordDetailRsp (48 bytes) */
    const void *entries;     /* count entries; the size word of each is the basis of its percentage */
    const char *file_names;  /* count target names of KXNET_DOWNLOAD_NAME_SIZE bytes, NUL-terminated;
                                the extension picks the format: "mp4", "avi", else the private format */
    int32_t count;
    KXNetDownloadStatusCallback status_callback; /* must be set */
    void *user_param;
    int32_t max_file_size;   /* MiB; a target is split at the next 'I' frame once it holds more; 0: no limit */
    const void *backup_info; /* NULL or KXNET_BACKUP_INFO_SIZE bytes given to every target */
    uint32_t request_word;
} KXNetDownloadByFileParam;

typedef struct KXNetDownloadByTimeParam
{
    uint32_t channel;
    uint32_t record_type;
    uint8_t stream_type;
    KXNetDateTime begin_time, end_time;
    char file_name[256];
    uint32_t file_end_count; /* file-end notices that end the job */
    uint64_t total_size;     /* expected bytes of the span, basis of the percentage; 0 is refused */
    KXNetDownloadStatusCallback status_callback;
    void *user_param;
    int32_t max_file_size;
    const void *backup_info;
    uint32_t request_word;
} KXNetDownloadByTimeParam;

typedef struct KXNetDownloadRecordParam
{
    uint32_t channel;
    const void *entries;    /* one RecordDetailRsp */
    const void *name_entry; /* one KXNET_DOWNLOAD_NAME_ENTRY_SIZE-byte name entry */
    KXNetDownloadStatusCallback3 status_callback3;
    void *user_param;
} KXNetDownloadRecordParam;

typedef struct KXNetDownloadRecordParamEx
{
    uint32_t channel;
    const void *entries;      /* count RecordDetailRsp */
    const void *name_entries; /* count KXNET_DOWNLOAD_NAME_ENTRY_SIZE-byte name entries */
    uint32_t count;
    uint8_t merge_span; /* non-zero: one request from the first entry's begin to the last one's end */
    uint8_t new_form;   /* non-zero: the 24-byte request head */
    KXNetDownloadStatusCallback status_callback;
    void *user_param;
} KXNetDownloadRecordParamEx;

typedef struct KXNetNewDownloadRecordParam
{
    uint32_t channel;
    const void *entries;
    const void *name_entries; /* count KXNET_DOWNLOAD_NEW_NAME_ENTRY_SIZE-byte name entries */
    uint32_t count;
    uint8_t merge_span;
    uint8_t new_form;
    uint32_t request_word;
    uint8_t reserved[64]; /* not read */
    KXNetDownloadStatusCallback status_callback;
    void *user_param;
} KXNetNewDownloadRecordParam;

/** Downloads record files into local record files on a stream socket of its own, resuming one second before
 *  the last key frame written after a lost connection (frames already written are skipped); an orderly
 *  close by the device costs one of six attempts. A target is kept whatever happens; 291 and 290 come only
 *  for targets that were written and closed completely, 294 when a target cannot be opened, written or
 *  closed (the job then ends). When the attempts are used up, 293 ends the job and the file being written
 *  is kept as "<name>.part", never under its own name.
 *  Returns a handle, or NULL for a NULL argument, an unknown connection, no entries or names, count 0, an
 *  entry kind other than 1 or 2, no callback, or (with max_file_size) a name whose split parts would not
 *  fit 255 bytes. Ownership: copies the block, the entries, the names and backup_info.
 *  Callbacks: on the job's worker. Stop with KXNetStopDownloadFile.
 *  Blocks: no; 295 with value 1 when a target opens, percents, 291 per file and 290 follow. */
KXNET_API KXNetDownloadHandle KXNetStartDownloadByFile(KXNetConnectionHandle connection,
                                                       const KXNetDownloadByFileParam *param);
/** One target for a span; the job ends at the file_end_count-th end-of-file notice with 290.
 *  Returns NULL also for total_size 0. */
KXNET_API KXNetDownloadHandle KXNetStartDownloadByTime(KXNetConnectionHandle connection,
                                                       const KXNetDownloadByTimeParam *param);
/** Ends the job and sets *handle to NULL. Blocks: until the worker has ended (a blocked receive or connect
 *  is cut short). Callbacks: none after it returns. */
KXNET_API void KXNetStopDownloadFile(KXNetDownloadHandle *handle);

/** Downloads of the older form: statuses 295, 291, 292 (a file without data), 294, 293 (ended with files
 *  left) and 290 at every end; three closes by the device end the job.
 *  Returns NULL for a NULL argument, entries or names, count 0, or an unknown connection. */
KXNET_API KXNetDownloadRecordHandle KXNetStartDownloadRecord(KXNetConnectionHandle connection,
                                                             const KXNetDownloadRecordParam *param);
KXNET_API KXNetDownloadRecordHandle KXNetStartDownloadRecordEx(KXNetConnectionHandle connection,
                                                               const KXNetDownloadRecordParamEx *param);
KXNET_API KXNetDownloadRecordHandle KXNetStartNewDownloadRecordEx(KXNetConnectionHandle connection,
                                                                  const KXNetNewDownloadRecordParam *param);
/** The raw variant (main type 406): the frames are written to the targets as they arrive, no format. */
KXNET_API KXNetDownloadRecordHandle KXNetStartDownloadPictureEx(KXNetConnectionHandle connection,
                                                                const KXNetDownloadRecordParamEx *param);
/** Blocks until the worker has ended; *handle becomes NULL. */
KXNET_API void KXNetStopDownloadRecord(KXNetDownloadRecordHandle *handle);
KXNET_API void KXNetStopDownloadPicture(KXNetDownloadRecordHandle *handle);

/* ---- Capture, device pictures and timing ---------------------------------------- */

typedef struct KXNetCapture_ *KXNetCaptureHandle; /* opaque: one asynchronous snapshot */
typedef struct KXNetPicture_ *KXNetPictureHandle; /* opaque: one fetch of device pictures */
typedef struct KXNetTiming_ *KXNetTimingHandle;   /* opaque: one timing request */

enum
{
    KXNET_MAX_PICTURE_BYTES = 16777216, /* a snapshot claiming more is refused */
    KXNET_PICTURE_REQUEST_MAX = 64      /* the longest picture request */
};

typedef struct KXNetDevCaptureParam
{
    uint32_t channel;
    uint8_t reserved[12]; /* not read */
    char path[260];       /* target file, NUL-terminated */
    uint64_t capture_word; /* sent in the request (callers pass 8) */
    uint8_t reserved2[64]; /* not read */
} KXNetDevCaptureParam;

/* One picture of the device, valid during the callback. */
typedef struct KXNetPictureRecord
{
    const void *data; /* the picture's bytes (behind the frame head) */
    uint32_t size;
    uint32_t kind; /* 5: JPEG (the frame's codec 5), else 1 */
    uint64_t time; /* the frame's time, microseconds since 1970 (UTC) */
    uint8_t zero[64];
} KXNetPictureRecord;

typedef void (*KXNetPictureCallback)(const KXNetPictureRecord *record, void *user, uint32_t zero, uint32_t kind);
typedef void (*KXNetPictureStatusCallback)(uint32_t status, void *user);

typedef struct KXNetGetPictureParam
{
    const void *request; /* sized structure: its first u32 is its length, at most KXNET_PICTURE_REQUEST_MAX;
                            the session id goes to offset 32 */
    KXNetPictureCallback picture_callback;
    KXNetPictureStatusCallback status_callback; /* may be NULL */
    void *user_param;
} KXNetGetPictureParam;

/* The answer's payload, or NULL when the request failed; called exactly once. */
typedef void (*KXNetTimingCallback)(const void *answer, void *user);

typedef struct KXNetTimingParam
{
    KXNetTimingCallback timing_callback;
    void *user_param;
    const void *request; /* sized structure: its first u32 is its length; copied at start */
} KXNetTimingParam;

/** Writes a snapshot of the device's channel to param->path on a socket of its own. A picture is written
 *  only when it arrived whole; a file that could not be written completely is removed.
 *  Returns 1 when the file holds the picture; 0 for a NULL argument, an unknown or logged-out connection,
 *  a refusal, a length of 0 or over KXNET_MAX_PICTURE_BYTES, or any socket or file failure.
 *  Blocks: connect up to 5 s, then up to 15 s per receive. */
KXNET_API uint8_t KXNetCapture(KXNetConnectionHandle connection, const KXNetDevCaptureParam *param);
/** The same on a worker, one attempt, no notification. Returns a handle or NULL. Stop with KXNetStopCapture. */
KXNET_API KXNetCaptureHandle KXNetAsyncCapture(KXNetConnectionHandle connection, const KXNetDevCaptureParam *param);
/** Blocks until the worker has ended; *handle becomes NULL. */
KXNET_API void KXNetStopCapture(KXNetCaptureHandle *handle);

/** Fetches the device's pictures on a worker (three attempts): picture_callback per picture, then 309 (end)
 *  or 301 (none), refusals 306-311/323 while another attempt remains, and 300 when the job ends.
 *  Returns NULL for a NULL argument or request, a request longer than KXNET_PICTURE_REQUEST_MAX, or an
 *  unknown connection. Ownership: copies the request. */
KXNET_API KXNetPictureHandle KXNetStartGetPicture(KXNetConnectionHandle connection,
                                                  const KXNetGetPictureParam *param);
KXNET_API void KXNetStopGetPicture(KXNetPictureHandle *handle);

/** Sends the timing request (main type 721) on a worker; timing_callback is called exactly once, before
 *  the stop returns at the latest. Returns NULL for a NULL argument, request or callback, or an unknown
 *  connection. Blocks: no; the answer is awaited up to 35 s. */
KXNET_API KXNetTimingHandle KXNetStartTiming(KXNetConnectionHandle connection, const KXNetTimingParam *param);
KXNET_API void KXNetStopTiming(KXNetTimingHandle *handle);

/* ---- Thumbnails ------------------------------------------------------------------------ */

typedef struct KXNetThumbnails_ *KXNetThumbnailsHandle; /* opaque: one fetch of thumbnails */

/* Result status of one entry. */
enum KXNetThumbnailStatus
{
    KXNET_THUMB_TYPE_UNSUPPORTED = 1, /* a picture type other than JPEG or PNG: not written */
    KXNET_THUMB_WRITE_FAILED = 2,     /* the file could not be written: no file name */
    KXNET_THUMB_NO_PICTURE = 3,       /* the device has no picture for the entry */
    KXNET_THUMB_JPEG = 5,             /* written as .jpg */
    KXNET_THUMB_PNG = 6               /* written as .png */
};

enum
{
    KXNET_THUMB_PLAYBACK_SLOT = 48, /* NewRecordDetailRsp */
    KXNET_THUMB_CHANNEL_SLOT = 56,  /* SnapPicForP2PReq */
    KXNET_THUMB_PLAYBACK_INFO = 112,
    KXNET_THUMB_CHANNEL_INFO = 40
};

/* A playback thumbnail: info is the device's 112-byte information block, frame the 40-byte frame head and
 * the picture; file_name is set for statuses 5 and 6; entry is the job's copy of the record entry (its
 * 48-byte slot) the result answers. Valid during the callback. */
typedef struct KXNetThumbnailsDecode
{
    const void *info;
    const void *frame;
    int32_t status;
    const char *file_name;
    const void *entry;
} KXNetThumbnailsDecode;

/* A channel thumbnail: the device's 40-byte information block. */
typedef struct KXNetChannelThumbnail
{
    const void *info;
    int32_t status;
    const char *file_name;
} KXNetChannelThumbnail;

/* One result (KXNetThumbnailsDecode or KXNetChannelThumbnail), or NULL once at the end. */
typedef void (*KXNetThumbnailsCallback)(const void *result, void *user);

typedef struct KXNetThumbnailsParam
{
    const void *list_param; /* entries, each beginning with its own u32 length (at most the slot size) */
    int32_t list_param_size; /* number of entries */
    KXNetThumbnailsCallback callback;
    void *user_param;
    const char *directory; /* where pictures are written; made with its parents (0755) when missing */
    uint32_t picture_kind; /* stored; each file's suffix follows its picture's type */
} KXNetThumbnailsParam;

/** Fetches a thumbnail for each record entry (main type 811) over a socket of its own, three attempts, each
 *  asking from the first entry not answered. Files are named by the time in milliseconds and never replace
 *  one another.
 *  Returns NULL for a NULL argument, callback or directory, a directory that cannot be made, an empty or
 *  NULL list, a first entry longer than its slot, or an unknown connection.
 *  Callbacks: on a delivery worker, in arrival order, NULL once at the end; none once the stop returned. */
KXNET_API KXNetThumbnailsHandle KXNetStartGetPlaybackThumbnails(KXNetConnectionHandle connection,
                                                                const KXNetThumbnailsParam *param);
KXNET_API void KXNetStopGetPlaybackThumbnails(KXNetThumbnailsHandle *handle);
/** The same for channel snapshots (main type 812); callbacks on the receive worker. */
KXNET_API KXNetThumbnailsHandle KXNetStartGetChannelThumbnails(KXNetConnectionHandle connection,
                                                               const KXNetThumbnailsParam *param);
KXNET_API void KXNetStopGetChannelThumbnails(KXNetThumbnailsHandle *handle);

/* ---- Configuration export and import, push connections ------------------------------- */

/* The device's configuration: data (NULL and 0 when empty), valid during the call. */
typedef void (*KXNetExportBackupCallback)(const void *data, uint32_t size, void *user);

typedef struct KXNetExportBackupParam
{
    void *user_param;
    KXNetExportBackupCallback callback;
} KXNetExportBackupParam;

enum
{
    KXNET_IMPORT_HEAD_SIZE = 40, /* u32 total (40 + data length), u32 data length, 32-byte text */
    KXNET_IMPORT_MAX_DATA_SIZE = 393216 /* the largest configuration file a device takes back */
};

/* Block of a push connection (main type 335) or a password store (416). */
typedef struct KXNetSendPushParam
{
    const char *ip_or_id;
    uint32_t port; /* at most 65535 */
    uint32_t p2p_type;
    const char *ddns_id_server_addr;
    void *user_param;
    KXNetStatusCallback status_callback; /* connection statuses, then 123/124 or 125/126 */
    const void *data;
    uint32_t data_size;
} KXNetSendPushParam;

/** Fetches the device's configuration (main type 415) over a socket of its own and hands it to the callback.
 *  Returns 1 delivered, 2 refused with result 50, 0 otherwise (also without a callback).
 *  Blocks: connect up to 5 s, answer up to 15 s. */
KXNET_API int KXNetExportBackupNew(KXNetConnectionHandle connection, const KXNetExportBackupParam *param);
/** Sends a configuration (main type 414): an opening exchange, then the import block (its first word is
 *  rewritten to 40 + data length) with the opening's sequence number. Nothing of the block is sent unless the
 *  opening was accepted.
 *  Returns 1 accepted, 2 opening refused with result 50, 0 otherwise. Blocks: as the export. */
KXNET_API int KXNetRemoteParamImportNew(KXNetConnectionHandle connection, const void *import_block);
/** Do nothing; return 0. */
KXNET_API int KXNetExportBackup(KXNetConnectionHandle connection, const void *param);
KXNET_API int KXNetRemoteParamImport(KXNetConnectionHandle connection, const void *param);
/** Keeps the text (at most 259 characters) in the library's P2P path buffer, which nothing reads. */
KXNET_API void KXNetInitPR2PPath(const char *path);

/** A connection of its own that sends param->data (main type 335) instead of logging in and reports 123
 *  or 124; it does not reconnect. With no data the handle is made but never started or reported.
 *  Returns a connection handle, or NULL for a NULL block or a port above 65535. Ownership: copies the block
 *  and the data. Stop with KXNetStopSendPushParam. */
KXNET_API KXNetConnectionHandle KXNetStartSendPushParam(const KXNetSendPushParam *param);
/** As KXNetConnectionStop. */
KXNET_API void KXNetStopSendPushParam(KXNetConnectionHandle *handle);
/** The same with main type 416 and statuses 125 or 126. */
KXNET_API KXNetConnectionHandle KXNetStartSavePasword(const KXNetSendPushParam *param);
KXNET_API void KXNetStopSavePasword(KXNetConnectionHandle *handle);

/* ---- Remote upgrade ------------------------------------------------------------------- */

typedef struct KXNetRemoteUpgrade_ *KXNetRemoteUpgradeHandle; /* opaque: one firmware upgrade */

/* param: the percent for 394 and the device's percent; a pointer to a KXNetUpgradeChannelProgress for 402;
 * else 0. */
typedef void (*KXNetRemoteUpgradeCallback)(uint32_t status, uintptr_t param, void *user);

typedef struct KXNetRemoteUpgradeParam
{
    const char *file_path;
    KXNetRemoteUpgradeCallback callback;
    void *user_param;
    uint32_t kind;          /* 3 and 6: a parted file; 4 and 5: a whole file for the cameras of chn_mask; 7: raw */
    uint32_t chn_mask;      /* channels 0-31 (kinds 4 and 5) */
    uint32_t delay;         /* milliseconds to pause after each chunk; 0 none */
    uint32_t chn_mask_ex[8]; /* word k (1-7): channels 32k to 32k+31; word 0 unused */
} KXNetRemoteUpgradeParam;

/* The short block of KXNetStartRemoteUpgrade: the fields up to chn_mask. */
typedef struct KXNetRemoteUpgradeParamShort
{
    const char *file_path;
    KXNetRemoteUpgradeCallback callback;
    void *user_param;
    uint32_t kind;
    uint32_t chn_mask;
} KXNetRemoteUpgradeParamShort;

/* A camera's progress during a recorder's upgrade (kinds 4 and 5), as the device sent it. */
typedef struct KXNetUpgradeChannelProgress
{
    uint32_t length;
    uint32_t channel;
    uint8_t finished;
} KXNetUpgradeChannelProgress;

/** Sends a firmware file to the device on a socket of its own and reports 394 (percent of the bytes sent), 764
 *  and the device's percents, 402 per camera (kinds 4 and 5), then one final status: 391 done, 390 failed
 *  (a refused opening: 395-399), 392 the file cannot be read, 393 a file the device cannot take (a parted
 *  file whose checksum, entry table, offsets or lengths do not agree with the file, or a file over
 *  4 GiB - 1): these come before any connection. A kind outside 3-7, or kind 4 or 5 with no camera
 *  in the masks, gives one 390 and sends nothing.
 *  Returns a handle, or NULL for a NULL argument or path, or an unknown connection.
 *  Ownership: copies the block and the path. The whole file is held in memory.
 *  Callbacks: on the job's worker; none once the stop has begun. */
KXNET_API KXNetRemoteUpgradeHandle KXNetStartRemoteUpgradeEx(KXNetConnectionHandle connection,
                                                             const KXNetRemoteUpgradeParam *param);
KXNET_API KXNetRemoteUpgradeHandle KXNetStartRemoteUpgrade(KXNetConnectionHandle connection,
                                                           const KXNetRemoteUpgradeParamShort *param);
/** Cuts the transfer short and blocks until the worker has ended; *handle becomes NULL. */
KXNET_API void KXNetStopRemoteUpgrade(KXNetRemoteUpgradeHandle *handle);

/* ---- LAN search and network settings --------------------------------------- */

/** Searches the LAN by broadcast on UDP port 9333.
 *  Ownership: copies *param; NULL is ignored.
 *  Callbacks: on a pool worker, once per distinct device (by MAC text), then once with NULL.
 *  Blocks: no; the search ends within about 5 s. */
KXNET_API void KXNetSearchDev(const KXNetSearchDevParam *param);

/** Searches start_ip..stop_ip (both included) address by address, skipping
 *  addresses ending in .0, .1 and .255. A range of more than 65,536 addresses,
 *  or one that ends before it starts, gets only the end marker.
 *  Ownership, Callbacks, Blocks: as KXNetSearchDev. */
KXNET_API void KXNetSearchDevPoint2Point(const KXNetSearchDevParam *param);

/** Sends the settings from every local IPv4 interface, broadcast or to
 *  current_ip (point_to_point). A point-to-point exchange takes replies only
 *  from the device's address.
 *  Returns 1 when a device accepted them, else 0 (also for NULL).
 *  Blocks: until every exchange has ended (up to about 6 s). */
KXNET_API int KXNetSetNewDevInfoEx(const KXNetSetNewDevInfoParam *param);

/** KXNetSetNewDevInfoEx with the short form, broadcast. */
KXNET_API int KXNetSetNewDevInfo(const KXNetNewDevInfoShort *param);

/** Does nothing. Returns 0. */
KXNET_API int KXNetSetDevInfo(void);
/** Do nothing. */
KXNET_API void KXNetHttpReqDev(void);
KXNET_API int KXNetHttpReqDevStart(void);
KXNET_API void KXNetHttpReqDevStop(void);

/* ---- Alarm channels ---------------------------------------------------------- */

/** Opens the alarm report channel of a connection; it waits for the login and
 *  reopens (every 10 s after a refusal) until stopped.
 *  Returns a handle, or NULL for an unknown connection, a NULL block or a NULL
 *  data_callback.report.
 *  Ownership: copies *param. Stop with KXNetStopAlarmRequestInfo(&handle).
 *  Callbacks: data_callback.report on the channel's worker, once per report
 *  frame ('I' frames longer than their head); data and head borrowed. */
KXNET_API KXNetAlarmReportHandle KXNetStartAlarmRequestInfo(KXNetConnectionHandle connection,
                                                            const KXNetAlarmInfoParam *param);
/** Blocks: until the worker has ended (a wait between attempts ends at once). */
KXNET_API void KXNetStopAlarmRequestInfo(KXNetAlarmReportHandle *handle);

/** Opens the JSON alarm-parameter channel: heartbeats every 5 s, reopened after
 *  four without an answer.
 *  Returns a handle or NULL as KXNetStartAlarmRequestInfo (data_callback.json).
 *  Callbacks: status_callback gets KXNetAlarmParamConnected, then
 *  KXNetAlarmParamDisconnected when the channel is lost; data_callback.json each
 *  incoming JSON message; both on the channel's receive worker. */
KXNET_API KXNetAlarmParamHandle KXNetStartAlarmParamInfo(KXNetConnectionHandle connection,
                                                         const KXNetAlarmInfoParam *param);
/** Queues one JSON message (text copied) while the channel is connected;
 *  otherwise, or for a NULL handle, block or text or a zero length, nothing. */
KXNET_API void KXNetSendAlarmParamJson(KXNetAlarmParamHandle handle, const KXNetAlarmParamJson *json);
/** Blocks: until both workers have ended; queued messages are dropped. */
KXNET_API void KXNetStopAlarmParamInfo(KXNetAlarmParamHandle *handle);

/* ---- Two-way talk ------------------------------------------------------------- */

/** Opens a talk with the device of a logged-in connection: 141 (old mode), 142
 *  (channel_talk: half duplex), 143 (with full_duplex) or 145 (analogue_audio).
 *  Returns a handle, or NULL for an unknown connection or a NULL block.
 *  Ownership: copies *param. Stop with KXNetStopDualtalk(&handle).
 *  Callbacks: on the talk's receive worker: data_callback with each audio frame
 *  of the device (none in half duplex); statuses KXNetEDualtalkBusy (refused as
 *  busy) and then always KXNetMsgDualtalkClosed when the talk ends.
 *  Blocks: no; the device's answer arrives on the worker. */
KXNET_API KXNetDualtalkHandle KXNetStartDualtalk(KXNetConnectionHandle connection,
                                                 const KXNetDualtalkParam *param);
/** Blocks: until both workers have ended. */
KXNET_API void KXNetStopDualtalk(KXNetDualtalkHandle *handle);
/** Queues a copy of frame (40-byte head and FrameSize bytes) for the device;
 *  dropped until the device has accepted the talk. unused is not read. */
KXNET_API void KXNetSendDualtalkData(KXNetDualtalkHandle handle, const void *frame, uint32_t unused);


#ifdef __cplusplus
}
#endif
