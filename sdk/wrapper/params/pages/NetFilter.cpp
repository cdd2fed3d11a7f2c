// Message 809: the device's address filter: on or off, allow or block, and up to 16 rows, each an IPv4
// address (type 0, bytes 0..3) or a MAC address (type 1, bytes 0..5). A row's eight address bytes and its
// type lie apart in the structure, so the rows are built here. A device count past 16 answers the 16 rows
// there are; a save of more rows than that is refused rather than cut, so no row is dropped unseen.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kStructSize = 304;
constexpr uint32_t kRowNum = 4;
constexpr uint32_t kRows = 8;
constexpr uint32_t kRowSize = 16;
constexpr uint32_t kMaxRows = 16;
constexpr uint32_t kTypes = 264;
constexpr uint32_t kAddressBytes = 8;

constexpr Field kFilter[] = {
    i32("RowNum", kRowNum).queryOnly(),
    u8("FilterEnable", 280),
    u8("FilterMode", 281),
};

void addRows(TablePage &page, size_t, Json::Value &object)
{
    const std::vector<uint8_t> &bytes = page.mainStructure();
    const int32_t count = int32_t(bytes[kRowNum] | bytes[kRowNum + 1] << 8 | bytes[kRowNum + 2] << 16 |
                                  uint32_t(bytes[kRowNum + 3]) << 24);
    Json::Value rows(Json::arrayValue);
    for (int32_t n = 0; n < count && uint32_t(n) < kMaxRows; ++n) {
        Json::Value row(Json::objectValue);
        row["Type"] = bytes[kTypes + n];
        Json::Value address(Json::arrayValue);
        for (uint32_t k = 0; k < kAddressBytes; ++k)
            address.append(bytes[kRows + n * kRowSize + k]);
        row["AddressArr"] = address;
        rows.append(row);
    }
    object["RowsData"] = rows;
}

void putWord(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

int saveRows(TablePage &page, const Json::Value &entries)
{
    std::vector<uint8_t> bytes = page.mainStructure();
    if (bytes.size() < kStructSize || !page.readInto(page.layout().main, entries, bytes.data(), bytes.size()))
        return CParamBase::kSaveFailed;
    const Json::Value &rows = entries["RowsData"];
    if (!rows.isNull() && !rows.isArray())
        return CParamBase::kSaveFailed;
    if (rows.size() > kMaxRows)
        return CParamBase::kSaveFailed;
    for (Json::ArrayIndex n = 0; n < rows.size(); ++n) {
        const Json::Value &row = rows[n];
        int64_t type = 0;
        if (!pageMember(row, "Type", type))
            return CParamBase::kSaveFailed;
        bytes[kTypes + n] = uint8_t(type);
        const Json::Value *address = row.isObject() ? row.find("AddressArr", "AddressArr" + 10) : nullptr;
        if (address && !address->isNull() && !address->isArray())
            return CParamBase::kSaveFailed;
        for (Json::ArrayIndex k = 0; k < kAddressBytes; ++k) {
            int64_t v = 0;
            if (address && address->isArray() && k < address->size() && !pageInteger((*address)[k], v))
                return CParamBase::kSaveFailed;
            bytes[kRows + n * kRowSize + k] = uint8_t(v);
        }
    }
    putWord(&bytes[kRowNum], rows.size());
    putWord(bytes.data(), kStructSize);
    page.mainStructure() = bytes;
    ElementList none(1);
    return page.setList(page.layout().number, page.mainStructure().data(), none);
}

constexpr Page kNetFilter = [] {
    Page p;
    p.message = 809;
    p.number = 809;
    p.form = Form::Fixed;
    p.mainSize = kStructSize;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kFilter;
    p.hooks.afterObject = addRows;
    p.hooks.save = saveRows;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NetFilter, kNetFilter)

} // namespace kxwrap
