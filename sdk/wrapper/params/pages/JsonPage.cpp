// Message 429: parameter pages the device itself speaks as JSON. The request text goes to the device as it
// is and its answer comes back as it is; an asynchronous save reports its outcome as web message 35.
#include "CKXDevice.h"
#include "ParamPageTable.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kxwrap {
namespace {
// Json::Value::find takes the key as a range.
constexpr char kAsync[] = "Async";
constexpr char kData[] = "data";

constexpr uint32_t kJsonMessage = 429;
constexpr int kWebMessage = 35;
constexpr int kWebKind = 5;
// An asynchronous answer that never comes must not lock the page's saves for good.
constexpr std::chrono::seconds kPendingLimit(60);
constexpr uint32_t kStarting = 0xFFFFFFFF;

class JsonPage : public CParamBase
{
public:
    ~JsonPage() override
    {
        const uint32_t pending = m_pending.exchange(0);
        if (pending != 0 && pending != kStarting)
            KXNetAsyncStopSetParamJson(net(), pending);
    }

    std::string QueryAll(const std::string &request) override
    {
        {
            std::lock_guard<std::mutex> guard(m_answerLock);
            m_answer = kErr;
        }
        Json::Value parsed;
        if (request.empty() || !parsePageText(request, parsed))
            return kErr;
        KXNetParamJsonParam block = blockOf(request);
        block.callback.query = onQueryAnswer;
        KXNetQueryParamJson(net(), &block);
        std::lock_guard<std::mutex> guard(m_answerLock);
        return m_answer;
    }

    int SaveAll(const std::string &data) override
    {
        releaseStalePending();
        if (m_pending != 0)
            return -3;
        Json::Value parsed;
        if (data == "null" || !parsePageText(data, parsed))
            return kSaveFailed;
        KXNetParamJsonParam block = blockOf(data);
        block.callback.set = onSaveAnswer;
        const Json::Value *async = parsed.isObject() ? parsed.find(kAsync, kAsync + sizeof kAsync - 1) : nullptr;
        if (async && async->isConvertibleTo(Json::booleanValue) && async->asBool()) {
            block.final_flag = 1;
            m_pendingSince = std::chrono::steady_clock::now();
            // Marked before the start: the answer can come on the network thread before the id is back.
            m_pending = kStarting;
            const uint32_t id = KXNetAsyncStartSetParamJson(net(), &block);
            uint32_t starting = kStarting;
            if (!m_pending.compare_exchange_strong(starting, id) && id == 0)
                m_pending = 0;
            return id != 0 ? -1 : -2;
        }
        return KXNetSetParamJson(net(), &block) == KXNET_OK ? kSaveOk : kSaveFailed;
    }

private:
    // The page's message with text, answered to this page; the callback is the request's own.
    KXNetParamJsonParam blockOf(const std::string &text)
    {
        KXNetParamJsonParam block{};
        block.main_type = kJsonMessage;
        block.param = text.data();
        block.param_size = uint32_t(text.size());
        block.user_param = this;
        return block;
    }

    static void onQueryAnswer(const void *text, uint32_t length, void *user, uint32_t)
    {
        auto *page = static_cast<JsonPage *>(user);
        if (!page || !text)
            return;
        const char *p = static_cast<const char *>(text);
        std::lock_guard<std::mutex> guard(page->m_answerLock);
        page->m_answer.assign(p, strnlen(p, length));
    }

    static void onSaveAnswer(int, const void *text, uint32_t length, void *user)
    {
        auto *page = static_cast<JsonPage *>(user);
        if (!page)
            return;
        const char *p = static_cast<const char *>(text);
        const std::string answer = p ? std::string(p, strnlen(p, length)) : std::string();
        Json::Value parsed;
        Json::Value message(Json::objectValue);
        if (parsePageText(answer, parsed) && parsed.isObject()) {
            const Json::Value *data = parsed.find(kData, kData + sizeof kData - 1);
            message["ParamData"] = parsed;
            message["ParamData"]["result"] =
                data && data->isObject() ? data->get("result", Json::Value()) : Json::Value();
        } else {
            message["ParamData"] = "JsonPage json parse err.";
        }
        message["Page"] = kJsonMessage;
        // Released before it is told: whoever hears the answer may save again at once.
        page->m_pending = 0;
        if (std::shared_ptr<CKXDevice> device = page->device())
            device->SendMsgToWeb(kWebMessage, kWebKind, &message);
    }

    void releaseStalePending()
    {
        uint32_t pending = m_pending;
        if (pending != 0 && std::chrono::steady_clock::now() - m_pendingSince > kPendingLimit) {
            KXNetAsyncStopSetParamJson(net(), pending);
            m_pending.compare_exchange_strong(pending, 0);
        }
    }

    std::mutex m_answerLock;
    std::string m_answer = kErr;
    std::atomic<uint32_t> m_pending{0};
    std::chrono::steady_clock::time_point m_pendingSince;
};

} // namespace

KX_PARAM_PAGE(429, JsonPage)

} // namespace kxwrap
