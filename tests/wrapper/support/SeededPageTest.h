// The fixture of the page tests that seed a page's elements in devsim's store with every byte different,
// set the bytes a case is about before devsim starts, and check the page's answers and saves against the
// bytes stored, so that a field read or written one place too far shows.
#pragma once
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kxwrap_test {

inline Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

/** The little-endian 16-bit word v at; a negative v as its two's complement. */
inline void put16(Bytes &b, size_t at, int v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

/** A rule's corners as the pages answer and take them. */
inline Json::Value corners(int x1, int y1, int x2, int y2)
{
    Json::Value c;
    c["x1"] = x1;
    c["y1"] = y1;
    c["x2"] = x2;
    c["y2"] = y2;
    return c;
}

class SeededPageTest : public ::testing::Test
{
protected:
    /** Seeds number with channels elements and lets edit change each one's bytes (its index, its bytes). */
    void seedEdited(uint32_t number, int channels, const std::function<void(int, Bytes &)> &edit)
    {
        store.seed(number, channels);
        Json::Value all = device.store();
        Json::Value &elements = all["params"][std::to_string(number)]["elements"];
        for (Json::ArrayIndex ch = 0; ch < elements.size(); ++ch) {
            Bytes bytes = bytesOf(elements[ch].asString());
            edit(int(ch), bytes);
            elements[ch] = hexOf(bytes);
        }
        device.writeStore(compact(all));
    }
    /** Element channel of number as the store holds it now. */
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    /** The page's answer for type (900 with data); null when the query fails, which fails the test unless
     *  result takes its code. */
    Json::Value query(uint32_t number, int type = 1000, const std::string &data = {}, int *result = nullptr)
    {
        Json::Value request;
        request["message"] = number;
        request["type"] = type;
        if (type == 900)
            request["data"] = data;
        std::vector<char> buffer(1 << 18, '#');
        const int r =
            kx_query_param(device.handle(), compact(request).c_str(), buffer.data(), int(buffer.size()));
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, KX_OK) << compact(request);
        return r == KX_OK ? parseJson(buffer.data()) : Json::Value();
    }
    int save(uint32_t number, const Json::Value &entries)
    {
        return savePage(device.handle(), number, entries);
    }

    LoggedInDevice device;
    const ParamStoreTool store{device};
};

} // namespace kxwrap_test
