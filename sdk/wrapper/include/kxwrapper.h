/* kxwrapper.h: JSON API of the own devices.
 *
 * Results: integer calls return KX_OK or one of the negative codes below; calls
 * that make a handle return it or NULL; yes/no queries return 1 or 0.
 * Handles: device and session handles are opaque numbers checked against the
 * live ones before use. NULL, unknown and released handles get the code of a
 * NULL handle (KX_NULL_DEVICE, KX_NULL_SESSION, NULL, 0), never a crash.
 * JSON: every JSON argument must be a UTF-8 object. A missing or null key reads
 * as its default (empty text, 0, false). A value that cannot be read as the
 * key's type (a text for a number, a negative or 33-bit number for an unsigned
 * key, a fraction, 1e300), text that does not parse and nesting too deep all
 * give KX_PARSE_JSON_ERROR before anything changes. A text too long for the
 * fixed field it goes into gives KX_INVALID_ARGUMENT; texts are never cut.
 * Results in JSON are written indented with members in key order: parse them.
 * Text results in a caller buffer: KX_BUFFER_TOO_SMALL when the text is not
 * shorter than the buffer (the buffer is left untouched), else the text and
 * its zero byte.
 * Threads: callable from any thread, not from a callback of the same device.
 * Callbacks: on the network client's worker threads, one at a time per device;
 * texts and bytes are borrowed until the callback returns. Once a logout or a
 * destroy returns, no callback of that device runs or will run.
 * Bracket: kx_sdk_wrapper_init once before the first login.
 */
#pragma once
#include <stdbool.h>
#include <stdint.h>

#define KXWRAP_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles ---------------------------------------------------------------- */

typedef struct kx_device_ *kx_device_handle;   /* opaque: one own device */
typedef struct kx_session_ *kx_session_handle; /* opaque: one session of a device or a local file */

/* ---- Results ------------------------------------------------------------------ */

enum kx_result
{
    KX_OK = 0,
    KX_FAILED = -1,              /* no connection, the network client or player refused, unserved vendor */
    KX_FILE_OPEN_FAILED = -2,    /* a local record file could not be opened */
    KX_PARSE_JSON_ERROR = -3,    /* JSON argument unreadable (see the contract) */
    KX_NULL_DEVICE = -4,         /* device handle NULL, unknown or released */
    KX_NULL_SESSION = -5,        /* session handle NULL, unknown or released */
    KX_BUFFER_TOO_SMALL = -6,    /* text result empty or not shorter than the buffer */
    KX_FILE_NOT_FOUND = -8,      /* local record file does not exist */
    KX_FILE_ACCESS_ERROR = -9,   /* local record file cannot be accessed */
    KX_NEED_PASSWORD = -10,      /* local record file needs a password */
    KX_NO_PARAM_PAGE = -11,      /* no parameter page for the message number */
    KX_PTZ_PARAM_ERROR = -12,    /* PTZ request names no known command, a bad channel, or not logged in */
    KX_NEED_LOGIN = -13,         /* the device is not logged in */
    KX_INVALID_ARGUMENT = -14,   /* required argument missing or invalid, or a text too long for its field */
    KX_OTHER_MAKER_MP4 = -15,    /* MP4 file of another maker's recorder */
    KX_UNKNOWN_MP4 = -16,        /* MP4 file the player does not recognise */
    KX_NO_RIGHT = -18,           /* the device refused a parameter request for lack of rights */
    KX_NO_REVERSE_PLAYBACK = -19, /* reverse playback asked of a device that cannot do it */
    KX_PASSWORD_IN_USE = -20,     /* a new account password is another account's password */
    KX_WRONG_PASSWORD = -21,      /* the current password given is not the one of the login */
    /* A save the page refused for the values of some channels (two cruising PTZ channels at one address):
     * the low 16 bits of the result are this value and bit 16 + n names channel n (0 to 15), so the
     * result is no error code and may be negative as an int. */
    KX_CHANNELS_REFUSED = 5
};

/* Device kinds of kx_get_device_type (bits 8-11 of "HighType"). */
enum kx_device_kind
{
    KX_KIND_NVR = 3,
    KX_KIND_IPC = 4,
    KX_KIND_HDVR = 6
};

/* ---- Callbacks -------------------------------------------------------------- */

/* Connection status: {"status": text}. */
typedef void (*kx_status_callback)(const char *json, void *user);
/* JSON alarm: key (report name, "KXSDKChannelStatus" or "KXSDKAlarmStatus") and its JSON. */
typedef void (*kx_json_alarm_callback)(const char *key, const char *json, void *user);
/* Every alarm report as received: report type, bytes, byte count. */
typedef void (*kx_binary_alarm_callback)(int type, const void *data, uint32_t length, void *user);
/* Call-trace line (ends with a newline); the integer is always 0. */
typedef void (*kx_log_callback)(const char *line, int reserved);
/* A message for the device web pages: message id, JSON text. */
typedef void (*kx_web_message_callback)(int message_id, const char *json, void *user);
/* P2P status: {"status": integer} or the helper's reports. */
typedef void (*kx_json_callback)(const char *json, void *user);

/* ---- Structures -------------------------------------------------------------- */

typedef struct device_login_param
{
    kx_device_handle device;
    const char *json; /* login request: "ip or id", "media port", "user", "password", "p2p type",
                         "ddns id server addr", "oem type", "disable auto send msg" */
    kx_status_callback status_callback;
    kx_json_alarm_callback json_alarm_callback;
    kx_binary_alarm_callback binary_alarm_callback;
    void *user;
    uint8_t reserved[256];
} device_login_param;

