// Message 502: who the device is (name, number, type, versions, addresses, ports, disks, P2P identity),
// with, when the request asks for it, the second information structure (803: extended identifiers, the
// P2P switch, feature bits). A save renames the device, changes its number or switches P2P. The structures
// go back as the device gave them, the P2P identity included: the client has no business rewriting it.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kInfoNumber = 502;
constexpr uint32_t kInfoSize = 700;
constexpr uint32_t kSecondNumber = 803;
constexpr uint32_t kSecondSize = 208;
constexpr uint32_t kQelDdns = 291;
constexpr uint8_t kQelDdnsOn = 0xAA;

constexpr Field kGateway[] = {u8("a", 601), u8("b", 602), u8("c", 603), u8("d", 604)};

constexpr Field kInfo[] = {
    u32("StructSize", 0),
    text("DeviceName", 4, 36),
    u32("DeviceID", 40),
    u8("TvSystem", 44),
    text("DeviceType", 45, 36),
    text("MacAddr", 81, 36),
    text("SoftwareVer", 117, 36),
    text("HardwareVer", 153, 36),
    text("IEVer", 189, 36),
    text("IpAddr", 225, 19),
    u32("MobilePort", 244),
    u32("Port", 248),
    u32("WebPort", 252),
    text("DdnsHostStatus", 256, 35),
    u8("DdnsHostStatusFirst", 256),
    text("HddStatus", 292, 36),
    text("P2pKeyID", 328, 12),
    text("P2pUID", 340, 45),
    text("AgentVer", 385, 16),
    text("DongleVer", 401, 32),
    text("SerialNumber", 433, 17),
    u8("DdnsEnabled", 450),
    u8("DhcpEnabled", 451),
    u8("UpnpEnabled", 452),
    text("WifiIPAddr", 453, 16),
    u8("EnableWifi", 469),
    u8("UseIPV6", 470),
    u8("P2PSwitchFlag", 471),
    u8("DrivesNumber", 472),
    text("DomainName", 473, 36),
    text("AgentType", 509, 8),
    text("SerialNumberEX", 517, 32),
    text("WifiVer", 549, 36),
    text("NetMask", 585, 16),
    formatted("GateWay", "%03d.%03d.%03d.%03d", kGateway),
    text("IPv6Addr", 617, 43),
    u32("ClientExtPort", 660),
    u32("WebExtPort", 664),
    u32("MobileExtPort", 668),
    text("UseUPNP", 676, 16),
    u32("HttpsIntPort", 692),
    u32("HttpsExtPort", 696),
};

constexpr Field kSecond[] = {
    text("DeviceIDEx", 8, 32),
    text("AFVersion", 40, 16),
    u8("P2PSwitch", 56),
    text("c0Model", 57, 15),
    text("NVRVersion", 72, 64),
    text("INTModelVersion", 136, 64),
    scalar("u64SysFeature", 200, Kind::Unsigned, 8),
};

// What a save may change; a key absent or null leaves its bytes alone.
constexpr Field kInfoSave[] = {u32("DeviceID", 40).guarded(), text("DeviceName", 4, 36).guarded()};
constexpr Field kSecondSave[] = {u8("P2PSwitch", 56).guarded()};

constexpr Page kSecondPage = [] {
    Page p;
    p.message = kSecondNumber;
    p.number = kSecondNumber;
    p.form = Form::Fixed;
    p.mainSize = kSecondSize;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSecond;
    p.queryAll = p.saveAll = false;
    return p;
}();

constexpr const Page *kAlsoListed[] = {&kSecondPage};

// Only the text query answers: the request says whether the second structure is wanted.
constexpr Page kInfoPage = [] {
    Page p;
    p.message = kInfoNumber;
    p.number = kInfoNumber;
    p.form = Form::Fixed;
    p.mainSize = kInfoSize;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kInfo;
    p.queryAll = false;
    p.queryText = true;
    p.alternatives(kAlsoListed);
    return p;
}();

void put32(std::vector<uint8_t> &bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uint8_t(v >> (8 * i));
}

bool given(const Json::Value &in, const char *key)
{
    return in.isMember(key) && !in[key].isNull();
}

class CSysInfBase : public TablePage
{
public:
    CSysInfBase() : TablePage(kInfoPage), m_second(kSecondSize, 0) {}

