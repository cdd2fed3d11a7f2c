// Firmware upgrade against devsim: reports as status JSON, the image as the device stored it, the cameras
// of a recorder followed until the device marks each done, each chosen camera and no other given the image,
// and the requests refused before a transfer.
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

using namespace kxwrap_test;

namespace {

// Runs upgrades against a simulated device and judges them by two traces: the status reports
// passed to a callback and the image files the device writes. SetUp() writes a generated image to
// disk and starts the device with its dump paths; request() names that image in the JSON given to
// kx_start_upgrade(). Reports gathers the callback's JSON under a lock while the test polls has()
// for a final status. A Reports object has to outlive its session, so the tests stop the session
// while the object is still in scope.
struct Reports
{
    std::mutex lock;
    std::vector<Json::Value> all;
    // The user pointer must be the Reports object given to kx_start_upgrade(); the lock lets
    // reports arrive while a test is reading the list.
    static void on(const char *json, void *reserved, void *user)
    {
        EXPECT_EQ(reserved, nullptr);
        auto *self = static_cast<Reports *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->all.push_back(parseJson(json));
    }
    // Takes the lock itself, so a caller must not hold it: std::mutex cannot be locked twice by
    // one thread. The tests close the block with their own guard before they call this.
    bool has(const std::string &status)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Json::Value &r : all)
            if (r["status"] == status)
                return true;
        return false;
    }
};

// A file that cannot be opened gives empty bytes, so a poll on a dump not yet written simply
// compares unequal.
Bytes fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Upgrade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.writeStore("{}");
        // The folder is made before the start because its path is one of the device's start
        // options.
        ASSERT_EQ(mkdir(device.path("cameras").c_str(), 0700), 0);
        ASSERT_TRUE(device.start({"--upgrade-dump", device.path("dump.bin"), "--upgrade-dump-dir",
                                  device.path("cameras")}));
        // The fixed seed gives the same image bytes on each run.
        std::mt19937 random(25);
        firmware.resize(300000);
        for (uint8_t &b : firmware)
            b = uint8_t(random());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test uses it.
        std::ofstream(device.path("fw.bin"), std::ios::binary)
            .write(reinterpret_cast<const char *>(firmware.data()), std::streamsize(firmware.size()));
    }
    // The parts are joined without JSON escaping, so none of them may contain a quote or a
    // backslash.
    std::string request(const std::string &type, const std::string &channels) const
    {
        return "{\"file name\": \"" + device.path("fw.bin") + "\", \"file type\": \"" + type +
               "\", \"channel\": \"" + channels + "\"}";
    }
    LoggedInDevice device;
    Bytes firmware;
};

TEST_F(Upgrade, PercentThenOkAndTheDeviceHasTheImage)
{
    Reports reports;
    kx_session_handle session = kx_start_upgrade(device.handle(), request("srp6", "").c_str(), Reports::on, &reports);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(kxtest::eventually([&] { return reports.has("upgrade ok"); }, std::chrono::seconds(20)));
    {
        std::lock_guard<std::mutex> guard(reports.lock);
        ASSERT_GE(reports.all.size(), 2u);
        EXPECT_EQ(reports.all.front()["status"], "percent");
        uint64_t last = 0;
        for (const Json::Value &r : reports.all) {
            if (r["status"] != "percent")
                continue;
            // Progress may repeat a value but must not fall, and the last percent seen has to be
            // 100.
            EXPECT_GE(r["percent"].asUInt64(), last);
            last = r["percent"].asUInt64();
        }
        EXPECT_EQ(last, 100u);
    }
    EXPECT_TRUE(kxtest::eventually([&] { return fileBytes(device.path("dump.bin")) == firmware; }));
    EXPECT_EQ(kx_stop_upgrade(session), KX_OK);
    // The first stop ends the session, so the same handle is unknown to the second.
    EXPECT_EQ(kx_stop_upgrade(session), KX_NULL_SESSION);
}

