#pragma once
#include <kxnet.h>

#include <string>

namespace kxnet {

class DevConnection;

/** The device configuration's export and import, each one exchange on a socket of its own. Results are
 *  those of the exports. */
class CConfigTransfer
{
public:
    static int exportBackup(DevConnection &connection, const KXNetExportBackupParam &param);
    static int import(DevConnection &connection, const void *block);

    /** The library's P2P path text (stored, not read). */
    static void setP2PPath(const char *path);
    static std::string p2pPath();
};

} // namespace kxnet
