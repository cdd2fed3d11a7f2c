// Message 827: HTTPS with the device's installed certificate, and a certificate and its key installed
// together. The query reads a text at 16 (what the device says of the installed files) and the content at
// 56; a save writes there instead the two files' lengths and their bytes back to back. The files are ones
// the operator picked in the client; the installed content is never shown to a page.
#include "LocalFile.h"
#include "engine/ParamTable.h"

#include <algorithm>
#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kNumber = 827;
constexpr uint32_t kSize = 10296;
constexpr size_t kFiles = 16;
constexpr size_t kArea = 56;
constexpr size_t kAreaSize = kSize - kArea;
// Save results the page's caller reports as failures, told apart for the trace.
constexpr int kFileUnreadable = 10;
constexpr int kFilesTooLong = 11;

constexpr Field kPair[] = {
    u8("HttpsEnable", 4),
    u8("FileType", 5),
    u8("FileExist", 6).guarded(),
    text("FileSize", kFiles, 40).queryOnly(),
    text("Filebuff", kArea, kAreaSize).queryOnly().secret(),
};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

const Json::Value *given(const Json::Value &in, const char *key)
{
    const Json::Value *v = in.find(key, key + std::strlen(key));
    return v && !v->isNull() ? v : nullptr;
}

int savePair(TablePage &page, const Json::Value &in)
{
    std::vector<uint8_t> pair = page.mainStructure();
    pair.resize(kSize, 0);
    if (!page.readInto(kPair, in, pair.data(), pair.size()))
        return CParamBase::kSaveFailed;
    std::fill(pair.begin() + kFiles, pair.end(), 0);
    const Json::Value *certificate = given(in, "CerFile");
    const Json::Value *key = given(in, "KeyFile");
    if (certificate && key) {
        if (!certificate->isString() || !key->isString())
            return kFileUnreadable;
        std::vector<uint8_t> first, second;
        const LocalFile a = readLocalFile(certificate->asString(), kAreaSize, first);
        const LocalFile b = readLocalFile(key->asString(), kAreaSize, second);
        if (a == LocalFile::Unreadable || b == LocalFile::Unreadable)
            return kFileUnreadable;
        if (a == LocalFile::TooLong || b == LocalFile::TooLong || first.size() + second.size() > kAreaSize)
            return kFilesTooLong;
        put32(pair.data() + kFiles, uint32_t(first.size()));
        put32(pair.data() + kFiles + 4, uint32_t(second.size()));
        std::copy(first.begin(), first.end(), pair.begin() + kArea);
        std::copy(second.begin(), second.end(), pair.begin() + kArea + long(first.size()));
    }
    put32(pair.data(), kSize);
    page.mainStructure() = pair;
    ElementList none(1);
    return page.setList(kNumber, page.mainStructure().data(), none);
}

constexpr Page kZqHttps = [] {
    Page p;
    p.message = kNumber;
    p.number = kNumber;
    p.mainSize = kSize;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kPair;
    p.hooks.save = savePair;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ZQHTTPS, kZqHttps)

} // namespace kxwrap
