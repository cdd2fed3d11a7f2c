/*
 * Turns fixed binary structures into JSON and back by walking tables of field rows, and runs the
 * query and save calls that move those structures to and from a device. A query picks a layout,
 * fetches the main structure and its elements into held buffers, and objectOf builds the answer
 * through putField. A save parses the JSON, has readInto lay it over a copy of bytes read earlier
 * through storeField, and sends the copy. Bytes that no row covers therefore go back as they were
 * read, which is why a save needs a preceding read and makes one itself when none is held.
 */
#include "ParamTable.h"

#include "LoginAnswer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kxwrap {

// Generated from the files of pages/: calls each file's registration.
void registerAllParamPages();

namespace ptable {

// Stands in for a non-empty secret in answers. readInto recognises the same text coming back and
// leaves the stored bytes alone, so both directions have to use this one constant.
const char kSecretMask[] = "********";

// Adds half a unit of the last kept digit and takes the floor, so 1.236 with 2 digits becomes
// 124.1, then 124, then 1.24.
double roundDecimals(double value, int16_t digits)
{
    const double scale = std::pow(10.0, digits);
    // The small push away from zero absorbs binary error in exact halves and makes negative ones
    // round outward: -1.235 gives about -123.0000001, whose floor is -124, so the result is -1.24
    // and mirrors 1.235.
    const double bias = value < 0 ? -0.0000001 : 0.0000001;
    return std::floor((value + 5 / (scale * 10)) * scale + bias) / scale;
}

namespace {

// Handed to the client with both forms of the defaults query, in askList and in fetch.
constexpr uint32_t kDefaultsCommand = 217;
constexpr int kDays = 7;
// The slots of a day have to fit one 64-bit mask: slots 0 to 31 travel in the low JSON half and 32
// to 47 in the high one.
constexpr int kSlots = 48;

// Bounds test used before the buffer accesses of the row code. It subtracts only after offset is
// known to be within size, so a huge offset or length cannot wrap around. A zero length at offset
// == size fits.
bool fits(uint64_t offset, uint64_t length, size_t size)
{
    return offset <= size && length <= size - offset;
}

// Widths come from the tables. Anything else is refused here because readWord and writeWord would
// shift by 64 bits or more for widths above 8.
bool validWidth(unsigned width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// Assembles the value lowest byte first whatever the host's byte order, and needs no alignment:
// bytes 34 12 (hex) with width 2 give 0x1234. The caller has checked width and bounds.
uint64_t readWord(const uint8_t *p, unsigned width)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Counterpart of readWord. Bits above the width are dropped without an error, so 300 written with
// width 1 is stored as 44.
void writeWord(uint8_t *p, unsigned width, uint64_t v)
{
    for (unsigned i = 0; i < width; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint64_t lowBits(unsigned bits)
{
    // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for a full mask.
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// Expects the bits above the width to be zero, as readWord leaves them. For width 1, 0xFF ^ 0x80
// is 0x7F, and subtracting 0x80 gives -1, while 0x7F comes back as 127.
int64_t signExtend(uint64_t v, unsigned width)
{
    const unsigned bits = 8 * width;
    if (bits >= 64)
        return int64_t(v);
    const uint64_t sign = uint64_t(1) << (bits - 1);
    return int64_t((v ^ sign) - sign);
}

// Picks the JSON number type from width and sign, so that the printed number is the intended one.
// Four bytes of 0xFF come out as -1 when isSigned or jsonSigned is set and as 4294967295
// otherwise. jsonSigned matters for width 4 alone.
Json::Value numberOut(uint64_t raw, unsigned width, bool isSigned, bool jsonSigned)
{
    if (isSigned)
        return width <= 4 ? Json::Value(Json::Int(signExtend(raw, width))) : Json::Value(Json::Int64(raw));
    if (width == 4)
        return jsonSigned ? Json::Value(Json::Int(int32_t(uint32_t(raw)))) : Json::Value(Json::UInt(raw));
    if (width == 8)
        return Json::Value(Json::UInt64(raw));
    // Widths 1 and 2 are left here, and their unsigned values fit a signed int.
    return Json::Value(Json::Int(raw));
}

// The member key of entry, or null; entry is an object or null (the caller checked).
const Json::Value *member(const Json::Value &entry, const char *key)
{
    return entry.isObject() ? entry.find(key, key + std::strlen(key)) : nullptr;
}

bool present(const Json::Value *v)
{
    return v && !v->isNull();
}

// Lets callers pass on a missing member as a JSON null. The reference stays valid because the null
// is static.
const Json::Value &orNull(const Json::Value *v)
{
    static const Json::Value none;
    return v ? *v : none;
}

// Entry i of an array, null past its end (a missing entry reads as 0).
const Json::Value &entryOf(const Json::Value &array, uint64_t i)
{
    static const Json::Value none;
    return array.isArray() && i < array.size() ? array[Json::ArrayIndex(i)] : none;
}

// A week-schedule mask half: a JSON number (or boolean or null) truncated toward zero.
bool maskHalf(const Json::Value &v, int64_t &out)
{
    // A missing half means that no slot is set in it.
    if (v.isNull()) {
        out = 0;
        return true;
    }
    if (!v.isNumeric() && !v.isBool())
        return false;
    // Tested before the unsigned and real cases, so a value that fits int64 is taken exactly and
    // does not pass through a double.
    if (v.isInt64() || v.isBool()) {
        out = v.isBool() ? int64_t(v.asBool()) : v.asInt64();
        return true;
    }
    // Values above the int64 range keep their bit pattern; the caller only uses the low 32 bits.
    if (v.isUInt64()) {
        out = int64_t(v.asUInt64());
        return true;
    }
    // What remains is a real number. The test is written as a negated range so that NaN fails it
    // too, and it keeps the cast below within int64, where it would otherwise be undefined. 3.9
    // becomes 3.
    const double d = v.asDouble();
    if (!(d > -9.2e18 && d < 9.2e18))
        return false;
    out = int64_t(d);
    return true;
}

// Accepts exactly four decimal parts of 0 to 255 with one to three digits each. out may be partly
// filled when it returns false, so the caller has to drop it then.
bool parseDotted(const std::string &text, uint8_t out[4])
{
    unsigned part = 0;
    unsigned value = 0;
    unsigned digits = 0;
    // Runs one step past the text with an imagined dot, which closes the last part by the same
    // code as the others. "1.2.3" ends with part == 3 and fails; a trailing dot fails because the
    // imagined one finds no digits.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            value = value * 10 + unsigned(c - '0');
            if (++digits > 3 || value > 255)
                return false;
        } else if (c == '.') {
            // The part > 3 test also keeps the write below inside out[4].
            if (digits == 0 || part > 3)
                return false;
            out[part++] = uint8_t(value);
            value = digits = 0;
        } else {
            return false;
        }
    }
    return part == 4;
}

std::string dotted(const uint8_t *p)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    return text;
}

// The format's conversions (%d, %u, %x, %s, with an optional 0 flag and width) take the parts in turn,
// each printed as what it is: a number or a text. Done here rather than by printf, whose arguments would
// have to match the table's format text.
std::string printFormat(const char *format, const std::vector<Json::Value> &parts)
{
    std::string out;
    size_t next = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        const char *q = p + 1;
        bool zero = false;
        if (*q == '0') {
            zero = true;
            ++q;
        }
        unsigned width = 0;
        while (*q >= '0' && *q <= '9' && width < 100)
            width = width * 10 + unsigned(*q++ - '0');
        // A format that ends inside a conversion stops here, and the unfinished piece is not
        // printed.
        if (!*q)
            break;
        const char conversion = *q;
        p = q;
        std::string value;
        // With fewer parts than conversions, the surplus ones get a null part, which prints as 0.
        const Json::Value part = next < parts.size() ? parts[next] : Json::Value();
        ++next;
        if (part.isString()) {
            value = part.asString();
        } else {
            char number[32];
            const bool hex = conversion == 'x' || conversion == 'X';
            // Only values too large for int64 take the unsigned path, since asInt64 would throw
            // for them.
            if (part.isUInt64() && !part.isInt64())
                std::snprintf(number, sizeof number, hex ? "%llx" : "%llu",
                              static_cast<unsigned long long>(part.asUInt64()));
            else
                std::snprintf(number, sizeof number, hex ? "%llx" : "%lld",
                              static_cast<long long>(part.isIntegral() ? part.asInt64() : 0));
            value = number;
        }
        // Pads on the left, and a width too small never cuts the value. "%02d" turns 7 into 07; a
        // text part is padded with blanks even when the 0 flag is given.
        if (value.size() < width)
            value.insert(0, width - value.size(), zero && !part.isString() ? '0' : ' ');
        out += value;
    }
    return out;
}

// Entries an array or record row has: its count, or with DeviceCount the device's number capped by it.
uint64_t entriesOf(const Field &f, const TablePage &page)
{
    // With a count of 16 and a device number of 4, four entries are handled. login gives 0 when
    // the device information cannot be read, and the row is then empty.
    if ((f.flags & DeviceCount) && f.countKey)
        return std::min<uint64_t>(f.count, page.login(f.countKey));
    return f.count;
}

// A DeviceCount row the device has too few of for the row to exist.
bool tooFew(const Field &f, const TablePage &page)
{
    // An unreadable login block counts as 0 here as well, so a row with a non-zero least
    // disappears from both answers and saves.
    return (f.flags & DeviceCount) && f.countKey && f.least && page.login(f.countKey) < f.least;
}

// True when at least one bit of the mask is set in the word at when.offset. A condition that lies
// outside the bytes or has an unusable width counts as not met, so its row is left out.
bool holds(const Condition &when, const uint8_t *bytes, size_t size)
{
    if (!validWidth(when.width) || !fits(when.offset, when.width, size))
        return false;
    return (readWord(bytes + when.offset, when.width) & when.mask) != 0;
}

// Collects one kind's bit from each slot of a day into a mask, slot k to bit k: with slots 0 and 2
// set the result is 5. Slots past the end of the bytes read as unset.
int64_t dayMaskBits(const Grid &g, const uint8_t *bytes, size_t size, uint64_t dayOffset)
{
    uint64_t mask = 0;
    for (int k = 0; k < kSlots; ++k) {
        const uint64_t at = dayOffset + uint64_t(k) * g.slotWidth;
        if (!fits(at, g.slotWidth, size))
            break;
        if (g.bit < 64 && (readWord(bytes + at, g.slotWidth) >> g.bit) & 1)
            mask |= uint64_t(1) << k;
    }
    return int64_t(mask);
}

void writeDay(const Grid &g, uint8_t *bytes, size_t size, uint64_t dayOffset, uint64_t mask)
{
    const uint64_t kindBit = g.bit < 64 ? uint64_t(1) << g.bit : 0;
    for (int k = 0; k < kSlots; ++k) {
        const uint64_t at = dayOffset + uint64_t(k) * g.slotWidth;
        if (!fits(at, g.slotWidth, size))
            break;
        const bool on = (mask >> k) & 1;
        uint64_t slot = readWord(bytes + at, g.slotWidth);
        if (g.save == GridSave::Fill)
            slot = on ? g.fill : 0;
        else
            slot = (slot & ~kindBit) | (on ? kindBit : 0);
        writeWord(bytes + at, g.slotWidth, slot);
    }
}

// Both key names are needed because they are used as JSON keys without a further check, and both
// grid directions rely on the slot width being one that readWord can take.
bool validGrid(const Grid *g)
{
    return g && g->lo && g->hi && (g->slotWidth == 1 || g->slotWidth == 4);
}

// The values of one array row in a JSON array (plain or {"item"}).
Json::Value arrayOut(const Field &f, uint64_t offset, uint64_t count, const uint8_t *bytes, size_t size,
                     bool items)
{
    Json::Value out(Json::arrayValue);
    if (!validWidth(f.width))
        return out;
    for (uint64_t i = 0; i < count; ++i) {
        // The stride is the distance between values and may exceed the width, so an array can pick
        // one member out of successive records.
        const uint64_t at = offset + i * f.stride;
        if (!fits(at, f.width, size))
            break;
        // Array rows have no bit position, so shift is reused here: the value 1 marks the numbers
        // as signed.
        Json::Value v = numberOut(readWord(bytes + at, f.width), f.width, f.shift == 1, f.flags & JsonSigned);
        if (items) {
            Json::Value item(Json::objectValue);
            item["item"] = v;
            out.append(item);
        } else {
            out.append(v);
        }
    }
    return out;
}

// Fills all count entries, not just those the JSON brings: a shorter array hands null to the
// conversion for the rest, and surplus JSON entries are ignored. When a value has the wrong type
// it stops with the earlier ones already written, so callers work on a copy.
bool arrayIn(const Field &f, uint64_t offset, uint64_t count, const Json::Value &in, uint8_t *bytes,
             size_t size, bool items)
{
    if (!in.isNull() && !in.isArray())
        return false;
    // A row with an unusable width is passed over rather than failing the whole save; arrayOut
    // likewise answers an empty array for it.
    if (!validWidth(f.width))
        return true;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = offset + i * f.stride;
        if (!fits(at, f.width, size))
            break;
        int64_t v = 0;
        const Json::Value &entry = entryOf(in, i);
        if (!(items ? pageMember(entry, "item", v) : pageInteger(entry, v)))
            return false;
        writeWord(bytes + at, f.width, uint64_t(v));
    }
    return true;
}

} // namespace

