// Configuration export and import against a devsim child whose parameter store is a file of the test, and the
// push connections that send one block instead of logging in.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "../support/Eventually.h"
#include "MediaFixtures.h"
#include "transfers/CConfigTransfer.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

// The export test compares this text with the exported data byte for byte, the closing newline
// included, so the device has to hand the file over as it stands.
const char kStore[] = "{\"pages\": {\"clock\": {\"ShowClock\": true}}, \"raw\": {}}\n";

// Gathers what an export delivers. Its address travels as the user pointer of the export
// parameters and comes back as the callback's last argument; calls stays 0 when an export is
// refused.
struct ExportSink
{
    // Copies the bytes during the call, so the checks afterwards don't depend on the library's
    // buffer. A further call with data would replace the bytes, not append to them.
    static void onData(const void *data, uint32_t size, void *user)
    {
        auto *self = static_cast<ExportSink *>(user);
        ++self->calls;
        self->isNull = data == nullptr;
        if (data)
            self->bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
    }
    int calls = 0;
    bool isNull = false;
    std::vector<uint8_t> bytes;
};

// Builds a block as the import call expects it: total at 0, text length at 4, file name at 8, then
// the text after the fixed head. For "{}" the length word is 2 and the block is two bytes longer
// than the head. The zero fill also ends and pads the name.
std::vector<uint8_t> importBlock(const std::string &text, uint32_t wrongTotal = 0)
{
    std::vector<uint8_t> block(KXNET_IMPORT_HEAD_SIZE + text.size(), 0);
    put32(block.data(), wrongTotal); // the client writes the total itself
    put32(block.data() + 4, uint32_t(text.size()));
    std::memcpy(block.data() + 8, "config.json", 11);
    std::memcpy(block.data() + KXNET_IMPORT_HEAD_SIZE, text.data(), text.size());
    return block;
}

