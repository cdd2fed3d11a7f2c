// An own device of the device layer logged in to a devsim child (SRP, its password from a file), in a
// folder of the test's own, through devBase and the real vendor dispatch.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "support/DevsimProcess.h"
#include "support/EventSink.h"

class devBase;

namespace kxdev_test {

/** The login request of the device entry for a device on 127.0.0.1:port. */
QString loginRequest(int port, const QString &password = QStringLiteral("Secret-42"));

class DevsimDevice
{
public:
    DevsimDevice();
    ~DevsimDevice();
    DevsimDevice(const DevsimDevice &) = delete;
    DevsimDevice &operator=(const DevsimDevice &) = delete;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    /** The parameter store devsim is given (written before start). */
    void writeStore(const std::string &json);
    /** The account's password for the next start. */
    QString password = QStringLiteral("Secret-42");
    /** Starts devsim with extra options; false when it did not come up. */
    bool startDevsim(std::vector<std::string> extra = {});
    /** A device object of vendor 0 logged in to the devsim with user as its user pointer; waits for
     *  "success". */
    bool login(void *user = nullptr);
    /** Destroys the device object (if any). */
    void destroy();
    /** Ends the devsim process, as a device that goes away (its port then refuses). */
    void stopDevsim() { m_devsim.reset(); }

    /** Request log lines "MAIN SUB HEX" whose main and sub types match (sub -1: any). */
    QStringList requests(unsigned main, int sub = -1) const;

    int port() const { return m_devsim ? m_devsim->port() : 0; }
    devBase *device = nullptr;
    EventSink sink;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
};

} // namespace kxdev_test
