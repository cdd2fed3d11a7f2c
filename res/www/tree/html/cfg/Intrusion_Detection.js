// Person intrusion of the selected channel: the zone clicked on the picture and the detector's tuning.
PerimeterForm.intrusion({ prefix: "Intrusion", pageId: "Intrusion_Detection", page: 725,
                          title: "IDS_CFGPAGE_INTRUSION_DETECTION" });
