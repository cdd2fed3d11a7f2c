// The page engine through the JSON API against devsim's store: toy page tables under numbers no device
// page uses, one row per kind and rule. Elements have every byte its own value, and each save compares the
// whole stored element with what the case says changed, so a row written to the wrong place shows.
#include "CKXDevice.h"
#include "engine/ParamTable.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace kxwrap_test;
using namespace kxwrap::ptable;
using kxwrap::CParamBase;

namespace {

// ---- the toy pages ----

constexpr Field kPart[] = {u16("a", 0), i32("b", 2)};
// Offsets here count from the start of the nested part, not of the element: kKindRows places this
// object at 78, so "x" is byte 78 and "t" is bytes 79 to 81. kPart and kOut work the same way
// inside each of their records.
constexpr Field kInner[] = {u8("x", 0), text("t", 1, 3)};
// Unlike the nested parts, these offsets count from the element's start. They are the same bytes
// as the "u8" and "u16" rows, so "fmt" shows two values that other keys own and has no bytes of
// its own.
constexpr Field kFormatParts[] = {u8("u8", 8), u16("u16", 10)};
constexpr Field kOut[] = {u8("on", 0), u8("lvl", 1)};

// Every kind and flag in one 128-byte element.
constexpr Field kKindRows[] = {
    u8("u8", 8),
    i8("i8", 9),
    u16("u16", 10),
    i16("i16", 12),
    bitsOf("bits", 14, 2, 3, 4),
    u32("u32", 16),
    i32("i32", 20),
    u32("js", 24).jsonSigned(),
    text("name", 28, 8),
    ipv4("ip", 36),
    ipv4("ipArr", 40, IpForm::Array),
    ipv4("ipNum", 44, IpForm::Number),
    formatted("fmt", "%d x %04u", kFormatParts),
    array("arr", 48, 2, 3),
    itemArray("items", 54, 1, 4),
    array2D("rows2", 58, 1, 2, 3, 4),
    records("recs", 66, 2, 6, kPart),
    object("obj", 78, kInner),
    u8("ro", 82).queryOnly(),
    u8("wo", 83).saveOnly(),
    u8("g", 84).guarded(),
    u8("cond", 85).presentIf(86, 1, 0x01),
    u8("flag", 86),
    text("pw", 87, 6).secret(),
    itemArray("outs", 93, 1, 4).deviceCount("AlarmOutNum"),
    records("outRecs", 97, 3, 2, kOut).deviceCount("AlarmOutNum"),
    array("sarr", 103, 2, 2, 0, Kind::Signed),
    texts("lines", 107, 4, 3),
    recordRows("recRows", 119, 2, 5, 2, 2, kOut), // byte 123 between the rows belongs to neither
};
// The last row ends exactly here: the second row of "recRows" starts at 119 + 5 = 124 and its two
// records of two bytes fill 124 to 127. A new row needs a larger size or a byte no other row uses.
constexpr uint32_t kKindSize = 128;

// The numbers after the two key names are the bytes per day, the bytes per slot and the bit
// number. Normal, Pir, Flat and Shown lie over the same 48 bytes a day and own bits 0, 7, 2 and 3,
// so saving one of them must leave the bits of the others alone.
constexpr Grid kNormal{"NormalLo", "NormalHi", 48, 1, 0, GridSave::Bit, 0};
constexpr Grid kPir{"PirLo", "PirHi", 48, 1, 7, GridSave::Bit, 0};
constexpr Grid kFlat{"FlatLo", "FlatHi", 48, 1, 2, GridSave::FlatBit, 0};
constexpr Grid kShown{"ShownLo", "ShownHi", 48, 1, 3, GridSave::None, 0};
// Slots of four bytes, so a day's 48 slots take 192 bytes. A save writes the whole slot, 0x3F when
// active and 0 when not, instead of changing a single bit.
constexpr Grid kSmart{"SmartLo", "SmartHi", 192, 4, 0, GridSave::Fill, 0x3F};
// The byte grid covers 7 * 48 = 336 bytes from offset 8, so the word grid begins at 344 with no
// gap, and the element ends after its 7 * 192 bytes, at 1688.
constexpr uint32_t kByteGrid = 8, kWordGrid = 344, kGridSize = 344 + 7 * 192;
constexpr Field kGridRows[] = {
    weekGrid("Normal", kByteGrid, kNormal), weekGrid("Pir", kByteGrid, kPir),
    weekGrid("Flat", kByteGrid, kFlat),     weekGrid("Shown", kByteGrid, kShown),
    weekGrid("Smart", kWordGrid, kSmart),
};

// These offsets count within the 8-byte main structure. Bytes 6 and 7 have no row, which lets a
// save show that it keeps what it does not know.
constexpr Field kMainRows[] = {u8("mode", 4), u8("pack", 5)};
constexpr Field kSmallRows[] = {u8("on", 8), u8("lvl", 9)};
constexpr Field kFixedMain[] = {u16("m", 4)};
constexpr Field kFixedRows[] = {u8("v", 8)};
constexpr Field kObjectMain[] = {u32("k", 4), text("s", 8, 4)};
// "a" is bit 0 and "b" in kSharedB is bit 1 of the same byte 8, while "x" and "y" have a byte
// each. Two pages therefore share one byte, the hardest case for keeping the other page's fields.
constexpr Field kSharedA[] = {bitsOf("a", 8, 1, 0, 1), u8("x", 9)};
constexpr Field kSharedB[] = {bitsOf("b", 8, 1, 1, 1), u8("y", 10)};
constexpr Field kOneRows[] = {u8("v", 8), u8("w", 9).guarded()};
constexpr Field kNarrowRows[] = {u8("v", 8)};
constexpr Field kWideRows[] = {u8("v", 8), u8("extra", 16)};

// Most of these serve both as the message of a JSON request and as the number under which the
// store keeps the page. kSharedPageB is a message alone: its page uses the block stored under
// kSharedPageA.
enum : uint32_t
{
    kKinds = 9101,
    kGrids = 9102,
    kMerged = 9103,
    kFixed = 9104,
    kObject = 9105,
    kSharedPageA = 9106,
    kSharedPageB = 9107,
    kOne = 9109,
    kChosen = 9110,
    kNoRequest = 9111,
    kThreeStreams = 9112,
    kMask16 = 9113,
    kNoDefaults = 9114,
    kHooked = 9115,
    kOwnSave = 9116
};

// The common base of the toy pages: message and number are equal and the other settings stay at
// the defaults of Page. The special pages start from it and change just what their rule needs.
constexpr Page listPage(uint32_t number, uint32_t elementSize, Fields rows)
{
    Page p;
    p.message = number;
    p.number = number;
    p.elementSize = elementSize;
    p.element = rows;
    return p;
}

constexpr Page kKindsPage = listPage(kKinds, kKindSize, kKindRows);
constexpr Page kGridsPage = listPage(kGrids, kGridSize, kGridRows);
// The main structure's keys appear in every object of the answer, though there is one structure.
// On a save the entry named by "curCh", or else entry 0, decides what is written back to it.
constexpr Page kMergedPage = [] {
    Page p = listPage(kMerged, 12, kSmallRows);
    p.mainSize = 8;
    p.main = kMainRows;
    p.merge = MainMerge::IntoEveryObject;
    return p;
}();
// Room for two elements, while the store of its test holds three and the save gives three entries,
// so the capacity is exceeded in both directions.
constexpr Page kFixedPage = [] {
    Page p = listPage(kFixed, 12, kFixedRows);
    p.form = Form::Fixed;
    p.capacity = 2;
    p.mainSize = 8;
    p.main = kFixedMain;
    p.merge = MainMerge::IntoEveryObject;
    return p;
}();
// No elements at all: the answer is one object made from the main structure, and with the channel
// key set to null it carries no "ch". The structure itself is also sent as the request body.
constexpr Page kObjectPage = [] {
    Page p = listPage(kObject, 0, Fields());
    p.mainSize = 12;
    p.main = kObjectMain;
    p.answer = Answer::Object;
    p.request = Request::Structure;
    p.channelKey = nullptr;
    return p;
}();
// Pages that differ in the request they send and in whether defaults have a request of their own.
// With defaults false, a query for defaults is sent as the ordinary one and answers the current
// values.
constexpr Page requestPage(uint32_t number, Request request, bool defaults = true)
{
    Page p = listPage(number, 12, kFixedRows);
    p.request = request;
    p.defaults = defaults;
    return p;
}
constexpr Page kNoRequestPage = requestPage(kNoRequest, Request::None);
constexpr Page kThreeStreamsPage = requestPage(kThreeStreams, Request::ThreeStreams);
constexpr Page kMask16Page = requestPage(kMask16, Request::Mask16);
constexpr Page kNoDefaultsPage = requestPage(kNoDefaults, Request::AllChannels, false);
// Hooks: a query count in state(), keys of their own in the objects, a byte of their own in the save.
std::string countQueries(TablePage &page, bool defaults)
{
    // A non-empty answer from this hook ends the query at once, so a query for defaults fails
    // before any request goes to the device. The empty string below lets the query go on.
    if (defaults)
        return CParamBase::kErr;
    // The counter is kept in the page, so it rises from query to query as long as the same page
    // object serves the device. HooksAddTheirOwnSteps expects 1 and then 2.
    ++page.state();
    return std::string();
}
void addCount(TablePage &page, size_t index, Json::Value &object)
{
    object["n"] = page.state();
    object["i"] = Json::UInt64(index);
}
bool writeExtra(TablePage &, size_t, const Json::Value &entry, uint8_t *element)
{
    // False refuses the whole save, including entries that were accepted before this one; no set
    // request is sent.
    if (entry.isMember("refuse"))
        return false;
    // Byte 10 has no row in kFixedRows, so a change there can come from this hook alone. The added
    // 1 shows that the hook ran even without the key: absent gives 1, and "extra" 4 gives 5.
    element[10] = uint8_t(entry.get("extra", 0).asInt() + 1);
    return true;
}
constexpr Page kHookedPage = [] {
    Page p = listPage(kHooked, 12, kFixedRows);
    p.hooks.beforeQuery = countQueries;
    p.hooks.afterObject = addCount;
    p.hooks.afterEntry = writeExtra;
    return p;
}();
// A save of its own: every element's byte 11 from the number of entries, nothing else read.
int saveCount(TablePage &page, const Json::Value &entries)
{
    // Works on the elements the page already holds, which is why the engine has to query before it
    // calls this hook. The count is that of the JSON entries, not of the elements: three entries
    // write 3 into both elements.
    for (size_t i = 0; i < page.elements().count(); ++i)
        page.elements().at(i)[11] = uint8_t(entries.size());
    return page.setList(page.layout().number, nullptr, page.elements());
}
constexpr Page kOwnSavePage = [] {
    Page p = listPage(kOwnSave, 12, kFixedRows);
    p.hooks.save = saveCount;
    return p;
}();
// Both pages keep kSharedPageA as their number and differ in message and rows, so they read and
// write the same stored block.
constexpr Page sharedPage(uint32_t message, Fields rows)
{
    Page p = listPage(kSharedPageA, 12, rows);
    p.message = message;
    p.sharedBlock = true;
    return p;
}
constexpr Page kSharedAPage = sharedPage(kSharedPageA, kSharedA);
constexpr Page kSharedBPage = sharedPage(kSharedPageB, kSharedB);
// Turns the list operations off and the one-channel ones on, the reverse of what the other list
// pages here are used for. The element's bytes 4 to 7 then carry the channel selector of a save.
constexpr Page kOnePage = [] {
    Page p = listPage(kOne, 12, kOneRows);
    p.queryAll = false;
    p.saveAll = false;
    p.queryOne = true;
    p.saveOne = true;
    return p;
}();
// A device with two alarm outputs or more has the wider element.
constexpr Page kNarrowLayout = listPage(kChosen, 12, kNarrowRows);
// Keeps message and number of the narrow layout; only the size and the rows differ, so the same
// request can be answered by either.
constexpr Page kWideLayout = listPage(kChosen, 20, kWideRows);
// Decides from the login data, which has to be there before the page is used. The pointers
// returned refer to constants of static storage and stay valid for the whole run.
const Page *chooseBySize(TablePage &page)
{
    return page.login("AlarmOutNum") >= 2 ? &kWideLayout : &kNarrowLayout;
}
// Every layout that chooseBySize can return belongs in this list as well, since
// TablePagesAreListed expects to find each of them among the table pages.
constexpr const Page *kChosenLayouts[] = {&kNarrowLayout, &kWideLayout};
constexpr Page kChosenPage = [] {
    Page p = listPage(kChosen, 12, kNarrowRows);
    p.hooks.choose = chooseBySize;
    p.alternatives(kChosenLayouts);
    return p;
}();

// The page is a template argument because the registration takes a plain function without any
// data: each page gets a factory of its own, and each call makes a new TablePage with its own
// state.
template <const Page &P> std::unique_ptr<CParamBase> makePage()
{
    return std::make_unique<TablePage>(P);
}

void registerToyPages()
{
    // SetUp calls this before every test, but the registry belongs to the process. Without the
    // flag a page would be entered again for each test, and TablePagesAreListed counts exactly one
    // entry per page.
    static std::once_flag once;
    std::call_once(once, [] {
        registerTablePage(kKindsPage, makePage<kKindsPage>);
        registerTablePage(kGridsPage, makePage<kGridsPage>);
        registerTablePage(kMergedPage, makePage<kMergedPage>);
        registerTablePage(kFixedPage, makePage<kFixedPage>);
        registerTablePage(kObjectPage, makePage<kObjectPage>);
        registerTablePage(kSharedAPage, makePage<kSharedAPage>);
        registerTablePage(kSharedBPage, makePage<kSharedBPage>);
        registerTablePage(kOnePage, makePage<kOnePage>);
        registerTablePage(kChosenPage, makePage<kChosenPage>);
        registerTablePage(kNoRequestPage, makePage<kNoRequestPage>);
        registerTablePage(kThreeStreamsPage, makePage<kThreeStreamsPage>);
        registerTablePage(kMask16Page, makePage<kMask16Page>);
        registerTablePage(kNoDefaultsPage, makePage<kNoDefaultsPage>);
        registerTablePage(kHookedPage, makePage<kHookedPage>);
        registerTablePage(kOwnSavePage, makePage<kOwnSavePage>);
    });
}

// ---- bytes and requests ----

// Printable distinct bytes (texts stay texts), the size field set.
Bytes element(uint32_t size, int seed = 0)
{
    Bytes e(size);
    // Steps of 3 modulo 94 run through all values from 0x20 to 0x7D before one returns, as 3 and
    // 94 have no common factor; bytes less than 94 apart therefore differ. The seed shifts the
    // sequence: byte 8 is 0x39 with seed 1 and 0x3A with seed 2.
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(0x20 + (i * 3 + size_t(seed)) % 0x5E);
    // The size is a little-endian 32-bit number in the first four bytes; two of them are enough
    // for the sizes used here.
    e[0] = uint8_t(size), e[1] = uint8_t(size >> 8), e[2] = e[3] = 0;
    return e;
}

// Reads width bytes in little-endian order and fills the rest with zeros, so the bytes 34 12 give
// 0x1234 with width 2. There is no sign extension: a caller that wants a signed value casts the
// result to the field's type.
uint32_t word(const Bytes &b, size_t offset, int width = 4)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint32_t(b[offset + size_t(i)]) << (8 * i);
    return v;
}

