#pragma once

#include <QFrame>
#include <QModelIndex>
#include <QStringList>

#include "shell/FileSearch.h"

class QGridLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class FileManagementWork;
class KXSaveChooser;
class KxTreeView;
class SSToolButton;
class Widget_FileSearch;
class Widget_FileSearch_Picture;
class Widget_FileSearch_Video;
class kxTreeModelProxy;

/** The local files page: the group and channel tree on the left, a pictures tab and a records tab that
 *  search and show local files, and delete and save-as under them. The page owns the file worker, sends it
 *  the current tab's requests and lists, and hands the answers back to that tab; while a job runs, the
 *  worker's modal waiting dialog keeps the tab from changing. GUI thread only. */
class Widget_FileManagement : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_FileManagement(QWidget *parent = nullptr);
    ~Widget_FileManagement() override;

    QWidget *getParent1() const { return m_parent; }
    void setParent1(QWidget *parent) { m_parent = parent; }

    Widget_FileSearch_Picture *pictureForm() const { return m_pictureForm; }
    Widget_FileSearch_Video *recordForm() const { return m_recordForm; }
    FileManagementWork *worker() const { return m_worker; }
    KxTreeView *treeView() const { return m_treeView; }
    /** Where both tabs ask for save-as targets (not owned; null: the file dialog). */
    void setSaveChooser(KXSaveChooser *chooser);

public slots:
    void showOrHideWidget();
    void deleteFiles();
    void savaAs();
    void doSearchFiles(KXFileSearch request);
    void searchFinishedRespone(const QStringList &files);
    /** failed: the files the worker could not remove; they stay in the view. */
    void removeFileFinishedRespone(const QStringList &failed = QStringList());
    void searchDelItemRespone(bool deletedChannels);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitWindows();
    void CreateConnection();
    /** The tab's form that is current, or null. */
    Widget_FileSearch *currentForm() const;
    void updateDialogCentre();

    QWidget *m_parent = nullptr;
    Widget_FileSearch_Video *m_recordForm = nullptr;
    Widget_FileSearch_Picture *m_pictureForm = nullptr;
    KxTreeView *m_treeView = nullptr;
    FileManagementWork *m_worker = nullptr;
    kxTreeModelProxy *m_proxy = nullptr;

    QFrame *m_pGroupTreeWidget = nullptr;
    QVBoxLayout *m_pGroupLayout = nullptr;
    QPushButton *m_pBtnShow = nullptr;
    QTabWidget *tabWidget = nullptr;
    QFrame *frame = nullptr;
    SSToolButton *m_pDeleteBtn = nullptr;
    SSToolButton *m_pSaveAsBtn = nullptr;
};