typedef struct init_log_ex_param
{
    const char *json; /* as kx_init_log */
    kx_log_callback callback;
} init_log_ex_param;

typedef struct simple_command_param
{
    uint32_t main_type;
    uint32_t sub_type;
    const void *data;     /* optional sized structure: its first 32-bit word is its length in bytes */
    uint32_t data_length; /* bytes at data */
} simple_command_param;

typedef struct cms_register_callback_param
{
    kx_web_message_callback callback; /* receives web-page message 35 */
    void *user;
} cms_register_callback_param;

/* ---- Library ------------------------------------------------------------------ */

/** Start-up values: "pemra p2p directory", "max hardware decode num", "jw main server addr" and
 *  "jw main server port", "jw sub server addr" and "jw sub server port" (addresses up to 127 bytes).
 *  Returns KX_OK, KX_PARSE_JSON_ERROR or KX_INVALID_ARGUMENT. */
KXWRAP_API int kx_sdk_wrapper_init(const char *json);
/** Releases what the wrapper built for the process on first use (the parameter pages); no parameter request
 *  may follow. Stops the device searches still running (an own-device search is waited for until it ends,
 *  up to about 15 s): no search callback runs once it returns. The text is not read. Returns KX_OK.
 *  Blocks: while an own-device search is running. */
KXWRAP_API int kx_sdk_wrapper_uninit(const char *json);
/** Opens the network client's log "KXNetLog.txt" in "directory" (path up to 255 bytes); "max size": a larger
 *  old file is deleted first; "enable p2p log". Returns KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT. */
KXWRAP_API int kx_init_log(const char *json);
/** Sets the call-trace callback (also when NULL), then kx_init_log with the block's JSON.
 *  Returns KX_FAILED for a NULL block or NULL text, else as kx_init_log. */
KXWRAP_API int kx_init_log_ex(const init_log_ex_param *param);

/* ---- Devices -------------------------------------------------------------------- */

KXWRAP_API kx_device_handle kx_create_device(void);
/** Logs out and releases the device; the handle is dead afterwards. Returns KX_OK (also for NULL). */
KXWRAP_API int kx_destroy_device(kx_device_handle device);

/** Logs in (an earlier login of the device is logged out first, with its sessions). Returns as soon as the
 *  network client took the connection: KX_OK; KX_FAILED when it refused; KX_NULL_DEVICE; the JSON codes.
 *  The outcome arrives as statuses: "connecting", "success", "user or password error", "close", ... */
KXWRAP_API int kx_device_login(kx_device_handle device, const char *json, kx_status_callback status_callback,
                               kx_json_alarm_callback json_alarm_callback, void *user);
/** kx_device_login with a binary alarm callback; param->device is the device. */
KXWRAP_API int kx_device_login_ex(const device_login_param *param);
/** Stops every session and the connection. Returns KX_OK or KX_NULL_DEVICE. */
KXWRAP_API int kx_device_logout(kx_device_handle device);
/** Restarts the connection with the login's values. Returns KX_OK or KX_NULL_DEVICE. */
KXWRAP_API int kx_reset_connection(kx_device_handle device);
/** Sends one message and waits for nothing. Returns KX_OK when it was sent, KX_FAILED without a connection
 *  or when it was not sent, KX_INVALID_ARGUMENT when data's length word claims more than data_length,
 *  KX_NULL_DEVICE. */
KXWRAP_API int kx_send_simple_command(kx_device_handle device, const simple_command_param *param);
/** Stores the callback of web-page message 35. Returns KX_OK, or KX_NULL_SESSION for a NULL or unknown
 *  device or a NULL block. */
KXWRAP_API int kx_cms_register_callback(kx_device_handle device, const cms_register_callback_param *param);

/* ---- Login answer and queries --------------------------------------------------------- */

/** The login answer JSON of the last login (117 members). Returns KX_OK, KX_BUFFER_TOO_SMALL,
 *  KX_NULL_DEVICE (also for a NULL buffer). */
KXWRAP_API int kx_get_login_rsp(kx_device_handle device, char *buffer, int buffer_size);
/** Device kind 0-15 (kx_device_kind), or -1 for a NULL or unknown device. */
KXWRAP_API int kx_get_device_type(kx_device_handle device);
/** "ChannelNum" / "AnalogChNum" of the last login, or -1 for a NULL or unknown device. */
KXWRAP_API int kx_get_channel_number(kx_device_handle device);
KXWRAP_API int kx_get_analogy_channel_number(kx_device_handle device);
/** {"term": text, "channel": unsigned}: 1 when the logged-in user may do term on the channel ("preview",
 *  "remote playback", "download", "ptz"), else 0 (also for a bad device or JSON). */
KXWRAP_API int kx_has_authority(kx_device_handle device, const char *json);
/** {"term": text, "channel": unsigned}: 1 when the device or channel can do term ("main stream",
 *  "sub stream", "mobile stream", "ptz", "talk to device", "talk to device analogue audio", "talk to channel
 *  half duplex", "talk to channel full duplex", "fisheye", "reverse playback", "human face alarm",
 *  "human face param", "new ptz"), else 0 (also for a bad device or JSON). */
KXWRAP_API int kx_has_ability(kx_device_handle device, const char *json);

/* ---- P2P ------------------------------------------------------------------------------- */

/** {"p2p id" (up to 63 bytes), "p2p type", "time out"}: asks the network client whether the device is
 *  online and calls callback with {"status": n} before returning KX_OK. KX_INVALID_ARGUMENT for an empty id,
 *  type, a zero time-out, a NULL callback or an id too long; KX_FAILED when the check could not be made
 *  (this network client always answers so). */
