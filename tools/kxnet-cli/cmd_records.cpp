// kxnet-cli records: the record files of a channel's day, or the days of a month that have recordings.
#include "CliLogin.h"
#include "ToolCommand.h"

#include <kxnet.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Lists what a channel has recorded: one line per record file for --day, or one line per day that
// has recordings for --month. runRecords checks the arguments, logs in, fills one query and runs
// it synchronously, with printFile or printDay as the callback for the raw records. Both printers
// read fixed byte offsets and keep no state between calls. The registrar at the end ties
// runRecords to its command word.
const char kUsage[] =
    "usage: kxnet-cli records --host H --port P --user U [--password W | --password-file F] --channel N\n"
    "                         (--day YYYY-MM-DD [--new] | --month YYYY-MM)\n";

// Bytes 4 to 11 hold the begin time, 12 to 19 the end time, 20 to 23 the type and 24 to 27 the
// size, so a record must have at least 28 bytes. The fields are copied out because a bare byte
// pointer promises no alignment. A null record is skipped.
void printFile(const void *record, void *)
{
    if (!record)
        return;
    const auto *r = static_cast<const uint8_t *>(record);
    KXNetDateTime begin, end;
    uint32_t type, size;
    std::memcpy(&begin, r + 4, 8);
    std::memcpy(&end, r + 12, 8);
    std::memcpy(&type, r + 20, 4);
    std::memcpy(&size, r + 24, 4);
    std::printf("file %s .. %s type %u size %u\n", kxnet::dateTimeText(begin).c_str(),
                kxnet::dateTimeText(end).c_str(), type, size);
}

void printDay(const void *record, void *)
{
    if (!record)
        return;
    const auto *r = static_cast<const uint8_t *>(record);
    uint16_t year;
    std::memcpy(&year, r + 4, 2);
    std::printf("day %04u-%02u-%02u\n", year, r[6], r[7]);
}

int runRecords(int argc, char **argv)
{
    kxnetcli::Options options;
    int year = 0, month = 0, day = 0;
    char tail = 0;
    uint64_t channel = 0;
    // Comparing the two has() results with != demands exactly one of --day and --month; both or
    // neither ends in the usage text.
    const bool parsed =
        kxnetcli::parseLoginOptions(options, argc, argv, {"--channel", "--day", "--month"}, {"--new"}) &&
        options.has("--day") != options.has("--month") && options.number("--channel", 0, 255, 0, channel);
    // The extra %c catches trailing text: "2024-05-01" converts 3 fields and passes, "2024-05-01x"
    // converts 4 and is refused.
    const bool dateOk =
        parsed &&
        (options.has("--day")
             ? std::sscanf(options.text("--day").c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3
             : std::sscanf(options.text("--month").c_str(), "%4d-%2d%c", &year, &month, &tail) == 2);
    // The range check also protects kDays below, which is indexed with month - 1.
    if (!dateOk || month < 1 || month > 12) {
        return kxnetcli::usageExit(options, kUsage);
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;

    int result;
    static int user; // the callbacks need a non-null user pointer
    if (options.has("--day")) {
        KXNetQueryRecordByDayParam q{};
        q.channel = uint32_t(channel);
        q.begin = KXNetDateTime{uint16_t(year), uint8_t(month), uint8_t(day), 0, 0, 0, 0};
        q.end = KXNetDateTime{uint16_t(year), uint8_t(month), uint8_t(day), 23, 59, 59, 0};
        q.type = options.has("--new") ? KXNET_DAY_NEW_DETAIL : KXNET_DAY_DETAIL;
        q.callback.records = &printFile;
        q.user_param = &user;
        result = KXNetSyncQueryRecordFileByDay(session.handle(), &q);
    } else {
        // February counts 29 days in every year, so the range reaches the last day of a leap year
        // too.
        static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        KXNetQueryRecordByMonthParam q{};
        for (uint32_t &word : q.channel_mask)
            word = 0;
        // One bit per channel, 32 to a word: channel 37 sets bit 5 of word 1, and the highest
        // accepted channel, 255, sets bit 31 of word 7.
        q.channel_mask[channel / 32] = 1u << (channel % 32);
        q.begin = KXNetDateTime{uint16_t(year), uint8_t(month), 1, 0, 0, 0, 0};
        q.end = KXNetDateTime{uint16_t(year), uint8_t(month), uint8_t(kDays[month - 1]), 23, 59, 59, 0};
        q.outline_callback = &printDay;
        q.user_param = &user;
        result = KXNetSyncQueryRecordFileByMonth(session.handle(), &q);
    }
    session.stop();
    if (result == KXNET_OK)
        return kxnetcli::kExitOk;
    std::printf("search failed%s\n", result == KXNET_NO_AUTHORITY ? ": no authority" : "");
    return kxnetcli::kExitFailed;
}

const kxnetcli::CommandRegistrar registrar("records",
                                           KXNETCLI_LOGIN_USAGE
                                           " --channel N "
                                           "(--day YYYY-MM-DD [--new] | --month YYYY-MM)",
                                           "list a channel's record files of a day, or the days of a month "
                                           "that have recordings",
                                           &runRecords, kxtool::CommandHelp::Own);

} // namespace
