// Message 161121: the device's whole configuration into a file on this computer (a query of type 900) and
// such a file back into the device (a save). Both take {"filePath", "fileName"}: the export writes
// filePath + "/" + fileName, the import reads filePath and names the configuration fileName.
//
// The configuration travels in the block {u32 40 + data length, i32 data length, 32-byte name, data}. Each
// call builds its own block: one that outlived its call could carry one device's configuration, passwords
// included, to another.
#include "CallTrace.h"
#include "ParamPageTable.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kxwrap {
namespace {

constexpr size_t kHead = KXNET_IMPORT_HEAD_SIZE;
constexpr size_t kMaxData = KXNET_IMPORT_MAX_DATA_SIZE;
constexpr size_t kBlockSize = kHead + kMaxData;
constexpr size_t kNameOffset = 8;
constexpr size_t kNameField = 32;
// Joined as any name, so a nameless export lands at "<folder>//ipcParamPage": the same file.
const char kDefaultName[] = "/ipcParamPage";

struct Request
{
    std::string path;
    std::string name;
};

// A member that is not text reads as empty.
bool readRequest(const std::string &text, Request &out)
{
    Json::Value v;
    if (!parsePageText(text, v))
        return false;
    auto textOf = [&](const char *key) {
        const Json::Value &member = v.isObject() ? v[key] : Json::Value::nullSingleton();
        return member.isString() ? member.asString() : std::string();
    };
    out.path = textOf("filePath");
    out.name = textOf("fileName");
    return true;
}

// A name must stay inside the folder it is joined to; a zero byte would end it early in the system's calls.
bool safeName(const std::string &name)
{
    return !name.empty() && name != "." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool cleanPath(const std::string &path)
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool writeAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Written beside the target and renamed over it only when complete, so a failure leaves an existing file
// as it was. The file stays private to its owner (mkstemp's mode): it holds the device's passwords.
bool writeReplacing(const std::string &target, const uint8_t *data, size_t size)
{
    std::string temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        traceLine("configuration export: cannot create a file beside %s: %s", target.c_str(),
                  std::strerror(errno));
        return false;
    }
    int error = writeAll(fd, data, size) ? 0 : errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    traceLine("configuration export: cannot write %s: %s", target.c_str(),
              std::strerror(error ? error : errno));
    ::unlink(temporary.c_str());
    return false;
}

// The file at path after a block head: false when it is not a regular file, cannot be read whole or is
// larger than a device takes.
bool readConfiguration(const std::string &path, std::vector<uint8_t> &block)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        traceLine("configuration import: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info = {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok && uint64_t(info.st_size) > kMaxData) {
        traceLine("configuration import: %s has %lld bytes, more than a device takes", path.c_str(),
                  static_cast<long long>(info.st_size));
        ok = false;
    }
    size_t done = 0;
    if (ok) {
        block.assign(kHead + size_t(info.st_size), 0);
        // A file that shrinks while it is read is refused; one that grows is read as long as it was.
        while (done < size_t(info.st_size)) {
            const ssize_t n = ::read(fd, block.data() + kHead + done, size_t(info.st_size) - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ok = done == size_t(info.st_size);
        if (!ok)
            traceLine("configuration import: cannot read %s whole", path.c_str());
    }
    ::close(fd);
    return ok;
}

class CGetSetParam : public CParamBase
{
public:
    /** The export: "suc", "no_right" when the device refuses it, "err" otherwise. */
    std::string QueryAll(const std::string &text) override
    {
        Request request;
        if (!readRequest(text, request) || !cleanPath(request.path))
            return kErr;
        if (!request.name.empty() && !safeName(request.name)) {
            traceLine("configuration export: refused file name");
            return kErr;
        }
        const std::string target = request.path + "/" + (request.name.empty() ? kDefaultName : request.name);
        Delivery delivery;
        KXNetExportBackupParam param{&delivery, &CGetSetParam::onExport};
        const int result = KXNetExportBackupNew(net(), &param);
        if (result == KXNET_NO_AUTHORITY)
            return kNoRight;
        if (result == KXNET_FAILED || delivery.block.empty())
            return kErr;
        const int32_t length = int32_t(get32(delivery.block.data() + 4));
        if (length < 0)
            return kErr;
        // A length past the bytes that came is cut to them: the file holds only what the device sent.
        const size_t size = std::min<size_t>(size_t(length), delivery.block.size() - kHead);
        return writeReplacing(target, delivery.block.data() + kHead, size) ? "suc" : kErr;
    }

    /** The import: 1 accepted, 2 refused by the device, 0 failed (nothing is sent unless the file was read
     *  whole). */
    int SaveAll(const std::string &text) override
    {
        Request request;
        if (!readRequest(text, request) || !cleanPath(request.path) || !safeName(request.name))
            return kSaveFailed;
        std::vector<uint8_t> block;
        if (!readConfiguration(request.path, block))
            return kSaveFailed;
        const size_t length = block.size() - kHead;
        put32(block.data(), uint32_t(block.size()));
        put32(block.data() + 4, uint32_t(length));
        std::memcpy(block.data() + kNameOffset, request.name.data(),
                    std::min(request.name.size(), kNameField - 1));
        return setStatusResult(KXNetRemoteParamImportNew(net(), block.data()));
    }

private:
    struct Delivery
    {
        std::vector<uint8_t> block; // empty until the device delivered a block
    };

    // A block without its whole head carries no configuration; one past the largest is not taken either.
    static void onExport(const void *data, uint32_t size, void *user)
    {
        if (!data || !user || size < kHead || size > kBlockSize)
            return;
        auto *delivery = static_cast<Delivery *>(user);
        const auto *bytes = static_cast<const uint8_t *>(data);
        delivery->block.assign(bytes, bytes + size);
    }
};

// Registered under its file's name.
using GetSetParam = CGetSetParam;

} // namespace

KX_PARAM_PAGE(161121, GetSetParam)

} // namespace kxwrap
