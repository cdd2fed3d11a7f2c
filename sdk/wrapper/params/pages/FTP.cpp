// Message 549: the device's FTP upload (server, account, TLS certificate and key, what is uploaded) as one
// object, from a device-wide 8800-byte structure and one 12-byte element. The device may send several
// elements; the page keeps the last, keeps it when a query delivers none, and sends it back alone.
#include "engine/ParamTable.h"

#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kNumber = 549;
constexpr uint32_t kMainSize = 8800;
constexpr uint32_t kElementSize = 12;
constexpr uint32_t kPem = 4096;

constexpr Field kMain[] = {
    text("FtpIpAddr", 4, 16),
    text("FtpLoginName", 20, 64),
    text("FtpLoginPwd", 84, 64).secret(),
    u32("FtpPort", 148),
    u8("UseFtp", 152),
    u8("VideoSwitch", 153),
    u8("useFtpIpAddr2", 155).queryOnly(),
    u32("SendFileSize", 156),
    text("FilePath", 160, 96),
    text("FtpServer2", 288, 64),
    text("FtpIpAddr2", 352, 64),
    text("CertPem", 416, kPem).secret(),
    text("CertPwd", 4512, 64).secret(),
    text("PrivateKey", 4576, kPem).secret(),
    text("PrivateKeyPwd", 8672, 64).secret(),
    u8("EncMode", 8736),
    u8("PicResolution", 8737),
    u8("PicQulity", 8738),
    u8("VideoStreamType", 8739),
    u8("EnNormalVideo", 8740),
    u8("MaxPackInterval", 8741),
    array("NormalVideoSwitch", 8742, 1, 32),
    u8("VideoFormat", 8774),
    u8("FileMode", 8775).guarded(),
    text("FileName", 8776, 16).guarded(),
    u8("PhotoSize", 8792).guarded(),
};

constexpr Field kElement[] = {u8("ReqTypeMask", 9)};

// The element kept in extra(): the last one a query delivered, or zeros before any came.
uint8_t *keptElement(TablePage &page)
{
    ElementList &kept = page.extra();
    if (kept.elementSize() != kElementSize) {
        kept = ElementList(kElementSize);
        const uint8_t zeros[kElementSize] = {};
        kept.append(zeros);
    }
    ElementList &queried = page.elements();
    if (queried.count() > 0) {
        std::memcpy(kept.at(0), queried.at(queried.count() - 1), kElementSize);
        // Taken: a later save's edit of the kept element must not be undone by the same query again.
        queried.clear();
    }
    return kept.at(0);
}

void answerKept(TablePage &page, size_t, Json::Value &object)
{
    const uint8_t *element = keptElement(page);
    const Json::Value kept = page.objectOf(kElement, element, kElementSize);
    for (const std::string &key : kept.getMemberNames())
        object[key] = kept[key];
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

int saveFtp(TablePage &page, const Json::Value &in)
{
    std::vector<uint8_t> main = page.mainStructure();
    main.resize(kMainSize, 0);
    uint8_t element[kElementSize];
    std::memcpy(element, keptElement(page), kElementSize);
    if (!page.readInto(kMain, in, main.data(), main.size()) ||
        !page.readInto(kElement, in, element, kElementSize))
        return CParamBase::kSaveFailed;
    put32(main.data(), kMainSize);
    put32(element, kElementSize);
    page.mainStructure() = main;
    std::memcpy(page.extra().at(0), element, kElementSize);
    return page.setList(kNumber, page.mainStructure().data(), page.extra());
}

constexpr Page kFtp = [] {
    Page p;
    p.message = kNumber;
    p.number = kNumber;
    p.mainSize = kMainSize;
    p.elementSize = kElementSize;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMain;
    p.element = kElement;
    p.hooks.afterObject = answerKept;
    p.hooks.save = saveFtp;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(FTP, kFtp)

} // namespace kxwrap
