#pragma once

class KXExtensionTable;

/** Registers the local record store: its services, the schema repair of its tables and the disk workers. */
void registerLocalRecord(KXExtensionTable &table);