// ---- registration ----

namespace {
// Holds addresses, not copies, so each registered page and layout must outlive the registry's
// users.
struct Registry
{
    std::mutex lock;
    std::vector<const Page *> pages;
};
Registry &registry()
{
    // Built at first use, so a registration that runs during static initialisation still finds it
    // ready.
    static Registry r;
    return r;
}
} // namespace

// Lists the page together with its alternative layouts, each address once, and then registers the
// factory under the page's message number. The inner block ends the lock before registerParamPage
// is called, so that call does not run under it.
void registerTablePage(const Page &page, ParamPageFactory factory)
{
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        std::vector<const Page *> &pages = registry().pages;
        auto list = [&pages](const Page *p) {
            if (std::find(pages.begin(), pages.end(), p) == pages.end())
                pages.push_back(p);
        };
        list(&page);
        for (size_t i = 0; page.layouts && i < page.layoutCount; ++i)
            if (page.layouts[i])
                list(page.layouts[i]);
    }
    registerParamPage(int(page.message), factory);
}

const std::vector<const Page *> &tablePages()
{
    // A second registration of a number is ignored, so this may run beside the page table's own.
    static std::once_flag once;
    // The first caller runs the registrations; others arriving meanwhile wait in call_once until
    // the list is filled.
    std::call_once(once, [] { registerAllParamPages(); });
    return registry().pages;
}

