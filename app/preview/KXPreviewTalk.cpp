// Talk to a whole device from the live-view page.
#include "KXPreview.h"

void KXPreview::openDevTalkForDev(DeviceIteminfo *) {}

void KXPreview::OnDevTalkBtnClick() {}

void KXPreview::OnTreeDevTalk() {}

void KXPreview::handleTalkStatus(QDevDataEvent *) {}

void KXPreview::closeDevTalkOnDestroy() {}
