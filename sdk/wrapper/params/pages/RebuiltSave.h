// For pages whose every save builds the structure from the request alone: nothing is asked of the device
// first, so bytes no key covers go out as zeros.
#pragma once
#include "engine/ParamTable.h"

#include <kxnet.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kxwrap {

class RebuiltSavePage : public ptable::TablePage
{
public:
    using TablePage::TablePage;

    int SaveAll(const std::string &data) override
    {
        Json::Value in;
        if (data == "null" || !parsePageText(data, in) || !in.isObject())
            return kSaveFailed;
        const ptable::Page &l = page();
        std::vector<uint8_t> main(l.mainSize, 0);
        try {
            if (!readInto(l.main, in, main.data(), main.size()))
                return kSaveFailed;
        } catch (const std::exception &) {
            return kSaveFailed;
        }
        for (size_t i = 0; i < 4 && i < main.size(); ++i)
            main[i] = uint8_t(l.mainSize >> (8 * i));
        KXNetSetParamParam block{};
        block.type = l.number;
        block.param = main.data();
        block.timeout = timeOutMs(in);
        return setStatusResult(KXNetSetParam(net(), &block));
    }

protected:
    /** The set's time-out in milliseconds; 0 leaves the network client's own. */
    virtual uint32_t timeOutMs(const Json::Value & /*in*/) const { return 0; }
};

} // namespace kxwrap

// In the page's file under pages/, inside namespace kxwrap: registers Class (a RebuiltSavePage made from
// table) as the file's page.
#define KX_REBUILT_SAVE_PAGE(Class, PageClass, table)                                                        \
    void registerParamPage_##Class();                                                                        \
    void registerParamPage_##Class()                                                                         \
    {                                                                                                        \
        ptable::registerTablePage(                                                                           \
            table, []() -> std::unique_ptr<CParamBase> { return std::make_unique<PageClass>(table); });      \
    }