    using TablePage::QueryAll;

    std::string QueryAll(const std::string &request) override
    {
        try {
            std::vector<uint8_t> &info = mainStructure();
            const int result = fetch(kInfoNumber, info);
            if (result == KXNET_FAILED)
                return kErr;
            // A refusal answers the zero-filled structure, which a save must never send back.
            m_infoHeld = result == KXNET_OK;
            Json::Value answer = objectOf(kInfo, info.data(), info.size());
            answer["IsQELDDNS"] = info[kQelDdns] == kQelDdnsOn;
            Json::Value in;
            if (!parsePageText(request, in))
                return kErr;
            const Json::Value &ask = in.isObject() ? in["bQuerySecondParam"] : Json::Value::nullSingleton();
            m_secondAsked = ask.isBool() ? ask.asBool() : ask.isNumeric() && ask.asDouble() != 0;
            m_secondHeld = false;
            if (m_secondAsked) {
                const int delivered = fetch(kSecondNumber, m_second);
                m_secondHeld = delivered == KXNET_OK;
                if (delivered != KXNET_FAILED) {
                    const Json::Value second = objectOf(kSecond, m_second.data(), m_second.size());
                    for (const std::string &key : second.getMemberNames())
                        answer[key] = second[key];
                }
            }
            m_element = answer;
            return writePageText(answer);
        } catch (const std::exception &) {
            return kErr;
        }
    }

    int SaveAll(const std::string &text) override
    {
        Json::Value in;
        if (text == "null" || !parsePageText(text, in) || !in.isObject())
            return kSaveFailed;
        try {
            const bool infoGiven = given(in, "DeviceID") || given(in, "DeviceName");
            // The P2P switch lives in the second structure, which only a query that asked for it holds.
            const bool secondGiven = given(in, "P2PSwitch") && m_secondAsked && m_secondHeld;
            // A rename without a structure the device delivered would send zeros for everything else.
            if (infoGiven && !m_infoHeld) {
                const int result = fetch(kInfoNumber, mainStructure());
                if (result != KXNET_OK)
                    return setStatusResult(result);
                m_infoHeld = true;
            }
            std::vector<uint8_t> info = mainStructure(), second = m_second;
            if (!readInto(kInfoSave, in, info.data(), info.size()) ||
                !readInto(kSecondSave, in, second.data(), second.size()))
                return kSaveFailed;
            bool failed = false;
            if (infoGiven) {
                mainStructure() = info;
                const int result = send(kInfoNumber, mainStructure());
                if (result == kSaveNoRight)
                    return kSaveNoRight;
                failed = result == kSaveFailed;
            }
            if (secondGiven) {
                m_second = second;
                const int result = send(kSecondNumber, m_second);
                if (result == kSaveNoRight)
                    return kSaveNoRight;
                failed = failed || result == kSaveFailed;
            }
            return failed ? kSaveFailed : kSaveOk;
        } catch (const std::exception &) {
            return kSaveFailed;
        }
    }

private:
    // The structure zeroed with its size field set, then as the device answers it.
    int fetch(uint32_t number, std::vector<uint8_t> &bytes)
    {
        std::fill(bytes.begin(), bytes.end(), 0);
        put32(bytes, uint32_t(bytes.size()));
        KXNetQueryParamParamEx block{};
        block.type = number;
        block.param = bytes.data();
        block.param_size = uint32_t(bytes.size());
        return KXNetQueryParamEx(net(), &block);
    }

    int send(uint32_t number, std::vector<uint8_t> &bytes)
    {
        put32(bytes, uint32_t(bytes.size()));
        KXNetSetParamParam block{};
        block.type = number;
        block.param = bytes.data();
        return setStatusResult(KXNetSetParam(net(), &block));
    }

    std::vector<uint8_t> m_second;
    bool m_infoHeld = false;
    bool m_secondAsked = false;
    bool m_secondHeld = false;
};

} // namespace

void registerParamPage_SysInfBase();
void registerParamPage_SysInfBase()
{
    registerTablePage(kInfoPage,
                      []() -> std::unique_ptr<CParamBase> { return std::make_unique<CSysInfBase>(); });
}

} // namespace kxwrap
