// kxnet-cli params: reads or writes a parameter structure with its element list, or sends a JSON page
// request. get prints the structure and the elements as hex; set takes them as hex (elements separated by
// commas, all of one length); json prints the device's answer text.
#include "CliLogin.h"
#include "ToolCommand.h"

#include <kxnet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one parameter action inside one logged-in session. runParams checks the action and the
// common options, logs in, and hands the session handle to get, set or json, whose return value
// becomes the exit code once the session is stopped. The options that belong to a single action
// are checked inside it, so a bad --size or --struct is reported after the login. Binary data
// crosses the command line as text: fromHex decodes what set sends and hex prints what get
// received.
std::string hex(const uint8_t *data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Decodes two digits per byte, so "0a1b" gives the bytes 10 and 27. An odd length or an unreadable
// pair returns false and may leave out partly filled. Empty text succeeds with no bytes, so
// callers check the size themselves.
bool fromHex(const std::string &text, std::vector<uint8_t> &out)
{
    out.clear();
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &v) != 1)
            return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

// The length bounds the print, so the text needs no terminating zero; a null text prints an empty
// line.
void printAnswer(const void *text, uint32_t length, void *, uint32_t)
{
    std::printf("%.*s\n", int(length), text ? static_cast<const char *>(text) : "");
}

const char kUsage[] =
    "usage: kxnet-cli params get --type T [--main 211|217] [--size N] [--list-size N] [--count N]\n"
    "       kxnet-cli params set --type T --struct HEX [--elements HEX,HEX...]\n"
    "       kxnet-cli params json --text JSON [--set]\n"
    "       (each with --host H --port P --user U [--password W | --password-file F])\n";

// With options the outcome is left to usageExit; without them the text goes to stderr and the
// usage code is returned.
int usage(const kxnetcli::Options *options = nullptr)
{
    if (options)
        return kxnetcli::usageExit(*options, kUsage);
    std::fputs(kUsage, stderr);
    return kxnetcli::kExitUsage;
}

int get(const kxnetcli::Options &options, KXNetConnectionHandle connection, uint32_t type)
{
    uint64_t main = 0, size = 0, listSize = 0, count = 0;
    // The minimum of 4 for --list-size matters below, where the first four bytes of each slot are
    // read.
    if (!options.number("--main", 1, 65535, 211, main) || !options.number("--size", 4, 1 << 20, 256, size) ||
        !options.number("--list-size", 4, 1 << 20, 256, listSize) ||
        !options.number("--count", 0, 4096, 64, count))
        return usage();
    // Both buffers start zeroed, which the end test in the loop below depends on. With the
    // defaults the list is 256 * 64 = 16384 bytes; a --count of 0 leaves it empty, and a null
    // pointer is passed.
    std::vector<uint8_t> param(size, 0), list(listSize * count, 0);
    KXNetQueryParamParamEx q{};
    q.type = type;
    q.param = param.data();
    q.param_size = uint32_t(size);
    q.list_param = list.empty() ? nullptr : list.data();
    q.list_param_size = uint32_t(listSize);
    q.list_param_count = uint32_t(count);
    const int result = KXNetQueryDefaultParamEx(connection, &q, uint32_t(main));
    if (result != KXNET_OK) {
        std::printf("query failed%s\n", result == KXNET_NO_AUTHORITY ? ": no authority" : "");
        return kxnetcli::kExitFailed;
    }
    std::printf("struct %s\n", hex(param.data(), param.size()).c_str());
    // The caller clears the array: an element slot still zero was not filled.
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *e = list.data() + i * listSize;
        uint32_t word;
        // Copied rather than read through a cast pointer, since a slot need not be aligned for a
        // uint32_t when --list-size is, say, 6.
        std::memcpy(&word, e, 4);
        if (word == 0)
            break;
        std::printf("element %s\n", hex(e, listSize).c_str());
    }
    return kxnetcli::kExitOk;
}

