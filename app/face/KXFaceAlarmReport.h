#pragma once

#include <QTimer>
#include <QWidget>

class PreViewFaceList;
class QToolButton;

/** The live grid's face-alarm panel: the live face list under a pin button. Pinned (1), the grid keeps it
 *  beside the cells; unpinned (0, the start), it floats and asks to be hidden 3000 ms after the mouse left
 *  it. The panel keeps the mode and announces it; the grid docks, floats and hides it. It is made by
 *  KXFace::createFaceAlarmReport. Thread: GUI thread. */
class KXFaceAlarmReport : public QWidget
{
    Q_OBJECT
    // The grid reads it by name: it reaches the panel only through the face interface.
    Q_PROPERTY(int pinnedState READ pinnedState NOTIFY Adjustlayout)
public:
    static constexpr int kHideMs = 3000;

    explicit KXFaceAlarmReport(QWidget *parent = nullptr);
    ~KXFaceAlarmReport() override;

    /** 1 pinned beside the cells, 0 floating and hiding itself. */
    int pinnedState() const { return m_nStatus; }
    /** The live face list the panel holds. */
    PreViewFaceList *faceList() const { return m_pList; }
    QToolButton *pinButton() const { return m_pbtnFix; }
    bool hidePending() const { return m_hideTimer.isActive(); }

public slots:
    /** Toggles pinned and floating. */
    void SetSolidOrDynamic();

signals:
    /** The operator pinned (1) or unpinned (0) the panel. */
    void Adjustlayout(int pinned);
    /** The floating panel wants to be hidden. */
    void HideFaceReport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();

    QToolButton *m_pbtnFix = nullptr;
    PreViewFaceList *m_pList = nullptr;
    int m_nStatus = 0;
    QTimer m_hideTimer;
};
