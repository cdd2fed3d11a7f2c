// The whole-configuration page (161121) and the factory-defaults page (521) against devsim: an export is
// the store file's bytes in a file of the test's folder, an import replaces devsim's store, and the
// defaults request is read back from devsim's request log.
#include "support/PageCalls.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

using namespace kxwrap_test;

namespace {

// One message number serves both directions: type 900 exports and type 2000 imports.
constexpr uint32_t kConfigPage = 161121;
// 384 * 1024 bytes of configuration, not counting the 40-byte header an import puts in front.
// Sizes are tested at exactly this value and one above.
constexpr size_t kLargest = 393216;
// Numbers under which devsim logs the two operations. Counting them shows whether a request
// reached the device at all.
constexpr uint32_t kExportMain = 415, kImportMain = 414;

// Binary mode keeps every byte as it is. A file that cannot be opened reads as an empty text, so a
// missing file fails the comparison with the expected content.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is truncated. The temporary stream is closed at the end of the statement, so
// the text is in the file before the next call looks for it.
void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A folder that cannot be opened gives an empty set, which matches none of the expected sets.
std::set<std::string> filesIn(const std::string &folder)
{
    std::set<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// A configuration devsim takes back (a JSON object of its sections), exactly size bytes long.
std::string configurationOf(size_t size)
{
    // The head is 19 characters and the tail 3, so a size of 100 gets 78 letters of padding. A
    // size below 22 would wrap the unsigned subtraction.
    const std::string head = R"({"pages": {"pad": ")", tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'c') + tail;
}

const char kStore[] = R"({"pages": {"clock": {"ShowClock": true}}, "params": {}})";

// The JSON writer escapes quotes, backslashes and zero bytes, so the odd names in the cases below
// reach the page intact. For an export the path is the folder, for an import it is the file
// itself.
std::string requestText(const std::string &path, const std::string &name)
{
    Json::Value inner(Json::objectValue);
    inner["filePath"] = path;
    inner["fileName"] = name;
    return Json::FastWriter().write(inner);
}

class ConfigPage : public ::testing::Test
{
protected:
    // A fresh devsim (and folder) each time.
    bool givenDevice(std::vector<std::string> extra = {}, const std::string &store = kStore)
    {
        // The store is written before the start, so devsim begins with it. A further call replaces
        // the earlier device, and with it the request log, which is why the loops can expect exact
        // counts for each case.
        m_device = std::make_unique<LoggedInDevice>();
        m_device->writeStore(store);
        return m_device->start(std::move(extra));
    }
    // Valid once givenDevice has been called; until then the pointer is null.
    LoggedInDevice &device() { return *m_device; }

    // The export (a query of type 900 whose data is the request text); the answer text in *answer.
    int exportWith(const std::string &data, std::string *answer = nullptr)
    {
        Json::Value request(Json::objectValue);
        request["message"] = kConfigPage;
        request["type"] = 900;
        // The inner request travels as a text inside the outer JSON, so it is quoted a second time
        // and a malformed one leaves the outer request well formed.
        request["data"] = data;
        // Filled with '#' and not with zeros, so the answer compares equal only if the page itself
        // puts the terminating zero behind it.
        std::vector<char> buffer(4096, '#');
        const int result = kx_query_param(device().handle(), Json::FastWriter().write(request).c_str(),
                                          buffer.data(), int(buffer.size()));
        // On a failure the buffer is not read, since nothing says the page wrote a text there.
        if (answer)
            *answer = result == KX_OK ? std::string(buffer.data()) : std::string();
        return result;
    }

    int importWith(const std::string &data)
    {
        // Unlike the export, the request text goes as an argument of its own and not inside the
        // first JSON.
        return kx_set_param(device().handle(), R"({"message": 161121, "type": 2000})", data.c_str());
    }

    // Exports must land in a folder of their own: the device's folder also holds devsim's files.
    std::string folder()
    {
        // Can be called as often as needed: once the folder exists, mkdir fails and its result is
        // ignored.
        const std::string path = device().path("exports");
        ::mkdir(path.c_str(), 0700);
        return path;
    }