// ---- rows ----

namespace {

// The row's JSON into object (two keys for a flat grid); nothing when it does not fit.
// One run of a Records row's records from offset, as a JSON array of their objects.
Json::Value recordsOut(const TablePage &page, const Field &f, uint64_t offset, const uint8_t *bytes, size_t size)
{
    Json::Value records(Json::arrayValue);
    const uint64_t n = entriesOf(f, page);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t at = offset + i * f.stride;
        // The stride serves as record size too, so a record that is cut off at the end is dropped
        // whole. Offsets in f.sub count from the start of the record.
        if (!fits(at, f.stride, size))
            break;
        records.append(page.objectOf(f.sub, bytes + at, f.stride));
    }
    return records;
}

// Reads the same run that recordsOut writes. Records the JSON does not mention are passed to
// readInto as null, which clears their ordinary rows and keeps the guarded ones.
bool recordsIn(const TablePage &page, const Field &f, uint64_t offset, const Json::Value &in, uint8_t *bytes,
               size_t size)
{
    if (!in.isNull() && !in.isArray())
        return false;
    const uint64_t n = entriesOf(f, page);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t at = offset + i * f.stride;
        if (!fits(at, f.stride, size))
            break;
        if (!page.readInto(f.sub, entryOf(in, i), bytes + at, f.stride))
            return false;
    }
    return true;
}

// Adds one row's value to object. A scalar or text row that does not fit adds no key, while list
// rows answer the entries that do fit. Nested rows go back through objectOf, so tables can nest to
// the depth they describe.
void putField(const TablePage &page, const Field &f, const uint8_t *bytes, size_t size, Json::Value &object)
{
    switch (f.kind) {
    case Kind::Unsigned:
    case Kind::Signed:
        if (validWidth(f.width) && fits(f.offset, f.width, size))
            object[f.key] = numberOut(readWord(bytes + f.offset, f.width), f.width, f.kind == Kind::Signed,
                                      f.flags & JsonSigned);
        return;
    case Kind::Bits:
        if (validWidth(f.width) && fits(f.offset, f.width, size)) {
            // Shift 4 and bits 4 applied to the word 0xA5 give 0xA. A shift of 64 or more is
            // undefined in C++ and answers 0 instead.
            const uint64_t v =
                f.shift < 64 ? (readWord(bytes + f.offset, f.width) >> f.shift) & lowBits(f.bits) : 0;
            object[f.key] = f.bits >= 32 ? Json::Value(Json::UInt64(v)) : Json::Value(Json::Int(v));
        }
        return;
    case Kind::Text:
        if (fits(f.offset, f.width, size)) {
            const char *p = reinterpret_cast<const char *>(bytes + f.offset);
            // A text that fills its field has no terminator, so the search is limited to the width
            // and the whole field is taken when no zero is found.
            const void *end = std::memchr(p, 0, f.width);
            const std::string text(p, end ? static_cast<const char *>(end) - p : f.width);
            // An empty secret stays empty in the answer, which lets the reader see whether one is
            // set without seeing it.
            object[f.key] = (f.flags & Secret) && !text.empty() ? std::string(kSecretMask) : text;
        }
        return;
    case Kind::TextArray: {
        Json::Value lines(Json::arrayValue);
        for (uint64_t i = 0; i < f.count; ++i) {
            const uint64_t at = f.offset + i * f.stride;
            if (!fits(at, f.width, size))
                break;
            const char *p = reinterpret_cast<const char *>(bytes + at);
            const void *end = std::memchr(p, 0, f.width);
            lines.append(std::string(p, end ? static_cast<const char *>(end) - p : f.width));
        }
        object[f.key] = lines;
        return;
    }
    case Kind::Real:
        if (fits(f.offset, 4, size)) {
            float v;
            std::memcpy(&v, bytes + f.offset, 4);
            // JSON has no form for infinities and NaN, so they are answered as null.
            object[f.key] = std::isfinite(v) ? Json::Value(roundDecimals(v, 4)) : Json::Value();
        }
        return;
    case Kind::Ipv4:
        if (fits(f.offset, 4, size)) {
            const uint8_t *p = bytes + f.offset;
            if (f.ip == IpForm::Dotted) {
                object[f.key] = dotted(p);
            } else if (f.ip == IpForm::Array) {
                Json::Value a(Json::arrayValue);
                for (int i = 0; i < 4; ++i)
                    a.append(int(p[i]));
                object[f.key] = a;
            } else {
                object[f.key] = Json::UInt(readWord(p, 4));
            }
        }
        return;
    case Kind::Format: {
        if (!f.format)
            return;
        std::vector<Json::Value> parts;
        // Each part is a row of its own, evaluated by this same function into a scratch object and
        // taken out again. The parts use the enclosing structure's offsets. One that has no key,
        // does not fit or is itself a Format row becomes null and prints as 0, which also rules
        // out a Format row nested directly in another.
        for (const Field &part : f.sub) {
            Json::Value one(Json::objectValue);
            if (part.key && part.kind != Kind::Format)
                putField(page, part, bytes, size, one);
            parts.push_back(part.key ? one[part.key] : Json::Value());
        }
        object[f.key] = printFormat(f.format, parts);
        return;
    }
    case Kind::Array:
    case Kind::ItemArray:
        object[f.key] = arrayOut(f, f.offset, entriesOf(f, page), bytes, size, f.kind == Kind::ItemArray);
        return;
    case Kind::Array2D: {
        Json::Value rows(Json::arrayValue);
        for (uint64_t r = 0; r < f.rows; ++r) {
            const uint64_t at = f.offset + r * f.rowStride;
            // Only the start of the line is checked here, since arrayOut checks each value. A line
            // that starts exactly at the end is answered as an empty array.
            if (!fits(at, 0, size))
                break;
            rows.append(arrayOut(f, at, f.count, bytes, size, false));
        }
        object[f.key] = rows;
        return;
    }
    case Kind::Records: {
        // Without rows this is one run and a plain array; with rows it is an array of runs,
        // rowStride bytes apart. storeField makes the same distinction.
        if (!f.rows) {
            object[f.key] = recordsOut(page, f, f.offset, bytes, size);
            return;
        }
        Json::Value rows(Json::arrayValue);
        for (uint64_t r = 0; r < f.rows; ++r) {
            const uint64_t at = f.offset + r * f.rowStride;
            if (!fits(at, 0, size))
                break;
            rows.append(recordsOut(page, f, at, bytes, size));
        }
        object[f.key] = rows;
        return;
    }
    case Kind::Object:
        if (fits(f.offset, 0, size))
            object[f.key] = page.objectOf(f.sub, bytes + f.offset, size - f.offset);
        return;
    case Kind::WeekGrid: {
        if (!validGrid(f.grid))
            return;
        const Grid &g = *f.grid;
        Json::Value days(Json::arrayValue), los(Json::arrayValue), his(Json::arrayValue);
        for (int d = 0; d < kDays; ++d) {
            const uint64_t mask = uint64_t(dayMaskBits(g, bytes, size, f.offset + uint64_t(d) * g.dayStride));
            // Splits the 48-slot mask into two numbers of 32 bits: slot 33 alone gives lo 0 and hi
            // 2.
            const Json::UInt lo = Json::UInt(mask & 0xFFFFFFFFu), hi = Json::UInt(mask >> 32);
            Json::Value day(Json::objectValue);
            day[g.lo] = lo;
            day[g.hi] = hi;
            days.append(day);
            los.append(lo);
            his.append(hi);
        }
        // The flat form puts two arrays of seven numbers directly into the object under the grid's
        // own keys and does not use f.key. The other forms answer seven objects under f.key.
        if (g.save == GridSave::FlatBit) {
            object[g.lo] = los;
            object[g.hi] = his;
        } else {
            object[f.key] = days;
        }
        return;
    }
    }
}

