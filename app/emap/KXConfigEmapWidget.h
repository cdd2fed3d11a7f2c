#pragma once

#include <QWidget>

class KXEditEmapWidget;
#include "KXEmap.h"

class QFrame;
class QPushButton;
class SSToolButton;

/** One open map on the e-map page: the map editor over a control bar with a back button, the object tool
 *  buttons of the selected object's kind, and the switch between edit and preview mode. Requests going
 *  back, opening a hot region's map and selecting a pressed hot spot's channel of the page.
 *  GUI thread only. */
class KXConfigEmapWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KXConfigEmapWidget(QWidget *parent = nullptr);
    ~KXConfigEmapWidget() override;

    /** Shows map (not owned, must outlive the page); width x height: the space the page will have. */
    void initEditEmapWidget(KXEmap *map, int width, int height);

    KXEmap *map() const { return m_map; }
    KXEditEmapWidget *editor() const { return m_pPaintMapWidget; }

    QWidget *m_pPrevWidget = nullptr; ///< the view to go back to; the e-map page writes it

public slots:
    void showEditEmapObjectButtonResp(bool bEdit, int flag);
    void OnPreviewBtnClick(bool bPreview);
    void onTreeChannelClicked(quint64 chId);

signals:
    void onBackReq(QWidget *prevWidget);
    void openRegionReq(KXEmap *pEmap, QWidget *curWidget);
    void pressEmapObjSig(quint64 channelId);

private:
    void Init();
    void CreateConnect();

    KXEditEmapWidget *m_pPaintMapWidget = nullptr;
    QFrame *m_pCtrFrame = nullptr;
    SSToolButton *m_pBtnBack = nullptr;
    SSToolButton *m_pBtnAddMap = nullptr;
    SSToolButton *m_pBtnEditMap = nullptr;
    SSToolButton *m_pBtnDelMap = nullptr;
    SSToolButton *m_pBtnEditCh = nullptr;
    SSToolButton *m_pBtnDelCh = nullptr;
    SSToolButton *m_pBtnClearAlarm = nullptr;
    QPushButton *m_pBtnPreview = nullptr;
    KXEmap *m_map = nullptr;
};