KXWRAP_API int kx_check_p2p_status(const char *json, kx_json_callback callback, void *user);
/** Hands the callback of the P2P helper's reports to the network client. KX_OK, or KX_FAILED. */
KXWRAP_API int kx_register_p2p_process_callback(kx_json_callback callback, void *user);
/** Releases P2P resources when the application goes to the background. Returns KX_OK. */
KXWRAP_API int kx_destroy_p2p_resource_enter_background(void);

/* ---- Requests: parameter pages, asynchronous JSON, remote tests ------------------------- */

/* Answer of an asynchronous JSON query: the bytes as the device sent them, their count, the user pointer and
 * the message type. */
typedef void (*kx_async_json_callback)(const void *data, uint32_t length, void *user, uint32_t message_type);
/* Outcome of an asynchronous JSON set of message type 429: ok is 1 when the device answered result 0. */
typedef void (*kx_async_json_set_callback)(int ok, const void *data, uint32_t length, void *user);
/* Answer of an asynchronous set of another message type: its type, bytes and count. */
typedef void (*kx_async_typed_callback)(uint32_t type, const void *data, uint32_t length, void *user);

typedef struct async_query_json_param
{
    uint32_t message_type;   /* main type of the message (low 16 bits travel) */
    const void *payload;     /* request bytes, as a rule JSON text; read during the start call only */
    uint32_t payload_length; /* bytes sent */
    kx_async_json_callback callback; /* required */
    void *user;
    uint8_t flag; /* 0 keeps the request for further answers, non-zero ends it with the first */
} async_query_json_param;

typedef struct async_set_json_param
{
    uint32_t message_type;
    const void *payload;
    uint32_t payload_length;
    union {
        kx_async_json_set_callback set;  /* message type 429 */
        kx_async_typed_callback other;   /* any other message type */
    } callback;
    void *user;
    uint8_t flag;
} async_set_json_param;

/** {"message": page number, "type": operation, "data": text for type 900}: the page's answer text into
 *  answer. Types: 900 query shaped by "data", 1000 current values, 1200 factory defaults, 1100 and 1300 the
 *  pages' second forms, 0-254 one channel, 300-554 by type. KX_OK; KX_FAILED (the page failed or has no
 *  such operation); KX_NO_RIGHT; KX_NO_PARAM_PAGE; KX_BUFFER_TOO_SMALL (also an empty answer or a NULL
 *  buffer); KX_PARSE_JSON_ERROR; KX_NULL_DEVICE. Each device has its own page objects: a save sends only
 *  what this device's last query of the page read. */
KXWRAP_API int kx_query_param(kx_device_handle device, const char *request, char *answer, int answer_size);
/** {"message", "type"} with data, the page's own JSON: type 2000 all, 800 password, 0-254 one channel;
 *  any other type KX_FAILED. An operation the page does not have succeeds and changes nothing. Results as
 *  kx_query_param, or a refusal naming channels (see KX_CHANNELS_REFUSED). */
KXWRAP_API int kx_set_param(kx_device_handle device, const char *request, const char *data);
/** Sends the request; its answers go to the block's callback on the network client's thread. Returns the
 *  request's handle, or NULL (NULL device or block, not logged in, no callback, not sent). */
KXWRAP_API void *kx_start_async_query_json(kx_device_handle device, const async_query_json_param *param);
KXWRAP_API void *kx_start_async_set_json(kx_device_handle device, const async_set_json_param *param);
/** Forgets a pending request: once this returns its callback is not called. KX_NULL_SESSION for a NULL
 *  device or request, KX_FAILED when the device has no connection, else KX_OK. */
KXWRAP_API int kx_stop_async_json(kx_device_handle device, void *request);
/** Sends remote test number test, described by json (its keys by number); the answer comes as JSON to
 *  callback(test, json, user), this call's own callback whatever other tests are in flight. KX_OK when sent,
 *  KX_FAILED when not (not logged in), KX_PARSE_JSON_ERROR for bad JSON or a key of the wrong type,
 *  KX_NULL_DEVICE. A number the device has no request for sends an empty request and gets no answer. */
KXWRAP_API int kx_remote_test(kx_device_handle device, uint32_t test, const char *json,
                              kx_web_message_callback callback, void *user);
/** PTZ command, {"ptz type": "normal" | "preset" | "cruise", "channel", "operation", "flag": "start" |
 *  "stop", "speed", "index" (preset), "time" and "line speed" (cruise; "speed" when "line speed" is
 *  absent)}. KX_OK accepted, KX_NO_RIGHT, KX_FAILED (not
 *  answered or refused otherwise), KX_PTZ_PARAM_ERROR (unknown type or operation, channel past 31 bits,
 *  not logged in), KX_PARSE_JSON_ERROR, KX_NULL_DEVICE. Blocks up to 5 s. */
KXWRAP_API int kx_ptz_control(kx_device_handle device, const char *json);
/** The lens commands of newer cameras: "ptz type" "normal" with "restore", "zoom position", "focus
 *  position", "zoom in", "zoom out", "focus near", "focus far", "auto focus", "refresh". As kx_ptz_control. */
KXWRAP_API int kx_new_ptz_control(kx_device_handle device, const char *json);
/** {"channel", "picture name": the file to write}: the device takes a snapshot and it is written there.
 *  KX_OK, KX_FAILED, KX_NEED_LOGIN, KX_INVALID_ARGUMENT (no name, or one of 260 bytes or more),
 *  KX_PARSE_JSON_ERROR, KX_NULL_DEVICE. Blocks until the picture is written or the fetch failed. */
