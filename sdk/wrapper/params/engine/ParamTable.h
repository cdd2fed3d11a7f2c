// A parameter page as data: the rows of its device structures and how each becomes a JSON key and back.
// Most pages are nothing but a layout, so a page file under pages/ holds one `Page` table and, rarely, a
// hook or two; `TablePage` runs the query and save shapes they all share and keeps every bound in one place
// (element index below the elements held, array entries below the field's count, texts cut to the field,
// counts the device gives capped, channels below 256).
//
// Values in: `pageInteger` (a number, a boolean or null; any other type fails the save with 0), stored as
// the field's low bits, no range check. Texts: zero-filled, cut to the field's width. A missing key reads
// as 0 or "" unless the row is guarded; a missing array entry, record or day reads the same way. Values
// out: JSON integers, unsigned for unsigned 32-bit fields. A save edits copies and keeps nothing of them
// when any value has the wrong type, so a failed save sends nothing and leaves what the page held.
#pragma once
#include "CParamBase.h"
#include "ParamPageTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxwrap {
namespace ptable {

struct Field;
struct Grid;

/** A run of rows: a page's element, its main structure, a record's or an object's members. */
struct Fields
{
    const Field *rows = nullptr;
    size_t count = 0;

    constexpr Fields() = default;
    template <size_t N> constexpr Fields(const Field (&table)[N]) : rows(table), count(N) {}
    const Field *begin() const { return rows; }
    inline const Field *end() const;
};

enum class Kind : uint8_t
{
    Unsigned,  // width 1, 2 or 4 bytes, zero-extended
    Signed,    // width 1, 2 or 4 bytes, sign-extended
    Bits,      // `bits` bits from bit `shift` of the `width`-byte word at offset; the save keeps the others
    Text,      // `width` bytes: up to the first zero, never past the field
    Ipv4,      // four bytes in the order of the dotted form; JSON form by `ip`
    Format,    // a text printed by `format` from the values of `sub` (e.g. "%d x %d"); query only
    Array,     // `count` values of `width` bytes, `stride` apart: a JSON array of numbers
    ItemArray, // as Array, each value as {"item": v}
    Array2D,   // `rows` arrays of `count` values, row r at offset + r * rowStride: an array of arrays
    Records,   // `count` records of `stride` bytes, each an object of the rows of `sub`; with `rows`, that
               // many such arrays, row r at offset + r * rowStride: an array of arrays of objects
    Object,    // the rows of `sub` (offsets relative to this row's offset) as one nested object
    WeekGrid,  // seven days of 48 half-hour slots, see Grid
    TextArray, // `count` texts of `width` bytes, `stride` apart: a JSON array of strings
    Real       // a 4-byte IEEE single: answered rounded to 4 decimals (null when not finite); the save
               // stores the nearest single of a JSON number and fails (0) on one outside the single range
};

enum class IpForm : uint8_t
{
    Dotted, // "192.168.1.10"
    Array,  // [192, 168, 1, 10]
    Number  // the four bytes as one unsigned little-endian number
};

enum Flag : uint16_t
{
    QueryOnly = 1 << 0,  // the save leaves the bytes as queried
    SaveOnly = 1 << 1,   // read by the save, never in the query's object; kept when absent or null
    Guarded = 1 << 2,    // the save writes the field only when the key is present and not null
    Secret = 1 << 3,     // the query answers kSecretMask for a set text; the save writes only a new text
                         // (absent, null or the mask keep the stored one)
    JsonSigned = 1 << 4, // an unsigned 32-bit field written as a signed JSON integer
    PresentIf = 1 << 5,  // in the query only when the `when` condition holds; the save skips it then too
    DeviceCount = 1 << 6 // entries: the login field `countKey`, capped at `count`
};

/** Holds when (value & mask) != 0, the value read as `width` bytes at `offset` of the same element. */
struct Condition
{
    uint32_t offset = 0;
    uint8_t width = 0;
    uint32_t mask = 0;
};

/** How a save turns a kind's day masks back into slots. */
enum class GridSave : uint8_t
{
    Bit,     // clear the kind's bit in every slot, then set it where the day's mask has the slot
    Fill,    // an active slot becomes `fill`, the others 0 (the whole slot)
    FlatBit, // as Bit, but the entry holds the low and high keys as arrays of seven numbers
    None     // query only
};

/** One record kind of a week schedule: slot k of day d at offset + d * dayStride + k * slotWidth. In JSON
 *  the row's key holds seven objects {lo: slots 0..31, hi: slots 32..47 shifted down}. A save reads lo and
 *  hi as numbers truncated to 64-bit integers; the day's mask is lo's low 32 bits | hi << 32, and slot k
 *  takes bit k. */
struct Grid
{
    const char *lo;
    const char *hi;
    uint32_t dayStride;
    uint8_t slotWidth; // 1 or 4
    uint32_t bit;      // the kind's bit in a slot, as a bit number (0 = the lowest)
    GridSave save;
    uint32_t fill; // GridSave::Fill only
};

/** One row. Build rows with the functions below rather than by hand. */
struct Field
{
    const char *key = nullptr;
    uint32_t offset = 0;
    Kind kind = Kind::Unsigned;
    uint16_t width = 1; // bytes of one value; a Text's width (a PEM text takes 4096); a Bits word's width
    uint8_t shift = 0;  // Bits
    uint8_t bits = 0;   // Bits
    IpForm ip = IpForm::Dotted;
    uint16_t flags = 0;
    uint32_t count = 0;     // array entries, records (the cap with DeviceCount)
    uint32_t stride = 0;    // bytes between array entries or records
    uint32_t rows = 0;      // Array2D, Records
    uint32_t rowStride = 0; // Array2D, Records
    Fields sub;             // Records, Object, Format
    const char *format = nullptr;
    const char *countKey = nullptr; // DeviceCount: a login field such as "AlarmOutNum"
    uint8_t least = 0;              // DeviceCount: below this many the row is neither answered nor saved
    Condition when;                 // PresentIf
    const Grid *grid = nullptr;     // WeekGrid

