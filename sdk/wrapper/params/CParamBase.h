// The parameter-page family: one object per page class and device, called only by the page table.
// Pages turn the device's parameter structures into JSON text and back through the network client.
#pragma once
#include <json/value.h>
#include <kxnet.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kxwrap {

class CKXDevice;

class CParamBase
{
public:
    // Answers of the query operations besides data.
    static const char kErr[];
    static const char kNoRight[];
    // Results of the save operations.
    enum SaveResult
    {
        kSaveFailed = 0,
        kSaveOk = 1,
        kSaveNoRight = 2,
        kSaveChannelsRefused = 5,  // the low half of a result naming channels, see channelsRefused
        kSavePasswordInUse = 21,   // a new account password is another account's
        kSaveWrongPassword = 22    // the current password given is not the login's
    };

    /** A save refused for the values of some channels: 5, channel n (0 to 15) at bit 16 + n. */
    static int channelsRefused(uint32_t channels)
    {
        return int(uint32_t(kSaveChannelsRefused) | (channels & 0xFFFFu) << 16);
    }

    CParamBase() = default;
    virtual ~CParamBase() = default;
    CParamBase(const CParamBase &) = delete;
    CParamBase &operator=(const CParamBase &) = delete;

    virtual std::string QueryAll(bool /*defaults*/) { return kErr; }
    virtual std::string QueryAll(const std::string & /*request*/) { return kErr; }
    virtual std::string GetAll() { return kErr; }
    virtual std::string QueryOne(int /*channel*/) { return kErr; }
    virtual std::string QueryOneEx(int /*type*/) { return kErr; }
    virtual std::string QueryAll2() { return kErr; }
    virtual int SaveAll(const std::string & /*data*/) { return kSaveOk; }
    virtual int SaveOne(int /*channel*/, const std::string & /*data*/) { return kSaveOk; }
    virtual int ModifyPassword(const std::string & /*data*/) { return kSaveOk; }

    /** The page belongs to this device for its whole life. */
    void setDevice(const std::shared_ptr<CKXDevice> &device) { m_device = device; }
    std::shared_ptr<CKXDevice> device() const { return m_device.lock(); }

protected:
    /** The device's network connection, or null when the device is gone or never logged in. */
    KXNetConnectionHandle net() const;

    Json::Value m_element;

private:
    std::weak_ptr<CKXDevice> m_device;
};

/** The 36-byte channel request: its own length, then a 256-bit mask with every channel or only one. */
using ChannelRequest = std::array<uint8_t, 36>;
ChannelRequest allChannelsRequest();
/** False for a channel outside 0..255. */
bool oneChannelRequest(int channel, ChannelRequest &out);

/** Page text in: comments allowed, nesting bounded; false when it does not parse. */
bool parsePageText(const std::string &text, Json::Value &out);
/** Page text out: compact, a line feed at the end. */
std::string writePageText(const Json::Value &value);

/** A JSON whole number, boolean or null (0) as an integer; false for anything else (text, object, a fraction,
 *  out of range). */
bool pageInteger(const Json::Value &value, int64_t &out);
/** Member key of object as pageInteger; a missing member reads as 0. False when object is not an object
 *  (or null) or the member has another type. */
bool pageMember(const Json::Value &object, const char *key, int64_t &out);

/** The list-form element list: equal-sized device structures back to back. */
class ElementList
{
public:
    explicit ElementList(uint32_t elementSize) : m_size(elementSize) {}
    void clear() { m_bytes.clear(); }
    void append(const void *element);
    size_t count() const { return m_bytes.size() / m_size; }
    uint8_t *at(size_t index) { return m_bytes.data() + index * m_size; }
    const uint8_t *at(size_t index) const { return m_bytes.data() + index * m_size; }
    uint8_t *data() { return m_bytes.data(); }
    uint32_t elementSize() const { return m_size; }

    /** The network client's element callback: user is the list. */
    static void appendCallback(const void *element, void *user);

private:
    uint32_t m_size;
    std::vector<uint8_t> m_bytes;
};

/** Query status of the network client as the page answer it leads to: "err", "no_right" or empty (go on). */
std::string queryStatusAnswer(int netResult);
/** Set status of the network client as a save result. */
int setStatusResult(int netResult);

} // namespace kxwrap