KXWRAP_API int kx_capture_picture_from_device(kx_device_handle device, const char *json);
/** LAN search, {"oem type", "start ip", "stop ip"}: with both addresses only that range is asked (port 9333),
 *  else a broadcast. callback gets each device found as JSON ("ip", "netmask", "gateway", "dns1", "dns2",
 *  "media port", "web port", "network mode", "device type", "device type ull", "device version", "device
 *  name", "mac addr", "channel number", "analogy channel number", "p2p id"), then NULL: the end. KX_OK,
 *  KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (an address of 64 bytes or more). */
KXWRAP_API int kx_search_device(const char *json, kx_json_callback callback, void *user);
/** Changes a found device's network settings: "user", "password" (the device's account, up to 64 bytes),
 *  "original ip", "change ip", "netmask", "gateway", "dns1", "dns2" (dotted IPv4), "mac addr" (up to 40),
 *  "device type ull", "media port", "web port", "network mode" ("dhcp", "pppoe", "static"), "point to point"
 *  (send to "original ip" alone, else broadcast). KX_OK when a device accepted them, KX_FAILED,
 *  KX_INVALID_ARGUMENT (an address that is not dotted IPv4, a text too long: nothing is sent),
 *  KX_PARSE_JSON_ERROR. Blocks up to about 6 s. */
KXWRAP_API int kx_modify_device(const char *json);

/* Firmware upgrade reports: {"status": text} ("percent" with "percent", "ipc upgrade error" with "channel"
 * for a camera's progress), a NULL second argument, the user pointer. */
typedef void (*kx_upgrade_callback)(const char *json, void *reserved, void *user);
/** {"file name", "file type": "normal" | "talso ipc" | "kestrova ipc" | "98c" | "srp6", "channel": camera
 *  channels 0-255 separated by blanks (the two camera kinds only), "sleep time": ms after each chunk}.
 *  Returns the session, or NULL (bad JSON, unknown type, no file name, a bad or missing channel list, no
 *  connection, the transfer not started). The session stays until kx_stop_upgrade, also after the end. */
KXWRAP_API kx_session_handle kx_start_upgrade(kx_device_handle device, const char *json,
                                              kx_upgrade_callback callback, void *user);
/** KX_NULL_SESSION for a dead handle, else stops and releases it: KX_OK. */
KXWRAP_API int kx_stop_upgrade(kx_session_handle session);

/* Face report: the report's bytes (JSON text for face and object reports), their count, a header JSON
 * {"report type": 1 faces, 2 snapped objects, other: the device's own type, "version"}, the user pointer. */
typedef void (*kx_face_report_callback)(const char *data, int length, const char *header, void *user);
/* Face-engine answer: its JSON text and length, the user pointer. */
typedef void (*kx_face_param_callback)(const char *data, int length, void *user);

typedef struct human_face_alarm_report_param
{
    kx_device_handle device;
    kx_face_report_callback data_callback;
    kx_status_callback status_callback; /* not called */
    void *user;
} human_face_alarm_report_param;

typedef struct human_face_param
{
    kx_device_handle device;
    kx_face_param_callback data_callback;
    kx_status_callback status_callback; /* {"status": "success"} on connect, "fail" when the channel is lost */
    void *user;
} human_face_param;

/** Opens the face report channel: faces as {"FaceInfo": [{"SnapId", "Chn", "Score", "StartTime", "EndTime",
 *  "Image2", "Image3", "Image4", "Feature"}]}, objects as {"SnapedObjInfo": [{"SnapId", "Chn", "Type",
 *  "StartTime", "EndTime", "ObjectImage", "Background"}]}, pictures in Base64. NULL for a NULL or dead
 *  device, a second report session of the device, or a channel that does not open. */
KXWRAP_API kx_session_handle kx_start_human_face_alarm_report(const human_face_alarm_report_param *param);
/** Opens the face-engine JSON channel; NULL as kx_start_human_face_alarm_report. */
KXWRAP_API kx_session_handle kx_start_human_face_param(const human_face_param *param);
/** Sends a JSON request to the face engine while the channel is open (else nothing). KX_NULL_SESSION or
 *  KX_OK. */
KXWRAP_API int kx_send_human_face_param(kx_session_handle session, const char *json, int length);
/** KX_NULL_SESSION for a dead handle, else stops and releases the session: KX_OK. */
KXWRAP_API int kx_stop_human_face_alarm_report(kx_session_handle session);
KXWRAP_API int kx_stop_human_face_param(kx_session_handle session);
/** Two-way talk, {"talk mode": "half duplex" (also any unknown text) | "full duplex" | "old mode" |
 *  "analogue audio", "channel", "sample rate" (0: 8000), "enable aec"}: the device's audio is played, the
 *  microphone sent. status gets {"status": "talk busy"} when the device refuses the talk as busy (the close
 *  follows), {"status": "talk close"} when the device ends the talk and
 *  {"record db": n, "play db": n} levels, at most one per 960 samples of the sample rate. The session, or
 *  NULL (bad JSON, no play instance, the talk stream not opened, the microphone not opened). Both start
 *  the same talk; the request says what is talked to. */
KXWRAP_API kx_session_handle kx_start_talk_to_device(kx_device_handle device, const char *json,
                                                     kx_status_callback status, void *user);
KXWRAP_API kx_session_handle kx_start_talk_to_channel(kx_device_handle device, const char *json,
                                                      kx_status_callback status, void *user);
/** KX_NULL_SESSION for a dead handle, else stops and releases the talk: KX_OK. */
KXWRAP_API int kx_stop_talk(kx_session_handle session);


