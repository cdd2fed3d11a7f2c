// Firmware upgrade against a devsim child: a crafted parted file whose parts devsim asks for by mask, the
// checksum compared with python3-crcmod, the whole-file and raw kinds, files refused before any connection,
// refusals, a device that ends while it writes its flash, and a stop in the middle of the transfer.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "MediaFixtures.h"
#include "transfers/DevRemoteUpgrade.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

constexpr int kWaitMs = 30000;

// The mask has 32 bits, while an id may be larger; the bit is found modulo 32, so id 37 answers to
// bit 5.
struct Part
{
    uint32_t id;
    uint32_t length;
};

// A parted file: a 276-byte head, the entries, then each part's bytes; the checksum at 4 fits unless spoiled.
std::vector<uint8_t> partedFile(const std::vector<Part> &parts, std::vector<std::vector<uint8_t>> &data)
{
    // The entry count is at offset 12 of the head, and each entry takes 92 bytes. With two parts
    // the table ends at 276 + 184 = 460, where the first part's bytes start.
    std::vector<uint8_t> file = pattern(276, 3);
    put32(file.data() + 12, uint32_t(parts.size()));
    file.resize(276 + parts.size() * 92, 0);
    data.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        // The caller gets a copy of each part, to compare with what devsim received.
        data.push_back(pattern(parts[i].length, uint32_t(i + 10)));
        // Computed anew in each round and used before the insert below, which may move the buffer
        // and leave this pointer dangling.
        uint8_t *entry = file.data() + 276 + i * 92;
        // The current size is the part's offset only because its bytes have not been appended yet.
        // Two parts of 4000 bytes land at 460 and 4460.
        put32(entry + 8, uint32_t(file.size()));
        put32(entry + 12, parts[i].length);
        put32(entry + 16, parts[i].id);
        file.insert(file.end(), data.back().begin(), data.back().end());
    }
    // Comes last because it covers the finished table and all parts. The four checksum bytes at
    // offset 4 are left out by chaining two runs, bytes 0 to 3 and then 8 to the end.
    uint32_t crc = kxnet::upgradeCrc(0, file.data(), 4);
    crc = kxnet::upgradeCrc(crc, file.data() + 8, file.size() - 8);
    put32(file.data() + 4, crc);
    return file;
}

// CRC-32 of a file computed by python3-crcmod with the device's parameters.
uint32_t crcmodOf(const std::string &path)
{
    // An implementation independent of the library's. Start value and final xor are both 0 here,
    // unlike the common CRC-32, which uses all ones for both.
    std::string out;
    const int rc = kxtest::runProgram(
        {"/usr/bin/python3", "-c",
         "import crcmod,sys; f=crcmod.mkCrcFun(0x104C11DB7, initCrc=0, rev=True, xorOut=0); "
         "print(f(open(sys.argv[1],'rb').read()))",
         path},
        &out);
    // stoul stops at the newline that print adds. A failed run yields all ones, so that the
    // comparison in the test fails.
    return rc == 0 ? uint32_t(std::stoul(out)) : 0xFFFFFFFFu;
}

// param is a plain number for most statuses, but for KXNetMsgRemoteUpgradeIPCPercent it is the
// address of a record, whose 9 bytes are kept in record.
struct Report
{
    uint32_t status;
    uintptr_t param;
    std::vector<uint8_t> record;
};

class UpgradeClient
{
public:
    static void onStatus(uint32_t status, uintptr_t param, void *user)
    {
        auto *self = static_cast<UpgradeClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        if (self->stopped)
            ++self->afterStop;
        Report r{status, param, {}};
        // The record is copied inside the callback, so the tests do not depend on how long the
        // memory behind param lives.
        if (status == KXNetMsgRemoteUpgradeIPCPercent) {
            const auto *p = reinterpret_cast<const uint8_t *>(param);
            r.record.assign(p, p + 9);
        }
        self->reports.push_back(r);
        self->m_changed.notify_all();
    }
    // Searches all reports from the first, so a status that arrived before the call counts too.
    // For the same reason reports has to be cleared between two runs in one test.
    bool waitFor(uint32_t status)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] {
            for (const Report &r : reports)
                if (r.status == status)
                    return true;
            return false;
        });
    }
    // Returns a copy made under the lock, so it can be called while a job is still reporting.
    std::vector<uint32_t> statuses()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<uint32_t> out;
        for (const Report &r : reports)
            out.push_back(r.status);
        return out;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Report> reports;
    bool stopped = false;
    int afterStop = 0;
};

