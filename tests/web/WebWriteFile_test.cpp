// The camera parameter files of the device web pages against devsim through the real dispatch: export of
// channels to files (progress, results, what the files hold, what a failed channel leaves), import of a file
// into channels (what the device receives, the one result every import ends with), and requests posted back
// to back.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"
#include "web/webWriteFile.h"

namespace kxweb_test {
namespace {

using kxdev_test::waitFor;

// A text that does not parse fails the running test and shows itself in the message, but does not
// end the test: the caller goes on with whatever value the reader left.
Json::Value json(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// With an empty indentation JsonCpp writes one line without spaces, and it writes object members
// sorted by key, not in the order they were set. That is why the expected texts below have
// "Failed" before "Success" and "Status" before "result".
std::string compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// n copies of the byte value v as a JSON array text.
std::string byteArray(size_t n, int v)
{
    std::string text = "[";
    // The comma goes before each entry but the first: n = 3, v = 7 gives [7,7,7], and n = 0 gives
    // [].
    for (size_t i = 0; i < n; ++i)
        text += (i ? "," : "") + std::to_string(v);
    return text + "]";
}

// The marker text tells a file that cannot be opened from one that is there but empty, so a
// comparison with expected bytes fails visibly.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The ASSERT macros need a function that returns void, and they leave just this helper. A test
// that calls it goes on after a failed write, with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class WebWriteFile : public ::testing::Test
{
protected:
    /** devsim with the camera files of store ({"<ch>": value}) and args, an own device logged in to it, and
     *  the files object with its results recorded. */
    bool givenDevice(const std::string &cameraFiles, const std::vector<std::string> &args = {})
    {
        // The text is spliced in as it stands, so cameraFiles must be a JSON object: {"0": [1]}
        // becomes {"pages": {"ipcParam": {"0": [1]}}}. The store is written before devsim is
        // started on it.
        devsim.writeStore(R"({"pages": {"ipcParam": )" + cameraFiles + "}}");
        if (!devsim.startDevsim(args) || !devsim.login())
            return false;
        files = std::make_unique<webWriteFile>();
        // Results are kept as id and compact text in the order the signal brings them, so a test
        // can compare a whole sequence at once, including that nothing extra came.
        QObject::connect(
            files.get(), &webWriteFile::sendResultSig,
            [this](int msgID, const Json::Value &value) { results.emplace_back(msgID, compact(value)); });
        return true;
    }

    // 140 is the id the results come back under, as of(140) reads them; 429 is the request number
    // devsim counts in requests(429). The call does not wait, so a test has to wait for the
    // results itself.
    void exportFiles(const std::string &request)
    {
        files->webWrite(json(request), 140, 429, devsim.device->deviceHandle());
    }

    // Imports take the device object where exports take its handle, and they report under 141. A
    // null device is allowed here and is tested below.
    void importFile(const std::string &request, devBase *device)
    {
        files->webRead(json(request), 141, 429, device);
    }

    /** Waits for the n-th result (from 1) whose identifier is msgID; false when it does not come. */
    bool waitResults(int msgID, size_t n)
    {
        // More than n results also satisfy the wait. Tests that care about extras compare the full
        // list afterwards, most of them after draining the events still on their way.
        return waitFor([&] { return of(msgID).size() >= n; });
    }

    std::vector<std::string> of(int msgID) const
    {
        std::vector<std::string> out;
        for (const auto &r : results)
            if (r.first == msgID)
                out.push_back(r.second);
        return out;
    }

    /** The store's file of channel ch as devsim keeps it (compact JSON), "null" when it has none. */
    std::string storedFile(int ch)
    {
        // Looking up a missing key with JsonCpp's operator[] yields a null value, so a channel
        // without a file comes out as "null" and not as an error.
        const QByteArray store = readAll(devsim.path(QStringLiteral("store.json")));
        return compact(json(store.toStdString())["pages"]["ipcParam"][std::to_string(ch)]);
    }

    QString folder(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }

    kxdev_test::DevsimDevice devsim;
    std::unique_ptr<webWriteFile> files; // before the device: its pending requests are stopped first
    std::vector<std::pair<int, std::string>> results;

private:
    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder, and
    // the folder is deleted together with the fixture.
    QTemporaryDir m_dir;
};

TEST_F(WebWriteFile, ExportReportsEachWrittenChannelThenTheOutcomeAndKeepsAFailedChannelsFile)
{
    // The store holds a file for channel 1 as well, so its failure comes from the devsim option
    // and not from missing data.
    ASSERT_TRUE(givenDevice(R"({"0": [1, 2, -1, 200, 65], "1": [9, 9]})", {"--ipc-param-fail", "1"}));
    // An older file under the failing channel's name shows whether the target is touched before
    // the new content is known to be good.
    writeFile(folder("ch1.bin"), "old file");
    exportFiles(R"({"data": {"Channel": [0, 1], "filePath": ")" + folder().toStdString() +
                R"(", "fileName": ["ch0.bin", "ch1.bin"]}})");
    ASSERT_TRUE(waitResults(140, 2));
    // Delivers what is still queued, so that a surplus third result would show up in the
    // comparison below.
    kxdev_test::drainEvents();
    EXPECT_EQ(of(140), (std::vector<std::string>{R"({"Exporting":[0]})", R"({"Failed":[1],"Success":[0]})"}));
    // Each number keeps its low 8 bits: 1, 2, -1, 200, 65 become 01 02 ff c8 41.
    EXPECT_EQ(readAll(folder("ch0.bin")), QByteArray::fromHex("0102ffc841"));
    EXPECT_EQ(readAll(folder("ch1.bin")), QByteArray("old file"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"ch0.bin", "ch1.bin"}))
        << "no temporary left";
}

