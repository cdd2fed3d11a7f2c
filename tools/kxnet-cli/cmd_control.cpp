// kxnet-cli control: one control request of a main and sub type on a session of its own; the answer is
// printed as little-endian 32-bit words (how the test counters of a simulated device answer).
#include "CliLogin.h"
#include "ToolCommand.h"

#include <kxnet.h>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "usage: kxnet-cli control --host H --port P --user U [--password W | --password-file F]\n"
                      "                         --main N [--sub N] [--words N (1 to 16, default 6)]\n";

int runControl(int argc, char **argv)
{
    kxnetcli::Options options;
    uint64_t mainType = 0, subType = 0, words = 0;
    // The has() test makes --main mandatory, because number() would otherwise supply its default
    // of 0. --sub and --words may be left out and fall back to 0 and 6.
    if (!kxnetcli::parseLoginOptions(options, argc, argv, {"--main", "--sub", "--words"}, {}) ||
        !options.has("--main") || !options.number("--main", 0, 0xFFFFFFFFu, 0, mainType) ||
        !options.number("--sub", 0, 0xFFFFFFFFu, 0, subType) || !options.number("--words", 1, 16, 6, words))
        return kxnetcli::usageExit(options, kUsage);
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    // 64 bytes hold exactly the 16 words that --words allows at most, so raising that limit means
    // enlarging this buffer. It starts zeroed, so words the call leaves unwritten print as 0.
    uint8_t answer[64] = {};
    KXNetReqControlParam request{};
    request.main_type = uint32_t(mainType);
    request.sub_type = uint32_t(subType);
    request.rsp_param = answer;
    // The size is given in bytes: the default of 6 words asks for 24.
    request.rsp_param_size = uint32_t(words * 4);
    request.timeout = 5000;
    const bool answered = KXNetReqControl(session.handle(), &request);
    // Stopping first silences the session's status lines, so they do not mix with the answer
    // printed below.
    session.stop();
    if (!answered) {
        std::printf("no answer\n");
        return kxnetcli::kExitFailed;
    }
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t word = 0;
        // Copied because a byte buffer carries no alignment promise for 32-bit reads. On a
        // little-endian host the bytes 01 02 00 00 print as 513.
        std::memcpy(&word, answer + 4 * i, 4);
        std::printf(i + 1 < words ? "%u " : "%u\n", word);
    }
    return kxnetcli::kExitOk;
}

const kxnetcli::CommandRegistrar registrar("control", KXNETCLI_LOGIN_USAGE " --main N [--sub N] [--words N]",
                                           "sends one control request and prints its answer as 32-bit words",
                                           &runControl, kxtool::CommandHelp::Own);

} // namespace