#ifdef __cplusplus
}
#endif

/* ==== Streams: live preview, record search and the player controls of a session ==================== */
#include <kxplay.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Request block of kx_start_preview, read only during the call; the caller zero-fills it. The window and
 *  what user designates must outlive the session. */
typedef struct _preview_param_
{
    kx_device_handle device;
    const char *json; /* "channel" (unsigned), "stream type" ("main stream", "sub stream", "mobile stream"),
                         "auto connect" (bool), "cached decoded frame" (integer) */
    void *window;     /* native window to render into; not used when picture_callback is set */
    kx_status_callback status_callback; /* {"status": text}; NULL: none */
    void *user;
    KXPlaySdkwrapperDrawCallback draw_callback; /* overlay drawing; NULL: none */
    KXPlayPictureCallback picture_callback;     /* every decoded picture as a 24-bit BMP; NULL: none */
    const uint8_t *picture;                     /* 24-bit BMP shown until pictures arrive, or NULL */
    uint32_t picture_length;
    kx_json_callback zoom_callback; /* {"picture width", "picture height", "zoom left", "zoom top",
                                       "zoom width", "zoom height"}; NULL: none */
} _preview_param_;

/** Record-search results: one JSON text per day or record, then NULL as the end mark. */
typedef void (*kx_search_callback)(const char *json, void *user);

/** Picture capture into a caller's callback: the callback, its user pointer and the value handed back. */
typedef struct capture_picture_buf_param
{
    int32_t value;
    KXPlayCaptureBufCallback callback;
    void *user;
} capture_picture_buf_param;

/** Opens a live stream of a channel into a play instance. Returns the session, or NULL (dead device,
 *  unparsable JSON, a channel past 255, no play instance, the network client refused). */
KXWRAP_API kx_session_handle kx_start_preview(const _preview_param_ *param);
/** Stops and releases the preview. Returns KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_preview(kx_session_handle session);
/** The oldest cached decoded frame of a preview or playback session (the caller frees it with free()), or
 *  NULL; nothing fills the cache yet. *valid (when not NULL) becomes false for a NULL or dead handle and for
 *  a session its device no longer holds (stopped, logged out), else true. */
KXWRAP_API void *kx_get_decoded_frame(kx_session_handle session, bool *valid);

/** Month search {"time": "Y-M", "channel": "all" or "0 3 ...", "stream type", "record type"}: {"day": d}
 *  per day with recordings, then NULL. Returns the session or NULL (also a month outside 1-12 or a
 *  channel outside 0-255). A refusal arrives as {"status": "no authority"}. */
KXWRAP_API kx_session_handle kx_search_record_by_month(kx_device_handle device, const char *json,
                                                       kx_search_callback callback, void *user);
/** Day search {"channel", "begin time", "end time" ("Y-M-D h:m:s"), "stream type", "record type",
 *  "detail info", "count"}: {"index", "time", "size", "type"} per record, then NULL. */
KXWRAP_API kx_session_handle kx_search_record_by_day(kx_device_handle device, const char *json,
                                                     kx_search_callback callback, void *user);
/** Stops the search and releases its records. Returns KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_search_record(kx_session_handle session);

/** Download of a record a day search of the device reported, while that search session is not stopped:
 *  {"index", "file name" (up to 255 bytes; the extension picks "mp4", "avi" or the private format),
 *  "max single file size" (MiB, 0: no split)}. Statuses {"status", "percent"}: "download percent",
 *  "download ok", "download close", "no file", ... Returns the session, or NULL (unknown index, no or too
 *  long file name, unreadable JSON, the network client refused). */
KXWRAP_API kx_session_handle kx_start_download_by_file(kx_device_handle device, const char *json,
                                                       kx_status_callback callback, void *user);
/** As by file, for the span "begin time" to "end time" ("Y-M-D h:m:s") of the record's channel. */
KXWRAP_API kx_session_handle kx_start_download_by_time(kx_device_handle device, const char *json,
                                                       kx_status_callback callback, void *user);
/** Stops the transfer (what was written stays). Returns KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_download(kx_session_handle session);

/** Request block of kx_start_remote_playback, read only during the call; the caller zero-fills it. */
typedef struct remote_playback_param
{
    kx_device_handle device;
    const char *json; /* "channel", "begin time" and "end time" ("Y-M-D h:m:s"), "record type",
                         "stream type", "sync play" (prepared only: a sync group starts it),
                         "cached decoded frame" */
    void *window;
    kx_status_callback status_callback; /* {"channel", "status"} */
    void *user;
    KXPlaySdkwrapperDrawCallback draw_callback;
    kx_json_callback zoom_callback;
} remote_playback_param;

/** Plays a span of a channel's recordings. Returns the session, or NULL (dead device, unreadable JSON, a
 *  channel past 255, a time text without all its separators, the stream did not open). Play modes with
 *  kx_set_play_mode {"operation type": "normal", "pause", "single frame", "2|4|8|16 times slower|faster",
 *  "1|2|4|8|16 times reverse"} (KX_NO_REVERSE_PLAYBACK without the device's reverse ability), kx_seek_by_time
 *  ("Y-M-D h:m:s"), kx_switch_stream_type. */