class Upgrade : public testing::Test
{
protected:
    void givenDevice(const char *personality, std::vector<std::string> extra = {})
    {
        // devsim writes the bytes it receives to this file, which the tests compare with what
        // should have been sent.
        std::vector<std::string> args{"--upgrade-dump", dir.file("received.bin")};
        args.insert(args.end(), extra.begin(), extra.end());
        session = std::make_unique<DeviceSession>(simArgs(personality, args));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    // Runs an upgrade of file (written to disk) to its one final status.
    void upgrade(const std::vector<uint8_t> &file, uint32_t kind, uint32_t final, uint32_t chnMask = 0)
    {
        kxtest::writeFile(dir.file("firmware.bin"), file);
        KXNetRemoteUpgradeParam p{};
        // Kept in a named variable because the parameter block stores only the pointer, which has
        // to stay valid while the job is used.
        const std::string path = dir.file("firmware.bin");
        p.file_path = path.c_str();
        p.callback = &UpgradeClient::onStatus;
        p.user_param = &client;
        p.kind = kind;
        p.chn_mask = chnMask;
        KXNetRemoteUpgradeHandle job = KXNetStartRemoteUpgradeEx(session->handle, &p);
        ASSERT_NE(job, nullptr);
        // Not an ASSERT, so the job is still stopped when the status does not come. This only
        // shows that the status arrived; callers check for themselves that nothing else did.
        EXPECT_TRUE(client.waitFor(final));
        KXNetStopRemoteUpgrade(&job);
        EXPECT_EQ(job, nullptr);
    }
    // devsim's counters: openings, bytes received, checksum received, checksum computed.
    std::vector<uint32_t> counters()
    {
        auto answer = std::make_unique<kxnet::MsgBuf>();
        kxnet::MsgHeadWrap head;
        head.mainType = 65007;
        head.seq = kxnet::MsgHeadWrap::nextSeq();
        std::shared_ptr<kxnet::DevConnection> connection = session->connection();
        // Four 32-bit counters need 16 bytes; a failed or shorter answer gives an empty list.
        if (!connection || !connection->request(head, nullptr, *answer, 10000) || answer->head.size < 16)
            return {};
        const uint8_t *p = answer->payload();
        return {get32(p), get32(p + 4), get32(p + 8), get32(p + 12)};
    }

    kxtest::TempDir dir;
    std::unique_ptr<DeviceSession> session;
    UpgradeClient client;
};

TEST_F(Upgrade, APartedFileSendsTheMasksPartsWithAMatchingChecksum)
{
    givenDevice("srp", {"--upgrade-mask", "0x24"}); // parts 2 and 5
    std::vector<std::vector<uint8_t>> data;
    // Ids 0 and 3 are not in the mask, so their 9000 and 100 bytes must not be sent. What remains
    // is 20000 + 5001 = 25001 bytes, without head or table.
    const std::vector<uint8_t> file = partedFile({{0, 9000}, {2, 20000}, {3, 100}, {37, 5001}}, data);
    upgrade(file, 3, KXNetMsgRemoteUpgradeOK);

    std::vector<uint8_t> expected = data[1];
    expected.insert(expected.end(), data[3].begin(), data[3].end()); // id 37 is bit 5
    ASSERT_EQ(kxtest::readFile(dir.file("received.bin")), expected);
    const std::vector<uint32_t> c = counters();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], 1u);
    EXPECT_EQ(c[1], uint32_t(expected.size()));
    // The checksum sent has to equal the one devsim computed; comparing it with crcmod as well
    // rules out that both sides are wrong in the same way.
    EXPECT_EQ(c[2], c[3]);
    EXPECT_EQ(c[2], crcmodOf(dir.file("received.bin")));

    // Sent percents rise to 100 once; then the device writes its flash and reports its own; one outcome.
    std::vector<uint32_t> tail;
    uint32_t last = 0;
    int hundreds = 0;
    // The same percent status is used for sending and for flashing. The flash notice separates
    // them, and reports after it go to tail.
    bool flashing = false;
    for (const Report &r : client.reports) {
        if (r.status == MsgRemoteUpgradeWriteFlashInProgress)
            flashing = true;
        else if (r.status == KXNetMsgRemoteUpgradePercent && !flashing) {
            // Strictly rising, and since last starts at 0 the first percent must be above 0.
            EXPECT_GT(r.param, last);
            last = uint32_t(r.param);
            hundreds += r.param == 100 ? 1 : 0;
        } else
            tail.push_back(uint32_t(r.param));
    }
    EXPECT_EQ(hundreds, 1);
    // Holds the three flash percents and the 0 that comes with the final OK. Any other status
    // before or after the flash notice would land here too and break the comparison.
    EXPECT_EQ(tail, (std::vector<uint32_t>{30, 60, 90, 0}));
    EXPECT_EQ(client.statuses().back(), uint32_t(KXNetMsgRemoteUpgradeOK));
    EXPECT_EQ(client.afterStop, 0);
}