    std::unique_ptr<LoggedInDevice> m_device;
};

TEST_F(ConfigPage, ExportWritesTheDevicesConfigurationInPlaceOfTheFile)
{
    ASSERT_TRUE(givenDevice());
    const std::string store = readText(device().path("store.json"));
    struct Case
    {
        const char *why;
        std::string name;
        std::string written; // the file's name in the folder
    };
    // Both cases run on one device and in one folder, so the checks after the loop expect two
    // files and two export requests.
    const Case cases[] = {
        {"a name, in place of a longer older file", "device.cfg", "device.cfg"},
        {"no name: the folder's ipcParamPage", "", "ipcParamPage"},
    };
    // The old file is longer than the new one, so an export written over it without truncation
    // would leave the old tail behind.
    writeText(folder() + "/device.cfg", "an older export, longer than the configuration " + store);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string answer;
        ASSERT_EQ(exportWith(requestText(folder(), c.name), &answer), KX_OK);
        EXPECT_EQ(answer, "suc");
        EXPECT_EQ(readText(folder() + "/" + c.written), store);
    }
    // Nothing besides the two files: no temporary file left behind.
    EXPECT_EQ(filesIn(folder()), (std::set<std::string>{"device.cfg", "ipcParamPage"}));
    EXPECT_EQ(device().requests(kExportMain).size(), 2u);

    // The exported file goes back as it is: devsim's store holds it again after the store changed.
    writeText(folder() + "/other.cfg", R"({"pages": {"clock": {"ShowClock": false}}})");
    ASSERT_EQ(importWith(requestText(folder() + "/other.cfg", "other.cfg")), KX_OK);
    // Proves that the first import really changed the store. Without it, the last comparison would
    // also pass if imports did nothing.
    ASSERT_NE(readText(device().path("store.json")), store);
    ASSERT_EQ(importWith(requestText(folder() + "/device.cfg", "device.cfg")), KX_OK);
    EXPECT_EQ(readText(device().path("store.json")), store);
}

// A bad name, an empty folder or malformed JSON is refused before the device is asked. A missing
// folder is found after the request went out, so asksDevice is true there.
TEST_F(ConfigPage, AFailedExportLeavesTheFileAsItWas)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> devsim;
        std::string request; // "<folder>" stands for the export folder
        int result;
        bool asksDevice;
    };
    // "..keep.cfg" has no slash, yet the two dots are enough for a refusal. The name with the zero
    // byte needs its length of 11 spelled out, or the string would end at "keep.cfg".
    const Case cases[] = {
        {"the device refuses the user",
         {"--export-result", "50"},
         requestText("<folder>", "keep.cfg"),
         KX_NO_RIGHT,
         true},
        {"the device fails", {"--export-result", "1"}, requestText("<folder>", "keep.cfg"), KX_FAILED, true},
        {"a folder that is not there", {}, requestText("<folder>/missing", "keep.cfg"), KX_FAILED, true},
        {"a name with a slash", {}, requestText("<folder>", "../exports/keep.cfg"), KX_FAILED, false},
        {"a name with a backslash", {}, requestText("<folder>", "a\\keep.cfg"), KX_FAILED, false},
        {"a name going up", {}, requestText("<folder>", "..keep.cfg"), KX_FAILED, false},
        {"the folder itself", {}, requestText("<folder>", "."), KX_FAILED, false},
        {"a name with a zero byte",
         {},
         requestText("<folder>", std::string("keep.cfg\0.x", 11)),
         KX_FAILED,
         false},
        {"no folder", {}, requestText("", "keep.cfg"), KX_FAILED, false},
        {"not JSON", {}, "{\"filePath\": ", KX_FAILED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(givenDevice(c.devsim));
        writeText(folder() + "/keep.cfg", "the last export");
        std::string request = c.request;
        // The folder's path is known only once the device of this case exists, so it is filled in
        // here. The 8 is the length of "<folder>".
        for (size_t at; (at = request.find("<folder>")) != std::string::npos;)
            request.replace(at, 8, folder());
        std::string answer;
        EXPECT_EQ(exportWith(request, &answer), c.result);
        EXPECT_EQ(readText(folder() + "/keep.cfg"), "the last export");
        // A partly written or temporary file would show up as a second name.
        EXPECT_EQ(filesIn(folder()), std::set<std::string>{"keep.cfg"});
        EXPECT_EQ(device().requests(kExportMain).size(), c.asksDevice ? 1u : 0u);
    }
}

