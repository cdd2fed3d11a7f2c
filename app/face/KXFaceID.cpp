#include "KXFaceID.h"

bool KXFaceID::s_bFaceSearch = true;