// Writes one byte per value from offset on and keeps the low 8 bits of each. The vector does not
// grow, so the caller must stay within its size.
void put(Bytes &b, size_t offset, std::initializer_list<int> values)
{
    for (int v : values)
        b[offset++] = uint8_t(v);
}

// One member of the store, such as "9101": {"struct": hex, "elements": [hex, ...]}. The braces
// around it come from storeText, and an empty list of elements is allowed.
std::string storeOf(uint32_t number, const Bytes &main, const std::vector<Bytes> &elements)
{
    std::string list;
    for (const Bytes &e : elements)
        list += (list.empty() ? "\"" : ", \"") + hexOf(e) + "\"";
    const std::string entry = "{\"struct\": \"" + hexOf(main) + "\", \"elements\": [" + list + "]}";
    return "\"" + std::to_string(number) + "\": " + entry;
}

std::string storeText(std::initializer_list<std::string> entries,
                      std::initializer_list<std::string> defaults = {})
{
    // Puts a comma before each entry but the first, so an empty list gives an empty object, which
    // is still valid JSON.
    auto joined = [](std::initializer_list<std::string> list) {
        std::string all;
        for (const std::string &e : list)
            all += (all.empty() ? "" : ", ") + e;
        return all;
    };
    return "{\"params\": {" + joined(entries) + "}, \"defaults\": {" + joined(defaults) + "}}";
}