KXWRAP_API kx_session_handle kx_start_remote_playback(const remote_playback_param *param);
/** Stops and releases a playback session. A member of a sync group only leaves its device (remote) or is
 *  refused with KX_NULL_SESSION (local): the group owns it. A camera's preview is refused (its own stop
 *  ends it). Returns KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_playback(kx_session_handle session);

/** Request block of kx_start_local_playback, read only during the call. */
typedef struct _local_playback_param_
{
    const char *json; /* "file name" (up to 259 bytes), or "file list" [{"path", "begin time", "end time"
                         (microseconds)}] when there is no file name; "password" (up to 63 bytes);
                         "sync play"; "cached decoded frame" */
    void *window;
    kx_status_callback status_callback; /* {"status": "file play end", ...} */
    void *user;
    KXPlaySdkwrapperDrawCallback draw_callback;
    kx_json_callback zoom_callback;
} _local_playback_param_;

/** Plays local record files. Returns the session, or NULL (unreadable JSON, an empty list, a path or
 *  password too long, a file that does not open). kx_seek_by_time ("Y-M-D h:m:s"), kx_set_play_mode (the
 *  forward words), kx_seek_by_key_frame_index; kx_stop_playback ends it (KX_NULL_SESSION while a sync group
 *  owns it). */
KXWRAP_API kx_session_handle kx_start_local_playback(const _local_playback_param_ *param);

/** Request block of kx_start_sync_playback, read only during the call. */
typedef struct sync_playback_param
{
    kx_session_handle *members; /* remote playbacks started with "sync play", or local playbacks */
    uint32_t count;
    kx_status_callback status_callback; /* {"channel": 4294967295, "status": text} */
    void *user;
} sync_playback_param;

/** Plays the members in step: their streams open and the group starts. Members are remote or local
 *  playbacks started with "sync play" that belong to no other group. The group owns them from then on:
 *  a member's own kx_stop_playback only takes it out of its device, the group's kx_stop_playback stops
 *  and releases every member. Returns the group, or NULL (a dead member, any other session, one listed
 *  twice or of another group, a stream that did not open: the members stay the caller's).
 *  kx_set_play_mode (forward words) and kx_seek_by_time reach all members. */
KXWRAP_API kx_session_handle kx_start_sync_playback(const sync_playback_param *param);
/** Adds a remote "sync play" member (starts a released group anew). KX_FAILED for a dead group or member
 *  or one without a device; KX_NULL_SESSION for one not started with "sync play" or already in a group. */
KXWRAP_API int kx_sync_playback_add_session(kx_session_handle group, kx_session_handle member);
/** Takes a member off the group's time line (the last one stops the group; the group's stop still
 *  releases it). KX_FAILED for a dead group or member, one not in the group, or a released group. */
KXWRAP_API int kx_sync_playback_del_session(kx_session_handle group, kx_session_handle member);

/** Thumbnails of a device's records {"channel", "begin time", "end time" ("Y-M-D h:m:s"), "record type",
 *  "stream type", "count", "reverse callback" (bool), "file directory" (up to 255 bytes), "picture type"
 *  ("png" or another: JPEG)}. First {"callback type": "day search", "detail info": [{"index", "time",
 *  "size", "type"}]} with indexes never given before, then per record {"callback type": "thumbnail
 *  search", "file name" (empty when none was written), "detail info": [the record, with the index given
 *  to its begin time, 0 if none]}, then NULL at the end. Returns the session, or NULL (dead device,
 *  unreadable JSON, a channel past 255, the network client refused). */
KXWRAP_API kx_session_handle kx_start_playback_thumbnails(kx_device_handle device, const char *json,
                                                          kx_json_callback callback, void *user);
/** Stops the query and the picture fetch and releases the session. KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_playback_thumbnails(kx_session_handle session);

/** Pictures of a local file: (bytes, length, NULL, user) per picture, or (NULL, 0, {"status": text}, user)
 *  for the player's messages. Bytes and text are borrowed until the callback returns. */
typedef void (*kx_thumbnail_callback)(unsigned char *data, unsigned int length, const char *json, void *user);

/** {"file name" (up to 259 bytes), "password" (up to 63 bytes), "picture type": "png" or another (JPEG)}.
 *  Returns the session, or NULL. */
KXWRAP_API kx_session_handle kx_start_local_playback_thumbnails(const char *json, kx_thumbnail_callback callback,
                                                                void *user);
/** Asks for the picture at time (milliseconds on the file's time scale). KX_OK, KX_FAILED (not running, the
 *  player refused), KX_NULL_SESSION. */
KXWRAP_API int kx_input_local_playback_time(kx_session_handle session, unsigned long long time);
/** Stops and releases it. KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_local_playback_thumbnails(kx_session_handle session);

/** Converts {"source file", "target file"} (the target's extension picks "avi", "mp4" or the private format)
 *  and reports {"progress": 10 ... 100}; the session stays until stopped. Returns it, or NULL. */
KXWRAP_API kx_session_handle kx_start_convert_file(const char *json, kx_json_callback callback, void *user);
/** Stops the conversion (the target keeps what was written). Returns KX_OK or KX_NULL_SESSION. */
KXWRAP_API int kx_stop_convert_file(kx_session_handle session);

