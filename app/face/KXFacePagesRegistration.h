#pragma once

class KXExtensionTable;

/** Registers the face recognition page (page kind FaceId): the device list that leads to each device's face
 *  search page, and the live grid's face-alarm panel with the live face list. */
void registerFacePages(KXExtensionTable &table);