std::string request(uint32_t message, int type)
{
    return "{\"message\": " + std::to_string(message) + ", \"type\": " + std::to_string(type) + "}";
}

std::string writeCompact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Equal values at every depth, numbers by value whatever their signedness.
bool same(const Json::Value &a, const Json::Value &b)
{
    if ((a.isArray() && b.isArray()) || (a.isObject() && b.isObject())) {
        // The names are compared before the values because reading a missing key of a constant
        // object gives null; without this check an absent key would pass for one that is null.
        if (a.size() != b.size() || (a.isObject() && a.getMemberNames() != b.getMemberNames()))
            return false;
        if (a.isArray()) {
            for (Json::ArrayIndex i = 0; i < a.size(); ++i)
                if (!same(a[i], b[i]))
                    return false;
        } else {
            for (const std::string &key : a.getMemberNames())
                if (!same(a[key], b[key]))
                    return false;
        }
        return true;
    }
    return sameJson(a, b);
}

// A patch "path": value with path "key" or "key/index/...", the value "<absent>" removing the member.
void applyPatch(Json::Value &target, const Json::Value &patch)
{
    for (const std::string &path : patch.getMemberNames()) {
        Json::Value *at = &target;
        Json::Value *parent = nullptr;
        std::string last;
        size_t begin = 0;
        // Walks one path segment per turn. For "Normal/1" the first turn enters "Normal" and the
        // second entry 1; at the end parent is the container of the last segment and at is the
        // value itself.
        while (true) {
            const size_t slash = path.find('/', begin);
            last = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
            parent = at;
            // Indexing creates what is not there. That is how a patch can add "wo", which a query
            // does not give, but it also means that a misspelt key is added silently instead of
            // failing.
            at = at->isArray() ? &(*at)[Json::ArrayIndex(std::stoul(last))] : &(*at)[last];
            if (slash == std::string::npos)
                break;
            begin = slash + 1;
        }
        // The walk has already created the member if it was missing, so it has to be taken out
        // through its parent; setting it to null would be another case, as the guarded rows show.
        // The parent must be an object for this.
        if (patch[path] == "<absent>")
            parent->removeMember(last);
        else
            *at = patch[path];
    }
}

