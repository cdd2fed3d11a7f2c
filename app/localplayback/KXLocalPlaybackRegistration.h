#pragma once

class KXExtensionTable;

/** Registers local playback: its page (KXPage::LocalPlayback) and its channel tree model service. */
void registerLocalPlayback(KXExtensionTable &table);