// All cases travel in one request, so the test also shows that a refused channel does not stop the
// channels after it.
TEST_F(WebWriteFile, ExportWritesOnlyAnswersThatCheckOutAndOnlyUnderSafeNames)
{
    struct Case
    {
        const char *what;
        int ch;
        const char *name;
        QByteArray written; // empty: the channel fails and an existing file stays
    };
    const QByteArray latin("Q\xe9", 2);
    const Case cases[] = {
        {"byte values kept in 8 bits", 0, "bytes.bin", QByteArray::fromHex("41c8")},
        {"a base64 text goes in as its Latin-1 bytes, not decoded", 1, "text.bin", latin},
        {"a text beyond Latin-1", 2, "euro.bin", {}},
        {"the largest file", 3, "large.bin", QByteArray(webWriteFile::kMaxFileBytes, '\x07')},
        {"one byte more", 4, "larger.bin", {}},
        {"an entry that is no number", 5, "text-entry.bin", {}},
        {"a channel the device does not have", 6, "missing.bin", {}},
        {"a name climbing out of the folder", 7, "../up.bin", {}},
        {"a name with a folder", 8, "sub/x.bin", {}},
        {"a name with a backslash", 9, "a\\b.bin", {}},
        {"no name", 10, "", {}},
    };
    // Channel 3 gets exactly the limit and channel 4 one byte more, so a limit check that is off
    // by one in either direction fails one of the two cases.
    const size_t max = size_t(webWriteFile::kMaxFileBytes);
    ASSERT_TRUE(givenDevice(R"({"0": [65, -56], "1": "Q\u00e9", "2": "\u20ac", "3": )" + byteArray(max, 7) +
                            R"(, "4": )" + byteArray(max + 1, 7) +
                            R"(, "5": [1, "x"], "7": [1], "8": [1], "9": [1], "10": [1]})"));
    // Exporting into a subfolder keeps a climbing name inside the test's own temporary folder:
    // "../up.bin" would land where the check at the end looks for it.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("out")));
    // The folder named in "sub/x.bin" exists, so that channel cannot fail merely because its
    // folder is missing.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("out/sub")));
    // A failing channel whose name stays in the folder finds a file of its own there, to be left alone.
    const auto hasOldFile = [](const Case &c) {
        // Names with a slash and the empty name are left out, because no old file can be put under
        // them directly in the folder. The name with a backslash does get one.
        return c.written.isEmpty() && *c.name && !QString::fromUtf8(c.name).contains(QLatin1Char('/'));
    };
    Json::Value request;
    request["data"]["filePath"] = folder("out").toStdString();
    for (const Case &c : cases) {
        // Channel and fileName are parallel arrays: the entry at an index in one belongs to the
        // entry at the same index in the other, so both are appended in the same pass.
        request["data"]["Channel"].append(c.ch);
        request["data"]["fileName"].append(c.name);
        if (hasOldFile(c))
            writeFile(folder("out/") + QString::fromUtf8(c.name), "old file");
    }
    files->webWrite(request, 140, 429, devsim.device->deviceHandle());
    // The number of progress results is not fixed here. The outcome is recognised by its "Failed"
    // member, which progress results, holding just "Exporting", do not have.
    ASSERT_TRUE(
        waitFor([&] { return !of(140).empty() && of(140).back().find("Failed") != std::string::npos; }));
    const Json::Value outcome = json(of(140).back());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder("out/") + QString::fromUtf8(c.name);
        // Both lists are searched for each channel, so one that is missing from both, or stands in
        // both, fails the test as well as one in the wrong list.
        bool succeeded = false;
        for (const Json::Value &ch : outcome["Success"])
            succeeded = succeeded || ch.asInt() == c.ch;
        bool failed = false;
        for (const Json::Value &ch : outcome["Failed"])
            failed = failed || ch.asInt() == c.ch;
        EXPECT_EQ(succeeded, !c.written.isEmpty());
        EXPECT_EQ(failed, c.written.isEmpty());
        if (!c.written.isEmpty()) {
            EXPECT_EQ(readAll(path), c.written);
        } else if (hasOldFile(c)) {
            EXPECT_EQ(readAll(path), QByteArray("old file"));
        }
    }
    // Neither name with a folder part may have left a file, be it above the target folder or in
    // its subfolder.
    EXPECT_FALSE(QFile::exists(folder("up.bin")));
    EXPECT_TRUE(QDir(folder("out/sub")).isEmpty());
}

