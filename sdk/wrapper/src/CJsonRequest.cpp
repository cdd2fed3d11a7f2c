/*
 * Turns a request text into one JSON object and gives out its values by key and type. A caller
 * parses first, then reads its keys, and asks valid() after the last read, since a refused value
 * only shows there. The typed reads go through member(), which does the lookup and is the one
 * place that clears the flag. writeJson() is the way back to text and shares no state with the
 * reader.
 */
#include "CJsonRequest.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <memory>

namespace kxwrap {

bool CJsonRequest::parse(const char *text)
{
    // Resetting both lets one reader take several requests. A refused text leaves valid() true, so
    // only the result of parse() tells of it.
    m_root = Json::Value();
    m_valid = true;
    if (!text)
        return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const size_t length = std::strlen(text);
    // jsoncpp reports a nesting past its stack limit by throwing; that is bad input like any other.
    try {
        if (!reader->parse(text, text + length, &m_root, &errors))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    return m_root.isObject();
}

const Json::Value *CJsonRequest::member(const char *key, Json::ValueType type)
{
    // jsoncpp's find() fails an assertion on an array or plain value, and a refused text such as
    // [1] leaves just that in the root.
    const Json::Value *value = m_root.isObject() ? m_root.find(key, key + std::strlen(key)) : nullptr;
    if (!value || value->isNull())
        return nullptr;
    // jsoncpp converts a fraction to a whole number by cutting it; a request that means 2.5 is not 2.
    const bool wholeNumber = type == Json::intValue || type == Json::uintValue;
    // jsoncpp also "converts" numbers and booleans to text; a text key takes a text only.
    const bool wrongText = type == Json::stringValue && !value->isString();
    // For a whole-number key 2.0 passes as 2 and true as 1, while 2.5 and "2" are refused.
    if (wrongText || !value->isConvertibleTo(type) || (wholeNumber && value->isDouble() && !value->isIntegral())) {
        m_valid = false;
        return nullptr;
    }
    return value;
}

bool CJsonRequest::has(const char *key) const
{
    const Json::Value *value = m_root.isObject() ? m_root.find(key, key + std::strlen(key)) : nullptr;
    return value && !value->isNull();
}

std::string CJsonRequest::text(const char *key)
{
    const Json::Value *value = member(key, Json::stringValue);
    return value ? value->asString() : std::string();
}

int32_t CJsonRequest::integer(const char *key)
{
    const Json::Value *value = member(key, Json::intValue);
    return value ? value->asInt() : 0;
}

uint32_t CJsonRequest::unsignedValue(const char *key)
{
    const Json::Value *value = member(key, Json::uintValue);
    return value ? value->asUInt() : 0;
}

bool CJsonRequest::flag(const char *key)
{
    const Json::Value *value = member(key, Json::booleanValue);
    return value ? value->asBool() : false;
}

std::string CJsonRequest::textOrNumber(const char *key)
{
    // The number 15 gives "15"; -1 or 7.5 is refused by the unsigned read, which gives "0" and
    // makes valid() false.
    const Json::Value *value = m_root.isObject() ? m_root.find(key, key + std::strlen(key)) : nullptr;
    if (value && value->isNumeric())
        return std::to_string(unsignedValue(key));
    return text(key);
}

const Json::Value *CJsonRequest::array(const char *key)
{
    return member(key, Json::arrayValue);
}

float CJsonRequest::number(const char *key)
{
    const Json::Value *value = member(key, Json::realValue);
    return value ? value->asFloat() : 0.0f;
}

std::string writeJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

} // namespace kxwrap
