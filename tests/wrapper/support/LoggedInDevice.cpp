/*
 * Runs a devsim child on files in a temporary folder, logs one or two device handles in to it, and
 * reads its store and request log back for the tests. The folder exists from construction on, so a
 * store can be written before start passes its path to devsim. A second handle needs an earlier
 * start that got a port.
 */
#include "support/LoggedInDevice.h"

#include <fstream>
#include <sstream>
#include <stdlib.h>

namespace kxwrap_test {

std::string hexOf(const Bytes &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes bytesOf(const std::string &hex)
{
    Bytes out;
    // An odd last digit is dropped: "0a1f3" gives 0x0a, 0x1f.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

LoggedInDevice::LoggedInDevice()
{
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kxwrap_req_XXXXXX";
    m_dir = mkdtemp(pattern);
}

LoggedInDevice::~LoggedInDevice()
{
    // Both handles go while devsim still runs and the recorders their callbacks point to still
    // exist.
    if (m_second)
        kx_destroy_device(m_second);
    if (m_device)
        kx_destroy_device(m_device);
    m_devsim.reset();
    std::system(("rm -rf '" + m_dir + "'").c_str());
}

void LoggedInDevice::writeStore(const std::string &json)
{
    // The temporary stream closes at the end of the statement, so the text is in the file on
    // return.
    std::ofstream(path("store.json")) << json;
}

bool LoggedInDevice::start(std::vector<std::string> extra)
{
    std::vector<std::string> args{"--port",        "0",          "--user",        "admin",
                                  "--password",    "Secret-42",  "--param-store", path("store.json"),
                                  "--request-log", path("requests.log")};
    args.insert(args.end(), extra.begin(), extra.end());
    m_devsim = std::make_unique<kxnet_test::DevsimProcess>(args);
    if (m_devsim->port() == 0)
        return false;
    m_device = kx_create_device();
    m_param = m_recorder.param(m_device, loginJson(m_devsim->port(), "Secret-42", true));
    return kx_device_login_ex(&m_param) == KX_OK && m_recorder.waitStatus("success");
}

kx_device_handle LoggedInDevice::secondHandle()
{
    if (m_second || !m_devsim || m_devsim->port() == 0)
        return m_second;
    m_second = kx_create_device();
    m_secondParam = m_secondRecorder.param(m_second, loginJson(m_devsim->port(), "Secret-42", true));
    if (kx_device_login_ex(&m_secondParam) == KX_OK && m_secondRecorder.waitStatus("success"))
        return m_second;
    // Dropping the failed handle lets a later call try again.
    kx_destroy_device(m_second);
    m_second = nullptr;
    return nullptr;
}

Json::Value LoggedInDevice::store() const
{
    std::ifstream in(path("store.json"));
    std::stringstream text;
    text << in.rdbuf();
    return parseJson(text.str());
}

std::vector<std::string> LoggedInDevice::requests(uint32_t main) const
{
    std::ifstream in(path("requests.log"));
    std::vector<std::string> lines;
    // The space keeps 52 from matching a line of 520.
    const std::string prefix = std::to_string(main) + " ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace kxwrap_test
