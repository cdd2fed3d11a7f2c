// Zone intrusion of the selected channel: its switches and the zone clicked corner by corner on the picture.
PerimeterForm.settings({ prefix: "PerimeterZone", pageId: "Perimeter_Zone", page: 703, title: "IDS_CFGPAGE_PERIMETER_ZONE",
                         kind: "zone" });