TEST_F(Upgrade, FilesTheDeviceCannotTakeAreRefusedBeforeAnyConnection)
{
    givenDevice("plain");
    std::vector<std::vector<uint8_t>> data;
    const std::vector<uint8_t> good = partedFile({{0, 4000}, {1, 4000}}, data);
    struct Case
    {
        const char *why;
        std::vector<uint8_t> file;
        uint32_t kind;
        uint32_t status;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> f = good;
    // Byte 300 is byte 24 of the first entry, outside its offset, length and id fields, so nothing
    // but the checksum is wrong.
    f[300] ^= 1;
    cases.push_back({"a checksum that does not match", f, 3, KXNetMsgRemoteUpgradeInvalidFile});
    f = good;
    put32(f.data() + 12, 0x7FFFFFFF);
    cases.push_back({"an entry count beyond the file", f, 6, KXNetMsgRemoteUpgradeInvalidFile});
    f = good;
    // The length of the second entry. Added to its offset 4460 in 32 bits it wraps to 4204, which
    // would look as if it lay inside the 8460-byte file.
    put32(f.data() + 276 + 92 + 12, 0xFFFFFF00);
    cases.push_back({"a part length beyond the file", f, 3, KXNetMsgRemoteUpgradeInvalidFile});
    f = good;
    // The offset of the first entry. With its length of 4000 the 32-bit sum wraps to 3984, again a
    // value inside the file.
    put32(f.data() + 276 + 8, 0xFFFFFFF0);
    cases.push_back({"a part offset beyond the file", f, 3, KXNetMsgRemoteUpgradeInvalidFile});
    cases.push_back(
        {"shorter than a head", std::vector<uint8_t>(100, 1), 3, KXNetMsgRemoteUpgradeInvalidFile});
    // From here on the file itself is good; the kind, or the camera mask left at 0, is the reason
    // for refusal.
    cases.push_back({"kind 2", good, 2, KXNetMsgRemoteUpgradeClosed});
    cases.push_back({"kind 8", good, 8, KXNetMsgRemoteUpgradeClosed});
    cases.push_back({"a camera upgrade of no camera", good, 4, KXNetMsgRemoteUpgradeClosed});
    cases.push_back({"a camera upgrade of no camera, kind 5", good, 5, KXNetMsgRemoteUpgradeClosed});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The previous case often ends with the same status, which would satisfy the wait before
        // this job has reported.
        client.reports.clear();
        upgrade(c.file, c.kind, c.status);
        EXPECT_EQ(client.statuses(), std::vector<uint32_t>{c.status});
    }
    // devsim counted no opening for any of the cases above, so they were settled on this side.
    EXPECT_EQ(counters()[0], 0u);

    client.reports.clear();
    KXNetRemoteUpgradeParam p{};
    // Set up by hand because upgrade() would create the file. A path that cannot be read still
    // gives a job, which reports the failure; a null path gives no job at all.
    const std::string missing = dir.file("missing.bin");
    p.file_path = missing.c_str();
    p.callback = &UpgradeClient::onStatus;
    p.user_param = &client;
    p.kind = 7;
    KXNetRemoteUpgradeHandle job = KXNetStartRemoteUpgradeEx(session->handle, &p);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(client.waitFor(KXNetMsgRemoteUpgradeReadFileFail));
    KXNetStopRemoteUpgrade(&job);
    EXPECT_EQ(client.statuses(), std::vector<uint32_t>{KXNetMsgRemoteUpgradeReadFileFail});
    p.file_path = nullptr;
    EXPECT_EQ(KXNetStartRemoteUpgradeEx(session->handle, &p), nullptr);
}

TEST_F(Upgrade, ARefusedOpeningReportsItsStatusAndSendsNothing)
{
    givenDevice("plain", {"--upgrade-result", "63"});
    std::vector<std::vector<uint8_t>> data;
    upgrade(partedFile({{0, 4000}}, data), 3, KXNetMsgRemoteUpgradeVerSame);
    EXPECT_EQ(client.statuses(), std::vector<uint32_t>{KXNetMsgRemoteUpgradeVerSame});
    const std::vector<uint32_t> c = counters();
    ASSERT_EQ(c.size(), 4u);
    // The opening did reach the device, but no file data followed it.
    EXPECT_EQ(c[0], 1u);
    EXPECT_EQ(c[1], 0u);
}

