/*
 * Shared ground for the parameter pages: it builds the 36-byte channel request, turns page text
 * into a JSON tree and back, and maps the network client's statuses to page answers and save
 * results. A tree from parsePageText is read through pageMember and pageInteger, which return
 * false and leave their output untouched when a value has the wrong type.
 */
#include "CParamBase.h"

#include "CKXDevice.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <limits>

namespace kxwrap {

const char CParamBase::kErr[] = "err";
const char CParamBase::kNoRight[] = "no_right";

KXNetConnectionHandle CParamBase::net() const
{
    // The page holds its device weakly, so it never keeps the device alive by itself.
    std::shared_ptr<CKXDevice> device = m_device.lock();
    return device ? device->conn().netHandle() : nullptr;
}

ChannelRequest allChannelsRequest()
{
    ChannelRequest request;
    request.fill(0xFF);
    request[0] = 36;
    // The fill also set the upper length bytes; cleared, they leave the length as 36, 0, 0, 0
    // before 32 mask bytes of 0xFF.
    request[1] = request[2] = request[3] = 0;
    return request;
}

bool oneChannelRequest(int channel, ChannelRequest &out)
{
    if (channel < 0 || channel > 255)
        return false;
    out.fill(0);
    out[0] = 36;
    // Channel 10 is bit 2 of byte 5 (value 0x04); channel 255 is bit 7 of byte 35, the last one.
    out[4 + channel / 8] = uint8_t(1u << (channel % 8));
    return true;
}

bool parsePageText(const std::string &text, Json::Value &out)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // Nesting past the limit is reported by an exception: bad text like any other.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception &) {
        return false;
    }
}

std::string writePageText(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

bool pageInteger(const Json::Value &value, int64_t &out)
{
    if (value.isNull()) {
        out = 0;
        return true;
    }
    if (value.isBool()) {
        out = value.asBool() ? 1 : 0;
        return true;
    }
    if (value.isInt64()) {
        out = value.asInt64();
        return true;
    }
    if (value.isUInt64()) {
        // Values above the signed range keep their bits, so 18446744073709551615 comes out as -1.
        out = int64_t(value.asUInt64());
        return true;
    }
    // A whole number written as a real (3.0) is that number; a fraction or one past 64 bits is none.
    if (value.isDouble()) {
        const double d = value.asDouble();
        // The bounds come first because casting a double outside the 64-bit range is undefined;
        // NaN fails them too.
        if (d > -9.2e18 && d < 9.2e18 && d == double(int64_t(d))) {
            out = int64_t(d);
            return true;
        }
    }
    return false;
}

bool pageMember(const Json::Value &object, const char *key, int64_t &out)
{
    if (object.isNull()) {
        out = 0;
        return true;
    }
    if (!object.isObject())
        return false;
    const Json::Value *member = object.find(key, key + std::strlen(key));
    if (!member) {
        out = 0;
        return true;
    }
    return pageInteger(*member, out);
}

void ElementList::append(const void *element)
{
    const uint8_t *p = static_cast<const uint8_t *>(element);
    // Growth may move the storage, so pointers taken earlier from at() or data() must not be used
    // after an append.
    m_bytes.insert(m_bytes.end(), p, p + m_size);
}

void ElementList::appendCallback(const void *element, void *user)
{
    if (element && user)
        static_cast<ElementList *>(user)->append(element);
}

std::string queryStatusAnswer(int netResult)
{
    if (netResult == KXNET_FAILED)
        return CParamBase::kErr;
    if (netResult == KXNET_NO_AUTHORITY)
        return CParamBase::kNoRight;
    return std::string();
}

int setStatusResult(int netResult)
{
    if (netResult == KXNET_NO_AUTHORITY)
        return CParamBase::kSaveNoRight;
    // Any status other than these two counts as saved.
    return netResult == KXNET_FAILED ? CParamBase::kSaveFailed : CParamBase::kSaveOk;
}

} // namespace kxwrap
