#pragma once

class KXExtensionTable;

/** Registers the face recognition page (page kind FaceId): the device list that leads to each device's face
 *  search page. */
void registerFacePages(KXExtensionTable &table);