    constexpr Field with(uint16_t flag) const
    {
        Field f = *this;
        f.flags = uint16_t(f.flags | flag);
        return f;
    }
    constexpr Field queryOnly() const { return with(QueryOnly); }
    constexpr Field saveOnly() const { return with(SaveOnly); }
    constexpr Field guarded() const { return with(Guarded); }
    constexpr Field secret() const { return with(Secret); }
    constexpr Field jsonSigned() const { return with(JsonSigned); }
    constexpr Field presentIf(uint32_t offset, uint8_t width, uint32_t mask) const
    {
        Field f = with(PresentIf);
        f.when = Condition{offset, width, mask};
        return f;
    }
    /** Entries as the device's login field says, never more than the row's count; a device with fewer
     *  than `atLeast` has no such key (the query leaves it out, the save keeps the bytes). */
    constexpr Field deviceCount(const char *loginKey, uint8_t atLeast = 0) const
    {
        Field f = with(DeviceCount);
        f.countKey = loginKey;
        f.least = atLeast;
        return f;
    }
};

inline const Field *Fields::end() const
{
    return rows + count;
}

constexpr Field scalar(const char *key, uint32_t offset, Kind kind, uint16_t width)
{
    Field f;
    f.key = key;
    f.offset = offset;
    f.kind = kind;
    f.width = width;
    return f;
}
constexpr Field u8(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Unsigned, 1);
}
constexpr Field u16(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Unsigned, 2);
}
constexpr Field u32(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Unsigned, 4);
}
constexpr Field i8(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Signed, 1);
}
constexpr Field i16(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Signed, 2);
}
constexpr Field i32(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Signed, 4);
}
constexpr Field bitsOf(const char *key, uint32_t offset, uint8_t wordWidth, uint8_t shift, uint8_t bits)
{
    Field f = scalar(key, offset, Kind::Bits, wordWidth);
    f.shift = shift;
    f.bits = bits;
    return f;
}
constexpr Field text(const char *key, uint32_t offset, uint16_t width)
{
    return scalar(key, offset, Kind::Text, width);
}
constexpr Field ipv4(const char *key, uint32_t offset, IpForm form = IpForm::Dotted)
{
    Field f = scalar(key, offset, Kind::Ipv4, 4);
    f.ip = form;
    return f;
}
/** A printed text over the values of parts; offsets in parts are of the same element. Query only. */
constexpr Field formatted(const char *key, const char *format, Fields parts)
{
    Field f = scalar(key, 0, Kind::Format, 0);
    f.format = format;
    f.sub = parts;
    f.flags = QueryOnly;
    return f;
}
/** count values of width bytes, stride apart (0: back to back); signed values with Kind::Signed. */
constexpr Field array(const char *key, uint32_t offset, uint8_t width, uint32_t count, uint32_t stride = 0,
                      Kind value = Kind::Unsigned)
{
    Field f = scalar(key, offset, Kind::Array, width);
    f.count = count;
    f.stride = stride ? stride : width;
    f.shift = value == Kind::Signed ? 1 : 0; // an Array's values are signed when shift is 1
    return f;
}
constexpr Field itemArray(const char *key, uint32_t offset, uint8_t width, uint32_t count,
                          uint32_t stride = 0, Kind value = Kind::Unsigned)
{
    Field f = array(key, offset, width, count, stride, value);
    f.kind = Kind::ItemArray;
    return f;
}
/** A single-precision tuning value; see Kind::Real. */
constexpr Field real(const char *key, uint32_t offset)
{
    return scalar(key, offset, Kind::Real, 4);
}
/** count texts of width bytes back to back; a save writes every one (a missing line: an empty field). */
constexpr Field texts(const char *key, uint32_t offset, uint16_t width, uint32_t count)
{
    Field f = scalar(key, offset, Kind::TextArray, width);
    f.count = count;
    f.stride = width;
    return f;
}
constexpr Field array2D(const char *key, uint32_t offset, uint8_t width, uint32_t rows, uint32_t count,
                        uint32_t rowStride)
{
    Field f = array(key, offset, width, count);
    f.kind = Kind::Array2D;
    f.rows = rows;
    f.rowStride = rowStride;
    return f;
}
constexpr Field records(const char *key, uint32_t offset, uint32_t count, uint32_t stride, Fields members)
{
    Field f = scalar(key, offset, Kind::Records, 0);
    f.count = count;
    f.stride = stride;
    f.sub = members;
    return f;
}
/** rows runs of count records, each run rowStride bytes after the one before. */
constexpr Field recordRows(const char *key, uint32_t offset, uint32_t rows, uint32_t rowStride, uint32_t count,
                           uint32_t stride, Fields members)
{
    Field f = records(key, offset, count, stride, members);
    f.rows = rows;
    f.rowStride = rowStride;
    return f;
}
constexpr Field object(const char *key, uint32_t offset, Fields members)
{
    Field f = scalar(key, offset, Kind::Object, 0);
    f.sub = members;
    return f;
}
constexpr Field weekGrid(const char *key, uint32_t offset, const Grid &grid)
{
    Field f = scalar(key, offset, Kind::WeekGrid, 0);
    f.grid = &grid;
    return f;
}

