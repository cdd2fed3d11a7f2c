// Parameter pages over 256 channels through the JSON API and devsim: the query of every channel
// (kx_query_param) and the save of every channel (kx_set_param), against jsoncpp reading and writing the
// same texts in the same run.
//
// BM_Query/PAGE and BM_Save/PAGE (PAGE 570: stream encoding, 132-byte elements; 520: record schedule, 2268;
// 715: live controls, 64; 814: PTZ linkage, 112, with a 65544-byte main structure whose 256 x 256 preset
// table the query answers beside the channels and the save leaves to the device). 570, 520 and 814 are
// queried with type 1000 and saved whole with type 2000. 715 has neither: its query is type 900 (every
// channel), its save one save of each channel a type can name (0 to 254), each reading its channel first, as
// the page does. Each page has a devsim of its own whose parameter store the bench writes: 256 elements of
// the page's size, size field and channel selector right, every other byte its own.
//
// Counters: answer_kB (the text of one query or save), devsim_cpu_ms (devsim's CPU time per iteration),
// ref_ms (jsoncpp: reading and compact writing of the same text, as a page does, per iteration), x_ref (the
// round trip through the page and devsim over ref_ms). A page the build does not have is reported as skipped
// with its result code.
//
// BM_ConfigExport: the whole configuration (161121, a query of type 900) exported into a file, from a devsim
// whose store is 393216 bytes, the largest a device takes back. BM_CameraFileExport: the web pages' camera
// parameter file of one channel (page 429 "getIpcParam", 393216 byte values as JSON numbers, 384 KiB
// written) exported through their file writer, webWriteFile, as the page's 139 request does. Both against cp
// of the same bytes into the same folder, one cp process per copy, as many copies in the same run. Counters:
// file_kB (the file written), devsim_cpu_ms, cp_ms, x_cp (an export over a cp), peak_rss_MiB (this process's
// peak while exporting, the peak reset first), rss_growth_kB (that peak over the resident size before the
// first timed export) and cp_peak_rss_kB (cp's own peak, by GNU time).
#include "BenchDevice.h"
#include "web/webWriteFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <json/reader.h>
#include <json/version.h>
#include <json/writer.h>
#include <kxwrapper.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChannels = 256;
constexpr int kAnswerBytes = 16 << 20;
// A one-channel save's type is its channel, and types stop at 254.
constexpr size_t kLastSavedChannel = 254;
const char kPassword[] = "Bench-1";

struct Page
{
    int message;
    size_t elementSize;
    int queryType;
    bool savesByChannel;
    size_t mainSize = 0;           // 0: none, the device sends a bare size field
    const char *listKey = nullptr; // the answer is an object whose list of channels is this key's
};

const Page kPages[] = {{570, 132, 1000, false},
                       {520, 2268, 1000, false},
                       {715, 64, 900, true},
                       {814, 112, 1000, false, 65544, "AllChData"}};

const Page *pageOf(int64_t message)
{
    for (const Page &page : kPages)
        if (page.message == message)
            return &page;
    return nullptr;
}

std::string hexOf(const std::vector<uint8_t> &bytes)
{
    std::string hex;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Element n is channel n: its size, its selector, and bytes that differ from byte to byte and channel to
// channel.
std::vector<uint8_t> element(const Page &page, int channel)
{
    std::vector<uint8_t> e(page.elementSize);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(channel * 7 + i);
    put32(e.data(), uint32_t(page.elementSize));
    put32(e.data() + 4, channel < 32 ? 1u << channel : 0xFFFF0000u + uint32_t(channel));
    return e;
}

// The page's main structure: its size, then a byte table where about one preset in four exists; without one,
// the 4 bytes of a bare size field, as a device sends it.
std::vector<uint8_t> mainStructure(const Page &page)
{
    std::vector<uint8_t> main(std::max<size_t>(page.mainSize, 4), 0);
    put32(main.data(), uint32_t(main.size()));
    for (size_t i = 8; i < main.size(); ++i)
        main[i] = uint8_t((i * 2654435761u >> 13) % 4 == 0);
    return main;
}

std::string storeText(const Page &page)
{
    Json::Value entry(Json::objectValue);
    entry["struct"] = hexOf(mainStructure(page));
    entry["elements"] = Json::Value(Json::arrayValue);
    for (int channel = 0; channel < kChannels; ++channel)
        entry["elements"].append(hexOf(element(page, channel)));
    Json::Value store(Json::objectValue);
    store["params"][std::to_string(page.message)] = entry;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, store);
}

