// The one reader of request JSON: typed keys, defaults for missing or null ones, and a refusal (rather than
// a guess or an exception) for values of another type.
#pragma once
#include <json/value.h>

#include <cstdint>
#include <string>

namespace kxwrap {

class CJsonRequest
{
public:
    /** False for text that does not parse, nests too deep, or is not an object. NULL is refused too. */
    bool parse(const char *text);

    /** Each read answers the key's default (empty, 0, false) when it is missing or null; a value of another
     *  type also answers the default and makes valid() false. */
    std::string text(const char *key);
    int32_t integer(const char *key);
    uint32_t unsignedValue(const char *key);
    bool flag(const char *key);
    /** A text, or the decimal text of an unsigned number. */
    std::string textOrNumber(const char *key);
    /** The array under key, or null when missing or null; another type makes valid() false. */
    const Json::Value *array(const char *key);
    /** Any number, as a float. */
    float number(const char *key);
    /** The key is present and not null. */
    bool has(const char *key) const;

    /** Every read so far found a value of its type (or none). */
    bool valid() const { return m_valid; }

private:
    const Json::Value *member(const char *key, Json::ValueType type);

    Json::Value m_root;
    bool m_valid = true;
};

/** Writes value with the library's default stream-writer settings. */
std::string writeJson(const Json::Value &value);

} // namespace kxwrap