enum class Form : uint8_t
{
    List, // KXNetQueryParam: an optional main structure by callback, then an element list
    Fixed // KXNetQueryParamEx: the main structure and up to `capacity` elements into members
};

enum class Request : uint8_t
{
    AllChannels,  // the 36-byte request with every channel's bit
    None,         // no request data
    Structure,    // the page's own main structure (zeroed, size field set) as the request
    ThreeStreams, // the 36-byte request with bits 0, 1 and 2 (stream items) only
    Mask16        // the 36-byte request with channels 0..15 only
};

enum class Answer : uint8_t
{
    Array,  // one object per element
    Object, // the main structure's object (pages without elements, or the one element)
    Data,   // {"data": [one object per element]}; no element delivered answers "err", and a save writes
            // every element held from "data" by position (a missing entry reads as zeros)
    ListAndMain // {listKey: [one object per element], the main structure's keys}; the save takes the bare
                // array and sends the elements alone (the main structure is the device's to say)
};

/** Main-structure rows in every element's object; the save takes them from entry `curCh` (an entry of the
 *  array named by entry 0's "curCh", 0 when absent), and leaves the main structure as it is when that entry
 *  does not exist. */
enum class MainMerge : uint8_t
{
    None,
    IntoEveryObject
};

class TablePage;

