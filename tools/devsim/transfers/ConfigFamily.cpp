// Configuration export (main 415) and import (414), each on a connection of its own. The configuration is
// the parameter store's JSON file, carried in the block {u32 total, u32 data length, 32-byte text, data}
// both ways: an export answers the store's bytes in it (the text the store file's name; the data length what
// `--export-length` says when given); an import's opening is answered, then the import block must come with
// the opening's seq and hold a JSON object of the store's sections, which then replaces the store. Openings
// and blocks go to the request log. Main 65006 answers counters for tests: {u32 import openings, u32 import
// blocks received, u32 imports stored, u32 import connections ended}.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "params/ParamStore.h"
#include "transfers/TransferConfig.h"

#include <json/reader.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace devsim {
namespace {

constexpr uint16_t kMainExport = 415;
constexpr uint16_t kMainImport = 414;
constexpr uint16_t kMainCounters = 65006;
constexpr uint16_t kResultFailed = 1;
constexpr uint32_t kImportHead = 40;

std::atomic<uint32_t> g_openings{0}, g_blocks{0}, g_stored{0}, g_ended{0};

// Counts the import connections that ended, whichever way.
struct EndCount
{
    ~EndCount() { ++g_ended; }
};

std::vector<uint8_t> storeBytes()
{
    std::ifstream in(paramConfig().storePath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> exportBlock()
{
    const std::vector<uint8_t> data = storeBytes();
    std::vector<uint8_t> block;
    append32(block, uint32_t(kImportHead + data.size()));
    const int64_t claimed = transferConfig().exportLength;
    append32(block, uint32_t(claimed >= 0 ? uint64_t(claimed) : data.size()));
    const std::string &path = paramConfig().storePath;
    const std::string name = path.substr(path.rfind('/') + 1).substr(0, 31);
    block.insert(block.end(), name.begin(), name.end());
    block.resize(kImportHead, 0);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

// A configuration is taken only when it is a JSON object of the store's own sections.
bool validConfiguration(const std::string &text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject())
        return false;
    static const std::set<std::string> kSections{"params", "defaults", "raw", "pages"};
    for (const std::string &name : root.getMemberNames())
        if (!kSections.count(name) || !root[name].isObject())
            return false;
    return true;
}

bool storeConfiguration(const std::string &text)
{
    const std::string &path = paramConfig().storePath;
    const std::string tmp = path + ".import";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0 && ParamStore::instance().open(path);
}

bool handleExport(Connection &conn, const Message &msg)
{
    logRequest(msg);
    if (transferConfig().exportResult)
        return conn.answer(msg.head, transferConfig().exportResult, {});
    if (paramConfig().storePath.empty())
        return conn.answer(msg.head, kResultFailed, {});
    conn.answer(msg.head, 0, exportBlock());
    return false;
}

bool handleImport(Connection &conn, const Message &msg)
{
    ++g_openings;
    const EndCount counted;
    logRequest(msg);
    const uint16_t refusal = transferConfig().exportResult     ? transferConfig().exportResult
                             : paramConfig().storePath.empty() ? kResultFailed
                                                               : 0;
    if (!conn.answer(msg.head, refusal, {}))
        return false;
    Message block;
    while (conn.readMessage(block)) {
        ++g_blocks;
        logRequest(block);
        if (refusal)
            continue; // counted: a client must not send after a refusal
        const std::vector<uint8_t> &p = block.payload;
        const bool framed = block.head.mainType == kMainImport && block.head.seq == msg.head.seq &&
                            p.size() >= kImportHead && get32(p.data()) == p.size() &&
                            get32(p.data() + 4) == p.size() - kImportHead;
        const std::string text(p.begin() + (framed ? kImportHead : 0), p.end());
        const bool stored = framed && validConfiguration(text) && storeConfiguration(text);
        g_stored += stored ? 1 : 0;
        conn.answer(block.head, stored ? 0 : kResultFailed, {});
        return false;
    }
    return false;
}

bool handleCounters(Connection &conn, const Message &msg)
{
    std::vector<uint8_t> answer;
    for (uint32_t v : {g_openings.load(), g_blocks.load(), g_stored.load(), g_ended.load()})
        append32(answer, v);
    return conn.answer(msg.head, 0, answer);
}

} // namespace

std::vector<Route> configRoutes()
{
    return {{kMainExport, handleExport}, {kMainImport, handleImport}, {kMainCounters, handleCounters}};
}

} // namespace devsim
