// The login part of an own device: the network client's connection, its status and alarm entries, the
// device information block of the login and the tables kept from the device's reports.
#pragma once
#include "LoginAnswer.h"
#include "StatusTables.h"

#include <kxnet.h>
#include <kxwrapper.h>

#include <atomic>
#include <mutex>
#include <string>

namespace kxwrap {

/** The keys of a login request, read and checked before anything changes. */
struct LoginRequest
{
    std::string address;
    int32_t port = 0;
    std::string user;
    std::string password;
    std::string p2pType;
    std::string ddns;
    std::string oem;
    bool noAutoMessages = false;

    /** False when json does not parse or a key has a value of another type. */
    bool read(const char *json);
};

/** The connection status text of a status number; "" for a number without one. */
const char *connectionStatusText(uint32_t status);

class connection
{
public:
    connection() = default;
    ~connection();
    connection(const connection &) = delete;
    connection &operator=(const connection &) = delete;

    /** KX_OK when the network client took the connection, KX_FAILED when it refused. */
    int login(const LoginRequest &request, const device_login_param &param);
    /** Traces a refused login request. */
    void traceParseError() const;
    /** Stops the network connection (no callback runs once this returns) and frees the tables. */
    void logout();
    /** Asks the network client to reconnect with the login's values; nothing without a connection. */
    void reset_connection();
    /** KX_OK when sent, KX_FAILED without a connection or when the client could not send it. */
    int simpleCommand(uint32_t mainType, uint32_t subType, const void *sizedData);

    std::string tag() const;
    /** The network client's connection, or null before a login; its calls refuse a stale one. */
    KXNetConnectionHandle netHandle() const { return handle(); }
    /** Copies of the state the receive worker writes. */
    DevInfoBlock devInfo() const;
    std::array<uint8_t, kWholeStatusBytes> wholeStatus() const;
    /** The channel's stored remote status record, or zeros (no report yet, channel out of range). */
    std::array<uint8_t, kChannelRecordBytes> channelStatusRecord(int channel) const;

    /** Entries registered with the network client; user is the connection. */
    static void KXNetConnectionCallbackFun(uint32_t status, void *user);
    static void KXNetAlarmRptCallbackFun(uint32_t type, const void *data, uint32_t length, void *user);

    /** The network client's connection, or null before a login and after a logout. */
    KXNetConnectionHandle handle() const;

private:
    void onStatus(uint32_t status);
    void onReport(uint16_t type, const uint8_t *data, uint32_t length);
    void refreshLoginState();

    // Guards the handle between the login that stores it and the workers that read it.
    mutable std::mutex m_handleLock;
    KXNetConnectionHandle m_handle = nullptr;
    std::atomic<bool> m_alive{false};

    // Guards everything below: the receive worker writes it, callers' threads read copies.
    mutable std::mutex m_stateLock;
    std::string m_tag;
    bool m_noAutoMessages = false;
    DevInfoBlock m_devInfo{};
    CStatusTables m_tables;
    kx_status_callback m_statusCallback = nullptr;
    kx_json_alarm_callback m_jsonAlarmCallback = nullptr;
    kx_binary_alarm_callback m_binaryAlarmCallback = nullptr;
    void *m_user = nullptr;
};

/** The network client's number of a "p2p type" name; 0 (a direct address) for an unknown one. */
uint32_t p2pTypeNumber(const std::string &name);
/** The customer-variant number of an "oem type" name; 0 for "default" and unknown ones. */
uint32_t oemTypeNumber(const std::string &name);

/** First 16 hexadecimal digits (lower case) of the MD5 digest of text. */
std::string deviceTag(const std::string &text);

} // namespace kxwrap