// Runs one logged-in device per test. Tests that need another login or an untouched store per case
// create their own LoggedInDevice instead of using the member.
class ParamEngine : public ::testing::Test
{
protected:
    void SetUp() override { registerToyPages(); }
    // The store is written before the device starts. A failed assertion in here leaves this helper
    // only, and the calling test goes on.
    void start(const std::string &store, std::vector<std::string> extra = {})
    {
        device.writeStore(store);
        ASSERT_TRUE(device.start(extra));
    }
    std::string query(uint32_t message, int type, int *result)
    {
        // The fill character makes bytes that the call did not write visible: an answer without
        // its terminating zero would carry # signs behind the text.
        std::vector<char> buffer(1 << 20, '#');
        *result = kx_query_param(device.handle(), request(message, type).c_str(), buffer.data(),
                                 int(buffer.size()));
        // A failed call gives an empty string, so the caller has to look at the result code to
        // tell it from an answer.
        return *result == KX_OK ? std::string(buffer.data()) : std::string();
    }
    // The type 1000 asks for all channels, 1200 for the defaults, and a small number such as 3 for
    // that one channel.
    Json::Value queryOk(uint32_t message, int type = 1000)
    {
        int r = 0;
        const std::string text = query(message, type, &r);
        EXPECT_EQ(r, KX_OK) << message << " type " << type;
        return parseJson(text);
    }
    // The type 2000 saves the whole list. A channel number in its place saves that channel and
    // takes an object instead of an array.
    int save(uint32_t message, const std::string &data, int type = 2000)
    {
        return kx_set_param(device.handle(), request(message, type).c_str(), data.c_str());
    }
    // Reads the simulator's store and not a page's own copy, so it shows what really arrived at
    // the device.
    Bytes stored(uint32_t number, size_t index = 0) const
    {
        return bytesOf(
            device.store()["params"][std::to_string(number)]["elements"][Json::ArrayIndex(index)].asString());
    }
    Bytes storedMain(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    // The number of set requests logged so far. A test takes it before a save that must fail and
    // compares afterwards, which shows that nothing was sent even when the stored bytes would look
    // the same.
    size_t sets() const { return device.requests(216).size(); }
    LoggedInDevice device;
};

// A save case: a patch on the queried object 0, then what the stored element holds against the original.
struct SaveCase
{
    const char *why;
    // In the path form of applyPatch, relative to object 0. Keys that the patch does not name are
    // saved back as the query gave them.
    const char *patch;
    void (*expect)(Bytes &element); // null: the save fails and nothing reaches the device
};

// Runs the case on a device holding original alone: query, patch object 0, save, compare.
void runSaveCase(const std::string &store, std::vector<std::string> extra, uint32_t number,
                 const Bytes &original, const SaveCase &c)
{
    SCOPED_TRACE(c.why);
    // A new device for each case, so no case sees what an earlier one saved and the order of the
    // table does not matter.
    LoggedInDevice own;
    own.writeStore(store);
    ASSERT_TRUE(own.start(extra));
    std::vector<char> buffer(1 << 16);
    ASSERT_EQ(kx_query_param(own.handle(), request(number, 1000).c_str(), buffer.data(), int(buffer.size())),
              KX_OK);
    Json::Value all = parseJson(buffer.data());
    ASSERT_TRUE(all.isArray());
    ASSERT_FALSE(all.empty());
    // The save sends the complete answer of the query with the patch applied. Each case thus also
    // checks that the unpatched keys survive the way out and back.
    applyPatch(all[0], parseJson(c.patch));
    const size_t before = own.requests(216).size();
    const int result = kx_set_param(own.handle(), request(number, 2000).c_str(), writeCompact(all).c_str());
    const Bytes got = bytesOf(own.store()["params"][std::to_string(number)]["elements"][0].asString());
    if (!c.expect) {
        EXPECT_EQ(result, KX_FAILED);
        EXPECT_EQ(own.requests(216).size(), before) << "a failed save sends nothing";
        EXPECT_EQ(got, original);
        return;
    }
    ASSERT_EQ(result, KX_OK);
    // Starts from the original, so the case describes its changes alone and every byte it does not
    // mention must be unchanged.
    Bytes expected = original;
    c.expect(expected);
    ASSERT_EQ(got.size(), expected.size());
    // The sizes are asserted equal first, which keeps the index in range for both. The casts make
    // a mismatch print as numbers instead of characters.
    for (size_t b = 0; b < got.size(); ++b)
        EXPECT_EQ(int(got[b]), int(expected[b])) << "byte " << b;
}

// ---- kinds ----

Bytes kindElement(bool flag)
{
    Bytes e = element(kKindSize);
    // "cond" is present when bit 0 of byte 86 is set: 0x21 & 1 is 1, 0x20 & 1 is 0. The same byte
    // is also the plain key "flag", so a patch of "flag" would change the condition too.
    e[86] = flag ? 0x21 : 0x20; // the condition of "cond"
    return e;
}

TEST_F(ParamEngine, QueryAnswersEveryKind)
{
    const Bytes e = kindElement(false);
    // The --devinfo value sets the login's alarm output count to two, below the room of "outs" (4)
    // and "outRecs" (3), so the answer must be cut to two entries. The second element differs from
    // the first in its condition.
    start(storeText({storeOf(kKinds, {4, 0, 0, 0}, {e, kindElement(true)})}), {"--devinfo", "169=02"});
    const Json::Value all = queryOk(kKinds);
    ASSERT_EQ(all.size(), 2u);
    const Json::Value &o = all[0];
    char fmt[32];
    std::snprintf(fmt, sizeof fmt, "%d x %04u", e[8], word(e, 10, 2));
    auto ints = [](std::initializer_list<int64_t> values) {
        Json::Value a(Json::arrayValue);
        for (int64_t v : values)
            a.append(Json::Int64(v));
        return a;
    };
    auto items = [](std::initializer_list<int> values) {
        Json::Value a(Json::arrayValue);
        for (int v : values) {
            Json::Value item;
            item["item"] = v;
            a.append(item);
        }
        return a;
    };
    // Records of six bytes: "a" takes the first two and "b" the next four, so the second record
    // begins at 72 and its "b" at 74.
    Json::Value recs = parseJson("[{}, {}]");
    recs[0]["a"] = word(e, 66, 2), recs[0]["b"] = int32_t(word(e, 68));
    recs[1]["a"] = word(e, 72, 2), recs[1]["b"] = int32_t(word(e, 74));
    Json::Value inner;
    inner["x"] = e[78];
    inner["t"] = std::string(e.begin() + 79, e.begin() + 82);
    Json::Value outRecs = parseJson("[{}, {}]");
    outRecs[0]["on"] = e[97], outRecs[0]["lvl"] = e[98], outRecs[1]["on"] = e[99], outRecs[1]["lvl"] = e[100];
    // The values are worked out from the raw bytes and not with the engine's own field code. For
    // "bits" that is the 16-bit word at 14, shifted right by 3 and cut to four bits.
    const std::pair<const char *, Json::Value> expected[] = {
        {"ch", 0},
        {"u8", e[8]},
        {"i8", int8_t(e[9])},
        {"u16", word(e, 10, 2)},
        {"i16", int16_t(word(e, 12, 2))},
        {"bits", (word(e, 14, 2) >> 3) & 0xF},
        {"u32", Json::UInt(word(e, 16))},
        {"i32", int32_t(word(e, 20))},
        {"js", int32_t(word(e, 24))},
        {"name", std::string(e.begin() + 28, e.begin() + 36)},
        {"ip", std::to_string(e[36]) + "." + std::to_string(e[37]) + "." + std::to_string(e[38]) + "." +
                   std::to_string(e[39])},
        {"ipArr", ints({e[40], e[41], e[42], e[43]})},
        {"ipNum", Json::UInt(word(e, 44))},
        {"fmt", fmt},
        {"arr", ints({word(e, 48, 2), word(e, 50, 2), word(e, 52, 2)})},
        {"items", items({e[54], e[55], e[56], e[57]})},
        {"rows2",
         [&] {
             // Rows lie four bytes apart but hold three values, so bytes 61 and 65 belong to no
             // key and must not appear.
             Json::Value rows(Json::arrayValue);
             rows.append(ints({e[58], e[59], e[60]}));
             rows.append(ints({e[62], e[63], e[64]}));
             return rows;
         }()},
        {"recs", recs},
        {"obj", inner},
        {"ro", e[82]},
        {"g", e[84]},
        {"flag", e[86]},
        {"pw", kSecretMask},
        {"outs", items({e[93], e[94]})}, // two outputs by the login
        {"outRecs", outRecs},
        {"sarr", ints({int16_t(word(e, 103, 2)), int16_t(word(e, 105, 2))})},
        {"lines",
         [&] {
             Json::Value lines(Json::arrayValue);
             // The texts fill their four bytes completely and have no terminating zero, so reading
             // must stop at the field's width and not run on into the next line.
             for (size_t at : {107, 111, 115})
                 lines.append(std::string(e.begin() + long(at), e.begin() + long(at) + 4));
             return lines;
         }()},
        {"recRows",
         [&] {
             Json::Value rows = parseJson("[[{}, {}], [{}, {}]]");
             for (Json::ArrayIndex r = 0; r < 2; ++r)
                 for (Json::ArrayIndex n = 0; n < 2; ++n) {
                     // A row takes 5 bytes and a record 2, so the second record of the second row
                     // has "on" at 119 + 5 + 2 = 126 and "lvl" at 127.
                     rows[r][n]["on"] = e[119 + 5 * r + 2 * n];
                     rows[r][n]["lvl"] = e[120 + 5 * r + 2 * n];
                 }
             return rows;
         }()},
    };
    for (const auto &k : expected)
        EXPECT_TRUE(same(o[k.first], k.second)) << k.first << ": " << o[k.first] << " wanted " << k.second;
    EXPECT_EQ(o.size(), std::size(expected)) << "no other key: save-only and absent conditions left out";
    EXPECT_FALSE(o.isMember("wo"));
    EXPECT_FALSE(o.isMember("cond")) << "its condition is clear in element 0";
    EXPECT_EQ(all[1]["cond"], kindElement(true)[85]) << "and set in element 1";
    EXPECT_EQ(all[1]["ch"], 1);
}

// Patches on the object queried from an element whose condition is clear, with a login of two
// outputs. Rows with a function describe the bytes that change; those with a null pointer must be
// refused as a whole.
const SaveCase kKindSaves[] = {
    {"the query's object saved back changes nothing", "{}", [](Bytes &) {}},
    {"numbers keep their low bits, bits keep their neighbours",
     R"({"u8": 300, "i8": -1, "u16": 70000, "i16": true, "u32": -1, "i32": -2, "js": 4294967295, "bits": 255})",
     [](Bytes &e) {
         // 300 is 0x12C and keeps 0x2C, which is 44; -1 becomes 0xFF; 70000 is 0x11170 and keeps
         // 0x1170, stored low byte first; true counts as 1.
         put(e, 8, {44, 0xFF, 0x70, 0x11, 1, 0});
         put(e, 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
         // Of 255 the low four bits remain and go to bits 3 to 6 of the word. The other twelve
         // bits come from the original, as they belong to no key and must survive.
         const uint32_t w = (word(e, 14, 2) & ~(0xFu << 3)) | (0xFu << 3);
         put(e, 14, {int(w & 0xFF), int(w >> 8)});
     }},
    {"a text longer than its field is cut, a shorter one zero-filled",
     R"({"name": "abcdefghijk", "obj": {"x": 1, "t": "z"}})",
     [](Bytes &e) {
         // Eight characters fill "name" to its last byte with no room for a terminating zero. The
         // "z" is followed by zeros up to the end of its three bytes, so nothing of the old text
         // stays behind it.
         put(e, 28, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), put(e, 78, {1, 'z', 0, 0});
     }},
    {"the three address forms", R"({"ip": "10.0.0.255", "ipArr": [1, 2, 3, 260], "ipNum": 16909060})",
     [](Bytes &e) {
         // The text and array forms store the parts in the order written, with 260 cut to 4. The
         // number 16909060 is 0x01020304 and is stored low byte first, hence 4, 3, 2, 1.
         put(e, 36, {10, 0, 0, 255, 1, 2, 3, 4, 4, 3, 2, 1});
     }},
    {"arrays: entries past the count ignored, missing ones 0",
     R"({"arr": [1, 65537, 3, 4], "items": [{"item": 9}], "rows2": [[1, 2, 3], [4]], "sarr": [-1, 5]})",
     [](Bytes &e) {
         // Three neighbouring rows in one go: "arr" with 65537 cut to 1 and its fourth entry
         // dropped, "items" with one value and three zeros, and the first row of "rows2". Byte 61
         // after it is padding and stays.
         put(e, 48, {1, 0, 1, 0, 3, 0, 9, 0, 0, 0, 1, 2, 3});
         put(e, 62, {4, 0, 0});
         put(e, 103, {0xFF, 0xFF, 5, 0});
     }},
    {"text lines: each cut to its field, missing ones emptied", R"({"lines": ["abcdef", "x"]})",
     [](Bytes &e) {
         put(e, 107, {'a', 'b', 'c', 'd', 'x', 0, 0, 0, 0, 0, 0, 0});
     }},
    {"a record's missing keys and a missing record read as 0", R"({"recs": [{"a": 5}]})",
     [](Bytes &e) {
         // The one record given sets "a" to 5 and its missing "b" to 0; the second record is
         // cleared completely. All 12 bytes of the row are therefore written.
         put(e, 66, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
     }},
    {"record rows: a missing row and a missing record read as 0, the gap between rows kept",
     R"({"recRows": [[{"on": 5}]]})",
     [](Bytes &e) {
         // Two separate writes, because byte 123 lies between the rows and has to keep its value.
         put(e, 119, {5, 0, 0, 0}), put(e, 124, {0, 0, 0, 0});
     }},
    {"a missing plain key writes 0", R"({"u8": "<absent>", "name": "<absent>", "ip": null})",
     [](Bytes &e) {
         // The twelve zeros cover two rows, "name" at 28 to 35 and "ip" at 36 to 39: an address
         // given as null is written as four zero bytes.
         put(e, 8, {0}), put(e, 28, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
     }},
    {"query-only keys are not read", R"({"ro": 9, "fmt": "x"})", [](Bytes &) {}},
    {"a save-only key is written when given", R"({"wo": 7})", [](Bytes &e) { e[83] = 7; }},
    {"a guarded key absent or null keeps its byte", R"({"g": "<absent>"})", [](Bytes &) {}},
    {"a guarded null", R"({"g": null})", [](Bytes &) {}},
    {"a guarded key given", R"({"g": 5})", [](Bytes &e) { e[84] = 5; }},
    {"a secret is written only when new", R"({"pw": "new"})",
     [](Bytes &e) {
         // The query answers a mask in place of the text. Saving that mask back leaves the field
         // as it was, which the first case of this table relies on; any other text replaces all
         // six bytes.
         put(e, 87, {'n', 'e', 'w', 0, 0, 0});
     }},
    {"a secret absent keeps its text", R"({"pw": "<absent>"})", [](Bytes &) {}},
    {"a condition that does not hold skips its key", R"({"cond": 9})", [](Bytes &) {}},
    {"device count: two outputs written of four entries",
     R"({"outs": [{"item": 1}, {"item": 1}, {"item": 1}, {"item": 1}],
      "outRecs": [{"on": 1}, {"on": 1}, {"on": 1}]})",
     [](Bytes &e) {
         // Bytes 95, 96, 101 and 102 stay, since they belong to outputs this device does not have.
         // The records give no "lvl", so it is written as 0 in the two that count.
         put(e, 93, {1, 1}), put(e, 97, {1, 0, 1, 0});
     }},
    {"a text where a number goes", R"({"u8": "x"})", nullptr},
    {"a fraction", R"({"u16": 1.5})", nullptr},
    {"a number where a text goes", R"({"name": 5})", nullptr},
    {"an address that is not one", R"({"ip": "1.2.3"})", nullptr},
    {"an address past 255", R"({"ip": "1.2.3.256"})", nullptr},
    {"a number where an array goes", R"({"arr": 3})", nullptr},
    {"an item that is no object", R"({"items": [5]})", nullptr},
    {"a record that is no object", R"({"recs": [1]})", nullptr},
    {"an array where an object goes", R"({"obj": []})", nullptr},
    {"a secret that is no text", R"({"pw": 1})", nullptr},
    {"a line that is no text", R"({"lines": ["a", 1]})", nullptr},
    {"lines that are no array", R"({"lines": "a"})", nullptr},
    {"a record row that is no array", R"({"recRows": [[], 5]})", nullptr},
    {"record rows that are no array", R"({"recRows": {}})", nullptr},
};

TEST_F(ParamEngine, SaveWritesEachKindAndKeepsTheRest)
{
    const Bytes original = kindElement(false);
    for (const SaveCase &c : kKindSaves)
        runSaveCase(storeText({storeOf(kKinds, {4, 0, 0, 0}, {original})}), {"--devinfo", "169=02"}, kKinds,
                    original, c);
}

TEST_F(ParamEngine, PresentIfFollowsEachElementsOwnCondition)
{
    start(storeText({storeOf(kKinds, {4, 0, 0, 0}, {kindElement(false), kindElement(true)})}));
    Json::Value all = queryOk(kKinds);
    ASSERT_EQ(all.size(), 2u);
    // Object 0 did not have this key in the answer, and sending it must still change nothing. Both
    // objects ask for the same value, so the difference can come only from byte 86 of each
    // element.
    all[0]["cond"] = 9;
    all[1]["cond"] = 9;
    ASSERT_EQ(save(kKinds, writeCompact(all)), KX_OK);
    EXPECT_EQ(stored(kKinds, 0), kindElement(false));
    Bytes expected = kindElement(true);
    expected[85] = 9;
    EXPECT_EQ(stored(kKinds, 1), expected);
}

TEST_F(ParamEngine, DeviceCountIsTheLoginsCappedByTheRow)
{
    struct Case
    {
        const char *outputs; // --devinfo value at the login's alarm output count
        unsigned items, records;
    };
    // The smaller of the login's count and the row's own room wins: with 3 outputs both rows give
    // 3, with 9 outputs "outs" stops at 4 and "outRecs" at 3.
    const Case cases[] = {{"00", 0, 0}, {"02", 2, 2}, {"03", 3, 3}, {"09", 4, 3}, {"ff", 4, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outputs);
        LoggedInDevice own;
        own.writeStore(storeText({storeOf(kKinds, {4, 0, 0, 0}, {kindElement(false)})}));
        ASSERT_TRUE(own.start({"--devinfo", std::string("169=") + c.outputs}));
        std::vector<char> buffer(1 << 16);
        ASSERT_EQ(
            kx_query_param(own.handle(), request(kKinds, 1000).c_str(), buffer.data(), int(buffer.size())),
            KX_OK);
        Json::Value all = parseJson(buffer.data());
        EXPECT_EQ(all[0]["outs"].size(), c.items);
        EXPECT_EQ(all[0]["outRecs"].size(), c.records);
        // Five entries, one more than the row can hold at all. The zeros differ from the printable
        // bytes of the original, so a written entry can be told from one that was kept.
        all[0]["outs"] = parseJson(R"([{"item": 0}, {"item": 0}, {"item": 0}, {"item": 0}, {"item": 0}])");
        ASSERT_EQ(kx_set_param(own.handle(), request(kKinds, 2000).c_str(), writeCompact(all).c_str()),
                  KX_OK);
        const Bytes sent = bytesOf(own.store()["params"][std::to_string(kKinds)]["elements"][0].asString());
        const Bytes before = kindElement(false);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(sent[93 + i], i < c.items ? 0 : before[93 + i]) << "entry " << i;
        // Byte 103 is the first one after both counted rows, where "sarr" begins.
        EXPECT_EQ(sent[103], before[103]) << "nothing past the row";
    }
}

// ---- week grids ----

Bytes gridElement()
{
    Bytes e(kGridSize, 0);
    put(e, 0, {int(kGridSize & 0xFF), int(kGridSize >> 8)});
    // Fills all 336 slots with bit 5, which no grid uses. A save that rewrites whole bytes instead
    // of single bits would lose it.
    for (int i = 0; i < 7 * 48; ++i)
        e[kByteGrid + size_t(i)] = 0x20;          // a bit no kind owns
    // Three kinds are active in one slot, so each grid must pick its own bit out of a shared byte.
    e[kByteGrid + 0] = 0x20 | 0x80 | 0x04 | 0x01; // day 0 slot 0: normal, pir, flat
    e[kByteGrid + 33] = 0x21;                     // day 0 slot 33: normal
    // The last byte of the byte grid, 8 + 6 * 48 + 47 = 343, right before the word grid. It
    // catches an error in the day's step or in the upper end.
    e[kByteGrid + 6 * 48 + 47] = 0x20 | 0x88;     // day 6 slot 47: pir, shown
    put(e, kWordGrid + 4, {0x3F});                // word grid day 0 slot 1: smart, filled
    return e;
}

size_t slot(int day, int k)
{
    return kByteGrid + size_t(day) * 48 + size_t(k);
}

TEST_F(ParamEngine, WeekGridsAnswerMasksPerDay)
{
    start(storeText({storeOf(kGrids, {4, 0, 0, 0}, {gridElement()})}));
    const Json::Value o = queryOk(kGrids)[0];
    auto day = [](const char *lo, uint32_t l, const char *hi, uint32_t h) {
        Json::Value d;
        d[lo] = l;
        d[hi] = h;
        return d;
    };
    // A day is two masks with one bit per slot: slots 0 to 31 go to the low half and 32 to 47 to
    // the high half. Slot 0 gives low 1, and slot 33 gives bit 1 of the high half, which is 2.
    EXPECT_TRUE(same(o["Normal"][0], day("NormalLo", 1, "NormalHi", 2)));
    EXPECT_TRUE(same(o["Normal"][6], day("NormalLo", 0, "NormalHi", 0)));
    EXPECT_TRUE(same(o["Pir"][0], day("PirLo", 1, "PirHi", 0)));
    // Slot 47 is bit 47 - 32 = 15 of the high half, hence 0x8000.
    EXPECT_TRUE(same(o["Pir"][6], day("PirLo", 0, "PirHi", 0x8000)));
    EXPECT_TRUE(same(o["Shown"][6], day("ShownLo", 0, "ShownHi", 0x8000)));
    EXPECT_TRUE(same(o["Smart"][0], day("SmartLo", 2, "SmartHi", 0)));
    // The flat form has no object per day: the lows and the highs are two arrays of seven numbers
    // directly in the element's object, and the grid's own name does not appear as a key.
    EXPECT_TRUE(same(o["FlatLo"], parseJson("[1, 0, 0, 0, 0, 0, 0]")));
    EXPECT_TRUE(same(o["FlatHi"], parseJson("[0, 0, 0, 0, 0, 0, 0]")));
    EXPECT_FALSE(o.isMember("Flat"));
    for (const char *kind : {"Normal", "Pir", "Shown", "Smart"})
        EXPECT_EQ(o[kind].size(), 7u) << kind;
}

// The expectations turn masks back into slots: a low half of 5 sets slots 0 and 2, and a high half
// of 32768 sets slot 47. Halves are truncated where a plain number key refuses a fraction, but a
// value beyond 64 bits fails.
const SaveCase kGridSaves[] = {
    {"the query's object saved back changes nothing", "{}", [](Bytes &) {}},
    {"a day's bits set and cleared, the slots' other bits kept",
     R"({"Normal/1": {"NormalLo": 5, "NormalHi": 32768}})",
     [](Bytes &e) { e[slot(1, 0)] = e[slot(1, 2)] = e[slot(1, 47)] = 0x21; }},
    {"numbers truncated, the low half's low 32 bits, the high half's bits past 16 ignored",
     R"({"Normal/2": {"NormalLo": -1, "NormalHi": 65537.9}})",
     [](Bytes &e) {
         // The low half of -1 sets slots 0 to 31. 65537.9 is truncated to 65537, or 0x10001: bit 0
         // is slot 32, and bit 16 lies past the 48 slots and is dropped. So slots 0 to 32 are set.
         for (int k = 0; k <= 32; ++k)
             e[slot(2, k)] = 0x21;
     }},
    {"a missing kind clears its bit on every day", R"({"Normal": "<absent>"})",
     [](Bytes &e) { e[slot(0, 0)] &= 0xFE, e[slot(0, 33)] = 0x20; }},
    {"a missing half reads as 0", R"({"Pir/6": {"PirLo": 0}})", [](Bytes &e) { e[slot(6, 47)] = 0x28; }},
    {"fill: an active slot gets the whole fill, the others 0", R"({"Smart/0": {"SmartLo": 1}})",
     [](Bytes &e) {
         // Slot 1 was filled in the original and is not in the new mask, so its four bytes return
         // to 0 while slot 0 gets the fill.
         put(e, kWordGrid, {0x3F, 0, 0, 0, 0, 0, 0, 0});
     }},
    {"flat arrays of lows and highs", R"({"FlatLo/3": 16, "FlatHi/3": 1})",
     [](Bytes &e) { e[slot(3, 4)] = 0x24, e[slot(3, 32)] = 0x24; }},
    {"a query-only kind is not read", R"({"Shown/0": {"ShownLo": 255}})", [](Bytes &) {}},
    {"a text where a half goes", R"({"Normal/0": {"NormalLo": "x"}})", nullptr},
    {"a number where the days go", R"({"Normal": 5})", nullptr},
    {"a number where a day goes", R"({"Normal/0": 5})", nullptr},
    {"a text in the flat lows", R"({"FlatLo/0": "x"})", nullptr},
    {"a half past 64 bits", R"({"Normal/0": {"NormalLo": 1e300}})", nullptr},
};

TEST_F(ParamEngine, WeekGridSavePolicies)
{
    for (const SaveCase &c : kGridSaves)
        runSaveCase(storeText({storeOf(kGrids, {4, 0, 0, 0}, {gridElement()})}), {}, kGrids, gridElement(),
                    c);
}

// ---- main structures, forms, shared blocks, layouts ----

TEST_F(ParamEngine, MainFieldsMergeAndComeBackFromTheCurrentEntry)
{
    // "mode" is 5 and "pack" is 6. The 7 and 8 behind them belong to no row and must come back in
    // every case.
    const Bytes main = {8, 0, 0, 0, 5, 6, 7, 8};
    const Bytes e0 = element(12, 1), e1 = element(12, 2);
    struct Case
    {
        const char *why;
        const char *curCh; // member text of entry 0, or ""
        Bytes main;
    };
    // Which entry supplies the main structure when all of them carry its keys. Entry 1 gives 9 and
    // 10; an index outside the array takes no entry at all, so the old 5 and 6 stay instead of
    // entry 0 being used.
    const Case cases[] = {
        {"no current channel: entry 0", "", {8, 0, 0, 0, 1, 2, 7, 8}},
        {"entry 1 named", R"("curCh": 1,)", {8, 0, 0, 0, 9, 10, 7, 8}},
        {"an entry past the array keeps the main structure", R"("curCh": 5,)", main},
        {"a negative one as well", R"("curCh": -1,)", main},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice own;
        own.writeStore(storeText({storeOf(kMerged, main, {e0, e1})}));
        ASSERT_TRUE(own.start());
        std::vector<char> buffer(1 << 16);
        ASSERT_EQ(
            kx_query_param(own.handle(), request(kMerged, 1000).c_str(), buffer.data(), int(buffer.size())),
            KX_OK);
        const Json::Value all = parseJson(buffer.data());
        ASSERT_EQ(all.size(), 2u);
        for (Json::ArrayIndex i = 0; i < 2; ++i) {
            EXPECT_EQ(all[i]["mode"], 5);
            EXPECT_EQ(all[i]["pack"], 6);
            EXPECT_EQ(all[i]["ch"], int(i));
        }
        EXPECT_EQ(all[1]["on"], e1[8]);
        // The entries have no "ch": they are matched to the elements by position. Only the main
        // structure depends on "curCh", so element 1 gets its own 5 and 6 in every case.
        const std::string data = std::string("[{") + c.curCh + R"("mode": 1, "pack": 2, "on": 3, "lvl": 4},
            {"mode": 9, "pack": 10, "on": 5, "lvl": 6}])";
        ASSERT_EQ(kx_set_param(own.handle(), request(kMerged, 2000).c_str(), data.c_str()), KX_OK);
        const Json::Value stored = own.store()["params"][std::to_string(kMerged)];
        EXPECT_EQ(bytesOf(stored["struct"].asString()), c.main);
        Bytes expected = e1;
        put(expected, 8, {5, 6});
        EXPECT_EQ(bytesOf(stored["elements"][1].asString()), expected);
    }
}