// The row's value in into bytes; false when it has the wrong type.
bool storeField(const TablePage &page, const Field &f, const Json::Value &entry, const Json::Value &in,
                uint8_t *bytes, size_t size)
{
    int64_t v = 0;
    switch (f.kind) {
    case Kind::Unsigned:
    case Kind::Signed:
        // The type is checked before the bounds, so wrong JSON is refused even where the structure
        // is too short to hold the row. The same order is kept for most kinds below.
        if (!pageInteger(in, v))
            return false;
        if (validWidth(f.width) && fits(f.offset, f.width, size))
            writeWord(bytes + f.offset, f.width, uint64_t(v));
        return true;
    case Kind::Bits:
        if (!pageInteger(in, v))
            return false;
        if (validWidth(f.width) && fits(f.offset, f.width, size) && f.shift < 64) {
            // Changes only the row's own bits, because several rows may share a word. With shift 4
            // and bits 4, storing 3 into 0xA5 gives 0x35; value bits beyond the row's own are cut
            // off.
            const uint64_t mask = lowBits(f.bits) << f.shift;
            const uint64_t word = readWord(bytes + f.offset, f.width);
            writeWord(bytes + f.offset, f.width, (word & ~mask) | ((uint64_t(v) << f.shift) & mask));
        }
        return true;
    case Kind::Text: {
        if (!in.isNull() && !in.isString())
            return false;
        if (!fits(f.offset, f.width, size))
            return true;
        const std::string text = in.isString() ? in.asString() : std::string();
        // Cleared first so that no tail of a longer old text remains. A text of the full width or
        // more is cut to the width and stored without a terminator, which putField can read.
        std::memset(bytes + f.offset, 0, f.width);
        std::memcpy(bytes + f.offset, text.data(), std::min<size_t>(text.size(), f.width));
        return true;
    }
    case Kind::TextArray: {
        if (!in.isNull() && !in.isArray())
            return false;
        for (uint64_t i = 0; i < f.count; ++i) {
            const uint64_t at = f.offset + i * f.stride;
            const Json::Value &line = entryOf(in, i);
            if (!line.isNull() && !line.isString())
                return false;
            if (!fits(at, f.width, size))
                break;
            const std::string text = line.isString() ? line.asString() : std::string();
            std::memset(bytes + at, 0, f.width);
            std::memcpy(bytes + at, text.data(), std::min<size_t>(text.size(), f.width));
        }
        return true;
    }
    case Kind::Real: {
        if (!in.isNull() && !in.isNumeric() && !in.isBool())
            return false;
        const double d = in.isNull() ? 0.0 : in.asDouble();
        // Converting a double beyond the float range is undefined, so such values are refused
        // before the narrowing.
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
            return false;
        const float narrowed = float(d);
        if (fits(f.offset, 4, size))
            std::memcpy(bytes + f.offset, &narrowed, 4);
        return true;
    }
    case Kind::Ipv4: {
        uint8_t ip[4] = {0, 0, 0, 0};
        if (f.ip == IpForm::Dotted) {
            if (in.isString() ? !parseDotted(in.asString(), ip) : !in.isNull())
                return false;
        } else if (f.ip == IpForm::Array) {
            if (!in.isNull() && !in.isArray())
                return false;
            for (int i = 0; i < 4; ++i) {
                if (!pageInteger(entryOf(in, unsigned(i)), v))
                    return false;
                ip[i] = uint8_t(v);
            }
        } else {
            if (!pageInteger(in, v))
                return false;
            writeWord(ip, 4, uint64_t(v));
        }
        if (fits(f.offset, 4, size))
            std::memcpy(bytes + f.offset, ip, 4);
        return true;
    }
    // A Format row is composed from other rows for display and has nothing of its own to store.
    case Kind::Format:
        return true;
    case Kind::Array:
    case Kind::ItemArray:
        return arrayIn(f, f.offset, entriesOf(f, page), in, bytes, size, f.kind == Kind::ItemArray);
    case Kind::Array2D:
        if (!in.isNull() && !in.isArray())
            return false;
        for (uint64_t r = 0; r < f.rows; ++r) {
            const uint64_t at = f.offset + r * f.rowStride;
            if (!fits(at, 0, size))
                break;
            if (!arrayIn(f, at, f.count, entryOf(in, r), bytes, size, false))
                return false;
        }
        return true;
    case Kind::Records: {
        if (!f.rows)
            return recordsIn(page, f, f.offset, in, bytes, size);
        if (!in.isNull() && !in.isArray())
            return false;
        for (uint64_t r = 0; r < f.rows; ++r) {
            const uint64_t at = f.offset + r * f.rowStride;
            if (!fits(at, 0, size))
                break;
            if (!recordsIn(page, f, at, entryOf(in, r), bytes, size))
                return false;
        }
        return true;
    }
    case Kind::Object:
        // With no room for the nested structure nothing is written, but the type of the value is
        // still checked.
        if (!fits(f.offset, 0, size))
            return in.isNull() || in.isObject();
        return page.readInto(f.sub, in, bytes + f.offset, size - f.offset);
    case Kind::WeekGrid: {
        // GridSave::None marks a grid that is answered and not saved.
        if (!validGrid(f.grid) || f.grid->save == GridSave::None)
            return true;
        const Grid &g = *f.grid;
        const bool flat = g.save == GridSave::FlatBit;
        // In the flat form the halves are two separate members of the enclosing object, so both
        // are looked up in entry; in may be either of them. A missing one counts as seven zeros.
        const Json::Value &los = flat ? orNull(member(entry, g.lo)) : in;
        const Json::Value &his = flat ? orNull(member(entry, g.hi)) : in;
        if ((!los.isNull() && !los.isArray()) || (!his.isNull() && !his.isArray()))
            return false;
        for (int d = 0; d < kDays; ++d) {
            int64_t lo = 0, hi = 0;
            if (flat) {
                if (!maskHalf(entryOf(los, unsigned(d)), lo) || !maskHalf(entryOf(his, unsigned(d)), hi))
                    return false;
            } else {
                const Json::Value &day = entryOf(in, unsigned(d));
                if (!day.isNull() && !day.isObject())
                    return false;
                if (!maskHalf(orNull(member(day, g.lo)), lo) || !maskHalf(orNull(member(day, g.hi)), hi))
                    return false;
            }
            // The low half is cut to 32 bits because a client may send it as a signed number: -1
            // would otherwise set the high half as well. With the cut it stands for slots 0 to 31.
            const uint64_t mask = (uint64_t(lo) & 0xFFFFFFFFu) | (uint64_t(hi) << 32);
            writeDay(g, bytes, size, f.offset + uint64_t(d) * g.dayStride, mask);
        }
        return true;
    }
    }
    return true;
}

} // namespace

