#pragma once

class KXExtensionTable;

/** Registers the cruise plan service "kx_cruisePlans" (made and loaded when the registry creates its
 *  services) and the cruise plan page (page kind CruiseSetting). */
void registerViews(KXExtensionTable &table);
