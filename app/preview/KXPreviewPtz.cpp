// PTZ commands of the live-view page.
#include "KXPreview.h"

void KXPreview::ptzNormalRes(int, bool, int) {}

void KXPreview::ptzPresetRes(int, int) {}

void KXPreview::ptzCruiseRes(int, bool, int) {}