// Builds a JSON object from the rows in table order; a later row with the same key replaces the
// earlier value. Rows that are save-only, whose condition does not hold or whose device count is
// too small add nothing.
Json::Value TablePage::objectOf(const Fields &rows, const uint8_t *bytes, size_t size) const
{
    Json::Value object(Json::objectValue);
    // Null bytes are treated as an empty structure, so the bounds checks stop each access to them.
    if (!bytes)
        size = 0;
    for (const Field &f : rows) {
        if (!f.key || (f.flags & SaveOnly))
            continue;
        if (((f.flags & PresentIf) && !holds(f.when, bytes, size)) || tooFew(f, *this))
            continue;
        putField(*this, f, bytes, size, object);
    }
    return object;
}

// Lays the JSON entry over bytes that already hold a structure. An absent or null key clears an
// ordinary row, while Guarded, SaveOnly and Secret rows keep their bytes. On false, rows handled
// earlier may already be written, so pass a copy if the old bytes still matter.
bool TablePage::readInto(const Fields &rows, const Json::Value &entry, uint8_t *bytes, size_t size) const
{
    if (!entry.isNull() && !entry.isObject())
        return false;
    if (!bytes)
        size = 0;
    for (const Field &f : rows) {
        if (!f.key || (f.flags & QueryOnly) || f.kind == Kind::Format)
            continue;
        // The condition is read from the bytes being written, so an earlier row that changes the
        // tested word decides whether the later rows are stored. The row order in a table
        // therefore matters.
        if (((f.flags & PresentIf) && !holds(f.when, bytes, size)) || tooFew(f, *this))
            continue;
        const bool flatGrid =
            f.kind == Kind::WeekGrid && validGrid(f.grid) && f.grid->save == GridSave::FlatBit;
        const Json::Value *in = flatGrid ? member(entry, f.grid->lo) : member(entry, f.key);
        // One of the two flat keys is enough to count as present; storeField looks both up itself.
        if (flatGrid && !in)
            in = member(entry, f.grid->hi);
        if ((f.flags & (Guarded | SaveOnly | Secret)) && !present(in))
            continue;
        // The client sent back the mask it was shown, meaning the secret was not changed.
        if ((f.flags & Secret) && in->isString() && in->asString() == kSecretMask)
            continue;
        if (!storeField(*this, f, entry, orNull(in), bytes, size))
            return false;
    }
    return true;
}

// ---- the page ----

namespace {

// Where the network client's callbacks put what it delivers.
struct Sink
{
    std::vector<uint8_t> *main = nullptr;
    ElementList *list = nullptr;
    std::vector<uint8_t> *one = nullptr;
    bool delivered = false;

    static void mainArrived(const void *structure, void *user)
    {
        Sink *s = static_cast<Sink *>(user);
        // Copies as many bytes as the target holds, which askList's callers keep equal to the main
        // size they request.
        if (structure && s && s->main && !s->main->empty())
            std::memcpy(s->main->data(), structure, s->main->size());
    }
    static void elementArrived(const void *element, void *user)
    {
        Sink *s = static_cast<Sink *>(user);
        if (!element || !s)
            return;
        if (s->list)
            s->list->append(element);
        // The one-channel query keeps the last element delivered.
        if (s->one && !s->one->empty())
            std::memcpy(s->one->data(), element, s->one->size());
        s->delivered = true;
    }
};

// One list-form query: the main structure and the elements go to sink as they arrive.
int askList(KXNetConnectionHandle net, uint32_t number, const void *request, uint32_t mainSize,
            uint32_t elementSize, Sink &sink, bool defaults)
{
    // The sink is a local of the caller, so the callbacks have to be finished when the client call
    // returns. A callback is set only for a part with a non-zero size.
    KXNetQueryParamParam block{};
    block.type = number;
    block.req_param = request;
    block.param_size = mainSize;
    block.param_callback = mainSize ? Sink::mainArrived : nullptr;
    block.list_param_size = elementSize;
    block.list_callback = elementSize ? Sink::elementArrived : nullptr;
    block.user_param = &sink;
    return defaults ? KXNetQueryDefaultParam(net, &block, kDefaultsCommand) : KXNetQueryParam(net, &block);
}

// Gives zeroed bytes with their own size in the first four, the form in which structures are
// handed to the network client. Below four bytes there is no room for that field.
void sized(std::vector<uint8_t> &bytes, uint32_t size)
{
    bytes.assign(size, 0);
    if (size >= 4)
        writeWord(bytes.data(), 4, size);
}

// Builds the bytes that accompany a query. An empty result means that no request is sent, and the
// callers then pass a null pointer.
std::vector<uint8_t> requestOf(const Page &layout)
{
    std::vector<uint8_t> request;
    switch (layout.request) {
    case Request::None:
        break;
    case Request::AllChannels: {
        const ChannelRequest all = allChannelsRequest();
        request.assign(all.begin(), all.end());
        break;
    }
    case Request::Structure:
        sized(request, layout.mainSize);
        break;
    case Request::ThreeStreams:
    case Request::Mask16:
        request.assign(36, 0);
        // Lowest byte of the four-byte size field; the other three are zero already. The mask
        // starts at byte 4: 0x07 sets its lowest three bits, two bytes of 0xFF its lowest sixteen.
        request[0] = 36;
        if (layout.request == Request::ThreeStreams) {
            request[4] = 0x07;
        } else {
            request[4] = request[5] = 0xFF;
        }
        break;
    }
    return request;
}

} // namespace