/* Player controls: KX_NULL_SESSION for a dead session; KX_FAILED for one without a play instance. */
KXWRAP_API int kx_open_sound(kx_session_handle session);
KXWRAP_API int kx_close_sound(kx_session_handle session);
KXWRAP_API int kx_set_volume(kx_session_handle session, int volume);
/** The volume, or KX_NULL_SESSION / KX_FAILED. */
KXWRAP_API int kx_get_volume(kx_session_handle session);
KXWRAP_API int kx_set_mute_on(kx_session_handle session);
KXWRAP_API int kx_set_mute_off(kx_session_handle session);
/** {"file name" (format by extension), "picture name", "max single file size" (MiB, 0: no split)}. */
KXWRAP_API int kx_start_record(kx_session_handle session, const char *json);
KXWRAP_API int kx_stop_record(kx_session_handle session);
/** As kx_stop_record; the recorded file's begin and end (microseconds) go to times when not NULL. */
KXWRAP_API int kx_stop_record_ex(kx_session_handle session, record_ex_param *times);
/** {"file name"}: recording goes on in that file from the next key frame. */
KXWRAP_API int kx_manual_switch_record(kx_session_handle session, const char *json);
/** {"picture name"}: the current picture to that file (format by extension). */
KXWRAP_API int kx_capture_picture(kx_session_handle session, const char *json);
KXWRAP_API int kx_capture_picture_to_buf(kx_session_handle session, const capture_picture_buf_param *param);
/** {"begin time", "end time" (UTC "Y-M-D h:m:s"), "begin time millisecond", "end time millisecond"} of a
 *  record file. KX_FAILED, KX_FILE_OPEN_FAILED, KX_FILE_NOT_FOUND, KX_FILE_ACCESS_ERROR, KX_NEED_PASSWORD,
 *  KX_OTHER_MAKER_MP4, KX_UNKNOWN_MP4, KX_BUFFER_TOO_SMALL or KX_OK. */
KXWRAP_API int kx_get_file_time(const char *file_name, char *buffer, int buffer_size);
/** The play time as UTC "Y-M-D h:m:s". KX_FAILED before the first picture; KX_BUFFER_TOO_SMALL for a
 *  NULL buffer or one under 20 bytes (left untouched). */
KXWRAP_API int kx_get_current_time(kx_session_handle session, char *buffer, int buffer_size);
/** The play time in milliseconds; 0 when there is none. */
KXWRAP_API uint64_t kx_get_current_time_millisecond(kx_session_handle session);
/** What became of the session's pictures (KXPlayGetPictureCounts of its player). KX_NULL_SESSION, KX_FAILED
 *  for a NULL counts or a session without a player, or KX_OK. */
KXWRAP_API int kx_get_picture_counts(kx_session_handle session, KXPlayPictureCounts *counts);
/** Key frames of a record file; 0 when it does not open. */
KXWRAP_API int kx_get_file_key_frame_count(const char *file_name);
/** The session's own operations; KX_FAILED where the session has none. A local playback answers
 *  KX_PARSE_JSON_ERROR for a time that is no calendar time from 1970 on, or a key-frame index outside its
 *  file, and plays on. */
KXWRAP_API int kx_seek_by_time(kx_session_handle session, const char *time);
KXWRAP_API int kx_seek_by_key_frame_index(kx_session_handle session, int index);
/** {"stream type"}: KX_OK unchanged or reopened, KX_FAILED, KX_PARSE_JSON_ERROR. */
KXWRAP_API int kx_switch_stream_type(kx_session_handle session, const char *json);
KXWRAP_API int kx_set_play_mode(kx_session_handle session, const char *json);
/** {"proportion": "full window", "picture proportion", "4:3 proportion", "16:9 proportion"}; another
 *  text is the full window. */
KXWRAP_API int kx_set_video_proportion(kx_session_handle session, const char *json);
KXWRAP_API int kx_set_fishsye_mode(kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode);
/** {"mouse flag": "mouse move", "mouse wheel", "mouse lbutton down", "mouse lbutton up",
 *  "mouse lbutton dbclick", "mouse rbutton dbclick"; "mouse x", "mouse y", "mouse delta"}. Another flag:
 *  KX_PARSE_JSON_ERROR. */
KXWRAP_API int kx_fisheye_mouse_control(kx_session_handle session, const char *json);
/** {"operation": "left" ... "down right", "zoom in", "zoom out", "auto scan"; "speed"; "flag": "start" or
 *  "stop"}. Another operation: KX_PARSE_JSON_ERROR. */
KXWRAP_API int kx_fisheye_ptz_control(kx_session_handle session, const char *json);
/** 1 while the window is in digital zoom, else 0. */
KXWRAP_API int kx_window_in_zoom_status(kx_session_handle session);
/* Overlays: KX_NULL_SESSION or KX_OK (nothing is drawn without a play instance). */
KXWRAP_API int kx_set_color(kx_session_handle session, const kx_color *color);
KXWRAP_API int kx_draw_line(kx_session_handle session, const kx_rect *rects, int count);
KXWRAP_API int kx_draw_rect(kx_session_handle session, const kx_rect *rects, int count);
KXWRAP_API int kx_draw_hollow_circle(kx_session_handle session, const kx_rect *rects, int count);
KXWRAP_API int kx_draw_solid_rect(kx_session_handle session, const kx_rect *rects, int count, float alpha);
KXWRAP_API int kx_draw_text(kx_session_handle session, const char *text, const kx_rect *rect);
/** The picture's number (positive), or 0 when it was not taken. */
KXWRAP_API int kx_upload_picture_from_memory(kx_session_handle session, const char *png, int length);
KXWRAP_API int kx_delete_picture(kx_session_handle session, int picture);
KXWRAP_API int kx_draw_picture(kx_session_handle session, int picture, const kx_rect *rect, float alpha);
KXWRAP_API int kx_get_frame_width_and_height(kx_session_handle session, int *width, int *height);
/** Digital zoom to the rectangle (fractions of the picture). */
KXWRAP_API int kx_adjust_render_frame_rect(kx_session_handle session, const kx_rect *rect);

#ifdef __cplusplus
}
#endif
/* ==== end of streams ================================================================================ */

