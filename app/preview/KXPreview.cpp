#include "KXPreview.h"

int KXPreview::s_streamType = 1;
bool KXPreview::s_bOpenDevTalk = false;
