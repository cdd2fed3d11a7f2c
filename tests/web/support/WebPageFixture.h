// A device web page bound to a device entry logged in to devsim, showing the tests' bridge page, with the
// messages the page received read back from it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/DevsimDevice.h"
#include "support/LiveModels.h"

class DeviceIteminfo;
class kxWebPage;

namespace kxweb_test {

class WebPageFixture : public ::testing::Test
{
protected:
    WebPageFixture();
    ~WebPageFixture() override;
    void SetUp() override;
    void TearDown() override;

    /** Starts devsim with args and logs an entry in to it; false when either failed. */
    bool givenDevice(const std::vector<std::string> &args);
    /** A page bound to the entry and started; then the bridge page in its view. False when a load failed. */
    bool givenPage();
    /** The URL the start asked for. */
    QString startUrl() const { return m_startUrl; }

    /** Sends a numbered message from the page. */
    void send(const QJsonObject &message);
    /** Sends a parameter message from the page. */
    void param(unsigned page, unsigned optType, const QString &data = QString(), int type = 1000);
    /** The typed messages the page received, parsed, in order. */
    QList<QJsonObject> typed() const;
    /** The "data" objects of the numbered messages of msgID 0 the page received. */
    QList<QJsonObject> startData() const;
    /** Waits for a typed message of main/sub type; an empty object when none came. */
    QJsonObject waitTyped(int mainType, int subType, int timeoutMs = 60000) const;
    /** Waits until every request the parameter worker has queued so far is done and its answer delivered. */
    bool settleWorker();
    /** Ends devsim and waits until the entry saw the connection go. */
    bool loseDevice();

    std::unique_ptr<kxpreview_test::LiveModels> models;
    kxdev_test::DevsimDevice devsim;
    DeviceIteminfo *entry = nullptr;
    std::unique_ptr<kxWebPage> page;

private:
    QString m_startUrl;
};

/** Hex text of bytes for devsim's options. */
std::string hex(const std::vector<unsigned char> &bytes);

} // namespace kxweb_test
