#include "KXFaceAlarmReport.h"

KXFaceAlarmReport::KXFaceAlarmReport(QWidget *parent) : QWidget(parent) {}

KXFaceAlarmReport::~KXFaceAlarmReport() = default;
