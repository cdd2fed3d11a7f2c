// Saved views and the view tour of the live-view page.
#include "KXPreview.h"

void KXPreview::initCruisePlans() {}

void KXPreview::OnSwitchScreenViewRsp(KXView *) {}

void KXPreview::OnAddViewClicked() {}

void KXPreview::OnSwitchBtnClick() {}

void KXPreview::OnTimeOut() {}

void KXPreview::OnPlanOPRsp(qint64, QString, int) {}