// Keeps the address of page as the current layout, so page must outlive this object. A page
// without elements gets an element size of 1, so that the list is not created with size 0.
TablePage::TablePage(const Page &page)
    : m_page(page), m_layout(&page), m_elements(std::max<uint32_t>(page.elementSize, 1))
{
    useLayout(&page);
}

// Null means the page's own layout. A buffer is replaced only when its size changes, so a switch
// between layouts of equal sizes keeps the held bytes, and a switch to another size discards them.
void TablePage::useLayout(const Page *layout)
{
    m_layout = layout ? layout : &m_page;
    if (m_elements.elementSize() != std::max<uint32_t>(m_layout->elementSize, 1))
        m_elements = ElementList(std::max<uint32_t>(m_layout->elementSize, 1));
    if (m_main.size() != m_layout->mainSize)
        sized(m_main, m_layout->mainSize);
}

void TablePage::chooseLayout()
{
    useLayout(m_page.hooks.choose ? m_page.hooks.choose(*this) : &m_page);
}

// Gives one number out of the device's login block, or 0 when there is no key or the block cannot
// be read. Unless the value is fixed, each call fetches the block again, and callers use 0 as an
// ordinary count.
uint32_t TablePage::login(const char *key) const
{
    // The network client's copy of the login block: the device's own is filled only with its automatic
    // messages on.
    if (m_loginFixed)
        return m_fixedLogin;
    DevInfoBlock block{};
    if (!key || !KXNetGetDevInfo(net(), block.data(), uint32_t(block.size())))
        return 0;
    return loginValue(block, key);
}

// A layout may describe a single channel's element with rows of its own; without them the list's
// rows serve.
const Fields &TablePage::oneRows() const
{
    return m_layout->one.count ? m_layout->one : m_layout->element;
}

// Queries a further list by number, using the current layout's request and no main structure. The
// list is emptied first, so after a failure it holds just what arrived.
int TablePage::queryList(uint32_t number, uint32_t elementSize, ElementList &list, bool defaults)
{
    list.clear();
    const std::vector<uint8_t> request = requestOf(*m_layout);
    Sink sink;
    sink.list = &list;
    return askList(net(), number, request.empty() ? nullptr : request.data(), 0, elementSize, sink, defaults);
}

// Refills m_main and m_elements from the device, by one call into a preallocated array or by
// callbacks. The old contents are gone even when the query fails, and the client's result is
// returned for the caller to judge.
int TablePage::fetch(bool defaults)
{
    const Page &l = *m_layout;
    m_elements.clear();
    sized(m_main, l.mainSize);
    const std::vector<uint8_t> request = requestOf(l);
    const void *req = request.empty() ? nullptr : request.data();
    if (l.form == Form::Fixed) {
        // The client reports no count: an element it filled carries its size field, an empty one zeros.
        std::vector<uint8_t> array(size_t(l.capacity) * l.elementSize, 0);
        KXNetQueryParamParamEx block{};
        block.type = l.number;
        block.req_param = req;
        block.param = l.mainSize ? m_main.data() : nullptr;
        block.param_size = l.mainSize;
        block.list_param = array.empty() ? nullptr : array.data();
        block.list_param_size = l.elementSize;
        block.list_param_count = array.empty() ? 0 : l.capacity;
        const int result = defaults ? KXNetQueryDefaultParamEx(net(), &block, kDefaultsCommand)
                                    : KXNetQueryParamEx(net(), &block);
        for (uint32_t i = 0; l.elementSize >= 4 && i < l.capacity; ++i) {
            const uint8_t *e = array.data() + size_t(i) * l.elementSize;
            // Filled elements come first, so the first zero size field ends the list. With 4
            // filled out of a capacity of 16, four are kept.
            if (readWord(e, 4) == 0)
                break;
            m_elements.append(e);
        }
        return result;
    }
    Sink sink;
    sink.main = &m_main;
    sink.list = l.elementSize ? &m_elements : nullptr;
    return askList(net(), l.number, req, l.mainSize, l.elementSize, sink, defaults);
}

// Reads the page's current structures before a save. It returns -1 on success, and callers test
// for a result of 0 or more to detect failure.
int TablePage::refresh()
{
    chooseLayout();
    const int result = fetch(false);
    if (result == KXNET_FAILED)
        return kSaveFailed;
    // The fixed form takes a refusal as an answer, the list form does not.
    if (result == KXNET_NO_AUTHORITY && m_layout->form == Form::List)
        return kSaveNoRight;
    m_held = true;
    return -1;
}

// Reads one channel's element into m_one. Returns -1 with an empty answer on success, otherwise a
// save result together with the text a query should give, so both QueryOne and SaveOne can use it.
int TablePage::fetchOne(int channel, std::string &answer)
{
    ChannelRequest request;
    answer.clear();
    if (!oneChannelRequest(channel, request)) {
        answer = kErr;
        return kSaveFailed;
    }
    chooseLayout();
    const Page &l = *m_layout;
    // Forgotten before the query, so that after a failure m_one is not taken for the bytes of an
    // earlier channel.
    m_oneChannel = -1;
    sized(m_one, l.elementSize);
    // The main structure goes to a local buffer first and replaces m_main only after the element
    // has arrived.
    std::vector<uint8_t> main(l.mainSize);
    Sink sink;
    sink.main = &main;
    sink.one = &m_one;
    answer =
        queryStatusAnswer(askList(net(), l.number, request.data(), l.mainSize, l.elementSize, sink, false));
    if (answer == kNoRight)
        return kSaveNoRight;
    // An answer without the element says nothing of the channel; zeros would pass for its settings.
    if (!answer.empty() || !sink.delivered || m_one.empty()) {
        answer = kErr;
        return kSaveFailed;
    }
    if (l.mainSize)
        m_main = main;
    m_oneChannel = channel;
    return -1;
}

