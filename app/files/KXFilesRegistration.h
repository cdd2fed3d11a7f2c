#pragma once

class KXExtensionTable;

/** Registers the local files page (page kind FileManagement) and the file player. */
void registerFiles(KXExtensionTable &table);
