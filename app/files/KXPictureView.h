#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <memory>

class QAction;
class QMenu;
class KXPictureLoader;

/** The paged grid of thumbnails of the local files page: as many 186 x 137 cells as fit, one page of the
 *  file list at a time; a picture is its own thumbnail, a record shows its snapshot picture (or the common
 *  cover) under a play mark. Cells are selected by click, control-click and a dragged band; a cell's tool tip
 *  tells the file's kind and time; the context menu reveals a file in the desktop's file browser or asks the
 *  page to delete or copy the selection. The view does no other file work: the page acts on its signals.
 *  Thumbnails are decoded on a thread of the view's own, so a page of large files never holds up the GUI;
 *  a cell shows background until its thumbnail has come, and stays so when the file does not load.
 *  Thread: GUI thread only. */
class KXPictureView : public QWidget
{
    Q_OBJECT
public:
    explicit KXPictureView(QWidget *parent = nullptr);
    ~KXPictureView() override;

    /** recordView non-zero: the files are records (snapshot thumbnails, play mark); fileKind is kept only. */
    void setViewType(unsigned int recordView, unsigned int fileKind);
    /** Appends files (full paths) and pages them; repaints when one of them falls on the shown page. */
    void addFiles(const QStringList &files);
    /** Empties the file list. */
    void clear();
    /** Recomputes the page count from the files and the grid; may move the shown page. */
    void setPageCount();
    /** The shown page, -1 when none. */
    int curPage() const { return m_curPage; }
    int pageCount() const { return m_pageCount; }
    /** The files of the selected cells, in the order they were selected. */
    QStringList getSelectedFiles() const;
    /** The image file that serves as file's thumbnail: the picture itself, or a record's snapshot picture
     *  (".png" beside it), or the common cover when the record has none. */
    QString createSnapImage(const QString &file) const;

    QSize minimumSizeHint() const override;

public slots:
    /** Shows page (clamped to the pages there are; negative: no page); drops selection and thumbnails. */
    void setCurPage(int page);
    /** Takes the first equal entry of each name out of the list; names not listed are ignored. */
    void removePictures(const QStringList &files);
    /** Reveals the first selected file in the desktop's file browser; nothing when no cell is selected. */
    void showInFolder(bool checked = false);

signals:
    void pageCountChanged(int count);
    void curPageChanged(int page);
    /** A pressed cell's file, for any button. */
    void mouseClicked(const QString &file);
    void mouseDoubleClicked(const QString &file);
    /** The operator asked to delete the selected files. */
    void ActionDelFileTrigger();
    /** The operator asked to copy the selected files. */
    void ActionCopyFileTrigger();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void takeThumbnail(int generation, int index, const QImage &thumbnail);

private:
    int cellsPerPage() const { return m_rows * m_columns; }
    /** Cells on the shown page (0 when none is shown). */
    int cellsShown() const;
    /** The shown page's cell under point, -1 when none. */
    int cellAt(const QPoint &point) const;
    QString fileOfCell(int cell) const;
    /** Drops the thumbnails and the selection (the page or the grid changed, or files went). */
    void dropPageState();

    int m_rows = 0;
    int m_columns = 0;
    int m_curPage = -1;
    int m_pageCount = 0;
    const int m_spacing = 9;
    unsigned int m_viewType = 0;
    unsigned int m_fileKind = 1;
    bool m_recordMark = false;
    bool m_pressed = false;
    const QSize m_cellSize{186, 137};
    const QSize m_playMarkSize{38, 38};
    QPoint m_pressPoint;
    QStringList m_files;
    QList<int> m_selection;
    QVector<QRect> m_cellRects;
    QMap<int, QImage> m_thumbnails;
    QSet<int> m_wanted; ///< cells of this generation sent to the loader
    QMenu *m_menu = nullptr;
    QAction *m_actionShowInFolder = nullptr;
    QAction *m_actionDelete = nullptr;
    QAction *m_actionCopy = nullptr;

    // Bumped whenever the thumbnails are dropped, so the loader skips and the view ignores older work.
    std::shared_ptr<std::atomic<int>> m_generation;
    QThread m_loaderThread;
    KXPictureLoader *m_loader = nullptr;
};
