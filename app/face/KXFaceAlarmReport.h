#pragma once

#include <QWidget>

/** The live grid's face-alarm panel as the grid sees it: it keeps whether it is pinned beside the cells
 *  or floats and hides itself, and announces both. The face recognition subsystem makes the real one
 *  (KXFace::createFaceAlarmReport). Thread: GUI thread. */
class KXFaceAlarmReport : public QWidget
{
    Q_OBJECT
public:
    explicit KXFaceAlarmReport(QWidget *parent = nullptr);
    ~KXFaceAlarmReport() override;

    /** 1 pinned beside the cells, 0 floating and hiding itself. */
    virtual int pinnedState() const = 0;

signals:
    /** The operator pinned (1) or unpinned (0) the panel. */
    void Adjustlayout(int pinned);
    /** The floating panel wants to be hidden. */
    void HideFaceReport();
};
