// Firmware upgrade, on a connection of its own; the image is kept in memory (and written to --upgrade-dump)
// and never executed. Kinds 3/6 (main 5139/729): the opening carries the parted file's head and entries,
// checked for a consistent entry table; the answer asks for the parts of --upgrade-mask with their byte
// count; chunks (sub 761, plain headers) follow, then the data end (763) and the checksum (762), which must
// equal the CRC and count of what arrived; then progress (764: 30, 60, 90) and done (765), or with
// --upgrade-flash the connection closed (drop) or left without a word (silent) after the first progress.
// Kinds 4/5 (5140): the whole file, the checksum, then a progress record per channel of the masks (word 0
// channels 0-31, word k of the extension channels 32k-32k+31), finished; with --upgrade-dump-dir each of
// those cameras' image is written there as ch<N>.bin. Kind 7 (730): the raw bytes and one final answer.
// Main 65007 answers counters for tests: {u32 openings, u32 bytes received, u32 checksum received, u32
// checksum computed}.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "transfers/TransferConfig.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace devsim {
namespace {

constexpr uint16_t kMainParted3 = 5139;
constexpr uint16_t kMainParted6 = 729;
constexpr uint16_t kMainWhole = 5140;
constexpr uint16_t kMainRaw = 730;
constexpr uint16_t kMainCounters = 65007;
constexpr uint16_t kSubChunk = 761;
constexpr uint16_t kSubChecksum = 762;
constexpr uint16_t kSubDataEnd = 763;
constexpr uint16_t kSubProgress = 764;
constexpr uint16_t kSubDone = 765;
constexpr uint16_t kResultFailed = 1;
constexpr size_t kHead = 276;
constexpr size_t kEntry = 92;
constexpr size_t kName = 256;

std::mutex g_lock;
uint32_t g_openings = 0, g_bytes = 0, g_crcReceived = 0, g_crcComputed = 0;

// The device's own CRC-32: reflected table, start 0, no final inversion.
uint32_t crc32(uint32_t crc, const uint8_t *data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

void writeImage(const std::string &path, const std::vector<uint8_t> &image)
{
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
}

void keep(const std::vector<uint8_t> &image, uint32_t crcReceived)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_bytes = uint32_t(image.size());
    g_crcReceived = crcReceived;
    g_crcComputed = crc32(0, image.data(), image.size());
    if (!transferConfig().upgradeDump.empty())
        writeImage(transferConfig().upgradeDump, image);
}

// The device ends while it writes its flash as --upgrade-flash says; false when it ends normally.
bool endDuringFlash(Connection &conn)
{
    const std::string &how = transferConfig().upgradeFlash;
    if (how.empty())
        return false;
    if (how == "silent") {
        // Reads (and drops) whatever comes until the client gives up and closes.
        Message ignored;
        while (conn.readMessage(ignored)) {
        }
    }
    return true;
}

Header reply(const Header &request, uint16_t sub)
{
    Header h = request;
    h.subType = sub;
    h.size = 0;
    return h;
}

// Chunks until the checksum; false when the connection ended or a message did not belong.
bool receiveChunks(Connection &conn, uint16_t mainType, std::vector<uint8_t> &image, Message &checksum)
{
    Message msg;
    while (conn.readMessage(msg)) {
        if (msg.head.mainType != mainType)
            return false;
        if (msg.head.subType == kSubChunk)
            image.insert(image.end(), msg.payload.begin(), msg.payload.end());
        else if (msg.head.subType == kSubChecksum) {
            checksum = msg;
            return msg.payload.size() >= 4;
        } else if (msg.head.subType != kSubDataEnd)
            return false;
    }
    return false;
}

bool handleParted(Connection &conn, const Message &msg)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_openings;
    }
    const std::vector<uint8_t> &p = msg.payload;
    const size_t count = p.size() >= 4 + kHead ? get32(p.data() + 4 + 12) : 0;
    if (p.size() < 4 + kHead + kName || p.size() != 4 + kHead + count * kEntry + kName)
        return conn.answer(msg.head, kResultFailed, {});
    if (transferConfig().upgradeResult)
        return conn.answer(msg.head, transferConfig().upgradeResult, {});
    const uint32_t mask = transferConfig().upgradeMask;
    uint32_t wanted = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *entry = p.data() + 4 + kHead + i * kEntry;
        if (mask & (1u << (get32(entry + 16) % 32)))
            wanted += get32(entry + 12);
    }
    std::vector<uint8_t> answer;
    append32(answer, mask);
    append32(answer, wanted);
    if (!conn.answer(msg.head, 0, answer))
        return false;
    std::vector<uint8_t> image;
    Message checksum;
    if (!receiveChunks(conn, msg.head.mainType, image, checksum))
        return false;
    keep(image, get32(checksum.payload.data()));
    const bool whole =
        image.size() == wanted && get32(checksum.payload.data()) == crc32(0, image.data(), image.size());
    if (!conn.answer(checksum.head, whole ? 0 : kResultFailed, {1}) || !whole)
        return false;
    for (uint8_t percent : {30, 60, 90})
        if (!conn.answer(reply(checksum.head, kSubProgress), 0, {percent}) || endDuringFlash(conn))
            return false;
    conn.answer(reply(checksum.head, kSubDone), 0, {});
    return false;
}

