// One-shot JSON requests of the device's pages (formatting a disk, testing a network disk) answered from
// the parameter store, so a test seeds what the device says and reads what was asked from --request-log.
#include "params/StoredRequests.h"

#include "params/ParamStore.h"

#include <json/writer.h>

#include <string>
#include <vector>

namespace devsim {

bool answerStoredRequest(Connection &conn, const Message &msg, const Json::Value &request, bool &sent)
{
    const Json::Value &type = request["msgType"];
    if (!type.isString() || type.asString().empty())
        return false;
    Json::Value answer;
    if (!ParamStore::instance().page(type.asString(), answer) || !answer.isObject())
        return false;
    answer["msgType"] = type;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, answer);
    sent = conn.answer(msg.head, 0, std::vector<uint8_t>(text.begin(), text.end()));
    return true;
}

} // namespace devsim
