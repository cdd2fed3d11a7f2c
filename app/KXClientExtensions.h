// The pages, services, start-up loads and workers of the subsystems built so far, registered in one list
// so that kxclient and its test build start the same client.
#pragma once

class KXExtensionTable;

void registerClientExtensions(KXExtensionTable &table);