bool handleWhole(Connection &conn, const Message &msg)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_openings;
    }
    const std::vector<uint8_t> &p = msg.payload;
    if (p.size() != 304)
        return conn.answer(msg.head, kResultFailed, {});
    if (transferConfig().upgradeResult)
        return conn.answer(msg.head, transferConfig().upgradeResult, {});
    const uint32_t size = get32(p.data() + 4);
    std::vector<uint32_t> masks{get32(p.data() + 8)};
    for (int k = 1; k < 8; ++k)
        masks.push_back(get32(p.data() + 272 + 4 * k));
    if (!conn.answer(msg.head, 0, {}))
        return false;
    std::vector<uint8_t> image;
    Message checksum;
    if (!receiveChunks(conn, msg.head.mainType, image, checksum))
        return false;
    keep(image, get32(checksum.payload.data()));
    const bool whole =
        image.size() == size && get32(checksum.payload.data()) == crc32(0, image.data(), image.size());
    if (!conn.answer(checksum.head, whole ? 0 : kResultFailed, {1}) || !whole)
        return false;
    // One record {u32 12, u32 channel, byte finished, 3 bytes} per channel of the masks, all finished.
    std::vector<uint8_t> records;
    const std::string &dumpDir = transferConfig().upgradeDumpDir;
    for (uint32_t word = 0; word < masks.size(); ++word)
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (masks[word] & (1u << bit)) {
                append32(records, 12);
                append32(records, word * 32 + bit);
                append32(records, 1);
                if (!dumpDir.empty())
                    writeImage(dumpDir + "/ch" + std::to_string(word * 32 + bit) + ".bin", image);
            }
    conn.answer(reply(checksum.head, kSubProgress), 0, records);
    return false;
}

bool handleRaw(Connection &conn, const Message &msg)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_openings;
    }
    const std::vector<uint8_t> &p = msg.payload;
    if (p.size() != 328 || get32(p.data()) != 328)
        return conn.answer(msg.head, kResultFailed, {});
    if (transferConfig().upgradeResult)
        return conn.answer(msg.head, transferConfig().upgradeResult, {});
    const uint32_t size = get32(p.data() + 8 + 32 + kName);
    if (!conn.answer(msg.head, 0, {}))
        return false;
    std::vector<uint8_t> image(size);
    if (size && !conn.readExact(image.data(), size))
        return false;
    keep(image, crc32(0, image.data(), image.size()));
    conn.answer(msg.head, 0, {});
    return false;
}

bool handleCounters(Connection &conn, const Message &msg)
{
    std::vector<uint8_t> answer;
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t v : {g_openings, g_bytes, g_crcReceived, g_crcComputed})
        append32(answer, v);
    return conn.answer(msg.head, 0, answer);
}

} // namespace

std::vector<Route> upgradeRoutes()
{
    return {{kMainParted3, handleParted},
            {kMainParted6, handleParted},
            {kMainWhole, handleWhole},
            {kMainRaw, handleRaw},
            {kMainCounters, handleCounters}};
}

} // namespace devsim
