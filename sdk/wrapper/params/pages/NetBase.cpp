// Message 511: the device's basic network settings (addressing, dial-up, ports and their mapping, UPnP, P2P)
// with its IPv6 addressing (600) and the RTSP ports (548), answered and saved as one object.
//
// 548 belongs to the RTSP page too, so the save reads it right before its set and writes only its own three
// fields: neither page reverts what the other saved. 600 is saved only when the device has IPv6 on and its
// block came with the last query; a block that never arrived would go back as zeros. A refused set answers
// 2 at once: the device took none of what followed, and a refusal is no success.
#include "engine/ParamTable.h"

#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kMessage = 511;
constexpr uint32_t kIpv6Number = 600;
constexpr uint32_t kRtspNumber = 548;
constexpr uint32_t kBaseSize = 460;
constexpr uint32_t kIpv6Size = 136;
constexpr uint32_t kRtspSize = 88;
constexpr uint32_t kDefaultsCommand = 217;
constexpr size_t kUseIpv6 = 265;

// The dial-up texts: a save writes only the group of the mode being set up.
constexpr Field kPppoeUser = text("PPPOEuser", 36, 36);
constexpr Field kPppoePassword = text("Password", 72, 36).secret();
constexpr Field kApn = text("APN", 108, 36);
constexpr Field kDialCode = text("DialCode", 144, 36);
constexpr Field kWirelessUser = text("WirelessUser", 180, 36);
constexpr Field kWirelessPassword = text("WirelessPwd", 216, 36).secret();
constexpr Field kUser3G = text("User3G", 280, 36);
constexpr Field kPassword3G = text("Pwd3G", 316, 36).secret();

constexpr Field kPppoeGroup[] = {kPppoePassword, kPppoeUser};
constexpr Field k3GGroup[] = {kApn, kDialCode, kWirelessUser, kWirelessPassword, kUser3G, kPassword3G};
constexpr Field kWirelessGroup[] = {kWirelessUser, kWirelessPassword};

// The switch network is written whole, and only when its address comes.
constexpr Field kSwitch[] = {
    ipv4("switchIPAddr", 352, IpForm::Array),
    ipv4("switchNetMask", 356, IpForm::Array),
    ipv4("switchGateWay", 360, IpForm::Array),
};

// Addresses a page sends as [{"item": n}] x 4; the save also takes [n] x 4 and the dotted text.
struct Address
{
    const char *key;
    uint32_t offset;
};
constexpr Address kAddresses[] = {{"IPAddr", 4}, {"NetMask", 8}, {"GateWay", 12},
                                  {"dns1", 28},  {"dns2", 32},   {"WifiIPAdrr", 274}};

// Rows the save writes by hand (addresses, dial-up texts, the switch network) are query only here.
constexpr Field kBase[] = {
    itemArray("IPAddr", 4, 1, 4).queryOnly(),
    itemArray("NetMask", 8, 1, 4).queryOnly(),
    itemArray("GateWay", 12, 1, 4).queryOnly(),
    u32("Port", 16),
    u32("WebPort", 20),
    u8("NetworkMode", 24),
    u8("UseUPNP", 25),
    u16("MobilePort", 26),
    itemArray("dns1", 28, 1, 4).queryOnly(),
    itemArray("dns2", 32, 1, 4).queryOnly(),
    kPppoeUser.queryOnly(),
    kPppoePassword.queryOnly(),
    kApn.queryOnly(),
    kDialCode.queryOnly(),
    kWirelessUser.queryOnly(),
    kWirelessPassword.queryOnly(),
    u8("EncodeFlag", 252),
    u8("PPPoEState", 254).queryOnly(),
    itemArray("PPPoEIPaddr", 255, 1, 4).queryOnly(),
    u8("BandWidth", 259),
    u16("IpKBPort", 262),
    u8("UseIPV6", kUseIpv6).queryOnly(),
    u8("EnablePPPOE", 266),
    u8("Enable3G", 267),
    u8("EnableDHCP", 268),
    u8("DownloadSpeed", 269),
    u8("P2Pswitch", 270).guarded(),
    u8("Connect_Procotol", 271),
    u8("WifiStation", 272).queryOnly(),
    u8("EnableWifi", 273),
    itemArray("WifiIPAdrr", 274, 1, 4).queryOnly(),
    u8("DnsType", 278).guarded(),
    kUser3G.queryOnly(),
    kPassword3G.queryOnly(),
    kSwitch[0].queryOnly(),
    kSwitch[1].queryOnly(),
    kSwitch[2].queryOnly(),
    u16("ClientAutoExtPort", 364),
    u16("WebAutoExtPort", 366),
    array("TransmissionMode", 368, 1, 16).queryOnly(),
    u8("SwitchMode", 384),
    u8("TOEFlag", 385).guarded(),
    text("ExternIP", 400, 16).queryOnly(),
    u8("ExternPortStatus", 416).queryOnly(),
    u8("ExternWebPortStatus", 417).queryOnly(),
    u8("ExternMobilePortStatus", 418).queryOnly(),
    u8("ExternRtspPortStatus", 419).queryOnly(),
    u8("ExternHttpsPortStatus", 420).queryOnly(),
    u8("useUPnPStrategy", 422).queryOnly(),
    u8("UPnPAutoSwitch", 423),
    u32("ClientExtPort", 424),
    u32("WebExtPort", 428),
    u32("MobileExtPort", 432),
    array("UseUPNPsingle", 436, 1, 16),
    u32("HttpsIntPort", 452),
    u32("HttpsExtPort", 456),
};