/** A page's own steps, where its layout is not enough. Every hook may be null. */
struct Hooks
{
    /** Before the page's own query; a result other than empty answers at once ("err", "no_right"). */
    std::string (*beforeQuery)(TablePage &page, bool defaults) = nullptr;
    /** The layout this query (and the save after it) uses, e.g. by a login bit; null keeps the page's. */
    const struct Page *(*choose)(TablePage &page) = nullptr;
    /** After an element's object is built: keys the layout cannot say. */
    void (*afterObject)(TablePage &page, size_t index, Json::Value &object) = nullptr;
    /** After entry index was copied into its element and before the set: bytes the layout cannot say.
     *  False fails the save (0). */
    bool (*afterEntry)(TablePage &page, size_t index, const Json::Value &entry, uint8_t *element) = nullptr;
    /** After every entry is in and before the set, over the edited elements: -1 sends them; any other
     *  value refuses the save with it, sends nothing and keeps the elements as they were. */
    int (*beforeSet)(TablePage &page, ElementList &edited) = nullptr;
    /** The whole save in place of the engine's (the entries already parsed); its result is the answer. */
    int (*save)(TablePage &page, const Json::Value &entries) = nullptr;
    /** SaveOne in place of the engine's: the channel's element already refreshed in `page.one()`; `in` is
     *  the parsed text, of any type. `page.sendOne(channel)` sends the element. */
    int (*saveOne)(TablePage &page, int channel, const Json::Value &in) = nullptr;
    /** After QueryOne's object is built, in place of afterObject (which then sees only QueryAll's). */
    void (*afterOneObject)(TablePage &page, int channel, Json::Value &object) = nullptr;
    /** QueryAll(text) in place of the engine's, for a page whose text query reads another block. */
    std::string (*queryText)(TablePage &page, const std::string &request) = nullptr;
};

/** One page. */
struct Page
{
    uint32_t message = 0; // the number the page table knows the page by
    uint32_t number = 0;  // the parameter number of query and set
    Form form = Form::List;
    uint32_t mainSize = 0;    // 0: no main structure
    uint32_t elementSize = 0; // 0: no element list
    uint32_t capacity = 0;    // Fixed: elements the member array holds
    Request request = Request::AllChannels;
    bool defaults = true; // QueryAll(true) asks the factory defaults (217); false: the flag is ignored
    bool refusedDefaults = false;  // a refused defaults query answers "no_right", not what arrived
    const char *channelKey = "ch"; // the element's position in each object; null for none
    Answer answer = Answer::Array;
    const char *listKey = nullptr; // Answer::ListAndMain: the key of the element objects' array
    Fields main;    // the main structure's rows
    Fields element; // an element's rows
    MainMerge merge = MainMerge::None;
    /** Elements answered and saved: the login field of this name, capped by the elements held; null: all. */
    const char *countKey = nullptr;
    /** Another page shares this parameter number: a save queries the block again right before its set and
     *  writes only its own rows into what the device holds then. */
    bool sharedBlock = false;
    /** The operations the page answers; the others keep the base behaviour ("err", save 1). */
    bool queryAll = true, queryOne = false, queryText = false, saveAll = true, saveOne = false;
    Hooks hooks;
    /** The rows of QueryOne's object and SaveOne's entry where they differ from `element`; empty: element. */
    Fields one;
    /** The other layouts the choose hook may pick, listed so that tablePages() holds every layout. */
    const Page *const *layouts = nullptr;
    size_t layoutCount = 0;

    template <size_t N> constexpr void alternatives(const Page *const (&list)[N])
    {
        layouts = list;
        layoutCount = N;
    }
};

/** value rounded to digits decimals, halves away from zero; the small bias rounds a half that binary
 *  floating point holds just below it (0.00015) as it was written. */
double roundDecimals(double value, int16_t digits);

/** What the query answers for a set Secret text. */
extern const char kSecretMask[];

/** Every page made by KX_PARAM_TABLE_PAGE and every layout its choose hook may pick, once each, in
 *  registration order (registers them first). */
const std::vector<const Page *> &tablePages();
/** Registers a TablePage over page under page.message and lists it in tablePages(). */
void registerTablePage(const Page &page, ParamPageFactory factory);

/** The page object the table makes for each device. Hooks reach its state through the accessors. */
class TablePage : public CParamBase
{
public:
    explicit TablePage(const Page &page);

