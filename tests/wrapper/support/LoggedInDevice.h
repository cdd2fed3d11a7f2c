// A device of the JSON API logged in to a devsim child, with the files the devsim is given in a folder of
// the test's own.
#pragma once
#include "support/DevsimProcess.h"
#include "support/WrapperSupport.h"

#include <kxwrapper.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kxwrap_test {

using Bytes = std::vector<uint8_t>;

std::string hexOf(const Bytes &bytes);
Bytes bytesOf(const std::string &hex);

class LoggedInDevice
{
public:
    LoggedInDevice();
    ~LoggedInDevice();
    LoggedInDevice(const LoggedInDevice &) = delete;
    LoggedInDevice &operator=(const LoggedInDevice &) = delete;

    /** A path in the test's folder. */
    std::string path(const std::string &name) const { return m_dir + "/" + name; }
    /** Writes the parameter store file devsim is given with --param-store. */
    void writeStore(const std::string &json);
    /** Starts devsim (admin / Secret-42, --param-store and --request-log in the folder, plus extra) and logs
     *  in; false when either fails. */
    bool start(std::vector<std::string> extra = {});

    kx_device_handle handle() const { return m_device; }
    /** A second device of the JSON API logged in to the same devsim, with page objects of its own (another
     *  client changing the device meanwhile); null when its login fails. */
    kx_device_handle secondHandle();
    /** devsim's port; 0 before start. */
    uint16_t port() const { return m_devsim ? m_devsim->port() : 0; }
    /** The store file as devsim last wrote it. */
    Json::Value store() const;
    /** Request log lines "MAIN SUB HEX" whose main type is main. */
    std::vector<std::string> requests(uint32_t main) const;

private:
    std::string m_dir;
    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
    kx_device_handle m_device = nullptr;
    LoginRecorder m_recorder;
    device_login_param m_param{};
    kx_device_handle m_second = nullptr;
    LoginRecorder m_secondRecorder;
    device_login_param m_secondParam{};
};

} // namespace kxwrap_test