// With one byte too many the export is refused as a whole: the old file stays, and no shortened
// configuration is written.
TEST_F(ConfigPage, ExportsTheLargestConfigurationAndNothingLarger)
{
    struct Case
    {
        const char *why;
        size_t size;
        int result;
    };
    const Case cases[] = {
        {"the largest a device takes back", kLargest, KX_OK},
        {"one byte more", kLargest + 1, KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string store = configurationOf(c.size);
        ASSERT_TRUE(givenDevice({}, store));
        writeText(folder() + "/keep.cfg", "the last export");
        EXPECT_EQ(exportWith(requestText(folder(), "keep.cfg")), c.result);
        EXPECT_EQ(readText(folder() + "/keep.cfg"), c.result == KX_OK ? store : "the last export");
    }
}

TEST_F(ConfigPage, ExportWritesNoMoreThanTheDeviceSent)
{
    const std::string store = kStore;
    struct Case
    {
        const char *why;
        const char *length; // the data length the device's block claims
        int result;
        std::string written;
    };
    // The smaller of the claimed and the received length counts: a claim of 5 writes {"pag and a
    // claim of 1000 writes the whole store. 393217 is one above the largest size, but is no error
    // because the data that came is short. 4294967295 is -1 as a signed 32-bit number and fails.
    const Case cases[] = {
        {"fewer bytes than came", "5", KX_OK, store.substr(0, 5)},
        {"more than came", "1000", KX_OK, store},
        {"more than the largest", "393217", KX_OK, store},
        {"a negative length", "4294967295", KX_FAILED, "the last export"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(givenDevice({"--export-length", c.length}));
        writeText(folder() + "/keep.cfg", "the last export");
        EXPECT_EQ(exportWith(requestText(folder(), "keep.cfg")), c.result);
        EXPECT_EQ(readText(folder() + "/keep.cfg"), c.written);
    }
}

// The file size limit makes the write fail part way, as a full disk would.
TEST_F(ConfigPage, AnExportTheDiskCutsShortLeavesTheFileAsItWas)
{
    // The device is started and the old file written before the limit is set. The limit belongs to
    // this process, and a process started under it would inherit it.
    ASSERT_TRUE(givenDevice());
    writeText(folder() + "/keep.cfg", "the last export");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process. When it is ignored, the write past the limit
    // returns an error that the page can report.
    void (*const oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 16 bytes is less than the configuration, so the write must fail. The hard limit stays as it
    // was, so the old soft limit can be put back without special rights.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the handler are restored. An assertion
    // that returned at this point would leave both in force for the tests that follow.
    const int result = exportWith(requestText(folder(), "keep.cfg"));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, KX_FAILED);
    EXPECT_EQ(readText(folder() + "/keep.cfg"), "the last export");
    EXPECT_EQ(filesIn(folder()), std::set<std::string>{"keep.cfg"});
}

TEST_F(ConfigPage, ImportSendsTheFileUpToTheLargestADeviceTakes)
{
    ASSERT_TRUE(givenDevice());
    const std::string largest = configurationOf(kLargest);
    writeText(folder() + "/largest.cfg", largest);
    // The name is cut to the block's field, its last byte the terminating zero.
    const std::string longName = "a-configuration-named-past-its-field.cfg";
    ASSERT_EQ(importWith(requestText(folder() + "/largest.cfg", longName)), KX_OK);
    EXPECT_EQ(readText(device().path("store.json")), largest);
    const std::vector<std::string> sent = device().requests(kImportMain);
    ASSERT_EQ(sent.size(), 2u); // the opening, then the block
    // The payload is the last field of the log line, behind the final space.
    const Bytes block = bytesOf(sent[1].substr(sent[1].rfind(' ') + 1));
    ASSERT_EQ(block.size(), 40 + kLargest);
    // The block is a 40-byte header followed by the file. The first word counts both, 393256 here,
    // the second the file alone, 393216, and the name takes bytes 8 to 39.
    EXPECT_EQ(word(block, 0), 40 + kLargest);
    EXPECT_EQ(word(block, 4), kLargest);
    // The name has 40 characters and the field 32 bytes, so 31 are kept, ending in "its-", and a
    // zero follows.
    Bytes name(longName.begin(), longName.begin() + 31);
    name.push_back(0);
    EXPECT_EQ(Bytes(block.begin() + 8, block.begin() + 40), name);
}

TEST_F(ConfigPage, ImportsThatCannotBeSentAnswerZeroAndSendNothing)
{
    ASSERT_TRUE(givenDevice());
    const std::string store = readText(device().path("store.json"));
    writeText(folder() + "/long.cfg", configurationOf(kLargest + 1));
    writeText(folder() + "/good.cfg", configurationOf(100));
    // An export first: an import without a file must not send what it left anywhere.
    ASSERT_EQ(exportWith(requestText(folder(), "exported.cfg")), KX_OK);
    struct Case
    {
        const char *why;
        std::string request;
    };
    // A usable file accompanies the bad names, so the name alone must cause the refusal. The zero
    // byte at the end of "good.cfg" counts too, which is why that string is given its length of 9.
    const Case cases[] = {
        {"one byte past the largest", requestText(folder() + "/long.cfg", "long.cfg")},
        {"no file name", requestText(folder() + "/good.cfg", "")},
        {"no file path", requestText("", "good.cfg")},
        {"neither", requestText("", "")},
        {"null", "null"},
        {"not JSON", "{\"filePath\""},
        {"a path that is not text", R"({"filePath": 7, "fileName": "good.cfg"})"},
        {"a file that is not there", requestText(folder() + "/missing.cfg", "missing.cfg")},
        {"a folder", requestText(folder(), "exports")},
        {"a name with a slash", requestText(folder() + "/good.cfg", "../good.cfg")},
        {"a name with a backslash", requestText(folder() + "/good.cfg", "x\\good.cfg")},
        {"a name going up", requestText(folder() + "/good.cfg", "good..cfg")},
        {"a name with a zero byte", requestText(folder() + "/good.cfg", std::string("good.cfg\0", 9))},
        {"a path with a zero byte",
         requestText(folder() + "/good.cfg" + std::string(1, '\0') + ".x", "good.cfg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(importWith(c.request), KX_FAILED);
    }
    // Not even the opening message went out, so each request was turned down before the device was
    // involved.
    EXPECT_EQ(device().requests(kImportMain).size(), 0u);
    EXPECT_EQ(readText(device().path("store.json")), store);
    // Still logged in and serving: an unreadable file never ends the process.
    EXPECT_EQ(importWith(requestText(folder() + "/good.cfg", "good.cfg")), KX_OK);
    EXPECT_EQ(readText(device().path("store.json")), configurationOf(100));
}

TEST_F(ConfigPage, ImportsTheDeviceTurnsDown)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> devsim;
        std::string file;
        int result;
        size_t sent; // 414 messages: the opening, and the block when the opening was accepted
    };
    // An answer of 50 or 1 comes at the opening, so the block is not sent. The text that is no
    // configuration is sent in full and refused by the device, which gives two messages.
    const Case cases[] = {
        {"the user may not", {"--export-result", "50"}, configurationOf(100), KX_NO_RIGHT, 1},
        {"the device fails", {"--export-result", "1"}, configurationOf(100), KX_FAILED, 1},
        {"not a configuration", {}, "not a configuration", KX_FAILED, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(givenDevice(c.devsim));
        writeText(folder() + "/import.cfg", c.file);
        EXPECT_EQ(importWith(requestText(folder() + "/import.cfg", "import.cfg")), c.result);
        EXPECT_EQ(device().requests(kImportMain).size(), c.sent);
        // The store must be unchanged even in the last case, where the device had received the
        // whole block.
        EXPECT_EQ(readText(device().path("store.json")), kStore);
    }
}

// The 24-byte request as devsim logged it: its set payload is [u32 length][request]...
Bytes loggedDefaults(const LoggedInDevice &device)
{
    const std::vector<std::string> sets = device.requests(216);
    // The log must hold exactly one set request, and it must be for page 521. Otherwise the empty
    // result differs from the 24 expected bytes and the test fails.
    if (sets.size() != 1 || sets[0].rfind("216 521 ", 0) != 0)
        return {};
    // Skips the 8 characters of "216 521 ". Of the decoded payload, the first 4 bytes are the
    // length and the next 24 the request, so at least 28 are needed.
    const Bytes payload = bytesOf(sets[0].substr(8));
    return payload.size() >= 28 ? Bytes(payload.begin() + 4, payload.begin() + 28) : Bytes();
}

TEST(FactoryDefaultsPage, SendsTheChosenGroupsFlags)
{
    struct Case
    {
        const char *why;
        const char *data;
        std::vector<std::pair<size_t, uint8_t>> set; // bytes besides the size field
    };
    // Each flag is one byte, from offset 4 on. 510 is 0x1FE and is stored as 0xFE, true counts as
    // 1, and null leaves 0. An empty object is still a valid request and is sent with no flag set.
    const Case cases[] = {
        {"alarm settings", R"({"AlarmSet_flag": 1})", {{7, 1}}},
        {"every group, the network by its second choice",
         R"({"DisplaySet_flag": 1, "RecordSet_flag": 1, "NetworkSet_flag": 2, "AlarmSet_flag": 1,
             "DeviceSet_flag": 1, "SystemSet_flag": 1, "AdvanceSet_flag": 1, "IntelligentSet_flag": 1,
             "Pairing_flag": 1})",
         {{4, 1}, {5, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}}},
        {"low 8 bits, booleans, unknown keys ignored",
         R"({"RecordSet_flag": 510, "Pairing_flag": true, "SystemSet_flag": null, "Everything": 1})",
         {{5, 0xFE}, {12, 1}}},
        {"nothing chosen", "{}", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice device;
        ASSERT_TRUE(device.start());
        ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 521, "type": 2000})", c.data), KX_OK);
        // The size field holds the request's own length, 24, low byte first, and every byte not
        // listed in the case must be 0.
        Bytes expected(24, 0);
        expected[0] = 24;
        for (const auto &[offset, value] : c.set)
            expected[offset] = value;
        // Compared as hex text, so a mismatch prints both requests in a readable form.
        EXPECT_EQ(hexOf(loggedDefaults(device)), hexOf(expected));
    }
}

