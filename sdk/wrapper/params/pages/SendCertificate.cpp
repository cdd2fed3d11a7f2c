// Message 823: installs one file on the device (a CA certificate or a private key, by "CerType") or removes
// it. The file's bytes travel as they are in a 5144-byte block: {u32 size, i32 kind, 5120 bytes, u32 length}.
// The path is one the operator picked in the client; the page only reads it. Each save starts from a zeroed
// block, so the bytes behind a shorter file never carry the tail of an earlier one (another device's key).
#include "CallTrace.h"
#include "LocalFile.h"
#include "ParamPageTable.h"

#include <cstring>

namespace kxwrap {
namespace {

constexpr uint32_t kNumber = 823;
constexpr size_t kBlockSize = 5144;
constexpr size_t kContent = 8;
constexpr size_t kContentSize = 5120;
constexpr size_t kLength = kContent + kContentSize;

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A boolean, a number (non-zero is true) or nothing (false); false for any other type.
bool installFlag(const Json::Value &in, bool &out)
{
    const Json::Value &v = in.isObject() ? in["bInstall"] : Json::Value::nullSingleton();
    if (v.isNull() || v.isBool() || v.isNumeric()) {
        out = v.isBool() ? v.asBool() : v.isNumeric() && v.asDouble() != 0;
        return true;
    }
    return false;
}

class SendCertificate : public CParamBase
{
public:
    /** 1 installed or removed, 2 refused by the device, 0 otherwise (nothing is sent unless the file was
     *  read whole and fits). */
    int SaveAll(const std::string &data) override
    {
        Json::Value in;
        int64_t kind = 0;
        bool install = false;
        if (!parsePageText(data, in) || !pageMember(in, "CerType", kind) || !installFlag(in, install))
            return kSaveFailed;
        const Json::Value &path = in.isObject() ? in["filePath"] : Json::Value::nullSingleton();
        std::vector<uint8_t> block(kBlockSize, 0);
        put32(block.data() + 4, uint32_t(kind));
        if (install) {
            std::vector<uint8_t> file;
            if (!path.isString() || readLocalFile(path.asString(), kContentSize, file) != LocalFile::Read)
                return kSaveFailed;
            if (!file.empty())
                std::memcpy(block.data() + kContent, file.data(), file.size());
            put32(block.data() + kLength, uint32_t(file.size()));
        }
        put32(block.data(), uint32_t(kBlockSize));
        KXNetSetParamParam set{};
        set.type = kNumber;
        set.param = block.data();
        return setStatusResult(KXNetSetParam(net(), &set));
    }
};

} // namespace

KX_PARAM_PAGE(823, SendCertificate)

} // namespace kxwrap
