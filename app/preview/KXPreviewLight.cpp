// Flood light and siren of a camera in device-login mode: the page keeps no copy of the camera's light
// settings; a click reads the channel's whole set, edits the two switches to match the buttons and writes
// the set back to the channel it was read from.
#include "KXPreview.h"
#include "ui_KXPreview.h"

#include <QJsonDocument>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "devices/KXDevParamWrap.h"
#include "KXVideoScreen.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewVideoFrame.h"
#include "settings/QDevDataEvent.h"
#include "widgets/Widget_ConfirmBox.h"
#include "widgets/Widget_DialogBase.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxDevWrap.h"

namespace {

constexpr int kLightMessage = 715;
constexpr int kTextSirenConfirm = 501;
constexpr int kTextConfirmTitle = 312;
constexpr int kOperByLight = 2;
constexpr int kOperBySiren = 1;

QString documentText(const QJsonObject &object)
{
    // Taken up to the first zero byte, as the device request reads it.
    const QByteArray text = QJsonDocument(object).toJson();
    return QString::fromUtf8(text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')));
}

QJsonObject requestHeader(qint64 channel)
{
    QJsonObject header;
    header.insert(QStringLiteral("type"), channel);
    header.insert(QStringLiteral("message"), kLightMessage);
    return header;
}

bool isOne(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() && value.toDouble() == 1.0;
}

} // namespace

void KXPreview::updateLightButtons(kxChannelData *channel)
{
    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    const bool offered = Model_ServiceLocator::kx_nLoginType == 1 && entry && entry->m_pParamWrap &&
                         entry->m_pParamWrap->isSupportLightSetting(channel->getChNo());
    if (!offered) {
        hideLightButtons();
        return;
    }
    ui->m_pBtnLight->show();
    ui->m_pBtnBuzzer->show();
    // A cell re-announces its channel on every status change; the camera's light reports keep the buttons
    // current, and a second query in flight would answer a click with the state from before its write.
    if (entry == m_pLightShownDevice && qint64(channel->getChNo()) == m_nLightShownChannel)
        return;
    m_pLightShownDevice = entry;
    m_nLightShownChannel = qint64(channel->getChNo());
    queryLightParam();
    m_bLightSetPending = false;
}

void KXPreview::hideLightButtons()
{
    ui->m_pBtnLight->hide();
    ui->m_pBtnBuzzer->hide();
    m_pLightShownDevice = nullptr;
    m_nLightShownChannel = -1;
}

void KXPreview::queryLightParam()
{
    PreviewVideoFrame *cell = m_pVideoScreen ? m_pVideoScreen->selectedVideo() : nullptr;
    kxChannelData *channel = cell ? cell->getChannel() : nullptr;
    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    if (!entry || !entry->m_pDev)
        return;
    // The answer belongs to this channel whatever is selected when it arrives.
    m_pLightDevice = entry;
    m_nLightChannel = qint64(channel->getChNo());
    QJsonObject header = requestHeader(m_nLightChannel);
    header.insert(QStringLiteral("data"), QString());
    entry->m_pDev->queryParam(documentText(header), kLightMessage, this);
}

void KXPreview::setLightParam(QJsonObject obj)
{
    DeviceIteminfo *entry = m_pLightDevice;
    if (!entry || !entry->m_pDev || m_nLightChannel < 0)
        return;
    entry->m_pDev->setParam(documentText(requestHeader(m_nLightChannel)), documentText(obj), kLightMessage,
                            this);
}

void KXPreview::OnLightOrBuzzerBtnClick()
{
    if (sender() == ui->m_pBtnBuzzer && ui->m_pBtnBuzzer->isChecked()) {
        Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(kTextSirenConfirm)),
                           LoadStringFromID(kTextConfirmTitle), nullptr, true);
        dialog.activateWindow();
        // Not confirmed: nothing is sent and the button stays as the click left it.
        if (dialog.exec() != ResultConfirmed)
            return;
    }
    queryLightParam();
    m_bLightSetPending = true;
}

void KXPreview::handleLightQueryAnswer(QDevDataEvent *event)
{
    if (event->m_nParam1 != kLightMessage)
        return;
    const QJsonObject answer =
        QJsonDocument::fromJson(QByteArray(event->m_pData ? event->m_pData : "")).object();
    if (answer.isEmpty()) {
        ui->m_pBtnLight->setChecked(false);
        ui->m_pBtnBuzzer->setChecked(false);
        return;
    }
    // An earlier query's answer, overtaken by a query of another channel: the later answer decides.
    const QJsonValue chn = answer.value(QStringLiteral("chn"));
    if (chn.isDouble() && qint64(chn.toDouble()) != m_nLightChannel)
        return;
    if (m_bLightSetPending) {
        QJsonObject set = answer;
        set.insert(QStringLiteral("FloodLightMode"), ui->m_pBtnLight->isChecked() ? 1 : 0);
        set.insert(QStringLiteral("AudioAlarmSwitch"), ui->m_pBtnBuzzer->isChecked() ? 1 : 0);
        if (ui->m_pBtnLight->isChecked())
            set.insert(QStringLiteral("OperBtn"), kOperByLight);
        if (ui->m_pBtnBuzzer->isChecked())
            set.insert(QStringLiteral("OperBtn"), kOperBySiren);
        // One click, one write: a later answer only shows the state again.
        m_bLightSetPending = false;
        setLightParam(set);
        return;
    }
    ui->m_pBtnLight->setChecked(isOne(answer, "FloodLightMode"));
    ui->m_pBtnBuzzer->setChecked(isOne(answer, "AudioAlarmSwitch"));
}

void KXPreview::dropLightAnswers()
{
    if (kxDevWrap::isRunning())
        kxDevWrap::getDevWrap()->RemoveWebRemoteMap(this);
}

void KXPreview::OnUpdateFloodLightBtnStaus(QJsonObject obj)
{
    PreviewVideoFrame *cell = m_pVideoScreen ? m_pVideoScreen->selectedVideo() : nullptr;
    kxChannelData *channel = cell ? cell->getChannel() : nullptr;
    const QJsonValue chn = obj.value(QStringLiteral("chn"));
    if (!channel || !chn.isDouble() || chn.toDouble() < 0 || quint64(chn.toDouble()) != channel->getChNo())
        return;
    ui->m_pBtnLight->setChecked(isOne(obj, "FloodLightMode"));
    ui->m_pBtnBuzzer->setChecked(isOne(obj, "AudioAlarmSwitch"));
}