// Copies the main structure's keys into an element's object, replacing keys of the same name.
void TablePage::mergeMain(Json::Value &object) const
{
    const Page &l = *m_layout;
    if (l.merge != MainMerge::IntoEveryObject || !l.mainSize)
        return;
    const Json::Value main = objectOf(l.main, m_main.data(), m_main.size());
    for (const std::string &key : main.getMemberNames())
        object[key] = main[key];
}

Json::Value TablePage::elementObject(size_t index) const
{
    const Page &l = *m_layout;
    Json::Value object = objectOf(l.element, m_elements.at(index), l.elementSize);
    mergeMain(object);
    if (l.channelKey)
        object[l.channelKey] = Json::Int(index);
    return object;
}

// Shapes the held structures as the layout asks: one object, a plain array, an array under "data",
// or the main object with the list as a member. In the one-object form the first element's keys go
// over those of the main structure.
Json::Value TablePage::answerText() const
{
    const Page &l = *m_layout;
    if (l.answer == Answer::Object) {
        Json::Value object =
            l.mainSize ? objectOf(l.main, m_main.data(), m_main.size()) : Json::Value(Json::objectValue);
        if (l.elementSize && m_elements.count() > 0) {
            const Json::Value first = elementObject(0);
            for (const std::string &key : first.getMemberNames())
                object[key] = first[key];
        }
        return object;
    }
    Json::Value all(Json::arrayValue);
    for (size_t i = 0; l.elementSize && i < answered(); ++i)
        all.append(elementObject(i));
    if (l.answer == Answer::ListAndMain) {
        Json::Value both =
            l.mainSize ? objectOf(l.main, m_main.data(), m_main.size()) : Json::Value(Json::objectValue);
        // swap moves the list into the object without copying it; all is not used afterwards.
        both[l.listKey ? l.listKey : "data"].swap(all);
        return both;
    }
    if (l.answer == Answer::Data) {
        Json::Value wrapped(Json::objectValue);
        wrapped["data"] = all;
        return wrapped;
    }
    return all;
}

// Number of elements to answer: with 32 held and a device count of 16 it is 16. Without a
// countKey, everything that arrived is answered.
size_t TablePage::answered() const
{
    const size_t held = m_elements.count();
    return m_layout->countKey ? std::min<size_t>(held, login(m_layout->countKey)) : held;
}

std::string TablePage::queryAllAnswer(bool defaults)
{
    try {
        if (m_page.hooks.beforeQuery) {
            // A non-empty text from the hook is the final answer, and the device is not asked.
            const std::string early = m_page.hooks.beforeQuery(*this, defaults);
            if (!early.empty())
                return early;
        }
        chooseLayout();
        // A layout without defaults is asked for its current settings instead.
        const bool askDefaults = defaults && m_layout->defaults;
        const int result = fetch(askDefaults);
        // A wrapped list answers what arrived before a failure; with nothing delivered there is no list.
        const bool wrapped = m_layout->answer == Answer::Data;
        if (wrapped && m_elements.count() == 0 && result != KXNET_NO_AUTHORITY)
            return kErr;
        if (result == KXNET_FAILED && !wrapped)
            return kErr;
        // Refused defaults and a refused fixed-form query still answer what arrived.
        if (result == KXNET_NO_AUTHORITY && (!askDefaults || m_layout->refusedDefaults) &&
            m_layout->form == Form::List)
            return kNoRight;
        // From here SaveAll may build on the held bytes without reading them again, unless the
        // page shares its block.
        m_held = true;
        Json::Value answer = answerText();
        // A plain array gets one hook call per object with its index; every other shape gets a
        // single call with index 0 and the whole answer. The hook runs before m_element is taken,
        // so its changes are kept there too.
        if (m_page.hooks.afterObject) {
            if (answer.isArray()) {
                for (Json::ArrayIndex i = 0; i < answer.size(); ++i)
                    m_page.hooks.afterObject(*this, i, answer[i]);
            } else {
                m_page.hooks.afterObject(*this, 0, answer);
            }
        }
        // The last object, not a whole answer that may hold a table of the main structure (ListAndMain).
        const Json::Value *objects = &answer;
        if (m_layout->answer == Answer::ListAndMain)
            objects = &answer[m_layout->listKey ? m_layout->listKey : "data"];
        m_element = objects->isArray() ? (objects->empty() ? Json::Value() : (*objects)[objects->size() - 1])
                                       : *objects;
        return writePageText(answer);
    } catch (const std::exception &) {
        return kErr;
    }
}

std::string TablePage::QueryAll(bool defaults)
{
    // Each query gives up the claim that m_one was just read; a successful QueryOne sets it again.
    m_oneFresh = false;
    return m_page.queryAll ? queryAllAnswer(defaults) : std::string(kErr);
}

std::string TablePage::QueryAll(const std::string &request)
{
    m_oneFresh = false;
    if (!m_page.queryText)
        return kErr;
    // Without a hook the request text is not looked at, and the answer is that of a plain query.
    if (!m_page.hooks.queryText)
        return queryAllAnswer(false);
    try {
        return m_page.hooks.queryText(*this, request);
    } catch (const std::exception &) {
        return kErr;
    }
}

// Answers one channel and leaves its bytes in m_one for a SaveOne of the same channel right after.
// The merged main keys come from the main structure fetchOne has just stored.
std::string TablePage::QueryOne(int channel)
{
    m_oneFresh = false;
    if (!m_page.queryOne)
        return kErr;
    try {
        if (m_page.hooks.beforeQuery) {
            const std::string early = m_page.hooks.beforeQuery(*this, false);
            if (!early.empty())
                return early;
        }
        std::string answer;
        if (fetchOne(channel, answer) >= 0)
            return answer;
        const Page &l = *m_layout;
        Json::Value object = objectOf(oneRows(), m_one.data(), m_one.size());
        mergeMain(object);
        if (l.channelKey)
            object[l.channelKey] = channel;
        if (m_page.hooks.afterOneObject)
            m_page.hooks.afterOneObject(*this, channel, object);
        else if (m_page.hooks.afterObject)
            m_page.hooks.afterObject(*this, size_t(channel), object);
        m_element = object;
        m_oneFresh = true;
        return writePageText(object);
    } catch (const std::exception &) {
        return kErr;
    }
}

