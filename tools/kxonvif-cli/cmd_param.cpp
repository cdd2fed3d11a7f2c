// param: camera settings by message type through a device session. A query prints the structure's fields
// (text, or one JSON line) and can write its bytes to a file; a set sends a file's bytes, with fields
// changed by name first.
#include "CliOptions.h"
#include "SessionWait.h"
#include "kxtool/ToolCommand.h"

#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Reads and writes camera settings as raw byte structures, described by a table of type numbers,
// sizes and field offsets instead of C structs. A query fills one structure's bytes, directly or
// through a callback, and prints the named fields from their offsets. A set builds its bytes from
// a file or from zeros, patches fields by name in each element, then sends them as a structure or
// a list. Arguments and input are checked before the session is opened, so a mistake there never
// reaches the camera. Adding a setting means adding a row, as the reading, patching and printing
// code works from the table alone.
enum class Kind
{
    Text,
    Hex,  // width bytes as hexadecimal digits
    Ipv4, // four bytes as a dotted address
    U8,
    U16,
    U32
};

// One named value inside a structure. The name is a borrowed pointer, so its text must live as
// long as the table: a literal, or the static strings in encoderFields().
struct Field
{
    const char *name;
    Kind kind;
    // Byte offset from the start of one element. Nothing checks it against the row's size at run
    // time, so offset plus length must stay within TypeRow::size.
    std::size_t at;
    // Also the byte count of Hex fields. Numbers carry 0 here because their length comes from the
    // kind, and Ipv4 fields are handled as four bytes whatever this says.
    std::size_t width; // texts
};

// Only a query is steered by this value; a set looks at setAsList. The two are independent: 505
// and 511 both query into a buffer, yet 505 is set as a list and 511 as a structure.
enum class Delivery
{
    Structure, // query: structure callback; set: the structure
    Element,   // query: element callback; set: the element list
    Buffer     // extended query into the structure buffer; set: as the type says
};

struct TypeRow
{
    uint32_t type;
    // Bytes of one element. It is the buffer size of a query, the number of bytes copied out of a
    // callback, and the stride between elements of a set, so a wrong value shifts the elements
    // after the first.
    std::size_t size;
    Delivery query;
    bool setAsList; // a set sends the file as the element list (else as the structure)
    std::vector<Field> fields;
};

// Builds the field list shared by 570 and 571: ten fixed fields, then five for each of eight
// resolution entries.
std::vector<Field> encoderFields()
{
    std::vector<Field> f = {{"BitRateMode", Kind::U8, 8, 0},    {"CustomBitrate", Kind::U16, 10, 0},
                            {"BitrateType", Kind::U8, 12, 0},   {"VideoQuality", Kind::U8, 13, 0},
                            {"Num", Kind::U8, 15, 0},           {"IFrameInterval", Kind::U8, 16, 0},
                            {"Fps", Kind::U8, 17, 0},           {"ResolutionsetIndex", Kind::U8, 18, 0},
                            {"ProfileLevel", Kind::U8, 119, 0}, {"UsedEncType", Kind::U8, 120, 0}};
    // Field keeps only pointers, so the generated names need static storage. They are filled in
    // once and completely before a c_str() is taken, because growing the vector later could move
    // the strings and leave the pointers dangling. The second call finds them present and reuses
    // them.
    static std::vector<std::string> names;
    if (names.empty())
        for (int i = 0; i < 8; ++i)
            for (const char *part : {"FrameRateMin", "FrameRateMax", "Width", "Height", "BitrateRange"})
                names.push_back("Resolution" + std::to_string(i) + "." + part);
    for (int i = 0; i < 8; ++i) {
        // Entries are 12 bytes apart from offset 20, and their names lie five apart. Entry 2
        // starts at 20 + 2 * 12 = 44, so its Width is at 48 and its names begin at index 10. The
        // last entry starts at 104 and ends at 115, before ProfileLevel at 119.
        const std::size_t base = 20 + std::size_t(i) * 12;
        const std::string *n = &names[std::size_t(i) * 5];
        f.push_back({n[0].c_str(), Kind::U8, base, 0});
        f.push_back({n[1].c_str(), Kind::U8, base + 1, 0});
        f.push_back({n[2].c_str(), Kind::U16, base + 4, 0});
        f.push_back({n[3].c_str(), Kind::U16, base + 6, 0});
        f.push_back({n[4].c_str(), Kind::U32, base + 8, 0});
    }
    return f;
}

