/*
 * Turns a device's answers about firmware into the state of one title bar button and, when called
 * for, a dialog. Two signals of the device entry lead to two receivers, which judge whether there
 * is an offer. The device's automatic-check flag decides the rest: while it is set, an offer is
 * stored on the device and lights the button; once a click has cleared it, the result goes
 * straight to a dialog. The click replays a stored offer through the same receivers, or asks the
 * device afresh.
 */
#include "KXUpgradeNotice.h"

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXDeviceUpdateDialog.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

// A missing key or a value that is not a string gives an empty string, so absent fields show up as
// empty labels.
QString text(const QJsonObject &info, const char *key)
{
    return info.value(QLatin1String(key)).toString();
}

bool dialogWithOffer()
{
    KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(KXAppSettings::customerPemra);
}

} // namespace

KXUpgradeNotice::KXUpgradeNotice(SSToolButton *button, DeviceIteminfo *device, QObject *parent)
    : QObject(parent), m_button(button), m_device(device)
{
    setPicture(kNormalPicture);
    if (m_button) {
        m_button->setToolTip(LoadStringFromID(548));
        m_button->setVisible(isButtonShown(device));
        connect(m_button, &SSToolButton::clicked, this, &KXUpgradeNotice::updateDevice);
    }
    if (m_device) {
        connect(m_device, &DeviceIteminfo::upgradeByDevLogin, this, &KXUpgradeNotice::recvUpdateInfo);
        connect(m_device, &DeviceIteminfo::FtpUpgradeData, this, &KXUpgradeNotice::recvFtpUpdateInfo);
    }
}

bool KXUpgradeNotice::isButtonShown(const DeviceIteminfo *device)
{
    const KXDevParamWrap *capabilities = device ? device->m_pParamWrap : nullptr;
    return capabilities && !device->isIPCDevice() && !capabilities->isIPCDevice() &&
           (capabilities->isSupportHttpUpgrade() || capabilities->isSupportFtpUpgrade());
}

bool KXUpgradeNotice::ignored() const
{
    return !m_device || m_device->isIPCDevice();
}

void KXUpgradeNotice::setPicture(const char *name)
{
    m_picture = QLatin1String(name);
    if (m_button)
        m_button->setBorderImage(ResFun::GetPngResUrlByName(m_picture, true), 3, 16, 6, 0);
}

void KXUpgradeNotice::showDialog(KXDeviceUpdateRequest &request) const
{
    if (!request.info && m_device) {
        // The callback holds its own guarded pointer instead of this, so an answer given after the
        // device entry is gone does nothing.
        const QPointer<DeviceIteminfo> device = m_device;
        request.answer = [device](bool confirm) {
            if (device)
                device->upgradeDevice(confirm);
        };
        request.progress = device;
    }
    if (const KXDeviceUpdateDialogMaker &maker = deviceUpdateDialogMaker())
        maker(request);
    else
        qWarning("firmware upgrade: no upgrade dialog is registered");
}

void KXUpgradeNotice::recvUpdateInfo(const QJsonObject &info)
{
    if (ignored())
        return;
    const QString oldVersion = text(info, "OldVersion");
    const QString newVersion = text(info, "NewVersion");
    // Any difference in the text counts as an offer; two absent versions compare equal and count
    // as none.
    const bool newer = oldVersion != newVersion;
    if (m_device->m_upgrade.m_bAutoCheck) {
        if (!newer) {
            setPicture(kNormalPicture);
            return;
        }
        m_device->m_upgrade.m_pendingInfo = info;
        setPicture(kOfferPicture);
        if (!dialogWithOffer())
            return;
    } else {
        setPicture(kNormalPicture);
    }
    KXDeviceUpdateRequest request;
    if (newer) {
        request.labels = QStringList{QStringLiteral("The current device type is %1").arg(text(info, "model")),
                          LoadStringFromID(571).arg(oldVersion), LoadStringFromID(572).arg(newVersion),
                          text(info, "message")};
    } else {
        request.info = true;
        request.infoText = LoadStringFromID(569);
    }
    showDialog(request);
}

void KXUpgradeNotice::recvFtpUpdateInfo(const QJsonObject &info)
{
    if (ignored())
        return;
    const int offer = kxUpgrade::analysisData(info);
    const bool automatic = m_device->m_upgrade.m_bAutoCheck;
    KXDeviceUpdateRequest request;
    // Both 0 and -1 mean no offer here. An automatic check then ends silently with the picture
    // unchanged, while a requested one gets the information dialog.
    if (offer != 0 && offer != -1) {
        if (automatic) {
            m_device->m_upgrade.m_pendingInfo = info;
            setPicture(kOfferPicture);
            if (!dialogWithOffer())
                return;
        } else {
            setPicture(kNormalPicture);
        }
        request.ftp = true;
        request.labels = QStringList{LoadStringFromID(574), QString(), QString(), QString()};
    } else {
        if (automatic)
            return;
        request.info = true;
        request.infoText = LoadStringFromID(549);
    }
    showDialog(request);
}

void KXUpgradeNotice::updateDevice()
{
    if (!m_device)
        return;
    kxUpgrade &upgrade = m_device->m_upgrade;
    if (upgrade.m_bAutoCheck) {
        // The flag must be cleared before the replay: with it still set, the receiver would store
        // the offer again and might return without a dialog. With nothing stored, the fresh
        // request below is then answered as a manual one.
        upgrade.m_bAutoCheck = 0;
        if (!upgrade.m_pendingInfo.isEmpty()) {
            // The receiver works on a copy, so a change to the stored offer while it runs cannot
            // alter what is shown.
            const QJsonObject kept = upgrade.m_pendingInfo;
            if (upgrade.m_nUpgradeKind == 1)
                recvFtpUpdateInfo(kept);
            else
                recvUpdateInfo(kept);
            return;
        }
    }
    m_device->upgradeDev(true);
}