int set(const kxnetcli::Options &options, KXNetConnectionHandle connection, uint32_t type)
{
    std::vector<uint8_t> structure, elements, one;
    // An empty structure is accepted and sent as null; one that is given needs at least 4 bytes.
    if (!fromHex(options.text("--struct"), structure) || (!structure.empty() && structure.size() < 4))
        return usage();
    std::string list = options.text("--elements");
    uint32_t count = 0;
    size_t elementSize = 0;
    // Splits the list at its commas. "01020304,05060708" gives two elements of 4 bytes, packed
    // into 8. The test is at <= size so that a trailing comma is noticed: it yields an empty last
    // element, which the minimum length of 4 rejects.
    for (size_t at = 0; !list.empty() && at <= list.size();) {
        const size_t comma = list.find(',', at);
        // The first element sets the length that the later ones must match; count is still 0 for
        // it, so there is nothing to compare with.
        if (!fromHex(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at), one) ||
            one.size() < 4 || (count && one.size() != elementSize))
            return usage();
        elementSize = one.size();
        elements.insert(elements.end(), one.begin(), one.end());
        ++count;
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    KXNetSetParamParam s{};
    s.type = type;
    s.param = structure.empty() ? nullptr : structure.data();
    s.list_param = elements.empty() ? nullptr : elements.data();
    s.list_param_count = count;
    const int result = KXNetSetParam(connection, &s);
    if (result != KXNET_OK) {
        std::printf("set failed%s\n", result == KXNET_NO_AUTHORITY ? ": no authority" : "");
        return kxnetcli::kExitFailed;
    }
    std::printf("set\n");
    return kxnetcli::kExitOk;
}

int json(const kxnetcli::Options &options, KXNetConnectionHandle connection)
{
    const std::string text = options.text("--text");
    if (text.empty())
        return usage();
    KXNetParamJsonParam j{};
    j.main_type = 429;
    j.param = text.data();
    // The size leaves out the terminating zero.
    j.param_size = uint32_t(text.size());
    j.callback.query = &printAnswer;
    const int ok =
        options.has("--set") ? KXNetSetParamJson(connection, &j) : KXNetQueryParamJson(connection, &j);
    // A zero result is the failure here, unlike get and set, which compare theirs with KXNET_OK.
    if (!ok) {
        std::printf("json request failed\n");
        return kxnetcli::kExitFailed;
    }
    if (options.has("--set"))
        std::printf("set\n");
    return kxnetcli::kExitOk;
}

int runParams(int argc, char **argv)
{
    if (argc < 1)
        return usage();
    const std::string action = argv[0];
    kxnetcli::Options options;
    if (action == "--help" || action == "-h") {
        // The action word is itself the help option here, so parsing starts at argv[0] instead of
        // after it.
        options.parse(argc, argv, {}, {}); // notes the request for help
        return usage(&options);
    }
    uint64_t type = 0;
    // The action is tested first, so an unknown one is refused before its options are parsed. Only
    // get and set need --type; for json it stays 0 and is not passed on.
    if ((action != "get" && action != "set" && action != "json") ||
        !kxnetcli::parseLoginOptions(
            options, argc - 1, argv + 1,
            {"--type", "--main", "--size", "--list-size", "--count", "--struct", "--elements", "--text"},
            {"--set"}) ||
        (action != "json" && (!options.has("--type") || !options.number("--type", 0, 65535, 0, type))))
        return usage(&options);
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    // The action's code is kept until the session has been stopped, so its failures and usage
    // errors also pass through stop.
    const int code = action == "get"   ? get(options, session.handle(), uint32_t(type))
                     : action == "set" ? set(options, session.handle(), uint32_t(type))
                                       : json(options, session.handle());
    session.stop();
    return code;
}

const kxnetcli::CommandRegistrar registrar("params", "get|set|json " KXNETCLI_LOGIN_USAGE " ...",
                                           "read or write a parameter structure and its elements, or send a "
                                           "JSON page request",
                                           &runParams, kxtool::CommandHelp::Own);

} // namespace
