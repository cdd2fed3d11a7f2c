#pragma once

class KXExtensionTable;

/** Registers the device web pages as the shell's remote-setting page. */
void registerWeb(KXExtensionTable &table);
