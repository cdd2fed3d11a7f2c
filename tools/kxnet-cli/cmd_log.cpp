// kxnet-cli log: the device's log entries between two times.
#include "CliLogin.h"
#include "ToolCommand.h"

#include <kxnet.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char kUsage[] = "usage: kxnet-cli log --host H --port P --user U [--password W | --password-file F]\n"
                      "                     --from 'YYYY-MM-DD HH:MM:SS' --to 'YYYY-MM-DD HH:MM:SS' "
                      "[--type N (255 all)]\n";

// Splits UTC seconds into calendar fields and stores them smallest unit first, the reverse of how
// a date is written, after a leading field set to 0.
KXNetLogTime logTime(int64_t seconds)
{
    const KXNetDateTime t = kxnet::wireDateTime(seconds);
    return KXNetLogTime{0, t.second, t.minute, t.hour, t.day, t.month, t.year};
}

// {u32 count, u32 size, count records}; each record's date-time, main type and operation.
void printLog(const void *data, uint32_t size, void *)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t count = 0, recordSize = 0;
    // Without a complete 8-byte header both counts stay 0, the loop is skipped and "0 entries" is
    // printed.
    if (p && size >= 8) {
        std::memcpy(&count, p, 4);
        std::memcpy(&recordSize, p + 4, 4);
    }
    uint32_t shown = 0;
    // The count is not relied on alone: each record must also lie wholly inside size. With size 40
    // and 16-byte records, records 0 and 1 end at 24 and 40, and a third would end at 56, so the
    // loop stops even if count is 5. The 64-bit index keeps the product from wrapping, and the
    // minimum of 16 covers the highest byte read, offset 13.
    for (uint64_t i = 0; i < count && recordSize >= 16 && 8 + (i + 1) * recordSize <= size; ++i, ++shown) {
        const uint8_t *r = p + 8 + i * recordSize;
        uint16_t year, operation;
        std::memcpy(&year, r + 6, 2);
        std::memcpy(&operation, r + 12, 2);
        std::printf("entry %04u-%02u-%02u %02u:%02u:%02u main %u operation %u\n", year, r[5], r[4], r[3],
                    r[2], r[1], r[9], operation);
    }
    // Gives the number of records printed, which can be lower than the count in the header.
    std::printf("%u entries\n", shown);
}

int runLog(int argc, char **argv)
{
    kxnetcli::Options options;
    int64_t from = 0, to = 0;
    uint64_t type = 0;
    if (!kxnetcli::parseLoginOptions(options, argc, argv, {"--from", "--to", "--type"}, {}) ||
        !kxnetcli::parseUtc(options.text("--from"), from) || !kxnetcli::parseUtc(options.text("--to"), to) ||
        !options.number("--type", 0, 255, 255, type)) {
        return kxnetcli::usageExit(options, kUsage);
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    KXNetLogCondition condition{logTime(from), logTime(to), uint32_t(type), 0};
    // q points at condition, so that local must last through the query. printLog receives the
    // result as a callback and does all the printing; only success or failure comes back here.
    KXNetQueryLogParam q{&condition, nullptr, &printLog};
    const int result = KXNetQueryLog(session.handle(), &q);
    session.stop();
    if (result == KXNET_OK)
        return kxnetcli::kExitOk;
    std::printf("log query failed\n");
    return kxnetcli::kExitFailed;
}

const kxnetcli::CommandRegistrar registrar("log",
                                           KXNETCLI_LOGIN_USAGE " --from TIME --to TIME",
                                           "list the device's log entries between two UTC times",
                                           &runLog, kxtool::CommandHelp::Own);

} // namespace