/* ==== ONVIF cameras ==================================================================================
 * The same device calls for ONVIF cameras (vendor type 3 of the dispatch). A camera has one channel, 0.
 * Device handles are this section's own; session handles share the live table above, so the player
 * controls of the kx_* functions work on an ONVIF preview too. Login keys: "ip or id", "media port" (the
 * camera's ONVIF port), "user", "password", "disable auto send msg". Statuses as kx_device_login gives
 * them ("connecting", "success", "close", "user or password error"); "success" brings
 * "KXSDKChannelStatus" [{"online": true}]; motion events come as "MsgMotionAlarm"
 * [{"Channel": 0, "Status": 1 or 0, "AlarmTime": "MM-DD-YYYY hh:mm:ss"}], camera local time. */
#ifdef __cplusplus
extern "C" {
#endif

KXWRAP_API kx_device_handle onvif_create_device(void);
/** Logs out (previews included) and releases the device. KX_OK, also for NULL. */
KXWRAP_API int onvif_destroy_device(kx_device_handle device);
/** KX_OK when the ONVIF client took the session, KX_FAILED when not, KX_PARSE_JSON_ERROR, KX_NULL_DEVICE. */
KXWRAP_API int onvif_device_login(const device_login_param *param);
KXWRAP_API int onvif_device_logout(kx_device_handle device);
/** The login answer: an IP camera ("HighType" 1263010817, "LowType" 65792, "ChannelNum" 1) once the
 *  camera connected, all zero before. */
KXWRAP_API int onvif_get_login_rsp(kx_device_handle device, char *buffer, int buffer_size);
/** 4 (IPC) after "success", 0 before; KX_FAILED for a dead handle. */
KXWRAP_API int onvif_get_device_type(kx_device_handle device);
KXWRAP_API int onvif_get_channel_number(kx_device_handle device);
KXWRAP_API int onvif_get_analogy_channel_number(kx_device_handle device);
/** {"channel", "stream type", "auto connect"}; statuses 201-204 as kx_start_preview's. NULL when the
 *  stream does not open. */
KXWRAP_API kx_session_handle onvif_start_preview(const _preview_param_ *param);
KXWRAP_API int onvif_stop_preview(kx_session_handle session);
KXWRAP_API int onvif_open_sound(kx_session_handle session);
KXWRAP_API int onvif_close_sound(kx_session_handle session);
/** KX_FAILED: a preview has no volume of its own. */
KXWRAP_API int onvif_set_volume(kx_session_handle session, int volume);
KXWRAP_API int onvif_get_volume(kx_session_handle session);
/** {"file name", "picture name", "max single file size"}. */
KXWRAP_API int onvif_start_record(kx_session_handle session, const char *json);
KXWRAP_API int onvif_stop_record(kx_session_handle session, record_ex_param *times);
/** {"picture name"}: the picture shown, saved by the player. */
KXWRAP_API int onvif_capture_picture(kx_session_handle session, const char *json);
/** Reopens the stream with another "stream type"; the status, draw callbacks and user pointer stay. */
KXWRAP_API int onvif_switch_stream_type(kx_session_handle session, const char *json);
KXWRAP_API int onvif_seek_by_time(kx_session_handle session, const char *time);
KXWRAP_API int onvif_set_play_mode(kx_session_handle session, const char *json);
/** {"channel", "picture name"}: the camera's snapshot is fetched into the file after the call returns.
 *  KX_NEED_LOGIN without a client session, KX_INVALID_ARGUMENT for an empty or over-long name, KX_FAILED
 *  for a file that cannot be written (as kx_capture_picture_from_device). */
KXWRAP_API int onvif_capture_picture_from_device(kx_device_handle device, const char *json);
/** As kx_ptz_control for "normal" and "preset" ("index" from 0); other types KX_PTZ_PARAM_ERROR. */
KXWRAP_API int onvif_ptz_control(kx_device_handle device, const char *json);
/** KX_FAILED: ONVIF cameras have no parameter pages here. */
KXWRAP_API int onvif_query_param(kx_device_handle device, const char *request, char *answer, int answer_size);
KXWRAP_API int onvif_set_param(kx_device_handle device, const char *request, const char *data);
/** {"sub stream", "mobile stream", "sub stream page", "mobile stream page", "live page", "admin login"}. */
KXWRAP_API int onvif_get_device_pages(kx_device_handle device, char *buffer, int buffer_size);
/** KX_OK while the camera's session is connected (its events are subscribed then), else KX_FAILED. */
KXWRAP_API int onvif_alarm_subcribe(kx_device_handle device, int flag);
KXWRAP_API int onvif_adjust_render_frame_rect(kx_session_handle session, const kx_rect *rect);
KXWRAP_API int onvif_set_color(kx_session_handle session, const kx_color *color);
KXWRAP_API int onvif_draw_rect(kx_session_handle session, const kx_rect *rects, int count);
/** This computer's offset from UTC, "+HH:MM" or "-HH:MM" ("" under one hour). */
KXWRAP_API int onvif_get_current_time(kx_session_handle session, char *buffer, int buffer_size);
/** A recorded file has no times here: "null" when it fits, always KX_OK. */
KXWRAP_API int onvif_get_file_time(const char *file_name, char *buffer, int buffer_size);
/** WS-Discovery search: the LAN search's result JSON per camera (no "analogy channel number"), then NULL.
 *  A new start stops the running search. KX_FAILED without a callback or user pointer. */
KXWRAP_API int onvif_search_device_start(const char *json, kx_json_callback callback, void *user);
/** Stops the running search; no result or end mark follows. Returns KX_OK. */
KXWRAP_API int onvif_search_device_stop(void);

#ifdef __cplusplus
}
#endif
/* ==== end of ONVIF cameras ========================================================================== */
