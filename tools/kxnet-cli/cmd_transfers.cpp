// kxnet-cli transfers: download a span into a record file, upgrade firmware, fetch a day's thumbnails,
// capture a snapshot, export and import the device's configuration. Each prints the statuses of its job
// as "<number> <name>" lines and ends with exit code 0 on success, 1 on a failure, 3 on a time-out.
#include "CStatusNames.h"
#include "CliLogin.h"
#include "ToolCommand.h"
#include "kxtool/FileInput.h"

#include <kxnet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The job's statuses, printed as they come; the waiter wakes on the final one.
class Outcome
{
public:
    // A value of 0 is left out of the line, so callers pass 0 for statuses that carry no progress
    // figure, and a progress of 0 prints without a number too.
    void print(uint32_t status, uint32_t value)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (value)
            std::printf("%u %s %u\n", status, kxnet::statusName(status), value);
        else
            std::printf("%u %s\n", status, kxnet::statusName(status));
        std::fflush(stdout);
    }
    // The flags change under the lock that wait() holds while it tests them, so the wake-up cannot
    // be missed. A second call before the waiter has read the result replaces the first verdict.
    void finish(bool ok)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_done = true;
        m_ok = ok;
        m_changed.notify_all();
    }
    /** kExitOk, kExitFailed, or kExitTimedOut when no final status came within timeoutMs. */
    int wait(uint64_t timeoutMs)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // m_done is tested before sleeping, so a job that ended earlier returns at once. The time
        // counts from this call, not from the start of the job.
        if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_done; }))
            return kxnetcli::kExitTimedOut;
        return m_ok ? kxnetcli::kExitOk : kxnetcli::kExitFailed;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Nothing resets this flag, so an Outcome serves one job only.
    bool m_done = false;
    bool m_ok = false;
};

// Without the option the limit is 600000 ms, which is 10 minutes; the largest value accepted is 24
// hours.
uint64_t jobTimeout(const kxnetcli::Options &options)
{
    uint64_t ms = 0;
    options.number("--job-timeout-ms", 1, 24ull * 3600 * 1000, 600000, ms);
    return ms;
}

// Only the closed status means success. The OK status is printed but leaves the waiter asleep,
// since the job goes on until it closes; any status other than these and the percentage is a
// failure.
void onDownload(uint32_t status, uint32_t value, uint32_t, void *user)
{
    auto *outcome = static_cast<Outcome *>(user);
    outcome->print(status, status == KXNetMsgDownloadRecordPercent ? value : 0);
    if (status == KXNetMsgDownloadRecordClosed)
        outcome->finish(true);
    else if (status != KXNetMsgDownloadRecordPercent && status != KXNetMsgDownloadRecordOK)
        outcome->finish(false);
}

// The device's record files that a span touches: the by-time job ends at the last one's end notice, and its
// percentage is measured against the span's share of their sizes.
struct SpanFiles
{
    // Seconds in UTC, with end itself outside the span. Both must be set before query(), as
    // onRecord measures each file against them.
    int64_t begin = 0, end = 0;
    std::vector<int64_t> seen; // begin times: a file crossing midnight is in both days' answers
    uint32_t count = 0;
    uint64_t bytes = 0;

    static void onRecord(const void *record, void *user)
    {
        if (!record)
            return;
        auto *self = static_cast<SpanFiles *>(user);
        const auto *r = static_cast<const uint8_t *>(record);
        KXNetDateTime b, e;
        uint32_t size;
        std::memcpy(&b, r + 4, 8);
        std::memcpy(&e, r + 12, 8);
        std::memcpy(&size, r + 24, 4);
        const int64_t fileBegin = kxnet::secondsOf(b), fileEnd = kxnet::secondsOf(e);
        // Dropped are files that only touch the span's edge, files already seen, and files whose
        // end is not after their begin. The last test also keeps the division below from dividing
        // by zero.
        if (fileEnd <= self->begin || fileBegin >= self->end || fileEnd <= fileBegin ||
            std::find(self->seen.begin(), self->seen.end(), fileBegin) != self->seen.end())
            return;
        self->seen.push_back(fileBegin);
        ++self->count;
        // Positive for every file that passed the test above, so the conversion to unsigned below
        // keeps its value.
        const int64_t overlap = std::min(fileEnd, self->end) - std::max(fileBegin, self->begin);
        // Assumes that data is spread evenly over the file's time: a file of 36,000,000 bytes and
        // 3600 s with 900 s inside the span adds 9,000,000. Multiplying in 64 bits before dividing
        // keeps the precision.
        self->bytes += uint64_t(size) * uint64_t(overlap) / uint64_t(fileEnd - fileBegin);
    }

