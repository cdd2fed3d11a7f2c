/* kxnet.h: own-device network client.
 *
 * Results: synchronous requests return KXNET_OK, KXNET_NO_AUTHORITY (the device
 * answered result 50) or KXNET_FAILED.
 * Start calls return a handle or NULL; stop calls take &handle and clear it.
 * A NULL or unknown handle gets the failure value, never a crash.
 * Threads: callable from any thread, not from a callback of the same handle.
 * Strings: copied before the call returns.
 * Callbacks: on client worker threads, one at a time per handle; the data they
 * get is borrowed until they return. Once a stop call returns, no callback of
 * that handle runs or will run.
 * Status numbers: every family reports through a status callback with the
 * numbers of KXNetMsg below; the names are also the words of the log lines.
 */
#pragma once
#include <stdint.h>

#define KXNET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    KXNET_FAILED = 0,
    KXNET_OK = 1,
    KXNET_NO_AUTHORITY = 2
};

/* Status and message numbers of the status and message callbacks. */
enum KXNetMsg
{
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
    KXNetMsgAdminIsLogin = 150   /* refused: the administrator is logged in (result 3) */
};

#ifdef __cplusplus
}
#endif
