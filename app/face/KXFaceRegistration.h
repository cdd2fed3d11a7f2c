#pragma once

class KXExtensionTable;

/** Registers face recognition: the face protocol service (service "kx_faceOperateObj", which is the KXFace
 *  implementation while it exists) and the face disk worker for the close. */
void registerFace(KXExtensionTable &table);