// Channel 0 has data but no folder to go to: it gives no progress result and stands in neither
// list. Channel 1, for which the store has nothing, is listed as failed.
TEST_F(WebWriteFile, ExportWithoutAFolderWritesNothingAndListsOnlyRefusedChannels)
{
    ASSERT_TRUE(givenDevice(R"({"0": [1]})"));
    exportFiles(R"({"data": {"Channel": [0, 1], "filePath": "", "fileName": ["a.bin", "b.bin"]}})");
    ASSERT_TRUE(waitResults(140, 1));
    EXPECT_EQ(of(140), std::vector<std::string>{R"({"Failed":[1],"Success":[]})"});
}

TEST_F(WebWriteFile, ExportsPostedBackToBackKeepTheirOwnChannels)
{
    // This path does not exist yet. Devsim holds its answers back until a file appears there,
    // which lets the test decide when the first export may go on.
    const QString hold = folder(QStringLiteral("release"));
    ASSERT_TRUE(givenDevice(R"({"0": [0], "1": [1], "2": [2]})", {"--json-hold", hold.toStdString()}));
    const std::string path = folder().toStdString();
    // The count is taken before the export, so that growth past it proves a query of this export
    // has reached the device, whatever was asked earlier.
    const int asked = devsim.requests(429).size();
    exportFiles(R"({"data": {"Channel": [0, 1], "filePath": ")" + path + R"(", "fileName": ["a0", "a1"]}})");
    // The first export is under way (its first query held by the device) when the second comes.
    ASSERT_TRUE(waitFor([&] { return devsim.requests(429).size() > asked; }));
    exportFiles(R"({"data": {"Channel": [2], "filePath": ")" + path + R"(", "fileName": ["b2"]}})");
    writeFile(hold, "");
    // Five results are due: two progress results and an outcome for the first export, one progress
    // result and an outcome for the second.
    ASSERT_TRUE(waitFor([&] { return of(140).size() >= 5; }));
    // The order matters: the second export's results begin after the first one's outcome, and each
    // outcome names just its own channels.
    EXPECT_EQ(of(140), (std::vector<std::string>{R"({"Exporting":[0]})", R"({"Exporting":[1]})",
                                                 R"({"Failed":[],"Success":[0,1]})", R"({"Exporting":[2]})",
                                                 R"({"Failed":[],"Success":[2]})"}));
    EXPECT_EQ(readAll(folder("a1")), QByteArray(1, '\x01'));
    EXPECT_EQ(readAll(folder("b2")), QByteArray(1, '\x02'));
}

// The two imports are posted without waiting in between, so the results also show that each keeps
// its own channels: two zeros for channels 2 and 3, then one for channel 4.
TEST_F(WebWriteFile, ImportSendsTheFilesBytesAsSignedNumbersAndReportsTheDevicesAnswer)
{
    ASSERT_TRUE(givenDevice(R"({})"));
    writeFile(folder("cam.bin"), QByteArray::fromHex("41c8"));
    writeFile(folder("other.bin"), QByteArray::fromHex("00ff7f80"));
    importFile(R"({"data": {"filePath": ")" + folder("cam.bin").toStdString() +
                   R"(", "fileName": "cam.bin", "ChArr": [2, 3]}})",
               devsim.device);
    importFile(R"({"data": {"filePath": ")" + folder("other.bin").toStdString() +
                   R"(", "fileName": "other.bin", "ChArr": [4]}})",
               devsim.device);
    ASSERT_TRUE(waitResults(141, 2));
    kxdev_test::drainEvents();
    EXPECT_EQ(of(141), (std::vector<std::string>{R"({"Status":[0,0],"result":"success"})",
                                                 R"({"Status":[0],"result":"success"})"}));
    // Bytes above 7f go out as negative numbers: c8 is 200, and 200 - 256 = -56.
    EXPECT_EQ(storedFile(2), "[65,-56]");
    EXPECT_EQ(storedFile(3), "[65,-56]");
    // These bytes sit on both sides of the sign change: 7f stays 127, while 80 becomes -128 and ff
    // becomes -1.
    EXPECT_EQ(storedFile(4), "[0,-1,127,-128]");
}

