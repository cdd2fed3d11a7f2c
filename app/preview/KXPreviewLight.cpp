// Flood light and siren buttons of the live-view page.
#include "KXPreview.h"

#include "ui_KXPreview.h"

void KXPreview::OnLightOrBuzzerBtnClick() {}

void KXPreview::OnUpdateFloodLightBtnStaus(QJsonObject) {}

void KXPreview::queryLightParam() {}

void KXPreview::setLightParam(QJsonObject) {}

void KXPreview::updateLightButtons(kxChannelData *)
{
    ui->m_pBtnLight->hide();
    ui->m_pBtnBuzzer->hide();
}

void KXPreview::handleLightQueryAnswer(QDevDataEvent *) {}