// Only the device's done notice says the firmware is in; a connection that ends before it, or a device that
// falls silent, ends the job as closed.
TEST_F(Upgrade, ADeviceThatEndsWhileWritingItsFlashIsNoSuccess)
{
    TimeScale scale(20); // the 30 s wait for the device's next word becomes 1.5 s
    std::vector<std::vector<uint8_t>> data;
    const std::vector<uint8_t> file = partedFile({{0, 6000}, {1, 3000}}, data);
    for (const char *flash : {"drop", "silent"}) {
        givenDevice("plain", {"--upgrade-flash", flash});
        // Both kinds run on the same session, so a job that ended as closed must leave the session
        // usable for the next one.
        for (uint32_t kind : {3u, 6u}) {
            SCOPED_TRACE(std::string(flash) + ", kind " + std::to_string(kind));
            client.reports.clear();
            upgrade(file, kind, KXNetMsgRemoteUpgradeClosed);
            const std::vector<uint32_t> s = client.statuses();
            // Guards the indexes counted back from the end below, which would wrap around on a
            // shorter list.
            ASSERT_GE(s.size(), 3u);
            EXPECT_EQ(s[s.size() - 3], uint32_t(MsgRemoteUpgradeWriteFlashInProgress));
            EXPECT_EQ(client.reports[s.size() - 2].param, 30u) << "the device's first progress";
            EXPECT_EQ(s.back(), uint32_t(KXNetMsgRemoteUpgradeClosed));
            EXPECT_EQ(std::count(s.begin(), s.end(), uint32_t(KXNetMsgRemoteUpgradeOK)), 0);
        }
    }
}

TEST_F(Upgrade, WholeAndRawKindsDeliverTheFile)
{
    givenDevice("scramble");
    const std::vector<uint8_t> file = pattern(50000, 77);
    // Mask 0x5 has bits 0 and 2 set, so progress is expected for channels 0 and 2, one record
    // each.
    upgrade(file, 4, KXNetMsgRemoteUpgradeOK, 0x5);
    EXPECT_EQ(kxtest::readFile(dir.file("received.bin")), file);
    std::vector<uint32_t> channels;
    for (const Report &r : client.reports)
        if (r.status == KXNetMsgRemoteUpgradeIPCPercent) {
            // The channel number is at offset 4 of the 9-byte record, with a single byte behind it
            // at offset 8.
            channels.push_back(get32(r.record.data() + 4));
            EXPECT_EQ(r.record[8], 1);
        }
    EXPECT_EQ(channels, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(counters()[2], crcmodOf(dir.file("received.bin")));

    // Without this the OK of the first run would end the wait of the second at once.
    client.reports.clear();
    const std::vector<uint8_t> raw = pattern(30000, 5);
    upgrade(raw, 7, KXNetMsgRemoteUpgradeOK);
    // Equality with the raw bytes alone also shows that the second transfer replaced the earlier
    // dump instead of being appended to it.
    EXPECT_EQ(kxtest::readFile(dir.file("received.bin")), raw);
    EXPECT_EQ(client.statuses().back(), uint32_t(KXNetMsgRemoteUpgradeOK));
}

TEST_F(Upgrade, AStopInTheMiddleEndsTheJobWithoutFurtherCallbacks)
{
    givenDevice("plain");
    kxtest::writeFile(dir.file("firmware.bin"), pattern(4096 * 400, 9));
    KXNetRemoteUpgradeParam p{};
    const std::string path = dir.file("firmware.bin");
    p.file_path = path.c_str();
    p.callback = &UpgradeClient::onStatus;
    p.user_param = &client;
    p.kind = 7;
    p.delay = 20; // 400 chunks: eight seconds
    KXNetRemoteUpgradeHandle job = KXNetStartRemoteUpgradeEx(session->handle, &p);
    ASSERT_NE(job, nullptr);
    // Waiting for the first percent places the stop inside the transfer rather than in the
    // opening, with most of the eight seconds still to go.
    ASSERT_TRUE(client.waitFor(KXNetMsgRemoteUpgradePercent));
    KXNetStopRemoteUpgrade(&job);
    {
        std::lock_guard<std::mutex> guard(client.m_lock);
        client.stopped = true;
    }
    // Neither a success nor a closed status may appear: a job stopped by its owner reports no
    // outcome.
    for (uint32_t s : client.statuses())
        EXPECT_EQ(s, uint32_t(KXNetMsgRemoteUpgradePercent));
}

} // namespace