// The answer carries these blocks only when their query succeeded, so an absent key keeps the device's value.
constexpr Field kIpv6[] = {
    i32("prefixlen", 4).guarded(),
    text("Local_ipv6_addr", 8, 40).guarded(),
    text("Global_ipv6_addr", 48, 40).guarded(),
    text("ipv6_dns_addr", 88, 40).guarded(),
};
constexpr Field kRtsp[] = {
    u32("RtspPort", 4).guarded(),
    u8("IpEyeEnable", 82).guarded(),
    u32("RtspExtPort", 84).guarded(),
};

constexpr Page kNetBase = [] {
    Page p;
    p.message = kMessage;
    p.number = kMessage;
    p.form = Form::Fixed;
    p.mainSize = kBaseSize;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kBase;
    return p;
}();

void putSize(std::vector<uint8_t> &block)
{
    const uint32_t size = uint32_t(block.size());
    for (int i = 0; i < 4 && size_t(i) < block.size(); ++i)
        block[size_t(i)] = uint8_t(size >> (8 * i));
}

bool dottedIn(const std::string &text, uint8_t out[4])
{
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != '.'))
            return false;
        unsigned value = 0;
        size_t digits = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits)
            value = value * 10 + unsigned(text[at] - '0');
        if (digits == 0 || value > 255)
            return false;
        out[part] = uint8_t(value);
    }
    return at == text.size();
}

// An address in any of the page's three forms; absent or null is 0.0.0.0, a missing entry 0.
bool addressIn(const Json::Value &in, uint8_t out[4])
{
    std::memset(out, 0, 4);
    if (in.isNull())
        return true;
    if (in.isString())
        return dottedIn(in.asString(), out);
    if (!in.isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        const Json::Value entry = i < in.size() ? in[i] : Json::Value();
        int64_t v = 0;
        if (!(entry.isObject() ? pageMember(entry, "item", v) : pageInteger(entry, v)))
            return false;
        out[i] = uint8_t(v);
    }
    return true;
}

class NetBase : public TablePage
{
public:
    NetBase() : TablePage(kNetBase) {}

    std::string QueryAll(bool defaults) override
    {
        try {
            if (query(defaults) == KXNET_FAILED)
                return kErr;
            // A refused basic block still answers what arrived (a cleared block); the others then stay out.
            Json::Value answer = objectOf(kBase, base().data(), base().size());
            if (m_ipv6Held)
                addKeys(answer, objectOf(kIpv6, m_ipv6.data(), m_ipv6.size()));
            if (m_rtspHeld)
                addKeys(answer, objectOf(kRtsp, m_rtsp.data(), m_rtsp.size()));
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
            if (!m_queried && query(false) == KXNET_FAILED)
                return kSaveFailed;
            std::vector<uint8_t> basic = base();
            if (!basicIn(in, basic))
                return kSaveFailed;
            std::vector<uint8_t> ipv6 = m_ipv6;
            const bool sendIpv6 = basic[kUseIpv6] != 0 && m_ipv6Held;
            if (sendIpv6 && !readInto(kIpv6, in, ipv6.data(), ipv6.size()))
                return kSaveFailed;
            putSize(ipv6);

            // What the RTSP page may have saved since our query goes back as the device holds it now.
            std::vector<uint8_t> rtsp(kRtspSize, 0);
            putSize(rtsp);
            const int fresh = ask(kRtspNumber, rtsp, false);
            if (fresh == KXNET_NO_AUTHORITY)
                return kSaveNoRight;
            if (fresh != KXNET_FAILED && !readInto(kRtsp, in, rtsp.data(), rtsp.size()))
                return kSaveFailed;
            putSize(rtsp);

            base() = basic;
            m_ipv6 = ipv6;
            bool failed = false;
            if (fresh != KXNET_FAILED) {
                m_rtsp = rtsp;
                m_rtspHeld = true;
                const int r = set(kRtspNumber, m_rtsp);
                if (r == kSaveNoRight)
                    return r;
                failed = r != kSaveOk;
            }
            const int r = set(kMessage, base());
            if (r == kSaveNoRight)
                return r;
            failed = failed || r != kSaveOk;
            if (sendIpv6) {
                const int r6 = set(kIpv6Number, m_ipv6);
                if (r6 == kSaveNoRight)
                    return r6;
                failed = failed || r6 != kSaveOk;
            }
            return failed ? kSaveFailed : kSaveOk;
        } catch (const std::exception &) {
            return kSaveFailed;
        }
    }

private:
    std::vector<uint8_t> &base() { return mainStructure(); }