    /** Asks the device day by day (UTC); false when a query fails. */
    bool query(KXNetConnectionHandle connection, uint32_t channel)
    {
        constexpr int64_t kDay = 86400;
        // Rounds down to midnight, which works only for a begin that is not negative; runDownload
        // checks that. With begin 100000 and end 180000, day takes the values 86400 and 172800.
        for (int64_t day = begin - begin % kDay; day < end; day += kDay) {
            KXNetQueryRecordByDayParam q{};
            q.channel = channel;
            q.begin = kxnet::wireDateTime(uint64_t(std::max(day, begin)));
            // The query's end is inclusive while the span's is not, hence the - 1. In the same
            // example the two queries cover 100000 to 172799 and 172800 to 179999.
            q.end = kxnet::wireDateTime(uint64_t(std::min(day + kDay, end) - 1));
            q.type = KXNET_DAY_DETAIL;
            q.callback.records = &SpanFiles::onRecord;
            q.user_param = this;
            // The first failed query gives up on the whole span, because a partial count would
            // make the download wait for the wrong number of files.
            if (KXNetSyncQueryRecordFileByDay(connection, &q) != KXNET_OK)
                return false;
        }
        return true;
    }
};

int runDownload(int argc, char **argv)
{
    kxnetcli::Options options;
    uint64_t channel = 0, maxMb = 0;
    int64_t begin = 0, end = 0;
    // The output name must be shorter than the parameter's field to leave room for the terminating
    // zero; a longer one is refused here instead of being cut later. The span must not be empty or
    // start before 1970.
    const bool parsed = kxnetcli::parseLoginOptions(
                            options, argc, argv,
                            {"--job-timeout-ms", "--channel", "--begin", "--end", "--out", "--max-mb"}, {}) &&
                        options.has("--out") && options.number("--channel", 0, 255, 0, channel) &&
                        options.number("--max-mb", 0, 1 << 20, 0, maxMb) &&
                        kxnetcli::parseUtc(options.text("--begin"), begin) &&
                        kxnetcli::parseUtc(options.text("--end"), end) && begin >= 0 && end > begin &&
                        options.text("--out").size() < sizeof(KXNetDownloadByTimeParam::file_name);
    if (!parsed) {
        return kxnetcli::usageExit(
            options, "usage: kxnet-cli download " KXNETCLI_LOGIN_USAGE " [--channel N]\n"
                     "         --begin T --end T --out FILE [--max-mb N]   (T: YYYY-MM-DDTHH:MM:SS, UTC)\n");
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    SpanFiles files;
    files.begin = begin;
    files.end = end;
    // The files are counted before the job starts because the count is one of its parameters. A
    // failed query and an empty span give the same message and exit code.
    if (!files.query(session.handle(), uint32_t(channel)) || files.count == 0) {
        std::printf("no record files in the span\n");
        session.stop();
        return kxnetcli::kExitFailed;
    }
    Outcome outcome;
    KXNetDownloadByTimeParam p{};
    p.channel = uint32_t(channel);
    p.record_type = 1;
    p.begin_time = kxnet::wireDateTime(uint64_t(begin));
    p.end_time = kxnet::wireDateTime(uint64_t(end));
    std::snprintf(p.file_name, sizeof p.file_name, "%s", options.text("--out").c_str());
    p.file_end_count = files.count;
    // The share of a small file can round down to 0: 100 bytes over 3600 s with 10 s inside the
    // span give 0. The total is raised to 1 because the percentage is measured against it.
    p.total_size = std::max<uint64_t>(files.bytes, 1);
    p.status_callback = &onDownload;
    p.user_param = &outcome;
    p.max_file_size = int32_t(maxMb);
    KXNetDownloadHandle job = KXNetStartDownloadByTime(session.handle(), &p);
    int rc = kxnetcli::kExitFailed;
    if (job)
        rc = outcome.wait(jobTimeout(options));
    else
        std::printf("download refused\n");
    // The job holds a pointer to outcome, so it is stopped before outcome goes out of scope. This
    // matters most after a time-out, when the job may still be running.
    KXNetStopDownloadFile(&job);
    session.stop();
    return rc;
}

// The two percentage statuses and the flash writing are progress and leave the waiter asleep. Only
// the OK status is success, and any other status ends the wait as a failure. A figure is printed
// for the plain percentage alone.
void onUpgrade(uint32_t status, uintptr_t param, void *user)
{
    auto *outcome = static_cast<Outcome *>(user);
    outcome->print(status, status == KXNetMsgRemoteUpgradePercent ? uint32_t(param) : 0);
    if (status == KXNetMsgRemoteUpgradeOK)
        outcome->finish(true);
    else if (status != KXNetMsgRemoteUpgradePercent && status != KXNetMsgRemoteUpgradeIPCPercent &&
             status != MsgRemoteUpgradeWriteFlashInProgress)
        outcome->finish(false);
}

int runUpgrade(int argc, char **argv)
{
    // The firmware file is the last word.
    const bool hasFile = argc >= 2 && std::strncmp(argv[argc - 1], "--", 2) != 0;
    // The parser below is given argc - 1 words, so it does not meet the file name.
    kxnetcli::Options options;
    uint64_t kind = 0;
    // --kind is also tested with has() because its default of 0 lies inside the accepted range and
    // could not be told from a missing option.
    const bool parsed = hasFile &&
                        kxnetcli::parseLoginOptions(options, argc - 1, argv,
                                                    {"--job-timeout-ms", "--kind", "--channels"}, {}) &&
                        options.number("--kind", 0, 0xFFFFFFFF, 0, kind) && options.has("--kind");
    uint64_t channels = 0;
    if (!parsed || !options.number("--channels", 0, 0xFFFFFFFF, 0, channels)) {
        return kxnetcli::usageExit(options, "usage: kxnet-cli upgrade " KXNETCLI_LOGIN_USAGE " --kind K\n"
                                            "         [--channels MASK] FILE\n");
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    Outcome outcome;
    KXNetRemoteUpgradeParam p{};
    // Points straight into argv, which outlasts the job.
    p.file_path = argv[argc - 1];
    p.callback = &onUpgrade;
    p.user_param = &outcome;
    p.kind = uint32_t(kind);
    p.chn_mask = uint32_t(channels);
    KXNetRemoteUpgradeHandle job = KXNetStartRemoteUpgradeEx(session.handle(), &p);
    // A job that did not start has nobody to call finish(), so waiting for it would only run into
    // the time-out.
    const int rc = job ? outcome.wait(jobTimeout(options)) : kxnetcli::kExitFailed;
    KXNetStopRemoteUpgrade(&job);
    session.stop();
    return rc;
}

// Collects a day's records back to back, KXNET_NEW_RECORD_DETAIL_SIZE bytes each, so that entries
// and count can be passed on as one array. Each record must really have that size, so the query
// has to ask for KXNET_DAY_NEW_DETAIL.
struct DayFiles
{
    std::vector<uint8_t> entries;
    int count = 0;
    static void onRecord(const void *record, void *user)
    {
        if (!record)
            return;
        auto *self = static_cast<DayFiles *>(user);
        const auto *r = static_cast<const uint8_t *>(record);
        // Copied, because the thumbnail job needs the records after the query has returned.
        self->entries.insert(self->entries.end(), r, r + KXNET_NEW_RECORD_DETAIL_SIZE);
        ++self->count;
    }
};

// Receives the thumbnail results. A null result marks the end of the job and counts as success;
// the status of a single thumbnail is printed but does not change the exit code.
struct ThumbPrinter
{
    Outcome outcome;
    static void onThumb(const void *result, void *user)
    {
        auto *self = static_cast<ThumbPrinter *>(user);
        if (!result) {
            self->outcome.finish(true);
            return;
        }
        const auto *r = static_cast<const KXNetThumbnailsDecode *>(result);
        // A result may come without a file name; "-" keeps the line at the same number of words.
        std::printf("thumb %d %s\n", r->status, r->file_name ? r->file_name : "-");
        std::fflush(stdout);
    }
};

int runThumbs(int argc, char **argv)
{
    kxnetcli::Options options;
    uint64_t channel = 0;
    int year = 0, month = 0, day = 0;
    char tail = 0;
    // As in the records command, the trailing %c makes sscanf return 4 and not 3 when text follows
    // the day.
    const bool parsed =
        kxnetcli::parseLoginOptions(options, argc, argv, {"--job-timeout-ms", "--channel", "--day", "--dir"},
                                    {}) &&
        options.has("--dir") && options.number("--channel", 0, 255, 0, channel) &&
        std::sscanf(options.text("--day").c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3;
    if (!parsed) {
        return kxnetcli::usageExit(options, "usage: kxnet-cli thumbs " KXNETCLI_LOGIN_USAGE " [--channel N]\n"
                                            "         --day YYYY-MM-DD --dir DIR\n");
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    DayFiles files;
    KXNetQueryRecordByDayParam q{};
    q.channel = uint32_t(channel);
    q.begin = KXNetDateTime{uint16_t(year), uint8_t(month), uint8_t(day), 0, 0, 0, 0};
    q.end = KXNetDateTime{uint16_t(year), uint8_t(month), uint8_t(day), 23, 59, 59, 0};
    // Must stay in step with the record size that DayFiles::onRecord copies.
    q.type = KXNET_DAY_NEW_DETAIL;
    q.callback.records = &DayFiles::onRecord;
    q.user_param = &files;
    int rc = kxnetcli::kExitFailed;
    if (KXNetSyncQueryRecordFileByDay(session.handle(), &q) != KXNET_OK || files.count == 0) {
        std::printf("no record files\n");
    } else {
        ThumbPrinter printer;
        const std::string dir = options.text("--dir");
        // The parameters only point to the records, the printer and the directory name, so all
        // three have to live until the job is stopped. That is why dir is a named string and not a
        // temporary.
        KXNetThumbnailsParam p{
            files.entries.data(), files.count, &ThumbPrinter::onThumb, &printer, dir.c_str(), 1};
        KXNetThumbnailsHandle job = KXNetStartGetPlaybackThumbnails(session.handle(), &p);
        if (job)
            rc = printer.outcome.wait(jobTimeout(options));
        KXNetStopGetPlaybackThumbnails(&job);
    }
    session.stop();
    return rc;
}

// Captures with one call that returns the result itself, so this command needs no Outcome and
// takes no job time-out.
int runCapture(int argc, char **argv)
{
    kxnetcli::Options options;
    uint64_t channel = 0;
    const bool parsed = kxnetcli::parseLoginOptions(options, argc, argv, {"--channel", "--out"}, {}) &&
                        options.has("--out") && options.number("--channel", 0, 255, 0, channel) &&
                        options.text("--out").size() < sizeof(KXNetDevCaptureParam::path);
    if (!parsed) {
        return kxnetcli::usageExit(options, "usage: kxnet-cli capture " KXNETCLI_LOGIN_USAGE
                                            " [--channel N] --out FILE\n");
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    KXNetDevCaptureParam p{};
    p.channel = uint32_t(channel);
    std::snprintf(p.path, sizeof p.path, "%s", options.text("--out").c_str());
    p.capture_word = 8;
    const bool captured = KXNetCapture(session.handle(), &p) == 1;
    session.stop();
    // The failure text has no %s; printf ignores the surplus argument.
    std::printf(captured ? "captured %s\n" : "capture failed\n", p.path);
    return captured ? kxnetcli::kExitOk : kxnetcli::kExitFailed;
}

// The file holds the block's data alone, so that it goes back as it is with import --in.
struct ExportFile
{
    std::string path;
    bool written = false;
    // The block is a head of KXNET_IMPORT_HEAD_SIZE bytes, with the data length at offset 4,
    // followed by the data. On a null, short or inconsistent block nothing is written and written
    // stays false, which runConfig turns into a failure.
    static void onData(const void *data, uint32_t size, void *user)
    {
        auto *self = static_cast<ExportFile *>(user);
        const auto *block = static_cast<const uint8_t *>(data);
        uint32_t length = 0;
        if (block && size >= KXNET_IMPORT_HEAD_SIZE)
            std::memcpy(&length, block + 4, 4);
        // The size is compared with the head first, because the unsigned subtraction after it
        // would wrap round for a shorter block and let a wrong length through.
        if (!block || size < KXNET_IMPORT_HEAD_SIZE || length > size - KXNET_IMPORT_HEAD_SIZE)
            return;
        std::ofstream out(self->path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(block + KXNET_IMPORT_HEAD_SIZE), length);
        // Flushing before the test brings out write errors that buffering would hide; a file that
        // could not be opened gives false as well.
        self->written = bool(out.flush());
    }
};

// Export and import share the option handling, the login and the result line. Each accepts only
// its own file option, so --in is refused on an export and --out on an import.
int runConfig(int argc, char **argv, bool exporting)
{
    kxnetcli::Options options;
    const char *file = exporting ? "--out" : "--in";
    const bool parsed = kxnetcli::parseLoginOptions(options, argc, argv, {file}, {}) && options.has(file);
    if (!parsed)
        return kxnetcli::usageExit(
            options, exporting ? "usage: kxnet-cli export " KXNETCLI_LOGIN_USAGE " --out FILE\n"
                               : "usage: kxnet-cli import " KXNETCLI_LOGIN_USAGE " --in FILE\n");
    std::vector<uint8_t> block;
    // The file is read and checked before the login, so an unreadable or too large one fails
    // without opening a session.
    if (!exporting) {
        std::string data, error;
        bool tooLong = false;
        if (!kxtool::readFileHead(options.text("--in"), "configuration file", KXNET_IMPORT_MAX_DATA_SIZE,
                                  data, tooLong, error) ||
            tooLong) {
            if (tooLong)
                error = "the configuration file \"" + options.text("--in") + "\" is larger than " +
                        std::to_string(KXNET_IMPORT_MAX_DATA_SIZE) + " bytes, more than a device takes";
            std::fprintf(stderr, "kxnet-cli: %s\n", error.c_str());
            return kxnetcli::kExitFailed;
        }
        // The zero fill gives the head bytes not written below a defined value. The length goes to
        // offset 4, the same place where ExportFile::onData reads it.
        block.assign(KXNET_IMPORT_HEAD_SIZE, 0);
        const uint32_t length = uint32_t(data.size());
        std::memcpy(block.data() + 4, &length, 4);
        // Keeps what follows the last slash: in "backup/cfg.bin" the slash is at 6 and the name
        // starts at 7. Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole
        // text is kept.
        const std::string base = options.text("--in").substr(options.text("--in").rfind('/') + 1);
        // Names longer than 31 bytes are cut.
        std::memcpy(block.data() + 8, base.c_str(), std::min<size_t>(base.size(), 31));
        block.insert(block.end(), data.begin(), data.end());
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    int result;
    ExportFile sink{options.text("--out")};
    if (exporting) {
        KXNetExportBackupParam p{&sink, &ExportFile::onData};
        result = KXNetExportBackupNew(session.handle(), &p);
        // The call can succeed although no file was saved, because onData has no way to report a
        // refused block or a write error. Its flag is therefore checked here.
        if (result == KXNET_OK && !sink.written)
            result = KXNET_FAILED;
    } else {
        // No size is passed along, so the length stored in the head is all that tells how much
        // data follows.
        result = KXNetRemoteParamImportNew(session.handle(), block.data());
    }
    session.stop();
    std::printf("%s %s\n", exporting ? "export" : "import",
                result == KXNET_OK             ? "done"
                : result == KXNET_NO_AUTHORITY ? "refused: no authority"
                                               : "failed");
    return result == KXNET_OK ? kxnetcli::kExitOk : kxnetcli::kExitFailed;
}

// A registered command takes only argc and argv, so this and runImport supply the direction that
// runConfig needs.
int runExport(int argc, char **argv)
{
    return runConfig(argc, argv, true);
}

int runImport(int argc, char **argv)
{
    return runConfig(argc, argv, false);
}

// These objects are never used by name: constructing them at program start-up is what registers
// the commands.
const kxnetcli::CommandRegistrar downloadCommand(
    "download", KXNETCLI_LOGIN_USAGE " [--channel N] --begin T --end T --out FILE [--max-mb N]",
    "download a recorded span into a record file (parts of N MiB with --max-mb)", &runDownload);
const kxnetcli::CommandRegistrar upgradeCommand("upgrade",
                                                KXNETCLI_LOGIN_USAGE " --kind K [--channels M] FILE",
                                                "send a firmware file to the device", &runUpgrade);
const kxnetcli::CommandRegistrar
    thumbsCommand("thumbs", KXNETCLI_LOGIN_USAGE " [--channel N] --day YYYY-MM-DD --dir DIR",
                  "write a thumbnail of each record file of a day into DIR", &runThumbs);
const kxnetcli::CommandRegistrar captureCommand("capture", KXNETCLI_LOGIN_USAGE " [--channel N] --out FILE",
                                                "write a snapshot of a channel", &runCapture);
const kxnetcli::CommandRegistrar exportCommand("export", KXNETCLI_LOGIN_USAGE " --out FILE",
                                               "save the device's configuration", &runExport);
const kxnetcli::CommandRegistrar importCommand("import", KXNETCLI_LOGIN_USAGE " --in FILE",
                                               "send a configuration to the device", &runImport);

} // namespace