// Whatever goes wrong, the page gets exactly one result with a -1 for each channel it named and no
// "result" member. The cases differ in whether the failure is found before anything is sent.
TEST_F(WebWriteFile, EveryFailedImportEndsWithAMinusOnePerChannel)
{
    struct Case
    {
        const char *what;
        QString path;
        const char *name;
        const char *channels;
        // When false, devsim's count of request 429 must not grow: the import has to be refused
        // before the device hears of it.
        bool reachesDevice;
    };
    ASSERT_TRUE(givenDevice(R"({})", {"--ipc-param-fail", "9"}));
    writeFile(folder("good.bin"), "\x01\x02");
    writeFile(folder("large.bin"), QByteArray(webWriteFile::kMaxFileBytes + 1, '\x01'));
    // Each case names two channels, so one expected text fits them all. In the last case devsim
    // fails just channel 9, yet channel 3 is reported as -1 too.
    const Case cases[] = {
        {"no path", QString(), "good.bin", "[2, 3]", false},
        {"no name", folder("good.bin"), "", "[2, 3]", false},
        {"an unsafe name", folder("good.bin"), "../good.bin", "[2, 3]", false},
        {"a missing file", folder("none.bin"), "none.bin", "[2, 3]", false},
        {"a folder", folder(), "folder", "[2, 3]", false},
        {"a file over the limit", folder("large.bin"), "large.bin", "[2, 3]", false},
        {"a channel that is no number", folder("good.bin"), "good.bin", R"([2, "3"])", false},
        {"a channel the device refuses", folder("good.bin"), "good.bin", "[9, 3]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without clearing, the result of the case before would satisfy the wait at once and be
        // compared in place of this one's.
        results.clear();
        const int asked = devsim.requests(429).size();
        importFile(R"({"data": {"filePath": ")" + c.path.toStdString() + R"(", "fileName": ")" + c.name +
                       R"(", "ChArr": )" + c.channels + "}}",
                   devsim.device);
        ASSERT_TRUE(waitResults(141, 1));
        kxdev_test::drainEvents();
        EXPECT_EQ(of(141), std::vector<std::string>{R"({"Status":[-1,-1]})"});
        EXPECT_EQ(devsim.requests(429).size() > asked, c.reachesDevice);
    }
    // Channel 2 is named by the cases refused early and channel 9 by the one the device refuses;
    // neither may have got a file.
    EXPECT_EQ(storedFile(2), "null");
    EXPECT_EQ(storedFile(9), "null");

    SCOPED_TRACE("no device to send it to");
    results.clear();
    // Even with no device the page is answered, here with a single -1 for the single channel.
    importFile(R"({"data": {"filePath": ")" + folder("good.bin").toStdString() +
                   R"(", "fileName": "good.bin", "ChArr": [2]}})",
               nullptr);
    ASSERT_TRUE(waitResults(141, 1));
    EXPECT_EQ(of(141), std::vector<std::string>{R"({"Status":[-1]})"});
}

TEST_F(WebWriteFile, AnImportWhoseAnswerDoesNotComeFailsAtTheLimitAndALateAnswerIsNotReported)
{
    const QString hold = folder(QStringLiteral("release"));
    ASSERT_TRUE(givenDevice(R"({})", {"--json-hold", hold.toStdString()}));
    // A short limit makes the import give up while devsim is still holding its answer back.
    files->setAnswerLimit(200);
    writeFile(folder("good.bin"), "\x01");
    importFile(R"({"data": {"filePath": ")" + folder("good.bin").toStdString() +
                   R"(", "fileName": "good.bin", "ChArr": [2, 3]}})",
               devsim.device);
    ASSERT_TRUE(waitResults(141, 1));
    EXPECT_EQ(of(141), std::vector<std::string>{R"({"Status":[-1,-1]})"});
    writeFile(hold, "");
    // Once the stored file has changed, the device has handled the request after its release. Only
    // then does draining the events test that the late answer is dropped.
    ASSERT_TRUE(waitFor([&] { return storedFile(2) == "[1]"; })) << "the device took it late";
    kxdev_test::drainEvents();
    EXPECT_EQ(of(141).size(), 1u);
}

} // namespace
} // namespace kxweb_test