TEST_F(Upgrade, CamerasAreFollowedUntilTheDeviceMarksThemDone)
{
    // The list as written by hand, and as the client's page controller writes it (a blank after each).
    for (const char *channels : {"1 5", "1 5 "}) {
        SCOPED_TRACE(channels);
        Reports reports;
        kx_session_handle session =
            kx_start_upgrade(device.handle(), request("kestrova ipc", channels).c_str(), Reports::on, &reports);
        ASSERT_NE(session, nullptr);
        // Waiting for either ending lets an upgrade that closes early fail at once instead of
        // using up the 20 seconds.
        ASSERT_TRUE(kxtest::eventually([&] { return reports.has("upgrade ok") || reports.has("upgrade close"); },
                                       std::chrono::seconds(20)));
        std::vector<int> cameras;
        {
            std::lock_guard<std::mutex> guard(reports.lock);
            for (const Json::Value &r : reports.all)
                if (r["status"] == "ipc upgrade error")
                    cameras.push_back(r["channel"].asInt());
        }
        EXPECT_TRUE(reports.has("upgrade ok"));
        // One "ipc upgrade error" report for each chosen camera, in list order, is expected here
        // together with "upgrade ok"; a missing or repeated camera fails.
        EXPECT_EQ(cameras, (std::vector<int>{1, 5}));
        EXPECT_EQ(kx_stop_upgrade(session), KX_OK);
    }
}

// The names of the files in a folder, sorted.
std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        // Skipping names that begin with a dot drops "." and "..". The sort below is needed
        // because readdir() promises no order.
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Channel n lies in bit n % 32 of word n / 32 for the device: a channel put in another word upgrades
// another camera, or none.
TEST_F(Upgrade, OnlyTheChosenCameraGetsTheImage)
{
    // The values sit at word edges: 32 is bit 0 of word 1, 33 is bit 1 of word 1, and 255 is bit
    // 31 of word 7. Put in word 0, channel 33 would select camera 1.
    for (int channel : {1, 32, 33, 64, 65, 255}) {
        SCOPED_TRACE(channel);
        Reports reports;
        kx_session_handle session = kx_start_upgrade(
            device.handle(), request("kestrova ipc", std::to_string(channel)).c_str(), Reports::on, &reports);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(kxtest::eventually([&] { return reports.has("upgrade ok") || reports.has("upgrade close"); },
                                       std::chrono::seconds(20)));
        EXPECT_EQ(kx_stop_upgrade(session), KX_OK);
        EXPECT_TRUE(reports.has("upgrade ok"));
        std::vector<int> cameras;
        {
            std::lock_guard<std::mutex> guard(reports.lock);
            for (const Json::Value &r : reports.all)
                if (r["status"] == "ipc upgrade error")
                    cameras.push_back(r["channel"].asInt());
        }
        EXPECT_EQ(cameras, std::vector<int>{channel});
        const std::string image = "ch" + std::to_string(channel) + ".bin";
        EXPECT_EQ(filesIn(device.path("cameras")), std::vector<std::string>{image});
        EXPECT_EQ(fileBytes(device.path("cameras/" + image)), firmware);
        // Removed so that the next channel's folder listing again holds a single image.
        std::remove(device.path("cameras/" + image).c_str());
    }
}

TEST_F(Upgrade, BadRequestsStartNothing)
{
    // The highest channel accepted above is 255, so 256 and 288 would fall in words 8 and 9. One
    // trailing blank is accepted above, but a doubled blank is refused, as is a list with no
    // number for a camera kind.
    const std::string refused[] = {
        request("unknown", ""),
        request("kestrova ipc", "all"),
        request("talso ipc", ""),
        request("talso ipc", "256"),
        request("talso ipc", "288"),
        request("talso ipc", "1  2"),
        request("talso ipc", "1 2  "),
        request("talso ipc", " "),
        request("talso ipc", "1 x"),
        request("talso ipc", "-1"),
        R"({"file type": "srp6"})",
        R"({"file name": 5, "file type": "srp6"})",
        "not json",
    };
    Reports reports;
    for (const std::string &r : refused) {
        SCOPED_TRACE(r);
        EXPECT_EQ(kx_start_upgrade(device.handle(), r.c_str(), Reports::on, &reports), nullptr);
    }
    EXPECT_EQ(kx_start_upgrade(nullptr, request("srp6", "").c_str(), Reports::on, &reports), nullptr);
    // The channel list belongs to the camera kinds only.
    kx_session_handle normal = kx_start_upgrade(device.handle(), request("normal", "all").c_str(), Reports::on, &reports);
    EXPECT_NE(normal, nullptr);
    // Stopped before the test returns, since the session holds the address of the local reports.
    kx_stop_upgrade(normal);
    EXPECT_TRUE(device.requests(5140).empty()) << "no camera upgrade reached the device";
}

} // namespace