    std::string QueryAll(bool defaults) override;
    std::string QueryAll(const std::string &request) override; // queryText: its hook, else QueryAll(false)
    /** The one-channel request (channels 0..255); the last element delivered; "err" when none came. */
    std::string QueryOne(int channel) override;
    /** Entries past the elements held are ignored; an empty array, "null" or bad text answer 0 and send
     *  nothing. With nothing held, or a shared block, the save queries first: choose, then the layout's
     *  query, without the other hooks. */
    int SaveAll(const std::string &data) override;
    /** Reads the channel's element first (unless the last call was QueryOne of that channel), edits it and
     *  sends it alone with its channel selector. */
    int SaveOne(int channel, const std::string &data) override;

    /** The layout in use: the page's, or what its choose hook picked at the last query. */
    const Page &layout() const { return *m_layout; }
    const Page &page() const { return m_page; }
    ElementList &elements() { return m_elements; }
    std::vector<uint8_t> &mainStructure() { return m_main; }
    /** A second element list for pages made of two blocks. */
    ElementList &extra() { return m_extra; }
    /** The one channel element of QueryOne and SaveOne. */
    std::vector<uint8_t> &one() { return m_one; }
    /** One word of page state (a mode found by the last query, a flag the save writes). */
    uint32_t &state() { return m_state; }

    /** A login field of the page's device (0 when the device is gone). */
    uint32_t login(const char *key) const;
    /** Every login field reads as value from now on, whatever the device (for the fuzzer). */
    void fixLogin(uint32_t value)
    {
        m_loginFixed = true;
        m_fixedLogin = value;
    }
    /** Empties list and queries number into it with the page's request; the network client's result. */
    int queryList(uint32_t number, uint32_t elementSize, ElementList &list, bool defaults);
    /** Sets number with main (may be null) and every element of list, each element's size field written
     *  first; a save result (1, 2, 0). */
    int setList(uint32_t number, const uint8_t *main, ElementList &list);
    /** Sends `one()` as channel's element: size field, the channel selector (1 << channel below 32,
     *  0xFFFF0000 + channel from 32), then the set; a save result. */
    int sendOne(int channel);
    /** Whether a query of every element has succeeded since the page was made (a save edits what it held). */
    bool held() const { return m_held; }
    /** The rows QueryOne and SaveOne use. */
    const Fields &oneRows() const;
    /** The object of rows over bytes (size bytes long). */
    Json::Value objectOf(const Fields &rows, const uint8_t *bytes, size_t size) const;
    /** The keys of entry into bytes by rows; false when a value has the wrong type. */
    bool readInto(const Fields &rows, const Json::Value &entry, uint8_t *bytes, size_t size) const;

private:
    std::string queryAllAnswer(bool defaults);
    /** The layout's query into the main structure and the element list; the network client's result. */
    int fetch(bool defaults);
    /** Chooses the layout and queries it (no defaults); a save result when it fails, else -1. */
    int refresh();
    /** The one-channel query into one(); a save result when it fails, else -1. */
    int fetchOne(int channel, std::string &answer);
    /** Picks the layout by the choose hook (the page's own without one). */
    void chooseLayout();
    /** With a main-field merge, the main structure's keys into object. */
    void mergeMain(Json::Value &object) const;
    Json::Value elementObject(size_t index) const;
    /** The elements the answer and the save cover: all held, or as many as the login's count says. */
    size_t answered() const;
    Json::Value answerText() const;
    void useLayout(const Page *layout);

    const Page &m_page;
    const Page *m_layout;
    ElementList m_elements;
    ElementList m_extra{1};
    std::vector<uint8_t> m_main;
    std::vector<uint8_t> m_one;
    int m_oneChannel = -1;
    uint32_t m_state = 0;
    bool m_held = false;
    bool m_oneFresh = false; // the last call was a QueryOne of m_oneChannel
    bool m_loginFixed = false;
    uint32_t m_fixedLogin = 0;
};

} // namespace ptable
} // namespace kxwrap

// In the page's file under pages/, inside namespace kxwrap: registers a TablePage over table as the file's
// page (the file is named Class.cpp).
#define KX_PARAM_TABLE_PAGE(Class, table)                                                                    \
    void registerParamPage_##Class();                                                                        \
    void registerParamPage_##Class()                                                                         \
    {                                                                                                        \
        ptable::registerTablePage(table, []() -> std::unique_ptr<CParamBase> {                               \
            return std::make_unique<ptable::TablePage>(table);                                               \
        });                                                                                                  \
    }