// The table is built on the first call and lives until the program ends, so runParam can keep a
// pointer to a row. A type without fields, such as 521, can still be queried, saved and sent, but
// has nothing to print or change by name.
const std::vector<TypeRow> &types()
{
    static const std::vector<TypeRow> rows = {
        {502, 620, Delivery::Structure, false,
         {{"DeviceName", Kind::Text, 4, 36}, {"MacAddr", Kind::Text, 81, 36}, {"SoftwareVer", Kind::Text, 117, 36},
          {"HardwareVer", Kind::Text, 153, 36}, {"IpAddr", Kind::Text, 225, 16}, {"WebPort", Kind::U32, 252, 0},
          {"SerialNumber", Kind::Text, 517, 32}}},
        {505, 65, Delivery::Buffer, true,
         {{"UserName", Kind::Text, 0, 32}, {"Password", Kind::Text, 32, 32}, {"Admin", Kind::U8, 64, 0}}},
        {521, 4, Delivery::Buffer, false, {}},
        {524, 96, Delivery::Buffer, false,
         {{"TimeZone", Kind::Text, 0, 16},   {"TimeType", Kind::U8, 16, 0},    {"DaylightSaving", Kind::U8, 17, 0},
          {"ZoneSource", Kind::U16, 18, 0}, {"Year", Kind::U32, 20, 0},       {"Month", Kind::U8, 24, 0},
          {"Day", Kind::U8, 25, 0},         {"Hour", Kind::U8, 26, 0},        {"Second", Kind::U8, 27, 0},
          {"Minute", Kind::U8, 28, 0},      {"Marker", Kind::U8, 29, 0},      {"NtpType", Kind::U8, 30, 0},
          {"NtpAddress", Kind::Text, 32, 64}}},
        {508, 24, Delivery::Element, true,
         {{"Brightness", Kind::U8, 9, 0}, {"Contrast", Kind::U8, 10, 0}, {"Saturation", Kind::U8, 11, 0},
          {"Sharpness", Kind::U8, 13, 0}}},
        {511, 280, Delivery::Buffer, false,
         {{"IPAddr", Kind::Ipv4, 4, 4}, {"NetMask", Kind::Ipv4, 8, 4}, {"GateWay", Kind::Ipv4, 12, 4},
          {"Port", Kind::U32, 16, 0}, {"WebPort", Kind::U32, 20, 0}, {"NetworkMode", Kind::U8, 24, 0},
          {"dns1", Kind::Ipv4, 28, 4}, {"EnableDHCP", Kind::U8, 268, 0}}},
        {516, 440, Delivery::Buffer, true,
         {{"Sensitivity", Kind::U8, 8, 0}, {"ChnSwitch", Kind::U8, 9, 0}, {"MbRow", Kind::U8, 52, 0},
          {"MbCol", Kind::U8, 53, 0}, {"BlockRegion", Kind::Hex, 72, 200}}},
        {570, 132, Delivery::Element, true, encoderFields()},
        {571, 132, Delivery::Element, true, encoderFields()},
        {573, 1552, Delivery::Element, true,
         {{"ChnNamePos_X", Kind::U16, 8, 0}, {"ChnNamePos_Y", Kind::U16, 10, 0}, {"DateTimePos_X", Kind::U16, 12, 0},
          {"DateTimePos_Y", Kind::U16, 14, 0}, {"ChnName", Kind::Text, 16, 40}, {"ChnNameFlag", Kind::U8, 56, 0},
          {"PreviewTimeFlag", Kind::U8, 57, 0}, {"DateTimeMode", Kind::U8, 58, 0},
          {"DateFormat0", Kind::Text, 264, 64}, {"DateFormat1", Kind::Text, 328, 64},
          {"DateFormat2", Kind::Text, 392, 64}, {"DateFormat3", Kind::Text, 456, 64}}},
        {587, 104, Delivery::Element, true,
         {{"IRCutMode", Kind::U8, 8, 0}, {"BackLightMode", Kind::U8, 14, 0}, {"DwdrMode", Kind::U8, 18, 0},
          {"WBMode", Kind::U8, 21, 0}}},
    };
    return rows;
}

