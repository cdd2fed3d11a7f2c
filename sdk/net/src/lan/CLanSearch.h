#pragma once
#include <kxnet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxnet {

/** LAN search and network settings over UDP, before any login. */
class CLanSearch
{
public:
    static constexpr uint16_t kDefaultPort = 9333;
    /** Widest point-to-point range searched; a wider one gets only the end marker. */
    static constexpr uint64_t kMaxSweepAddresses = 65536;
    static constexpr uint32_t kAddressesPerTask = 10;
    static constexpr int kMaxSweepTasks = 16;

    /** The UDP port of searches and settings changes. Tests and kxnet-cli only; not exported. */
    static void setPort(uint16_t port);
    static uint16_t port();

    static void searchBroadcast(const KXNetSearchDevParam &param);
    static void searchRange(const KXNetSearchDevParam &param);
    /** 1 when some device accepted the settings, else 0. */
    static int setNewDevInfo(const KXNetSetNewDevInfoParam &param);
    static KXNetSetNewDevInfoParam longForm(const KXNetNewDevInfoShort &in);

    /** Main type of a search request of kind. */
    static uint16_t searchMainType(uint8_t kind);
    /** The host's IPv4 addresses that are up and not loopback; "0.0.0.0" once when there is none. */
    static std::vector<std::string> localAddresses();
};

} // namespace kxnet