std::string asText(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// An exported block's data, checked against its head: total, data length and the store file's name.
std::string exportedData(const std::vector<uint8_t> &block)
{
    // The name field is compared together with its padding: ten characters and 22 zero bytes. With
    // the two length words before it, the head must therefore be 40 bytes long.
    std::string name(32, '\0');
    name.replace(0, 10, "store.json");
    // The size test stands first because the reads and iterators after it need a whole head; an
    // empty sink ends here and yields the marker text, which a failing comparison then prints.
    if (block.size() < KXNET_IMPORT_HEAD_SIZE || get32(block.data()) != block.size() ||
        get32(block.data() + 4) != block.size() - KXNET_IMPORT_HEAD_SIZE ||
        std::string(block.begin() + 8, block.begin() + KXNET_IMPORT_HEAD_SIZE) != name)
        return "(not an export block)";
    return std::string(block.begin() + KXNET_IMPORT_HEAD_SIZE, block.end());
}

class ConfigTransfer : public testing::Test
{
protected:
    // Puts the store file in place before the device starts, since its path goes along on the
    // command line, and returns once the login has succeeded.
    void givenDevice(std::vector<std::string> extra = {})
    {
        store = dir.file("store.json");
        // The length comes from strlen, so the terminating zero stays out of the file; otherwise
        // the exported text would be one byte longer than kStore.
        kxtest::writeFile(store, std::vector<uint8_t>(kStore, kStore + std::strlen(kStore)));
        std::vector<std::string> args{"--param-store", store};
        args.insert(args.end(), extra.begin(), extra.end());
        session = std::make_unique<DeviceSession>(simArgs("srp", args));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    // devsim's import counters: openings, blocks received, stored, connections ended.
    std::vector<uint32_t> importCounters()
    {
        auto answer = std::make_unique<kxnet::MsgBuf>();
        kxnet::MsgHeadWrap head;
        head.mainType = 65006;
        head.seq = kxnet::MsgHeadWrap::nextSeq();
        std::shared_ptr<kxnet::DevConnection> connection = session->connection();
        // An answer under 16 bytes doesn't hold all four words. A failed request also gives an
        // empty list, which a polling caller sees as "not yet equal".
        if (!connection || !connection->request(head, nullptr, *answer, 10000) || answer->head.size < 16)
            return {};
        const uint8_t *p = answer->payload();
        return {get32(p), get32(p + 4), get32(p + 8), get32(p + 12)};
    }

    // Members are destroyed in reverse order, so the session goes before the directory that holds
    // its device's store.
    kxtest::TempDir dir;
    std::string store;
    std::unique_ptr<DeviceSession> session;
};

TEST_F(ConfigTransfer, ExportHandsOverTheDevicesStore)
{
    givenDevice();
    ExportSink sink;
    KXNetExportBackupParam p{&sink, &ExportSink::onData};
    ASSERT_EQ(KXNetExportBackupNew(session->handle, &p), KXNET_OK);
    // Checked straight after the return: the callback has already run inside the export call,
    // exactly once.
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(exportedData(sink.bytes), kStore);
    KXNetExportBackupParam noCallback{&sink, nullptr};
    EXPECT_EQ(KXNetExportBackupNew(session->handle, &noCallback), KXNET_FAILED);
    // These two get the same parameters that the first call accepted, so their 0 doesn't come from
    // a missing callback.
    EXPECT_EQ(KXNetExportBackup(session->handle, &p), 0);
    EXPECT_EQ(KXNetRemoteParamImport(session->handle, &p), 0);
}

TEST_F(ConfigTransfer, AnImportReplacesTheStoreAndARefusedOneSendsNothing)
{
    givenDevice();
    const std::string imported = "{\"pages\": {\"clock\": {\"ShowClock\": false}}}";
    std::vector<uint8_t> block = importBlock(imported);
    ASSERT_EQ(KXNetRemoteParamImportNew(session->handle, block.data()), KXNET_OK);
    EXPECT_EQ(asText(kxtest::readFile(store)), imported);
    ExportSink sink;
    KXNetExportBackupParam p{&sink, &ExportSink::onData};
    ASSERT_EQ(KXNetExportBackupNew(session->handle, &p), KXNET_OK);
    EXPECT_EQ(exportedData(sink.bytes), imported);

    // devsim validates before it stores.
    block = importBlock("not json");
    EXPECT_EQ(KXNetRemoteParamImportNew(session->handle, block.data()), KXNET_FAILED);
    EXPECT_EQ(asText(kxtest::readFile(store)), imported);
    // devsim counts an import connection as ended after its last answer left: wait for that count.
    const std::vector<uint32_t> expected{2, 2, 1, 2};
    // Both blocks were opened, received and ended, but just the first was stored. The poll's
    // result is ignored because the comparison after it decides, and prints the counters if they
    // differ.
    kxtest::eventually([&] { return importCounters() == expected; });
    EXPECT_EQ(importCounters(), expected);
}

// The one device option refuses both directions, and the caller can tell this from the plain
// KXNET_FAILED of a rejected block.
TEST_F(ConfigTransfer, RefusalsWithResult50GiveTwo)
{
    givenDevice({"--export-result", "50"});
    ExportSink sink;
    KXNetExportBackupParam p{&sink, &ExportSink::onData};
    EXPECT_EQ(KXNetExportBackupNew(session->handle, &p), KXNET_NO_AUTHORITY);
    EXPECT_EQ(sink.calls, 0);
    const std::vector<uint8_t> block = importBlock("{}");
    EXPECT_EQ(KXNetRemoteParamImportNew(session->handle, block.data()), KXNET_NO_AUTHORITY);
    ASSERT_TRUE(kxtest::eventually([&] { return importCounters().size() == 4 && importCounters()[3] == 1; },
                                   std::chrono::seconds(20)));
    // One opening and one end, with no block received: the refusal came before the data was sent,
    // which is why the store is unchanged.
    EXPECT_EQ(importCounters(), (std::vector<uint32_t>{1, 0, 0, 1}));
    EXPECT_EQ(asText(kxtest::readFile(store)), kStore);
}

TEST(PushConnection, SendsItsBlockInsteadOfALoginAndReports)
{
    struct Case
    {
        const char *why;
        bool password;
        const char *result;
        uint32_t status;
    };
    // The same device results 0 and 9 lead to different statuses, depending on which start
    // function sent the block.
    const Case cases[] = {
        {"parameters accepted", false, "0", KXNetMsgPushParamSent},
        {"parameters refused", false, "9", KXNetMsgPushParamFail},
        {"password stored", true, "0", KXNetMsgSavePasswordSent},
        {"password refused", true, "9", KXNetMsgSavePasswordFail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The result is fixed on the command line, so each case needs its own device.
        DevsimProcess sim(simArgs("plain", {"--push-result", c.result}));
        StatusRecorder recorder;
        const char data[] = "push block";
        KXNetSendPushParam p{"127.0.0.1", sim.port(), 0, nullptr, &recorder, &StatusRecorder::onStatus,
                             data,        sizeof data};
        KXNetConnectionHandle push = c.password ? KXNetStartSavePasword(&p) : KXNetStartSendPushParam(&p);
        ASSERT_NE(push, nullptr);
        EXPECT_TRUE(recorder.waitFor(c.status));
        c.password ? KXNetStopSavePasword(&push) : KXNetStopSendPushParam(&push);
        EXPECT_EQ(push, nullptr);
        EXPECT_EQ(recorder.count(KXNetMsgLoginRequest), 0u);
    }
    // Without data the handle exists but never starts.
    StatusRecorder quiet;
    // The missing data has to be noticed before any connection attempt, since even a failed one
    // would leave a status in the recorder.
    KXNetSendPushParam empty{"127.0.0.1", 1, 0, nullptr, &quiet, &StatusRecorder::onStatus, nullptr, 0};
    KXNetConnectionHandle idle = KXNetStartSendPushParam(&empty);
    ASSERT_NE(idle, nullptr);
    KXNetStopSendPushParam(&idle);
    EXPECT_TRUE(quiet.statuses().empty());
    // Missing parameters give no handle at all, unlike missing data.
    EXPECT_EQ(KXNetStartSavePasword(nullptr), nullptr);
}

// A path of 300 characters is cut to its first 259. The short path set next must replace it
// completely, with nothing left of the longer one.
TEST(P2PPath, KeepsAtMost259Characters)
{
    const std::string longPath(300, 'p');
    KXNetInitPR2PPath(longPath.c_str());
    EXPECT_EQ(kxnet::CConfigTransfer::p2pPath(), longPath.substr(0, 259));
    KXNetInitPR2PPath("/opt/p2p");
    EXPECT_EQ(kxnet::CConfigTransfer::p2pPath(), "/opt/p2p");
}

} // namespace
