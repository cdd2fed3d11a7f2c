#pragma once

/** The face search page of one device. */
class KXFaceID
{
public:
    /** True while the face search page shows its face search (not its human and vehicle search). */
    static bool s_bFaceSearch;
};
