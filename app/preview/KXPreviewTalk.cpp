// Talk to a whole device from the live-view page: the tool-bar button in device-login mode, the group tree's
// device-talk action in account login. The session belongs to the device entry; the page keeps the devices
// it opened a talk on, so that it can clear its mark when one logs out and close its talks when it goes.
#include "KXPreview.h"
#include "ui_KXPreview.h"

#include <QJsonDocument>

#include <json/value.h>
#include <json/writer.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXDeviceList.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "widgets/SSToolButton.h"
#include "devices/devBase.h"
#include "devices/kxGroupData.h"

namespace {

constexpr int kTextTalkFailed = 169;
constexpr int kTalkSampleRate = 8000;

DeviceIteminfo *deviceOfGroup(quint64 groupId)
{
    const KXItemSources &sources = KXItemSources::get();
    KXDeviceList *list = sources.deviceList ? sources.deviceList() : nullptr;
    if (!list)
        return nullptr;
    const QMap<quint64, DeviceIteminfo *> devices = list->devicesById();
    for (DeviceIteminfo *device : devices)
        if (device && device->m_nGroupID == groupId)
            return device;
    return nullptr;
}

QString talkRequest(const DeviceIteminfo *dev)
{
    int mode = -1;
    Json::Value request(Json::objectValue);
    request["talk mode"] = dev->m_pParamWrap->getDevTalkMode(mode, -1).toStdString();
    request["sample rate"] = kTalkSampleRate;
    if (dev->isIPCDevice())
        request["channel"] = 0;
    return QString::fromStdString(Json::FastWriter().write(request));
}

} // namespace

void KXPreview::OnDevTalkBtnClick()
{
    if (DeviceIteminfo *dev = Model_ServiceLocator::getDevForDevLogin())
        openDevTalkForDev(dev);
}

void KXPreview::OnTreeDevTalk()
{
    if (kxGroupData *group = currentTreeGroup())
        openDevTalkForDev(deviceOfGroup(group->getID()));
}

void KXPreview::openDevTalkForDev(DeviceIteminfo *dev)
{
    if (!dev)
        return;
    if (dev->m_pTalkSession) {
        // A device logged out meanwhile has stopped its sessions with its device object.
        if (dev->m_pDev)
            dev->m_pDev->stopTalk(dev->m_pTalkSession);
        dev->m_pTalkSession = nullptr;
        forgetDevTalk(dev);
        return;
    }
    kx_session_handle session = nullptr;
    if (dev->m_pDev && dev->m_pParamWrap) {
        _Stream_Params_ params;
        params.receiver = this;
        params.user = dev;
        params.request = talkRequest(dev);
        session = dev->m_pDev->startTalkToDev(params);
    }
    dev->m_pTalkSession = session;
    if (!session) {
        if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
            *helper << LoadStringFromID(kTextTalkFailed);
        forgetDevTalk(dev);
        return;
    }
    if (!m_talkDevices.contains(dev))
        m_talkDevices.append(dev);
    connect(dev, &DeviceIteminfo::DevLogout, this, &KXPreview::onTalkDeviceLogout, Qt::UniqueConnection);
    s_bOpenDevTalk = true;
    setButtonImage(ui->m_pBtnDevTalk, QStringLiteral("preview/DevTalkOn"));
}

void KXPreview::handleTalkStatus(QDevDataEvent *event)
{
    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray(event->m_pData ? event->m_pData : "")).object();
    // Compared, never dereferenced, until found among the page's own talks: the entry may be gone.
    DeviceIteminfo *dev = nullptr;
    for (const QPointer<DeviceIteminfo> &talking : qAsConst(m_talkDevices))
        if (talking && talking.data() == event->m_pUser)
            dev = talking;
    if (!dev)
        return;
    const QString text = status.value(QStringLiteral("status")).toString();
    if (text != QLatin1String("talk busy") && text != QLatin1String("talk close"))
        return;
    if (dev->m_pTalkSession && dev->m_pDev)
        dev->m_pDev->stopTalk(dev->m_pTalkSession);
    dev->m_pTalkSession = nullptr;
    forgetDevTalk(dev);
}

void KXPreview::onTalkDeviceLogout()
{
    // The logout has stopped the device's talk already.
    if (auto *dev = qobject_cast<DeviceIteminfo *>(sender()))
        forgetDevTalk(dev);
}

void KXPreview::forgetDevTalk(DeviceIteminfo *dev)
{
    disconnect(dev, &DeviceIteminfo::DevLogout, this, &KXPreview::onTalkDeviceLogout);
    m_talkDevices.removeAll(dev);
    m_talkDevices.removeAll(nullptr);
    s_bOpenDevTalk = !m_talkDevices.isEmpty();
    if (!s_bOpenDevTalk)
        setButtonImage(ui->m_pBtnDevTalk, QStringLiteral("preview/DevTalkOff"));
}

void KXPreview::closeDevTalkOnDestroy()
{
    // The sessions' receiver is this page: none may report to it once it is gone.
    for (const QPointer<DeviceIteminfo> &dev : qAsConst(m_talkDevices)) {
        if (!dev || !dev->m_pTalkSession)
            continue;
        if (dev->m_pDev)
            dev->m_pDev->stopTalk(dev->m_pTalkSession);
        dev->m_pTalkSession = nullptr;
    }
    if (!m_talkDevices.isEmpty())
        s_bOpenDevTalk = false;
    m_talkDevices.clear();
}