// Sends a whole list and, if given, a main structure. The size field of each element is written
// again first, because the hooks or rows run before may have touched it. An empty list is sent as
// a null pointer.
int TablePage::setList(uint32_t number, const uint8_t *main, ElementList &list)
{
    for (size_t i = 0; list.elementSize() >= 4 && i < list.count(); ++i)
        writeWord(list.at(i), 4, list.elementSize());
    KXNetSetParamParam block{};
    block.type = number;
    block.param = main;
    block.list_param = list.count() ? list.data() : nullptr;
    block.list_param_count = uint32_t(list.count());
    return setStatusResult(KXNetSetParam(net(), &block));
}

int TablePage::sendOne(int channel)
{
    // The two words written below take 8 bytes, so a shorter element cannot be sent this way.
    if (channel < 0 || channel > 255 || m_one.size() < 8)
        return kSaveFailed;
    writeWord(m_one.data(), 4, m_one.size());
    // The second word names the target channel: below 32 as a bit, so channel 3 is 8; from 32 on
    // as a number with the upper half set, so channel 40 is 0xFFFF0028.
    writeWord(m_one.data() + 4, 4, channel < 32 ? 1u << channel : 0xFFFF0000u + uint32_t(channel));
    KXNetSetParamParam block{};
    block.type = m_layout->number;
    block.list_param = m_one.data();
    block.list_param_count = 1;
    return setStatusResult(KXNetSetParam(net(), &block));
}

// Checks the JSON, lays it over the held structures and sends the whole list. The work is done on
// copies, so a refused entry leaves the held bytes unchanged.
int TablePage::SaveAll(const std::string &data)
{
    m_oneFresh = false;
    // A page without this save reports success and sends nothing.
    if (!m_page.saveAll)
        return kSaveOk;
    Json::Value entries;
    if (data == "null" || !parsePageText(data, entries))
        return kSaveFailed;
    try {
        const bool asArray = m_page.answer != Answer::Object;
        const bool wrapped = m_page.answer == Answer::Data;
        if (wrapped) {
            const Json::Value *data = entries.isObject() ? member(entries, "data") : nullptr;
            if (!data || !data->isArray())
                return kSaveFailed;
            // data points into entries, so the list is copied before entries is overwritten.
            entries = Json::Value(*data);
        }
        // The shape has to match the page's answer form. An empty list is accepted only in the
        // wrapped form.
        if (asArray ? !entries.isArray() || (entries.empty() && !wrapped) : !entries.isObject())
            return kSaveFailed;
        // A page sharing its block reads it right before the set, so another page's fields go back as the
        // device holds them now.
        if (!m_held || m_page.sharedBlock) {
            const int failed = refresh();
            if (failed >= 0)
                return failed;
        }
        if (m_page.hooks.save)
            return m_page.hooks.save(*this, entries);
        const Page &l = *m_layout;
        ElementList list = m_elements;
        std::vector<uint8_t> main = m_main;
        const size_t limit = l.countKey ? std::min<size_t>(list.count(), login(l.countKey)) : list.count();
        // How many elements take JSON: at most one for the object form; up to the limit for the
        // wrapped form, where missing entries are read as null; otherwise just those supplied.
        // With 3 entries and a limit of 16, the plain form changes 3 elements and the wrapped form
        // 16. Elements beyond that are still sent, as held.
        const size_t n = !asArray  ? std::min<size_t>(list.count(), 1)
                         : wrapped ? limit
                                   : std::min<size_t>(entries.size(), limit);
        for (size_t i = 0; l.elementSize && i < n; ++i) {
            const Json::Value &entry = asArray ? entryOf(entries, i) : entries;
            if (!readInto(l.element, entry, list.at(i), l.elementSize))
                return kSaveFailed;
            if (l.elementSize >= 4)
                writeWord(list.at(i), 4, l.elementSize);
            if (m_page.hooks.afterEntry && !m_page.hooks.afterEntry(*this, i, entry, list.at(i)))
                return kSaveFailed;
        }
        if (l.mainSize) {
            if (!asArray) {
                if (!readInto(l.main, entries, main.data(), main.size()))
                    return kSaveFailed;
            } else if (l.merge == MainMerge::IntoEveryObject) {
                // The main structure comes from the entry the first names; none such leaves it as it is.
                int64_t current = 0;
                if (!pageMember(entries[0], "curCh", current))
                    return kSaveFailed;
                if (current >= 0 && uint64_t(current) < entries.size() &&
                    !readInto(l.main, entries[Json::ArrayIndex(current)], main.data(), main.size()))
                    return kSaveFailed;
            }
            if (l.mainSize >= 4)
                writeWord(main.data(), 4, l.mainSize);
        }
        // In the ListAndMain form the main structure is for display, so it is not sent back.
        const bool sendMain = l.mainSize && l.answer != Answer::ListAndMain;
        if (!sendMain && list.count() == 0)
            return kSaveFailed;
        if (m_page.hooks.beforeSet) {
            // The hook returns -1 to let the save go on; other values become the result.
            const int refused = m_page.hooks.beforeSet(*this, list);
            if (refused != -1)
                return refused;
        }
        // The held copies are replaced only after every check and the hook have passed.
        m_elements = list;
        m_main = main;
        return setList(l.number, sendMain ? m_main.data() : nullptr, m_elements);
    } catch (const std::exception &) {
        return kSaveFailed;
    }
}

// Saves one channel by laying the JSON over its element and sending it alone. The channel is
// limited to 0 to 255, as in sendOne.
int TablePage::SaveOne(int channel, const std::string &data)
{
    if (!m_page.saveOne)
        return kSaveOk;
    Json::Value in;
    if (channel < 0 || channel > 255 || data == "null" || !parsePageText(data, in))
        return kSaveFailed;
    // A page with its own hook may take other JSON than an object, so the check is left to that
    // hook.
    if (!m_page.hooks.saveOne && !in.isObject())
        return kSaveFailed;
    try {
        // The bytes no key covers go back as the device holds them for this channel: read now, unless the
        // page's last call read just this channel (the live view's query before its save).
        const bool fresh = m_oneFresh && m_oneChannel == channel;
        // Used up by one save: QueryOne(3) followed by SaveOne(3) skips the read, but a second
        // SaveOne(3) reads the channel again.
        m_oneFresh = false;
        std::string answer;
        const int failed = fresh ? -1 : fetchOne(channel, answer);
        if (failed >= 0)
            return failed;
        if (m_page.hooks.saveOne)
            return m_page.hooks.saveOne(*this, channel, in);
        // Edited as a copy, so a rejected value leaves m_one as it was read.
        std::vector<uint8_t> one = m_one;
        if (!readInto(oneRows(), in, one.data(), one.size()))
            return kSaveFailed;
        if (m_page.hooks.afterEntry && !m_page.hooks.afterEntry(*this, size_t(channel), in, one.data()))
            return kSaveFailed;
        m_one = one;
        return sendOne(channel);
    } catch (const std::exception &) {
        return kSaveFailed;
    }
}

} // namespace ptable
} // namespace kxwrap