// Assembles a little-endian number byte by byte, which works at unaligned offsets and on a host of
// either byte order. Kinds other than U8 and U16 are read as four bytes.
uint64_t readNumber(const uint8_t *at, Kind kind)
{
    uint64_t v = 0;
    const int bytes = kind == Kind::U8 ? 1 : kind == Kind::U16 ? 2 : 4;
    // Runs from the highest byte down: for a U16 stored as 40 1f, v becomes 0x1f and then 0x1f40,
    // which is 8000.
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | at[i];
    return v;
}

// Formats one field of the element at data, which must hold the row's full size. Hex and Ipv4 come
// out in the form setField() accepts, so a printed value can be given back to --set.
std::string fieldText(const uint8_t *data, const Field &f)
{
    if (f.kind == Kind::Ipv4)
        return std::to_string(data[f.at]) + "." + std::to_string(data[f.at + 1]) + "." +
               std::to_string(data[f.at + 2]) + "." + std::to_string(data[f.at + 3]);
    if (f.kind == Kind::Hex) {
        std::string hex;
        // Two digits and the terminator that snprintf adds.
        char two[3];
        for (std::size_t i = 0; i < f.width; ++i) {
            std::snprintf(two, sizeof two, "%02x", data[f.at + i]);
            hex += two;
        }
        return hex;
    }
    // A text that fills its field has no terminating zero, so the length is bounded by the width
    // as well as by the first zero.
    if (f.kind == Kind::Text)
        return std::string(reinterpret_cast<const char *>(data + f.at),
                           strnlen(reinterpret_cast<const char *>(data + f.at), f.width));
    return std::to_string(readNumber(data + f.at, f.kind));
}