TEST_F(ParamEngine, FixedFormHoldsItsCapacity)
{
    start(storeText(
        {storeOf(kFixed, {8, 0, 0, 0, 0x34, 0x12, 0, 0}, {element(12, 1), element(12, 2), element(12, 3)})}));
    const Json::Value all = queryOk(kFixed);
    ASSERT_EQ(all.size(), 2u) << "the third element finds no room";
    EXPECT_EQ(all[0]["m"], 0x1234);
    EXPECT_EQ(all[1]["v"], element(12, 2)[8]);
    // The entry beyond the capacity is ignored and does not fail the save. "m" comes from the
    // first entry, and its absence from the second one does not clear it.
    ASSERT_EQ(save(kFixed, R"([{"m": 7, "v": 1}, {"v": 2}, {"v": 3}])"), KX_OK);
    const Json::Value stored = device.store()["params"][std::to_string(kFixed)];
    ASSERT_EQ(stored["elements"].size(), 2u);
    EXPECT_EQ(bytesOf(stored["struct"].asString()), (Bytes{8, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(bytesOf(stored["elements"][1].asString())[8], 2);
}

TEST_F(ParamEngine, ObjectPageIsItsMainStructure)
{
    start(storeText({storeOf(kObject, {12, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c', 'd'}, {})}));
    const Json::Value o = queryOk(kObject);
    EXPECT_TRUE(same(o, parseJson(R"({"k": 1, "s": "abcd"})")));
    const size_t before = sets();
    EXPECT_EQ(save(kObject, R"([{"k": 2}])"), KX_FAILED) << "an array where the object goes";
    EXPECT_EQ(sets(), before);
    // 4294967296 is 2 to the 32nd, so its low 32 bits are 0. The shorter text clears the rest of
    // the old "abcd".
    ASSERT_EQ(save(kObject, R"({"k": 4294967296, "s": "z"})"), KX_OK);
    EXPECT_EQ(storedMain(kObject), (Bytes{12, 0, 0, 0, 0, 0, 0, 0, 'z', 0, 0, 0})) << "low 32 bits of k";
}

TEST_F(ParamEngine, SharedBlockSaveKeepsTheOtherPagesFields)
{
    Bytes block = element(12);
    // Clears the bits of both pages and sets the upper four, which neither of them owns and which
    // must survive both saves.
    block[8] = 0xF0;
    start(storeText({storeOf(kSharedPageA, {4, 0, 0, 0}, {block})}));
    // Both pages read the block; B saves; A's save must not bring B's old values back.
    queryOk(kSharedPageA);
    queryOk(kSharedPageB);
    // Sets bit 1 and byte 10, so the device now holds something that page A has not seen since its
    // own query.
    ASSERT_EQ(save(kSharedPageB, R"([{"b": 1, "y": 5}])"), KX_OK);
    ASSERT_EQ(save(kSharedPageA, R"([{"a": 1, "x": 7}])"), KX_OK);
    Bytes expected = block;
    // 0xF0 with bit 1 from B and bit 0 from A gives 0xF3. Had A written its older copy, the byte
    // would be 0xF1 and byte 10 would have its first value again.
    put(expected, 8, {0xF3, 7, 5});
    EXPECT_EQ(stored(kSharedPageA), expected);
}

TEST_F(ParamEngine, ChosenLayoutKeepsItsOwnElementSize)
{
    struct Case
    {
        const char *outputs;
        bool wide;
    };
    for (const Case &c : {Case{"01", false}, Case{"02", true}}) {
        SCOPED_TRACE(c.outputs);
        LoggedInDevice own;
        // The stored element has the wide size in both cases, so the choice can come only from the
        // login and not from the length of the data.
        own.writeStore(storeText({storeOf(kChosen, {4, 0, 0, 0}, {element(20)})}));
        ASSERT_TRUE(own.start({"--devinfo", std::string("169=") + c.outputs}));
        std::vector<char> buffer(1 << 16);
        ASSERT_EQ(
            kx_query_param(own.handle(), request(kChosen, 1000).c_str(), buffer.data(), int(buffer.size())),
            KX_OK);
        const Json::Value all = parseJson(buffer.data());
        EXPECT_EQ(all[0].isMember("extra"), c.wide);
        ASSERT_EQ(kx_set_param(own.handle(), request(kChosen, 2000).c_str(), R"([{"v": 1, "extra": 2}])"),
                  KX_OK);
        const Bytes sent = bytesOf(own.store()["params"][std::to_string(kChosen)]["elements"][0].asString());
        ASSERT_EQ(sent.size(), c.wide ? 20u : 12u);
        // The size field must match what is sent: the narrow layout writes 12, although the
        // element it was read from said 20.
        EXPECT_EQ(word(sent, 0), sent.size());
        EXPECT_EQ(sent[8], 1);
        if (c.wide) {
            EXPECT_EQ(sent[16], 2);
        }
    }
}

TEST_F(ParamEngine, HooksAddTheirOwnSteps)
{
    const Bytes e0 = element(12, 1), e1 = element(12, 2);
    start(storeText({storeOf(kHooked, {4, 0, 0, 0}, {e0, e1}), storeOf(kOwnSave, {4, 0, 0, 0}, {e0, e1})}));
    // The same page serves both rounds, so "n" equals the round; a page made anew for each query
    // would answer 1 twice.
    for (int round = 1; round <= 2; ++round) {
        const Json::Value all = queryOk(kHooked);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0]["n"], round);
        EXPECT_EQ(all[1]["i"], 1);
        EXPECT_EQ(all[1]["v"], e1[8]);
    }
    int r = 0;
    query(kHooked, 1200, &r);
    EXPECT_EQ(r, KX_FAILED) << "the hook's answer comes at once";
    EXPECT_TRUE(device.requests(217).empty());

    const size_t before = sets();
    // The second entry is refused after the first was accepted, so this shows that the save is
    // sent as a whole or not at all.
    EXPECT_EQ(save(kHooked, R"([{"v": 1}, {"v": 2, "refuse": 1}])"), KX_FAILED);
    EXPECT_EQ(sets(), before);
    ASSERT_EQ(save(kHooked, R"([{"v": 1, "extra": 4}, {"v": 2}])"), KX_OK);
    Bytes expected = e1;
    // "v" is 2 from the row, byte 9 has no row and stays, and byte 10 is 1 from the hook because
    // the entry gives no "extra".
    put(expected, 8, {2, e1[9], 1});
    EXPECT_EQ(stored(kHooked, 1), expected);
    EXPECT_EQ(stored(kHooked, 0)[10], 5);

    ASSERT_EQ(save(kOwnSave, R"([{"v": 9}, {}, {}])"), KX_OK) << "queried first, then the page's own save";
    expected = e0;
    // Three entries were given, though there are two elements. Byte 8 keeps its value despite the
    // "v" of 9, since the page's own save replaces the writing of the rows.
    expected[11] = 3;
    EXPECT_EQ(stored(kOwnSave, 0), expected) << "the rows are not the own save's";
}

// ---- one channel ----

TEST_F(ParamEngine, OneChannelQueryAndSave)
{
    const Bytes e = element(12);
    start(storeText({storeOf(kOne, {4, 0, 0, 0}, {e})}));
    const Json::Value one = queryOk(kOne, 3);
    EXPECT_TRUE(same(one, parseJson("{\"ch\": 3, \"v\": " + std::to_string(e[8]) +
                                    ", \"w\": " + std::to_string(e[9]) + "}")));
    struct Case
    {
        int channel;
        const char *data;
        uint32_t selector;
        int v, w;
    };
    // Up to channel 31 the selector is a single bit, so 3 gives 1 << 3 = 8; above that it is
    // 0xFFFF0000 with the channel added, so 40 gives 0xFFFF0028. The cases build on each other:
    // the last one expects the "w" of 2 that the one before it saved.
    const Case cases[] = {
        {3, R"({"v": 7})", 8, 7, e[9]},
        {31, R"({"v": 8, "w": 2})", 0x80000000u, 8, 2},
        {40, R"({"w": null})", 0xFFFF0028u, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        ASSERT_EQ(save(kOne, c.data, c.channel), KX_OK);
        const Bytes sent = stored(kOne);
        EXPECT_EQ(word(sent, 0), 12u);
        EXPECT_EQ(word(sent, 4), c.selector);
        EXPECT_EQ(sent[8], c.v);
        EXPECT_EQ(sent[9], c.w);
    }
    // No save of every channel and no query of them: the base answers.
    int r = 0;
    query(kOne, 1000, &r);
    EXPECT_EQ(r, KX_FAILED);
    const size_t before = sets();
    // A page without a list save answers OK and sends nothing, which the unchanged count below
    // confirms. The result code alone does not tell that something was saved.
    EXPECT_EQ(save(kOne, "[]"), KX_OK);
    EXPECT_EQ(save(kOne, "[]", 0), KX_FAILED) << "one channel takes an object";
    EXPECT_EQ(sets(), before);

    // Channels from 256 have no request bit.
    TablePage page(kOnePage);
    // The page is used directly here, because the JSON API refuses these numbers as types before a
    // page sees them. It needs its device before the first query or save.
    page.setDevice(kxwrap::findDevice(device.handle()));
    EXPECT_NE(page.QueryOne(255), CParamBase::kErr);
    EXPECT_EQ(page.QueryOne(256), CParamBase::kErr);
    EXPECT_EQ(page.QueryOne(-1), CParamBase::kErr);
    EXPECT_EQ(page.SaveOne(256, R"({"v": 1})"), CParamBase::kSaveFailed);
    EXPECT_EQ(page.SaveOne(255, R"({"v": 1})"), CParamBase::kSaveOk);
    EXPECT_EQ(word(stored(kOne), 4), 0xFFFF00FFu);
}

// ---- the framework's answers ----

TEST_F(ParamEngine, RequestsAndTheDefaultsPath)
{
    // Current values and defaults differ in the seed, so byte 8 of the answer tells which of the
    // two sets was read.
    auto stores = [](uint32_t number) { return storeOf(number, {4, 0, 0, 0}, {element(12, 1)}); };
    auto defaults = [](uint32_t number) { return storeOf(number, {4, 0, 0, 0}, {element(12, 2)}); };
    start(storeText({stores(kNoRequest), stores(kThreeStreams), stores(kMask16), stores(kNoDefaults),
                     storeOf(kObject, {12, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0}, {})},
                    {defaults(kNoRequest), defaults(kNoDefaults)}));
    // devsim logs "MAIN SUB HEX": the request's length word, then the request ("-" for none).
    const std::string zeros(60, '0');
    struct Case
    {
        uint32_t page;
        int type;
        std::string logged;
        int seed; // the element answered: 1 current values, 2 defaults
    };
    // The structures are 0x24 = 36 bytes: four of size, then the channel bytes. Three streams set
    // the bits 0 to 2 (07), the 16-channel mask two bytes of FF, and all channels 32 bytes of FF.
    // The leading 211 is the request for current values and 217 the one for defaults.
    const Case cases[] = {
        {kNoRequest, 1000, "211 9111 -", 1},
        {kNoRequest, 1200, "217 9111 -", 2},
        {kThreeStreams, 1000, "211 9112 240000002400000007" + zeros + "00", 1},
        {kMask16, 1000, "211 9113 2400000024000000FFFF" + zeros, 1},
        {kNoDefaults, 1200, "211 9114 2400000024000000" + std::string(64, 'F'), 1}, // no defaults path
        {kObject, 1000, "211 9105 0C0000000C0000000000000000000000", 0}, // the structure as request
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        const Json::Value answer = queryOk(c.page, c.type);
        if (c.seed) {
            ASSERT_EQ(answer.size(), 1u);
            EXPECT_EQ(answer[0]["v"], element(12, c.seed)[8]);
        }
        // The first three characters of the expected line are the request's number, and the log is
        // asked for that number. The last entry counts, since the log grows from case to case.
        const std::vector<std::string> log = device.requests(uint32_t(std::stoul(c.logged.substr(0, 3))));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.logged);
    }
    // The page without a defaults path answered above through 211; this makes sure that it did not
    // also try 217 first.
    for (const std::string &line : device.requests(217))
        EXPECT_EQ(line.find(" 9114 "), std::string::npos) << line;
}

TEST_F(ParamEngine, DispatchAnswers)
{
    const std::string merged = storeOf(kMerged, {8, 0, 0, 0, 1, 2, 0, 0}, {element(12)});
    // The page kMerged exists among the current values and the defaults, but --param-result makes
    // the device refuse it. Its answers thus come from the refusal and not from missing data.
    start(storeText({storeOf(kKinds, {4, 0, 0, 0}, {kindElement(false)}), storeOf(kGrids, {4, 0, 0, 0}, {}),
                     merged},
                    {merged}),
          {"--param-result", std::to_string(kMerged) + "=50"});
    struct Case
    {
        const char *why;
        uint32_t message;
        int type;
        int result;
        const char *answer; // null: any
    };
    // A refusal is reported for current values, while the defaults query still succeeds with an
    // empty list. A page without elements gives the same text, so an empty answer alone does not
    // tell the two apart.
    const Case cases[] = {
        {"between channels and types", kKinds, 255, KX_FAILED, nullptr},
        {"negative", kKinds, -5, KX_FAILED, nullptr},
        {"past the codes", kKinds, 1400, KX_FAILED, nullptr},
        {"a text query the page does not take", kKinds, 900, KX_FAILED, nullptr},
        {"no one-channel query on a list page", kKinds, 0, KX_FAILED, nullptr},
        {"refused", kMerged, 1000, KX_NO_RIGHT, nullptr},
        {"refused defaults answer what arrived", kMerged, 1200, KX_OK, "[]\n"},
        {"no elements", kGrids, 1000, KX_OK, "[]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        int r = 0;
        const std::string text = query(c.message, c.type, &r);
        EXPECT_EQ(r, c.result);
        if (c.answer) {
            EXPECT_EQ(text, c.answer);
        }
    }
}

TEST_F(ParamEngine, SaveRules)
{
    start(storeText({storeOf(kKinds, {4, 0, 0, 0}, {kindElement(false)}),
                     storeOf(kMerged, {8, 0, 0, 0, 0, 0, 0, 0}, {element(12)})}),
          {"--param-result", std::to_string(kMerged) + "=50"});
    const size_t before = sets();
    struct Case
    {
        const char *why;
        uint32_t message;
        const char *data;
        int result;
    };
    // The first five fail because of the data given. The last has valid data but needs the current
    // elements first, and the result of that refused query is passed on as the result of the save.
    const Case cases[] = {
        {"null", kKinds, "null", KX_FAILED},
        {"not JSON", kKinds, "[{", KX_FAILED},
        {"an empty array", kKinds, "[]", KX_FAILED},
        {"an object where the array goes", kKinds, "{}", KX_FAILED},
        {"an entry that is no object", kKinds, "[5]", KX_FAILED},
        {"a refused query before the save", kMerged, R"([{"on": 1}])", KX_NO_RIGHT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(save(c.message, c.data), c.result);
    }
    EXPECT_EQ(sets(), before) << "none reached the device";

    // A save before any query reads the elements first; entries past them are ignored.
    ASSERT_EQ(save(kKinds, R"([{"u8": 1, "g": 2}, {"u8": 3}])"), KX_OK);
    // Two entries were given for one stored element; a save does not add elements.
    EXPECT_EQ(device.store()["params"][std::to_string(kKinds)]["elements"].size(), 1u);
    EXPECT_EQ(stored(kKinds)[8], 1);
    EXPECT_EQ(stored(kKinds)[84], 2);
    EXPECT_EQ(stored(kKinds)[83], kindElement(false)[83]) << "a save-only key absent keeps its byte";
}

// Every page made from a table and every layout it may choose is listed once for the fuzzer, the toy ones
// beside the library's.
TEST_F(ParamEngine, TablePagesAreListed)
{
    const std::vector<const Page *> &pages = tablePages();
    auto listed = [&](const Page *page) { return std::count(pages.begin(), pages.end(), page); };
    // The two layouts are counted beside the page that chooses them. They have no factory of their
    // own and enter the list through the alternatives of kChosenPage.
    for (const Page *page : {&kKindsPage, &kSharedBPage, &kChosenPage, &kNarrowLayout, &kWideLayout})
        EXPECT_EQ(listed(page), 1);
    // Two pages of the library itself, found by message because their tables are not visible here.
    // A count of 1 excludes a missing page as well as a double registration.
    for (uint32_t message : {508u, 715u})
        EXPECT_EQ(
            std::count_if(pages.begin(), pages.end(), [&](const Page *p) { return p->message == message; }),
            1)
            << message;
}

// Four-decimal answers of the singles: halves away from zero, and a half that binary floating point holds
// just below it still rounds up.
TEST(RoundDecimals, HalvesGoAwayFromZero)
{
    struct Case
    {
        double value;
        int16_t digits;
        double want;
    };
    // Besides the halves there are values that need no rounding up, with either sign, and floats
    // widened to double, whose extra digits have to disappear: 0.3f is about 0.30000001 and must
    // give 0.3.
    const Case cases[] = {
        {0.125, 2, 0.13},
        {-0.125, 2, -0.13},
        {0.12, 2, 0.12},
        {-0.12, 2, -0.12},
        {0.00015, 4, 0.0002},
        {-0.00005, 4, -0.0001},
        {double(0.3f), 4, 0.3},
        {double(0.12345f), 4, 0.1235},
        {0, 4, 0},
        {2.5, 0, 3},
        {-2.5, 0, -3},
    };
    // Compared for exact equality and not within a tolerance: the result must be the same double
    // as the decimal literal, so that it prints with no stray digits.
    for (const Case &c : cases)
        EXPECT_EQ(roundDecimals(c.value, c.digits), c.want) << c.value << " to " << c.digits;
}

} // namespace
