// The half hours of the week in which the selected channel's deterrence light may go on.
CfgForm.week({ prefix: "FloodPlan", pageId: "flood_light_schedule", page: 838,
               title: "IDS_CFGPAGE_FLOOD_LIGHT_SCHEDULE", kinds: ["Flood"],
               kindTexts: { Flood: "IDS_CFGPAGE_FLOOD_LIGHT" } });