// Changes one field in the element with the given index and returns false for an unknown name or a
// value that does not fit. The caller must have made data hold that element in full. A bad Hex
// digit is noticed after earlier bytes were already written, so data must not be sent after a
// false return; runParam exits instead.
bool setField(std::vector<uint8_t> &data, const TypeRow &row, const std::string &name, const std::string &value,
              std::size_t element)
{
    for (const Field &f : row.fields) {
        if (name != f.name)
            continue;
        // Element 2 of type 505 starts at 2 * 65 = 130, so its Password, at offset 32, is written
        // from byte 162.
        uint8_t *at = data.data() + element * row.size + f.at;
        if (f.kind == Kind::Ipv4) {
            unsigned a, b, c, d;
            char tail;
            if (std::sscanf(value.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
                c > 255 || d > 255)
                return false;
            at[0] = uint8_t(a), at[1] = uint8_t(b), at[2] = uint8_t(c), at[3] = uint8_t(d);
            return true;
        }
        if (f.kind == Kind::Hex) {
            // Fewer digits than the field holds set its first bytes; the rest is zero.
            if (value.size() % 2 || value.size() > 2 * f.width)
                return false;
            std::memset(at, 0, f.width);
            for (std::size_t i = 0; i < value.size(); i += 2) {
                char *end = nullptr;
                const std::string two = value.substr(i, 2);
                at[i / 2] = uint8_t(std::strtoul(two.c_str(), &end, 16));
                // strtoul stops at the first character that is not a hexadecimal digit, so
                // anything left of the pair, as in "1g", marks a bad value.
                if (*end)
                    return false;
            }
            return true;
        }
        if (f.kind == Kind::Text) {
            // A value exactly as long as the field is accepted and stored without a terminating
            // zero, which fieldText() can read back.
            if (value.size() > f.width)
                return false;
            // Clearing first keeps the tail of a longer old text from staying behind a shorter new
            // one.
            std::memset(at, 0, f.width);
            std::memcpy(at, value.data(), value.size());
            return true;
        }
        char *end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so "010" means 8.
        const unsigned long long v = std::strtoull(value.c_str(), &end, 0);
        const int bytes = f.kind == Kind::U8 ? 1 : f.kind == Kind::U16 ? 2 : 4;
        // The shift leaves whatever lies above the field's bytes: for a U8, 255 >> 8 is 0 and
        // passes, 256 >> 8 is 1 and is refused. A "-1" wraps to a huge number and is refused the
        // same way.
        if (value.empty() || *end || (bytes < 8 && v >> (8 * bytes)))
            return false;
        for (int i = 0; i < bytes; ++i)
            at[i] = uint8_t(v >> (8 * i));
        return true;
    }
    return false;
}

// Shows the first element only. data must hold at least one whole element, since the offsets are
// used without a bounds check.
void print(const TypeRow &row, const std::vector<uint8_t> &data, bool json)
{
    if (json) {
        Json::Value out;
        out["type"] = row.type;
        // Numbers become JSON numbers, while texts, hexadecimal strings and addresses become JSON
        // strings. A row without fields leaves "fields" out of the object.
        for (const Field &f : row.fields)
            out["fields"][f.name] = f.kind == Kind::Text || f.kind == Kind::Hex || f.kind == Kind::Ipv4 ? Json::Value(fieldText(data.data(), f))
                                                         : Json::Value(Json::UInt64(readNumber(data.data() + f.at, f.kind)));
        Json::StreamWriterBuilder writer;
        // An empty indentation makes the writer put the whole object on one line.
        writer["indentation"] = "";
        std::printf("%s\n", Json::writeString(writer, out).c_str());
        return;
    }
    for (const Field &f : row.fields)
        std::printf("%s=%s\n", f.name, fieldText(data.data(), f).c_str());
}

// Receives a structure from a query callback and keeps its own copy, so the result does not depend
// on the library's memory after the callback returns.
struct Captured
{
    std::vector<uint8_t> bytes;
    // Has no initial value and must be set before the query starts, because take() reads this many
    // bytes from the pointer it is given.
    std::size_t size;
    // Tells a callback that ran from a query that reported success without calling back.
    bool got = false;
    static void take(const void *structure, void *user)
    {
        auto *self = static_cast<Captured *>(user);
        const auto *p = static_cast<const uint8_t *>(structure);
        // Assigning replaces earlier bytes, so if the callback runs more than once the last
        // delivery is kept.
        self->bytes.assign(p, p + self->size);
        self->got = true;
    }
};

const char kUsage[] =
    "usage: kxonvif-cli param query TYPE --host H --port P [--user U] [--password W | --password-file F]\n"
    "                          [--out FILE] [--json]\n"
    "       kxonvif-cli param set TYPE --host H --port P [...] [--in FILE] [--set NAME=VALUE,...]\n"
    "       kxonvif-cli param test TYPE --host H --port P [...]\n"
    "  TYPE: 502 device information, 505 users, 508 colour, 511 network, 516 motion grid, 521 factory defaults,\n"
    "        524 date and time, 570 main stream, 571 sub stream, 573 on-screen texts, 587 image control,\n"
    "        303 reboot (test).\n"
    "  --set changes fields of every element of the file (or of a zero-filled one) by name.\n";

// Works in order: positional arguments, options, table row, input bytes, session, request, output.
// Usage errors return kExitUsage; input, session, request and output file failures return 1.
int runParam(int argc, char **argv)
{
    kxonvifcli::Options options;
    const auto valued = {"--host", "--port", "--user", "--password", "--password-file", "--out", "--in", "--set"};
    // With an option where ACTION or TYPE belongs, the options are parsed from the first argument,
    // so that usageExit() can answer from what the parser found.
    if (argc < 2 || argv[0][0] == '-' || argv[1][0] == '-') {
        options.parse(argc, argv, valued, {"--json"});
        return kxtool::usageExit(options, kUsage);
    }
    const std::string action = argv[0];
    char *end = nullptr;
    const unsigned long type = std::strtoul(argv[1], &end, 10);
    // The two positional arguments are skipped here. A leftover at end means TYPE was not a plain
    // decimal number, as in "502x".
    if (!options.parse(argc - 2, argv + 2, valued, {"--json"}) || *end || !options.has("--host") ||
        !options.has("--port") || (action != "query" && action != "set" && action != "test"))
        return kxtool::usageExit(options, kUsage);
    const TypeRow *row = nullptr;
    for (const TypeRow &r : types())
        if (r.type == type)
            row = &r;
    // A test needs no field table, so it may name a type without a row, such as 303. From here on
    // row is null only for a test, and the set and query branches may use it unchecked.
    if (action != "test" && !row) {
        std::fprintf(stderr, "kxonvif-cli: no fields known for type %lu\n", type);
        return kxtool::kExitUsage;
    }
    uint64_t port = 0;
    std::string password;
    if (!options.number("--port", 1, 65535, 80, port) || !options.password(password))
        return kxtool::kExitUsage;

    // What a set sends: the file, or one zero-filled structure, with the named fields changed.
    std::vector<uint8_t> input;
    if (action == "set") {
        if (options.has("--in")) {
            std::ifstream in(options.text("--in"), std::ios::binary);
            input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The iterators read the stream's buffer directly and do not change the stream's
            // state, so this sees the state left by opening the file.
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "kxonvif-cli: %s cannot be read\n", options.text("--in").c_str());
                return 1;
            }
        } else
            input.assign(row->size, 0);
        // Type 505 takes 65 or 130 bytes, but not 100. Refusing empty input also ensures that the
        // loop over elements below runs at least once and so checks the edit.
        if (input.empty() || input.size() % row->size) {
            std::fprintf(stderr, "kxonvif-cli: the input is not whole structures of %zu bytes\n", row->size);
            return 1;
        }
        std::stringstream edits(options.text("--set"));
        std::string edit;
        // Edits are split at commas, so a value cannot contain one. The name ends at the first
        // equals sign, so a value may contain further ones.
        while (std::getline(edits, edit, ',')) {
            const std::size_t eq = edit.find('=');
            for (std::size_t i = 0; i < input.size() / row->size; ++i)
                if (eq == std::string::npos || !setField(input, *row, edit.substr(0, eq), edit.substr(eq + 1), i)) {
                    std::fprintf(stderr, "kxonvif-cli: bad field setting %s\n", edit.c_str());
                    return kxtool::kExitUsage;
                }
        }
    }

    // Opened only after the input has passed its checks.
    kxonvifcli::SessionWait session(options.text("--host"), unsigned(port), options.text("--user"), password);
    if (!session.waitConnected())
        return 1;
    int done = 0;
    std::vector<uint8_t> result;
    if (action == "test") {
        KXNetRemoteTestParam test{};
        test.type = uint32_t(type);
        done = KXOnvifRemoteTest(session.device(), &test);
    } else if (action == "set") {
        // The request borrows input's memory, so input must not be resized or destroyed before the
        // call below returns.
        KXNetSetParamParam set{};
        set.type = uint32_t(type);
        if (row->setAsList) {
            set.list_param = input.data();
            set.list_param_count = uint32_t(input.size() / row->size);
        } else
            set.param = input.data();
        done = KXOnvifSetParam(session.device(), &set);
    } else if (row->query == Delivery::Buffer) {
        // Zero-filled to the full row size, so printing stays inside the buffer, and bytes the
        // library leaves alone read as zero.
        result.assign(row->size, 0);
        KXNetQueryParamParamEx query{};
        query.type = uint32_t(type);
        query.param = result.data();
        query.param_size = uint32_t(row->size);
        done = KXOnvifQueryParamEx(session.device(), &query);
    } else {
        // Lives on this block's stack without a lock: the code relies on the callback having run
        // by the time KXOnvifQueryParam returns.
        Captured captured;
        captured.size = row->size;
        // Both sizes are filled in, but only the callback matching the row's delivery is set; the
        // other stays null.
        KXNetQueryParamParam query{};
        query.type = uint32_t(type);
        query.param_size = uint32_t(row->size);
        query.list_param_size = uint32_t(row->size);
        (row->query == Delivery::Structure ? query.param_callback : query.list_callback) = &Captured::take;
        query.user_param = &captured;
        done = KXOnvifQueryParam(session.device(), &query);
        // Success without a delivery is turned into a failure, because print() would otherwise
        // read from an empty vector.
        if (done && !captured.got) {
            std::fprintf(stderr, "kxonvif-cli: the query delivered nothing\n");
            done = 0;
        }
        result = captured.bytes;
    }
    // This line comes first with --json too, so a reader of the output finds the JSON object on
    // the second line.
    std::printf("param %s %lu: %s\n", action.c_str(), type, done ? "done" : "failed");
    if (done && action == "query") {
        print(*row, result, options.has("--json"));
        // The file gets the structure's raw bytes, exactly one element, which a later set can take
        // through --in.
        if (options.has("--out")) {
            std::ofstream out(options.text("--out"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(result.data()), std::streamsize(result.size()));
            // Flushing brings buffered write errors to light before success is reported; a failed
            // open shows here as well.
            if (!out.flush()) {
                std::fprintf(stderr, "kxonvif-cli: %s cannot be written\n", options.text("--out").c_str());
                return 1;
            }
        }
    }
    std::fflush(stdout);
    return done ? 0 : 1;
}

// Constructed during static initialisation, which is how runParam becomes reachable; nothing in
// this code calls it directly.
const kxtool::CommandRegistrar kParam("param", "query|set|test TYPE --host H --port P [--user U] [...]",
                                      "camera settings by message type (password also from KXONVIF_PASSWORD)",
                                      runParam, kxtool::CommandHelp::Own);

} // namespace
