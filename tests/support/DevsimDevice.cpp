/*
 * Runs a devsim child whose password, parameter store and request log are files in a temporary
 * folder, and logs a device object in to it. startDevsim must come before login, because the login
 * request carries the port the child announced. The device reports to sink, where login looks for
 * the outcome, and requests reads back what devsim logged.
 */
#include "support/DevsimDevice.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"

namespace kxdev_test {

QString loginRequest(int port, const QString &password)
{
    const QJsonObject login{{QStringLiteral("oem type"), QStringLiteral("default")},
                            {QStringLiteral("user"), QStringLiteral("admin")},
                            {QStringLiteral("password"), password},
                            {QStringLiteral("ip or id"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("media port"), port},
                            {QStringLiteral("p2p type"), QStringLiteral("ip")},
                            {QStringLiteral("ddns id server addr"), QString()}};
    return QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact));
}

DevsimDevice::DevsimDevice()
{
    // An empty JSON object makes the store file exist even when a test writes none.
    writeStore("{}");
}

DevsimDevice::~DevsimDevice()
{
    // The device object was given the address of sink, so it is destroyed here, before the members
    // go.
    destroy();
}

void DevsimDevice::writeStore(const std::string &json)
{
    QFile file(path(QStringLiteral("store.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(json.data(), qint64(json.size()));
}

bool DevsimDevice::startDevsim(std::vector<std::string> extra)
{
    QFile secret(path(QStringLiteral("password")));
    if (!secret.open(QIODevice::WriteOnly) || secret.write(password.toUtf8() + '\n') < 0)
        return false;
    secret.close();
    // Port 0 lets the kernel choose a free port. The extra options follow the fixed ones.
    std::vector<std::string> args{"--port",          "0",
                                  "--user",          "admin",
                                  "--password-file", path(QStringLiteral("password")).toStdString(),
                                  "--personality",   "srp",
                                  "--param-store",   path(QStringLiteral("store.json")).toStdString(),
                                  "--request-log",   path(QStringLiteral("requests.log")).toStdString()};
    args.insert(args.end(), extra.begin(), extra.end());
    // On a repeated call the new process is started before the assignment ends the old one.
    m_devsim = std::make_unique<kxnet_test::DevsimProcess>(args);
    return m_devsim->port() != 0;
}

bool DevsimDevice::login(void *user)
{
    device = devBase::createDev(0);
    _Connect_Params_ params;
    params.receiver = &sink;
    params.user = user;
    params.login = loginRequest(port());
    // A non-zero result means the connect was not even started; otherwise the outcome arrives
    // later as a status event in sink.
    if (device->startConnect(params) != 0)
        return false;
    return waitFor([&] { return sink.statuses(KXEvDevConnectStatus).contains(QStringLiteral("success")); });
}

void DevsimDevice::destroy()
{
    devBase::destroyDev(&device);
}

QStringList DevsimDevice::requests(unsigned main, int sub) const
{
    QFile file(path(QStringLiteral("requests.log")));
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QTextStream in(&file);
    // The blank after each number makes it match whole: main 100 and sub 1 look for "100 1 ",
    // which a line starting "100 10 " does not match.
    const QString prefix = QString::number(main) + QLatin1Char(' ') +
                           (sub >= 0 ? QString::number(sub) + QLatin1Char(' ') : QString());
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine())
        if (line.startsWith(prefix))
            lines.append(line);
    return lines;
}

} // namespace kxdev_test
