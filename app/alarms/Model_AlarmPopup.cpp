/*
 * Builds one pop-up dialog on demand and reuses it: showChannel makes or reveals it, and the
 * screen's allPreviewStop signal hides it again. A close request from the dialog only stops the
 * previews, so user closing and running out of previews both end in OnAllPopupPreviewStop.
 */
#include "Model_AlarmPopup.h"

#include "AlarmVideoScreen.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXVideoScreenLayout.h"
#include "alarm_modelitem.h"

namespace {

constexpr int kTitleText = 683;
constexpr int kFourViews = 1;

} // namespace

Model_AlarmPopup::Model_AlarmPopup(QObject *parent) : QObject(parent) {}

Model_AlarmPopup::~Model_AlarmPopup()
{
    // The QPointer reads null when no dialog was ever made or when it is already gone, and
    // deleting null does nothing.
    delete m_pDialog.data();
}

void Model_AlarmPopup::makeDialog()
{
    m_pScreen = new AlarmVideoScreen;
    if (KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance())
        m_pScreen->setLayout(*layouts->getLayout(kFourViews));
    // Not counted: a counted window would hold back every later pop-up.
    m_pDialog = new Dialog_Base(m_pScreen, LoadStringFromID(kTitleText), nullptr, false, 0);
    m_pDialog->setObjectName(QStringLiteral("alarmPopupDialog"));
    connect(m_pDialog, &Dialog_Base::sendCloseReq, this, &Model_AlarmPopup::OnClosePopupDialog);
    connect(m_pScreen, &AlarmVideoScreen::allPreviewStop, this, &Model_AlarmPopup::OnAllPopupPreviewStop);
    m_pDialog->move(200, 100);
    m_pDialog->hide();
}

bool Model_AlarmPopup::showChannel(kxChannelData *channel, alarm_modelitem *row)
{
    if (!channel || !row)
        return false;
    if (!m_pDialog)
        makeDialog();
    // Only a hidden dialog gets the four-view layout again; one already on show keeps its present
    // arrangement while another channel is added.
    if (m_pDialog->isHidden()) {
        if (KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance())
            m_pScreen->setLayout(*layouts->getLayout(kFourViews));
        m_pDialog->show();
    }
    m_pScreen->setChannlePreview(channel, row);
    return true;
}

void Model_AlarmPopup::stopChannel(kxChannelData *channel)
{
    if (m_pDialog)
        m_pScreen->stopChPreview(channel);
}

void Model_AlarmPopup::closeChannel(kxChannelData *channel)
{
    if (!m_pDialog)
        return;
    // Qt signals are public functions, so the model can raise the screen's own signal on its
    // behalf.
    emit m_pScreen->longOutClosedChannel(channel);
    // A deleted device's last tile leaves an empty dialog behind otherwise.
    m_pScreen->IsAllPreviewStop();
}

void Model_AlarmPopup::OnAllPopupPreviewStop()
{
    if (m_pDialog && m_pDialog->isVisible())
        m_pDialog->hide();
}

void Model_AlarmPopup::OnClosePopupDialog()
{
    if (m_pScreen)
        m_pScreen->stopAllPreview();
}