// A devsim with a store, and a device of the JSON API logged in to it.
class PageDevice
{
public:
    explicit PageDevice(const std::string &store)
    {
        char pattern[] = "/tmp/kxparams_bench_XXXXXX";
        m_dir = mkdtemp(pattern);
        std::ofstream(m_dir + "/store.json") << store;
        m_devsim = std::make_unique<kxbench::DevsimChild>(
            std::vector<std::string>{KX_DEVSIM_PATH, "--user", "admin", "--password", kPassword,
                                     "--param-store", m_dir + "/store.json"},
            m_dir + "/port");
        m_device = kx_create_device();
        const std::string login = R"({"ip or id":"127.0.0.1","media port":)" +
                                  std::to_string(m_devsim->port()) + R"(,"user":"admin","password":")" +
                                  kPassword + R"(","disable auto send msg":true})";
        device_login_param param{};
        param.device = m_device;
        param.json = login.c_str();
        param.status_callback = &PageDevice::onStatus;
        param.user = this;
        if (kx_device_login_ex(&param) == KX_OK) {
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (!m_loggedIn && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~PageDevice()
    {
        kx_destroy_device(m_device);
        m_devsim.reset();
        kxbench::spawnAndWait({"rm", "-rf", m_dir});
    }
    PageDevice(const PageDevice &) = delete;
    PageDevice &operator=(const PageDevice &) = delete;

    bool loggedIn() const { return m_loggedIn; }
    kx_device_handle handle() const { return m_device; }
    const std::string &dir() const { return m_dir; }
    double devsimCpuSeconds() const { return kxbench::childCpuSeconds(m_devsim->pid()); }

private:
    static void onStatus(const char *json, void *user)
    {
        if (json && std::strstr(json, "\"success\""))
            static_cast<PageDevice *>(user)->m_loggedIn = true;
    }

    std::string m_dir;
    std::unique_ptr<kxbench::DevsimChild> m_devsim;
    kx_device_handle m_device = nullptr;
    std::atomic<bool> m_loggedIn{false};
};

// Made on first use; main ends them before the JSON API's own objects go.
std::map<int, std::unique_ptr<PageDevice>> &devices()
{
    static std::map<int, std::unique_ptr<PageDevice>> all;
    return all;
}

PageDevice &deviceOf(const Page &page)
{
    std::unique_ptr<PageDevice> &device = devices()[page.message];
    if (!device)
        device = std::make_unique<PageDevice>(storeText(page));
    return *device;
}

std::string request(int message, int type)
{
    return R"({"message": )" + std::to_string(message) + R"(, "type": )" + std::to_string(type) + "}";
}

// The page's answer to a query of every channel, or the result code.
int queryAll(const Page &page, kx_device_handle device, std::string &answer)
{
    static std::vector<char> buffer(kAnswerBytes);
    const int result =
        kx_query_param(device, request(page.message, page.queryType).c_str(), buffer.data(), kAnswerBytes);
    answer = result == KX_OK ? std::string(buffer.data()) : std::string();
    return result;
}

// Seconds jsoncpp takes to read each text and write it compact again, rounds times over.
double jsoncppSeconds(const std::vector<std::string> &texts, int64_t rounds)
{
    Json::CharReaderBuilder readers;
    readers["allowComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(readers.newCharReader());
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const Clock::time_point start = Clock::now();
    for (int64_t round = 0; round < rounds; ++round) {
        for (const std::string &text : texts) {
            Json::Value value;
            std::string errors;
            reader->parse(text.data(), text.data() + text.size(), &value, &errors);
            std::string written = Json::writeString(writer, value) + "\n";
            benchmark::DoNotOptimize(written);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void setCounters(benchmark::State &state, const std::vector<std::string> &texts, double seconds)
{
    size_t bytes = 0;
    for (const std::string &text : texts)
        bytes += text.size();
    const int64_t rounds = std::max<int64_t>(state.iterations(), 1);
    const double reference = jsoncppSeconds(texts, rounds) / double(rounds);
    state.counters["answer_kB"] = double(bytes) / 1024.0;
    state.counters["ref_ms"] = reference * 1e3;
    state.counters["x_ref"] = reference > 0 ? seconds / double(rounds) / reference : 0;
}

Json::Value parsed(const std::string &text)
{
    Json::CharReaderBuilder readers;
    const std::unique_ptr<Json::CharReader> reader(readers.newCharReader());
    Json::Value value;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

int channelsIn(const Page &page, const std::string &answer)
{
    const Json::Value parsedAnswer = parsed(answer);
    const Json::Value &all =
        page.listKey && parsedAnswer.isObject() ? parsedAnswer[page.listKey] : parsedAnswer;
    return all.isArray() ? int(all.size()) : 0;
}

// The page and its device, or a skip saying why not.
const Page *ready(benchmark::State &state)
{
    const Page *page = pageOf(state.range(0));
    if (!deviceOf(*page).loggedIn()) {
        state.SkipWithError("no login to devsim");
        return nullptr;
    }
    std::string answer;
    const int result = queryAll(*page, deviceOf(*page).handle(), answer);
    if (result != KX_OK) {
        const std::string why = result == KX_NO_PARAM_PAGE ? " (no such page in this build)" : "";
        state.SkipWithError(("the page's query answers " + std::to_string(result) + why).c_str());
        return nullptr;
    }
    if (channelsIn(*page, answer) != kChannels) {
        state.SkipWithError(
            ("the page's query answers " + std::to_string(channelsIn(*page, answer)) + " channels").c_str());
        return nullptr;
    }
    return page;
}

// Runs round once per iteration; the seconds the rounds took, or -1 after a skip with the first failure
// (round's non-empty answer).
template <typename Round> double timedRounds(benchmark::State &state, const PageDevice &device, Round round)
{
    double seconds = 0;
    const double devsimBefore = device.devsimCpuSeconds();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::string failure = round();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return -1;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["devsim_cpu_ms"] = benchmark::Counter((device.devsimCpuSeconds() - devsimBefore) * 1e3,
                                                         benchmark::Counter::kAvgIterations);
    return seconds;
}

void BM_Query(benchmark::State &state)
{
    const Page *page = ready(state);
    if (!page)
        return;
    const kx_device_handle device = deviceOf(*page).handle();
    std::string answer;
    const double seconds = timedRounds(state, deviceOf(*page), [&] {
        const int result = queryAll(*page, device, answer);
        return result == KX_OK ? std::string() : "a query answered " + std::to_string(result);
    });
    if (seconds >= 0)
        setCounters(state, {answer}, seconds);
}

// The texts one save of every channel sends: the query's answer whole, its list of channels, or each
// channel's object of it.
std::vector<std::string> saveTexts(const Page &page, const std::string &answer)
{
    // A page answering its channels beside its main structure takes the channels back alone.
    if (page.listKey) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        return {Json::writeString(writer, parsed(answer)[page.listKey])};
    }
    if (!page.savesByChannel)
        return {answer};
    // One text per saved channel.
    const Json::Value all = parsed(answer);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::vector<std::string> texts;
    for (Json::ArrayIndex channel = 0; channel < all.size() && channel <= kLastSavedChannel; ++channel)
        texts.push_back(Json::writeString(writer, all[channel]));
    return texts;
}

void BM_Save(benchmark::State &state)
{
    const Page *page = ready(state);
    if (!page)
        return;
    const kx_device_handle device = deviceOf(*page).handle();
    std::string answer;
    queryAll(*page, device, answer);
    const std::vector<std::string> texts = saveTexts(*page, answer);
    const std::string whole = request(page->message, 2000);
    const double seconds = timedRounds(state, deviceOf(*page), [&] {
        int result = KX_OK;
        if (page->savesByChannel) {
            for (size_t channel = 0; channel < texts.size() && result == KX_OK; ++channel)
                result = kx_set_param(device, request(page->message, int(channel)).c_str(),
                                      texts[channel].c_str());
        } else {
            result = kx_set_param(device, whole.c_str(), texts[0].c_str());
        }
        return result == KX_OK ? std::string() : "a save answered " + std::to_string(result);
    });
    if (seconds >= 0)
        setCounters(state, texts, seconds);
}

constexpr int kConfigPage = 161121;
constexpr size_t kConfigBytes = 393216;

// A configuration devsim takes back (a JSON object of its sections), exactly kConfigBytes long.
std::string configuration()
{
    const std::string head = R"({"pages": {"pad": ")", tail = R"("}})";
    std::string pad(kConfigBytes - head.size() - tail.size(), ' ');
    for (size_t i = 0; i < pad.size(); ++i)
        pad[i] = char('a' + i % 26);
    return head + pad + tail;
}

PageDevice &configDevice()
{
    std::unique_ptr<PageDevice> &device = devices()[kConfigPage];
    if (!device)
        device = std::make_unique<PageDevice>(configuration());
    return *device;
}

long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

// Starts the peak resident size afresh (VmHWM back to VmRSS).
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string compactText(const Json::Value &value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// cp from to: true when it copied.
bool copyFile(const std::string &from, const std::string &to)
{
    return kxbench::spawnAndWait({"cp", from, to}) == 0;
}

// cp's own peak resident size in kB, read by GNU time (a child of this process would count this process's
// size from before its exec); 0 when it cannot be read.
long copyPeakKb(const std::string &from, const std::string &to, const std::string &report)
{
    if (kxbench::spawnAndWait({"time", "-f", "%M", "-o", report, "cp", from, to}) != 0)
        return 0;
    return std::atol(fileText(report).c_str());
}

// Runs exportOnce once per iteration (its non-empty answer a failure), with this process's peak resident
// size, then cp of source (the same bytes as the file the export writes) as many times; the counters of both.
template <typename Export>
void againstCopies(benchmark::State &state, PageDevice &device, const std::string &source,
                   const std::string &exported, Export exportOnce)
{
    const std::string failure = exportOnce();
    if (!failure.empty() || fileText(exported) != fileText(source)) {
        state.SkipWithError(failure.empty() ? "the exported file does not hold the device's bytes"
                                            : failure.c_str());
        return;
    }
    const long residentKb = statusKb("VmRSS");
    resetPeakRss();
    const double seconds = timedRounds(state, device, exportOnce);
    const long peakKb = statusKb("VmHWM");
    if (seconds < 0)
        return;

    const int64_t rounds = std::max<int64_t>(state.iterations(), 1);
    const std::string copy = device.dir() + "/copy";
    const Clock::time_point start = Clock::now();
    for (int64_t round = 0; round < rounds; ++round) {
        if (!copyFile(source, copy)) {
            state.SkipWithError("cp failed");
            return;
        }
    }
    const double cpSeconds = std::chrono::duration<double>(Clock::now() - start).count() / double(rounds);
    state.counters["file_kB"] = double(fileText(exported).size()) / 1024.0;
    state.counters["cp_ms"] = cpSeconds * 1e3;
    state.counters["x_cp"] = cpSeconds > 0 ? seconds / double(rounds) / cpSeconds : 0;
    state.counters["peak_rss_MiB"] = double(peakKb) / 1024.0;
    state.counters["rss_growth_kB"] = double(peakKb - residentKb);
    state.counters["cp_peak_rss_kB"] = double(copyPeakKb(source, copy, device.dir() + "/cp.rss"));
}

// The folder the exports write into; empty after a skip when the device is not logged in.
std::string exportFolder(benchmark::State &state, const PageDevice &device)
{
    if (!device.loggedIn()) {
        state.SkipWithError("no login to devsim");
        return std::string();
    }
    const std::string folder = device.dir() + "/exports";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

void BM_ConfigExport(benchmark::State &state)
{
    PageDevice &device = configDevice();
    const std::string folder = exportFolder(state, device);
    if (folder.empty())
        return;
    Json::Value inner(Json::objectValue);
    inner["filePath"] = folder;
    inner["fileName"] = "device.cfg";
    Json::Value request(Json::objectValue);
    request["message"] = kConfigPage;
    request["type"] = 900;
    request["data"] = compactText(inner);
    const std::string requestText = compactText(request);
    std::vector<char> answer(64);
    againstCopies(state, device, device.dir() + "/store.json", folder + "/device.cfg", [&]() -> std::string {
        const int result =
            kx_query_param(device.handle(), requestText.c_str(), answer.data(), int(answer.size()));
        return result == KX_OK ? std::string() : "the export answered " + std::to_string(result);
    });
}

constexpr int kCameraFilesPage = 429;

// Camera channel 0's parameter file, the largest the pages write: bytes that differ from their neighbours.
std::vector<uint8_t> cameraFile()
{
    std::vector<uint8_t> bytes(webWriteFile::kMaxFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    return bytes;
}

PageDevice &cameraFileDevice()
{
    std::unique_ptr<PageDevice> &device = devices()[kCameraFilesPage];
    if (!device) {
        Json::Value info(Json::arrayValue);
        for (uint8_t b : cameraFile())
            info.append(b);
        Json::Value store(Json::objectValue);
        store["pages"]["ipcParam"]["0"] = info;
        device = std::make_unique<PageDevice>(compactText(store));
        std::ofstream(device->dir() + "/camera.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(cameraFile().data()), webWriteFile::kMaxFileBytes);
    }
    return *device;
}

// The web pages' file writer needs an event loop for its results; made once, left to the process's end.
void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kxparams_bench";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

void BM_CameraFileExport(benchmark::State &state)
{
    ensureApplication();
    PageDevice &device = cameraFileDevice();
    const std::string folder = exportFolder(state, device);
    if (folder.empty())
        return;
    Json::Value request(Json::objectValue);
    request["data"]["Channel"].append(0);
    request["data"]["filePath"] = folder;
    request["data"]["fileName"].append("ch0.bin");
    webWriteFile files;
    std::string outcome;
    againstCopies(state, device, device.dir() + "/camera.bin", folder + "/ch0.bin", [&]() -> std::string {
        outcome.clear();
        QEventLoop loop;
        QObject::connect(&files, &webWriteFile::sendResultSig, &loop, [&](int, const Json::Value &result) {
            if (result.isMember("Success")) {
                outcome = compactText(result);
                loop.quit();
            }
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        files.webWrite(request, 140, kCameraFilesPage, device.handle());
        loop.exec();
        if (outcome == R"({"Failed":[],"Success":[0]})")
            return std::string();
        return outcome.empty() ? "the export did not finish" : "the export ended " + outcome;
    });
}

void pages(benchmark::internal::Benchmark *b)
{
    b->ArgName("page");
    for (const Page &page : kPages)
        b->Arg(page.message);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Query)->Apply(pages);
BENCHMARK(BM_Save)->Apply(pages);
BENCHMARK(BM_ConfigExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraFileExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

std::string cpVersion()
{
    std::string line = "cp";
    if (std::FILE *out = ::popen("cp --version", "r")) {
        char text[256] = {};
        if (std::fgets(text, sizeof text, out))
            line.assign(text, strcspn(text, "\n"));
        ::pclose(out);
    }
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("reference", "jsoncpp " JSONCPP_VERSION_STRING
                                             ": the same texts read (comments allowed) and written compact");
    benchmark::AddCustomContext("reference_export", cpVersion() +
                                                        ": the exported bytes copied into the same folder, "
                                                        "one cp process per copy");
    benchmark::RunSpecifiedBenchmarks();
    devices().clear();
    benchmark::Shutdown();
    return 0;
}
