#include "SearchDev.h"
#include "hl/io_service.h"

#include "soapH.h"

#include <kxonvif.h>

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kxonvif::SearchDev;

namespace {

std::string text(const char *field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

const unsigned char *bytesOf(const SearchDevRsp &r)
{
    return reinterpret_cast<const unsigned char *>(&r);
}

struct Soap
{
    soap *ctx = soap_new();
    ~Soap()
    {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
};

SearchDevRsp recordFor(const char *xaddrs, const char *address, const char *scopes)
{
    Soap s;
    wsdd__ProbeMatchType match;
    soap_default_wsdd__ProbeMatchType(s.ctx, &match);
    match.XAddrs = xaddrs ? soap_strdup(s.ctx, xaddrs) : nullptr;
    match.wsa__EndpointReference.Address = address ? soap_strdup(s.ctx, address) : nullptr;
    if (scopes) {
        match.Scopes = soap_new_wsdd__ScopesType(s.ctx);
        match.Scopes->__item = soap_strdup(s.ctx, scopes);
    }
    SearchDevRsp record;
    std::memset(&record, 0xAB, sizeof record);
    SearchDev::buildRecord(match, record);
    return record;
}

} // namespace

TEST(SearchDevRecord, HasTheLayoutOfTheDeviceProtocol)
{
    EXPECT_EQ(sizeof(SearchDevRsp), 448u);
    EXPECT_EQ(offsetof(SearchDevRsp, netmask), 52u);
    EXPECT_EQ(offsetof(SearchDevRsp, dns2), 100u);
    EXPECT_EQ(offsetof(SearchDevRsp, media_port), 116u);
    EXPECT_EQ(offsetof(SearchDevRsp, dev_type), 128u);
    EXPECT_EQ(offsetof(SearchDevRsp, dev_type_number), 156u);
    EXPECT_EQ(offsetof(SearchDevRsp, name), 204u);
    EXPECT_EQ(offsetof(SearchDevRsp, mac), 240u);
    EXPECT_EQ(offsetof(SearchDevRsp, channels), 276u);
    EXPECT_EQ(offsetof(SearchDevRsp, p2p_id), 282u);
    EXPECT_EQ(offsetof(SearchDevRsp, analog_channels), 354u);
}

TEST(SearchDevRecord, TakesAddressAndPortsFromTheFirstXAddr)
{
    struct Case
    {
        const char *why;
        const char *xaddrs;
        const char *ip;
        uint32_t port;
    };
    const Case cases[] = {
        {"numeric host without port", "http://192.168.1.64/onvif/device_service", "192.168.1.64", 80},
        {"port 8080", "http://192.168.1.64:8080/onvif/device_service", "192.168.1.64", 8080},
        {"a second address is ignored", "http://10.0.0.5:81/onvif/device_service http://10.0.0.6:82/x",
         "10.0.0.5", 81},
        {"first address without a path", "http://10.0.0.5:81 http://10.0.0.6:82/x", "", 0},
        {"not http", "https://10.0.0.5/onvif/device_service", "", 0},
        {"port without digits", "http://10.0.0.5:x/onvif", "10.0.0.5", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const SearchDevRsp r = recordFor(c.xaddrs, nullptr, nullptr);
        EXPECT_EQ(text(r.ip, sizeof r.ip), c.ip);
        EXPECT_EQ(r.web_port, c.port);
        EXPECT_EQ(r.media_port, c.port);
    }
}

TEST(SearchDevRecord, TakesAMacOnlyFromTwelveHexDigitsAfterTheLastDash)
{
    struct Case
    {
        const char *why;
        const char *address;
        const char *mac;
    };
    const Case cases[] = {
        {"uuid", "urn:uuid:6f1c2a7e-0b1d-4c55-9e11-00a1b2c3d4e5", "00-a1-b2-c3-d4-e5"},
        {"case kept", "urn:uuid:6f1c2a7e-0b1d-4c55-9e11-00A1B2C3D4E5", "00-A1-B2-C3-D4-E5"},
        {"short tail", "urn:uuid:abc-12", ""},
        {"long tail", "urn:uuid:abc-00a1b2c3d4e5f6", ""},
        {"not hex", "urn:uuid:abc-00a1b2c3d4zz", ""},
        {"no dash", "urn:camera", ""},
        {"dash at the end", "urn:camera-", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const SearchDevRsp r = recordFor(nullptr, c.address, nullptr);
        EXPECT_EQ(text(r.mac, sizeof r.mac), c.mac);
    }
}

TEST(SearchDevRecord, ReadsScopesAndChoosesAVendorWord)
{
    struct Case
    {
        const char *why;
        const char *scopes;
        const char *devName, *name, *hardware;
        int hikFlag, vendorWordFlag;
    };
    const Case cases[] = {
        {"vendor scope", "onvif://www.onvif.org/vender/Acme onvif://www.onvif.org/name/IPCam", "Acme",
         "IPCam", "", 0, 0},
        {"no vendor scope", "onvif://www.onvif.org/name/IPCam onvif://www.onvif.org/hardware/X1", "IPC",
         "IPCam", "X1", 0, 1},
        {"hikvision in the name", "onvif://www.onvif.org/name/HIKVISION%20DS", "HIK-IPC", "HIKVISION%20DS",
         "", 1, 1},
        {"own maker's name", "onvif://www.onvif.org/name/Kestrova-1", "Private", "Kestrova-1", "", 0, 1},
        {"name cut to its field", "onvif://www.onvif.org/name/0123456789012345678901234567890123456789",
         "IPC", "0123456789012345678901234567890", "", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const SearchDevRsp r = recordFor(nullptr, nullptr, c.scopes);
        const unsigned char *b = bytesOf(r);
        EXPECT_EQ(text(r.name, sizeof r.name), c.devName);
        EXPECT_EQ(text(reinterpret_cast<const char *>(b + 320), 32), c.name);
        EXPECT_EQ(text(reinterpret_cast<const char *>(b + 352), 92), c.hardware);
        EXPECT_EQ(b[444], c.hikFlag);
        EXPECT_EQ(b[445], c.vendorWordFlag);
        EXPECT_EQ(r.channels, 1u);
        EXPECT_EQ(r.dev_type[0], 0);
    }
    // The own maker's cameras carry their network settings in scopes.
    const SearchDevRsp own =
        recordFor("http://10.1.1.9:8000/onvif/device_service", nullptr,
                  "onvif://www.onvif.org/name/kestrova onvif://www.onvif.org/software/V5.2 "
                  "onvif://www.onvif.org/devicetype/NVR8 "
                  "onvif://www.onvif.org/mediaport/9000 onvif://www.onvif.org/gateway/10.1.1.1 "
                  "onvif://www.onvif.org/netmask/255.255.255.0 onvif://www.onvif.org/netdns/10.1.1.2");
    EXPECT_EQ(text(own.version, sizeof own.version), "V5.2");
    EXPECT_EQ(text(own.dev_type, sizeof own.dev_type), "NVR8");
    EXPECT_EQ(own.media_port, 9000u);
    EXPECT_EQ(own.web_port, 8000u);
    EXPECT_EQ(text(own.gateway, sizeof own.gateway), "10.1.1.1");
    EXPECT_EQ(text(own.netmask, sizeof own.netmask), "255.255.255.0");
    EXPECT_EQ(text(own.dns1, sizeof own.dns1), "10.1.1.2");
}

TEST(SearchDevText, FindsWithoutCaseAndLeavesTheCallersTextAlone)
{
    char xaddr[] = "HTTP://10.0.0.5:8080/Onvif/Device_Service";
    EXPECT_EQ(SearchDev::strcasestr(xaddr, "device"), xaddr + 27);
    EXPECT_EQ(SearchDev::strcasestr(xaddr, "media"), nullptr);
    EXPECT_STREQ(SearchDev::GetSuffixStr(xaddr), "Onvif/Device_Service");
    EXPECT_STREQ(xaddr, "HTTP://10.0.0.5:8080/Onvif/Device_Service");
    EXPECT_EQ(SearchDev::GetSuffixStr("http://10.0.0.5:8080"), nullptr);
    EXPECT_EQ(SearchDev::GetSuffixStr("rtsp://10.0.0.5/x"), nullptr);
    EXPECT_EQ(SearchDev::serviceUrl("192.168.1.2", 80, "http://10.0.0.5:8080/Onvif/Media?x=A"),
              "http://192.168.1.2:80/Onvif/Media?x=A");
    EXPECT_EQ(SearchDev::serviceUrl("192.168.1.2", 80, "http://10.0.0.5:8080"), "");
}

TEST(SearchDevTimeouts, ReplaceTheDefaultsOnlyWhenAllThreeAreSet)
{
    struct Case
    {
        int connect, send, receive;
        int expected[3];
    };
    const Case cases[] = {{0, 0, 0, {5, 5, 5}}, {3, 0, 2, {5, 5, 5}}, {3, 4, 2, {3, 4, 2}}};
    for (const Case &c : cases) {
        int seconds[3] = {};
        std::weak_ptr<SearchDev> weak;
        // Started and stopped inside one handler of the I/O thread, the search is stopped before it
        // takes its parameters, so it sends nothing.
        kxonvif::hl::io_service::library().sync_dispatch([&] {
            std::shared_ptr<SearchDev> search =
                SearchDev::start_Search(KXNetSearchDevParam{}, c.connect, c.send, c.receive);
            seconds[0] = search->connectSeconds();
            seconds[1] = search->sendSeconds();
            seconds[2] = search->receiveSeconds();
            weak = search;
            SearchDev::stop_Search(search);
        });
        EXPECT_EQ(seconds[0], c.expected[0]);
        EXPECT_EQ(seconds[1], c.expected[1]);
        EXPECT_EQ(seconds[2], c.expected[2]);
        // No thread was started: the object goes once its queued parameter step has run.
        kxonvif::hl::io_service::library().sync_dispatch([] {});
        EXPECT_TRUE(weak.expired());
    }
}

TEST(SearchApi, RefusesMissingArgumentsAndUnknownHandles)
{
    EXPECT_EQ(KXOnvifSearchDevStart(nullptr), nullptr);
    KXOnvifSearchDevStop(nullptr);
    KXOnvifSearchHandle unknown = reinterpret_cast<KXOnvifSearchHandle>(uintptr_t(0x7777));
    KXOnvifSearchDevStop(&unknown);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(KXOnvifSetSeachTimeout(0, 0, 0), 1);
}

namespace {

// Everything a search delivered, with the thread each call came on.
struct Delivered
{
    std::mutex lock;
    std::vector<SearchDevRsp> records;
    int ends = 0;
    bool endWasLast = true;
    bool allOnIoThread = true;

    static void onRecord(const SearchDevRsp *record, void *user)
    {
        auto *self = static_cast<Delivered *>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->allOnIoThread =
            self->allOnIoThread && kxonvif::hl::io_service::library().running_in_this_thread();
        if (self->ends)
            self->endWasLast = false;
        if (record)
            self->records.push_back(*record);
        else
            ++self->ends;
    }
};

// The discovery tests run through discovery_gtest.sh, inside a network namespace with one onvifsim.
int simPort()
{
    const char *port = std::getenv("KXONVIF_TEST_SIM_PORT");
    return port ? std::atoi(port) : 0;
}

size_t threadsOfThisProcess()
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

void useLoopbackOutsideANamespace()
{
    if (std::getenv("KXONVIF_TEST_HOST_NAMESPACE"))
        SearchDev::setLocalAddressesForTest({"127.0.0.1"});
}

} // namespace

TEST(Discovery, DeliversTheCameraThenTheEndMarkerOnTheIoThread)
{
    if (!simPort())
        GTEST_SKIP() << "runs through discovery_gtest.sh";
    useLoopbackOutsideANamespace();
    Delivered delivered;
    KXNetSearchDevParam param{};
    param.callback = &Delivered::onRecord;
    param.user_param = &delivered;
    KXOnvifSearchHandle search = KXOnvifSearchDevStart(&param);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(kxtest::eventually(
        [&] {
            std::lock_guard<std::mutex> g(delivered.lock);
            return delivered.ends > 0;
        },
        std::chrono::seconds(60)));
    KXOnvifSearchDevStop(&search);
    EXPECT_EQ(search, nullptr);
    std::lock_guard<std::mutex> g(delivered.lock);
    EXPECT_EQ(delivered.ends, 1);
    EXPECT_TRUE(delivered.endWasLast);
    EXPECT_TRUE(delivered.allOnIoThread);
    ASSERT_EQ(delivered.records.size(), 1u);
    const SearchDevRsp &r = delivered.records[0];
    EXPECT_EQ(text(r.ip, sizeof r.ip), "127.0.0.1");
    EXPECT_EQ(r.web_port, uint32_t(simPort()));
    EXPECT_EQ(text(r.mac, sizeof r.mac), "12-34-56-78-9a-bc");
}

TEST(Discovery, StopRightAfterStartDeliversNothing)
{
    if (!simPort())
        GTEST_SKIP() << "runs through discovery_gtest.sh";
    useLoopbackOutsideANamespace();
    Delivered delivered;
    KXNetSearchDevParam param{};
    param.callback = &Delivered::onRecord;
    param.user_param = &delivered;
    std::shared_ptr<SearchDev> search = SearchDev::start_Search(param, 2, 2, 2);
    std::weak_ptr<SearchDev> weak = search;
    SearchDev::stop_Search(search);
    // The probes already sent get their answers; the search ends once its threads are quiet.
    EXPECT_TRUE(kxtest::eventually([&] { return weak.expired(); }, std::chrono::seconds(60)));
    kxonvif::hl::io_service::library().sync_dispatch([] {});
    std::lock_guard<std::mutex> g(delivered.lock);
    EXPECT_TRUE(delivered.records.empty());
    EXPECT_EQ(delivered.ends, 0);
}

// A search still waiting for answers is stopped: its threads are woken and gone by the time stop returns,
// long before the search's quiet time would have ended them (a thread outliving the process's exit
// frees its per-thread state after the process freed its own).
TEST(Discovery, StopEndsTheSearchThreadsBeforeItReturns)
{
    if (!simPort())
        GTEST_SKIP() << "runs through discovery_gtest.sh";
    useLoopbackOutsideANamespace();
    kxonvif::hl::io_service::library().sync_dispatch([] {});
    const size_t before = threadsOfThisProcess();
    Delivered delivered;
    KXNetSearchDevParam param{};
    param.callback = &Delivered::onRecord;
    param.user_param = &delivered;
    // The camera answers at once; the search then waits a minute of quiet before it would end.
    std::shared_ptr<SearchDev> search = SearchDev::start_Search(param, 60, 60, 60);
    ASSERT_TRUE(kxtest::eventually([&] { return threadsOfThisProcess() > before; }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::weak_ptr<SearchDev> weak = search;
    const auto start = std::chrono::steady_clock::now();
    SearchDev::stop_Search(search);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(threadsOfThisProcess(), before);
    kxonvif::hl::io_service::library().sync_dispatch([] {});
    EXPECT_TRUE(weak.expired());
    std::lock_guard<std::mutex> g(delivered.lock);
    EXPECT_EQ(delivered.ends, 0);
}
