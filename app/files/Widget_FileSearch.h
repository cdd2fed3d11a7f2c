#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "shell/FileSearch.h"

class QLabel;
class QPushButton;
class QSpinBox;
class KXPictureView;
class KXSaveChooser;
class KXXPComboBox;
class KxDateTimeEdit;
class SSToolButton;

/** The page bar under the thumbnails: a spin box over the pages the view reports, "page/count" beside it.
 *  It only shows and selects pages; the view decides what a page holds. GUI thread only. */
class Widget_FileSearch_Paging : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_FileSearch_Paging(QWidget *parent = nullptr);

    /** No pages: the label hidden, the spin box at 0. */
    void resetWidget();
    int pageCount() const { return m_pageCount; }
    QSpinBox *spinBox() const { return m_spinBox; }
    QLabel *label() const { return m_label; }

public slots:
    /** n pages (n <= 0: reset); shows page 1 without asking the view for it. */
    void setPages(int n);
    void SpinBoxValueChange(int value);

signals:
    /** 0-based page index. */
    void openPage(int page);
    void openFirstPage();
    void openLastPage();

private:
    SSToolButton *m_beginBtn = nullptr;
    QSpinBox *m_spinBox = nullptr;
    SSToolButton *m_endBtn = nullptr;
    QLabel *m_label = nullptr;
    int m_pageCount = 0;
    int m_minPage = 0;
};

/** One tab of the local files page: searches pictures or records by time span, kind and either the tree's
 *  selection or the channels no longer in the tree, shows the result as paged thumbnails and prepares the
 *  lists behind the page's delete and save-as. It does no file work: requests and lists leave by signals
 *  and getSelectFiles(), the page hands them to the file worker and the answers back here.
 *  GUI thread only. */
class Widget_FileSearch : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_FileSearch(QWidget *parent = nullptr);
    ~Widget_FileSearch() override;

    /** Opens one file of the result (double click). */
    virtual void openSelectedFile(const QString &path) = 0;

    /** Fills the file kinds by the page kind; the subclass calls it once its page kind is set. */
    void InitFileCombox();
    void InitTabText(const QString &text);
    /** Whether the tree selection still exists in the group model. */
    bool DeviceAvailable() const;
    /** Asks where the view's selected files go and makes the work list: (file, name) for one file whose
     *  name has a suffix of this form's kind, else the files and the folder. Empty when cancelled or
     *  refused. */
    void copySelectFile();
    /** Work list = the view's selected files, in selection order. */
    void removeSelectFile();
    QStringList getSelectFiles() const { return m_workList; }
    bool hasSearchFiles() const;
    /** Takes the work list's files out of the view. */
    void removePictures();
    /** As removePictures, keeping the files named in failed (they are still there). */
    void removePictures(const QStringList &failed);

    int pageKind() const { return m_pageKind; }
    bool searchesDeletedChannels() const { return m_deletedChannels; }
    kxGroupData *selectedGroup() const { return m_group; }
    kxChannelData *selectedChannel() const { return m_channel; }
    KXPictureView *pictureView() const { return m_pPictureView; }
    Widget_FileSearch_Paging *paging() const { return m_pPaging; }
    /** The chooser of save-as targets (not owned; the file dialog by default). */
    void setSaveChooser(KXSaveChooser *chooser);

public slots:
    void doBtnSearchClicked();
    /** index: of the group model (not of a proxy). */
    void doTreeItemClicked(const QModelIndex &index);
    void updatePicureView(const QStringList &files);
    void searchInCurIndexChanged(int index);

signals:
    void copySelectFiles();
    void deleteSelectFiles();
    void searchDelItemRequest(bool deletedChannels);
    void searchFileRequest(const KXFileSearch &request);

protected:
    /** Name filters of the save-as chooser for one file. */
    virtual QStringList saveFilters() const = 0;
    /** Whether a save-as name's suffix fits this form's kind. */
    virtual bool acceptsSuffix(const QString &suffix) const = 0;

    int m_pageKind = 0;

private:
    void InitWindows();
    void CreateConnection();
    void clearSelection();

    bool m_deletedChannels = false;
    qint64 m_groupId = -1;
    qint64 m_channelId = -1;
    int m_lastFileType = 1;
    QPointer<kxGroupData> m_group;
    QPointer<kxChannelData> m_channel;
    QStringList m_workList;
    KXSaveChooser *m_chooser = nullptr;

    QLabel *m_pLabSearchIn = nullptr;
    KXXPComboBox *m_pComSearch = nullptr;
    QLabel *m_pLabStartTime = nullptr;
    KxDateTimeEdit *m_pDateTimeEditStart = nullptr;
    QLabel *m_pLabSearchIn_2 = nullptr;
    KXXPComboBox *m_pComSearchType = nullptr;
    QLabel *m_pLabEndTime = nullptr;
    KxDateTimeEdit *m_pDateTimeEditEnd = nullptr;
    QPushButton *m_pBtnSearch = nullptr;
    QLabel *m_pLabTab = nullptr;
    QLabel *m_pLabDevice = nullptr;
    QLabel *m_pLabChannel = nullptr;
    KXPictureView *m_pPictureView = nullptr;
    Widget_FileSearch_Paging *m_pPaging = nullptr;
};

/** The pictures tab: a double-clicked picture opens in the picture viewer, modally. */
class Widget_FileSearch_Picture : public Widget_FileSearch
{
    Q_OBJECT
public:
    explicit Widget_FileSearch_Picture(QWidget *parent = nullptr);
    void openSelectedFile(const QString &path) override;

protected:
    QStringList saveFilters() const override;
    bool acceptsSuffix(const QString &suffix) const override;
};

/** The records tab: a double-clicked record opens in the file player (unless it is shown already). */
class Widget_FileSearch_Video : public Widget_FileSearch
{
    Q_OBJECT
public:
    explicit Widget_FileSearch_Video(QWidget *parent = nullptr);
    void openSelectedFile(const QString &path) override;

protected:
    QStringList saveFilters() const override;
    bool acceptsSuffix(const QString &suffix) const override;
};