TEST(FactoryDefaultsPage, RefusesBadRequestsAndReportsTheDevicesAnswer)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> devsim;
        const char *data;
        int result;
        size_t sets;
    };
    // Data that is not an object, or a flag that is not a number, is refused before anything is
    // sent, so no set is logged. When the device itself refuses, one set is logged and its answer
    // decides the result.
    const Case cases[] = {
        {"null", {}, "null", KX_FAILED, 0},
        {"not JSON", {}, "{\"AlarmSet_flag\"", KX_FAILED, 0},
        {"a flag as text", {}, R"({"AlarmSet_flag": "yes"})", KX_FAILED, 0},
        {"an array", {}, "[1]", KX_FAILED, 0},
        {"the user may not", {"--param-result", "521=50"}, R"({"AlarmSet_flag": 1})", KX_NO_RIGHT, 1},
        {"the device fails", {"--param-result", "521=1"}, R"({"AlarmSet_flag": 1})", KX_FAILED, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice device;
        ASSERT_TRUE(device.start(c.devsim));
        EXPECT_EQ(kx_set_param(device.handle(), R"({"message": 521, "type": 2000})", c.data), c.result);
        // Counted before the query below, on a device of this case's own, so the number belongs to
        // the single save above.
        EXPECT_EQ(device.requests(216).size(), c.sets);
        // Save only: a query keeps the base answer.
        int result = 0;
        queryPage(device.handle(), 521, 1000, &result);
        EXPECT_EQ(result, KX_FAILED);
    }
}

} // namespace
