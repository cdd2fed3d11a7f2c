// Message 521: puts the chosen groups of the device's settings back to their factory values. A save only:
// the request is built from the page's flags alone, nothing of it is read from the device first.
#include "ParamPageTable.h"

#include <array>

namespace kxwrap {
namespace {

constexpr uint32_t kNumber = 521;
constexpr size_t kRequestSize = 24;

struct Flag
{
    const char *key;
    size_t offset;
};

// "NetworkSet_flag" is 1 or 2 by the page's own second choice; the device tells them apart.
constexpr Flag kFlags[] = {
    {"DisplaySet_flag", 4},  {"RecordSet_flag", 5},       {"NetworkSet_flag", 6},
    {"AlarmSet_flag", 7},    {"DeviceSet_flag", 8},       {"SystemSet_flag", 9},
    {"AdvanceSet_flag", 10}, {"IntelligentSet_flag", 11}, {"Pairing_flag", 12},
};

class Defaultparam : public CParamBase
{
public:
    /** 1 done, 2 refused by the device, 0 for "null", bad text, a flag that is not a number, or a failed
     *  set. An absent flag is 0; each keeps its low 8 bits. */
    int SaveAll(const std::string &text) override
    {
        Json::Value in;
        if (text == "null" || !parsePageText(text, in))
            return kSaveFailed;
        std::array<uint8_t, kRequestSize> request{};
        request[0] = uint8_t(kRequestSize);
        for (const Flag &flag : kFlags) {
            int64_t value = 0;
            if (!pageMember(in, flag.key, value))
                return kSaveFailed;
            request[flag.offset] = uint8_t(value);
        }
        KXNetSetParamParam block{};
        block.type = kNumber;
        block.param = request.data();
        return setStatusResult(KXNetSetParam(net(), &block));
    }
};

// Registered under its file's name.
using DefaultParam = Defaultparam;

} // namespace

KX_PARAM_PAGE(521, DefaultParam)

} // namespace kxwrap
