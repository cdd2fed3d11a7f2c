#pragma once

#include <QStringList>

#include "widgets/Widget_DialogBase.h"

class CruiseTaskTree;
class KXVideoScreenLayoutMenu;
class KXView;
class KXViewScreen;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class SSToolButton;
class kxTreeModelProxy;

/** Creates or edits one task of a cruise plan (a saved view): its name, dwell time, layout and channels,
 *  composed by dragging groups and channels from the tree onto the layout editor. Save writes the form
 *  into the view and ends the frame with 1; Cancel ends it with -1 and leaves the view as it was. Stores
 *  nothing itself. GUI thread only. */
class AddCruiseTaskDialog : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** The shortest and the longest dwell time in seconds: the longest is what a timer's int
     *  milliseconds hold. */
    static constexpr int kMinDwellSeconds = 5;
    static constexpr int kMaxDwellSeconds = 2147483;

    /** view: the task edited; not owned, written only by Save. */
    explicit AddCruiseTaskDialog(KXView *view, QWidget *parent = nullptr);
    ~AddCruiseTaskDialog() override;

    /** The names the task's name must not repeat (the plan's other tasks). */
    void setTaskNames(QStringList names);
    /** Whether the form differs from the view: name, dwell time, layout, or channels with their streams. */
    bool isChanged() const;
    int currentLayoutIndex() const { return m_nCurLayoutIndex; }
    KXViewScreen *viewScreen() const { return m_pViewScreen; }
    CruiseTaskTree *tree() const { return m_pTreeView; }

public slots:
    void showLayoutMenu();
    void switchScreenLayout(int index);
    void OnSaveBtnClick();
    void OnCancelBtnClick();
    void Init();
    void InitParam();

private:
    void buildForm();
    /** Sets the smallest layout that holds chCount cells. */
    void fitLayout(int chCount);

    KXView *m_pView = nullptr;
    QStringList m_taskNames;
    int m_nCurLayoutIndex = 1;
    QList<int> m_cellCounts; ///< the cells of layouts 0 to 16, in order
    KXVideoScreenLayoutMenu *m_pLayoutMenu = nullptr;
    kxTreeModelProxy *m_pProxy = nullptr;

    CruiseTaskTree *m_pTreeView = nullptr;
    QFrame *m_pFramCtr = nullptr;
    QLabel *m_pLanName = nullptr;
    QLineEdit *m_pEditName = nullptr;
    QLabel *m_pLabTime = nullptr;
    QLineEdit *m_pEditTime = nullptr;
    SSToolButton *m_pBtnLayout = nullptr;
    KXViewScreen *m_pViewScreen = nullptr;
    QToolButton *m_pBtnCancel = nullptr;
    QToolButton *m_pBtnSave = nullptr;
};