    static void addKeys(Json::Value &to, const Json::Value &from)
    {
        for (const std::string &key : from.getMemberNames())
            to[key] = from[key];
    }

    // The three blocks, each cleared first; the basic block's result (a refusal goes on with zeros).
    int query(bool defaults)
    {
        base().assign(kBaseSize, 0);
        putSize(base());
        const int result = ask(kMessage, base(), defaults);
        m_ipv6.assign(kIpv6Size, 0);
        putSize(m_ipv6);
        m_rtsp.assign(kRtspSize, 0);
        putSize(m_rtsp);
        if (result == KXNET_FAILED) {
            m_ipv6Held = m_rtspHeld = false;
            return result;
        }
        m_queried = true;
        m_ipv6Held = ask(kIpv6Number, m_ipv6, false) == KXNET_OK;
        m_rtspHeld = ask(kRtspNumber, m_rtsp, false) == KXNET_OK;
        return result;
    }

    int ask(uint32_t number, std::vector<uint8_t> &block, bool defaults)
    {
        KXNetQueryParamParamEx q{};
        q.type = number;
        q.param = block.data();
        q.param_size = uint32_t(block.size());
        return defaults ? KXNetQueryDefaultParamEx(net(), &q, kDefaultsCommand)
                        : KXNetQueryParamEx(net(), &q);
    }

    int set(uint32_t number, std::vector<uint8_t> &block)
    {
        putSize(block);
        KXNetSetParamParam s{};
        s.type = number;
        s.param = block.data();
        return setStatusResult(KXNetSetParam(net(), &s));
    }

    // The basic block's keys into bytes: addresses, the dial-up group of the mode, the rest of the rows.
    bool basicIn(const Json::Value &in, std::vector<uint8_t> &bytes) const
    {
        for (const Address &a : kAddresses) {
            if (!addressIn(in.get(a.key, Json::Value()), bytes.data() + a.offset))
                return false;
        }
        if (!readInto(kBase, in, bytes.data(), bytes.size()))
            return false;
        int64_t mode = 0, page = 0;
        if (!pageMember(in, "NetworkMode", mode) || !pageMember(in, "curPage", page))
            return false;
        // The dial-up page being saved names its group; the mode only when no such page is named, so a
        // page's edits are never dropped for the mode the device happens to run.
        const int64_t chosen = page == 1 ? 1 : page == 2 ? 3 : page == 3 ? 4 : mode;
        const Fields group = chosen == 1   ? Fields(kPppoeGroup)
                             : chosen == 3 ? Fields(k3GGroup)
                             : chosen == 4 ? Fields(kWirelessGroup)
                                           : Fields();
        if (!readInto(group, in, bytes.data(), bytes.size()))
            return false;
        if (!in.get("switchIPAddr", Json::Value()).isNull() &&
            !readInto(kSwitch, in, bytes.data(), bytes.size()))
            return false;
        putSize(bytes);
        return true;
    }

    std::vector<uint8_t> m_ipv6 = std::vector<uint8_t>(kIpv6Size, 0);
    std::vector<uint8_t> m_rtsp = std::vector<uint8_t>(kRtspSize, 0);
    bool m_ipv6Held = false;
    bool m_rtspHeld = false;
    bool m_queried = false;
};

} // namespace

KX_PARAM_PAGE(kMessage, NetBase)

} // namespace kxwrap
