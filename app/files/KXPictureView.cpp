/*
 * Shows one page of thumbnails in a grid and lets the user select and open the files behind them.
 * Cells are numbered from 0 within the current page and fileOfCell maps them to m_files, so
 * thumbnails, wanted marks and selection hold for one page and layout only. Painting a cell
 * without a thumbnail queues a decode on the loader thread; the result returns through
 * takeThumbnail, which repaints that cell. dropPageState raises the generation, an atomic counter
 * shared with the loader, so that work for an earlier page is skipped or rejected.
 */
#include "KXPictureView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "KXPictureLoader.h"
#include "shell/FileSearch.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFileRevealer.h"
#include "widgets/ResFun.h"

namespace {

constexpr int kTextShowInFolder = 1166;
constexpr int kTextDelete = 1141;
constexpr int kTextCopy = 1164;
const QColor kSelectionColour(255, 85, 0);

} // namespace

KXPictureView::KXPictureView(QWidget *parent)
    : QWidget(parent), m_generation(std::make_shared<std::atomic<int>>(0))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_menu = new QMenu(this);
    m_menu->setMinimumWidth(30);
    m_menu->setFixedHeight(80);
    m_actionShowInFolder = new QAction(LoadStringFromID(kTextShowInFolder), this);
    m_actionDelete = new QAction(LoadStringFromID(kTextDelete), this);
    m_actionCopy = new QAction(LoadStringFromID(kTextCopy), this);
    m_menu->addAction(m_actionShowInFolder);
    m_menu->addSeparator();
    m_menu->addAction(m_actionDelete);
    m_menu->addAction(m_actionCopy);
    connect(m_actionShowInFolder, &QAction::triggered, this, &KXPictureView::showInFolder);
    connect(m_actionDelete, &QAction::triggered, this, &KXPictureView::ActionDelFileTrigger);
    connect(m_actionCopy, &QAction::triggered, this, &KXPictureView::ActionCopyFileTrigger);

    // Has no parent, since it moves to another thread; the finished connection below deletes it.
    // It takes the cell size once, here, so its thumbnails keep that size.
    m_loader = new KXPictureLoader(m_generation, m_cellSize);
    m_loader->moveToThread(&m_loaderThread);
    connect(&m_loaderThread, &QThread::finished, m_loader, &QObject::deleteLater);
    connect(m_loader, &KXPictureLoader::loaded, this, &KXPictureView::takeThumbnail);
    m_loaderThread.start();
}

KXPictureView::~KXPictureView()
{
    // Skip what is still queued; the loader is deleted on its thread as the thread ends.
    ++*m_generation;
    m_loaderThread.quit();
    m_loaderThread.wait();
}

void KXPictureView::setViewType(unsigned int recordView, unsigned int fileKind)
{
    m_viewType = recordView;
    m_fileKind = fileKind;
}

void KXPictureView::addFiles(const QStringList &files)
{
    const int firstNew = m_files.size();
    m_files += files;
    setPageCount();
    if (m_curPage < 0 || files.isEmpty())
        return;
    const int pageBegin = m_curPage * cellsPerPage();
    const int pageEnd = pageBegin + cellsPerPage();
    // Repaints only if the new files reach the current page. With 12 cells per page, page 1 covers
    // indexes 12 to 23; five files added from index 10 end before 15 and overlap it, while files
    // added from index 24 do not.
    if (firstNew < pageEnd && firstNew + files.size() > pageBegin)
        update();
}

void KXPictureView::clear()
{
    m_files.clear();
    setPageCount();
}

void KXPictureView::setPageCount()
{
    // Before the first layout there is no page size. The files are kept, and resizeEvent calls
    // this again once a cell fits.
    if (m_rows == 0 || m_columns == 0)
        return;
    // Rounds up: 25 files at 12 per page give (25 + 11) / 12 = 3 pages.
    const int count = (m_files.size() + cellsPerPage() - 1) / cellsPerPage();
    if (count == m_pageCount)
        return;
    m_pageCount = count;
    // Applies the new count to the current page: the first files move it from -1 to 0, a shrunken
    // list pulls it back to the last page, and an empty list sets it to -1. A page change is
    // therefore announced before the new count.
    setCurPage(m_curPage == -1 ? 0 : m_curPage);
    emit pageCountChanged(count);
}

QStringList KXPictureView::getSelectedFiles() const
{
    QStringList files;
    for (const int cell : m_selection)
        files << fileOfCell(cell);
    return files;
}

QString KXPictureView::createSnapImage(const QString &file) const
{
    // View type 0 lists pictures, which are their own thumbnails. Other types show the record's
    // snapshot, or a stock cover when there is none.
    if (m_viewType == 0)
        return file;
    const QString snapshot = FileSearch::getRecordSnapName(file, false);
    if (QFile::exists(snapshot))
        return snapshot;
    return ResFun::GetPngResUrlByName(QStringLiteral("file/video_comm_cover"), true);
}

QSize KXPictureView::minimumSizeHint() const
{
    return m_cellSize + QSize(2 * m_spacing, 2 * m_spacing);
}

void KXPictureView::setCurPage(int page)
{
    // Page 5 of 3 becomes 2; with no pages the result is -1, which means that no page is shown.
    page = qMax(qMin(page, m_pageCount - 1), -1);
    if (page == m_curPage)
        return;
    m_curPage = page;
    dropPageState();
    update();
    emit curPageChanged(page);
}

void KXPictureView::removePictures(const QStringList &files)
{
    for (const QString &file : files)
        m_files.removeOne(file);
    setPageCount();
    // Needed even when page and count stay the same: the files after a removed one move up, so
    // each cached thumbnail or selected cell could now stand for another file.
    dropPageState();
    update();
}

void KXPictureView::showInFolder(bool)
{
    if (m_selection.isEmpty())
        return;
    // The revealer hands the path on as one argument, never through a shell: names carry channel names,
    // which come from devices.
    KXFileRevealer::reveal(fileOfCell(m_selection.first()));
}

bool KXPictureView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int cell = cellAt(help->pos());
        if (cell >= 0) {
            QToolTip::showText(help->globalPos(), FileSearch::getFileInfo(fileOfCell(cell)), this);
            return true;
        }
    }
    // Paint events pass through here too, so the mark is up to date with the view type before
    // paintEvent reads it.
    m_recordMark = m_viewType != 0;
    return QWidget::event(event);
}

void KXPictureView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_pressPoint = event->localPos().toPoint();
    const int cell = cellAt(m_pressPoint);
    if (cell >= 0) {
        emit mouseClicked(fileOfCell(cell));
        if (event->modifiers() & Qt::ControlModifier) {
            // With Ctrl a press toggles the cell: removeOne returns false when it was not
            // selected, and it is then added.
            if (!m_selection.removeOne(cell))
                m_selection.append(cell);
        } else {
            m_selection = {cell};
        }
        update();
    }
    // A right press on a cell has already selected it above; one beside the cells opens the menu
    // for the selection as it stands.
    if (event->button() == Qt::RightButton && !m_selection.isEmpty())
        m_menu->popup(mapToGlobal(m_pressPoint));
}

void KXPictureView::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
}

void KXPictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->localPos().toPoint());
    if (cell >= 0)
        emit mouseDoubleClicked(fileOfCell(cell));
}

void KXPictureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || m_curPage < 0)
        return;
    const QPoint at = event->localPos().toPoint();
    // Small movements during a click do not count as dragging a band.
    if ((at - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const QRect band = QRect(m_pressPoint, at).normalized();
    bool first = true;
    for (int cell = 0; cell < cellsShown(); ++cell) {
        if (!m_cellRects.at(cell).intersects(band))
            continue;
        // The old selection is dropped at the first cell the band meets, so a band over empty
        // space leaves it alone. Without Ctrl each move rebuilds the selection and it can shrink
        // with the band; with Ctrl it only grows.
        if (first && !(event->modifiers() & Qt::ControlModifier))
            m_selection.clear();
        first = false;
        if (!m_selection.contains(cell))
            m_selection.append(cell);
    }
    update();
}

void KXPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QImage playMark = QImage(ResFun::GetPngResUrlByName(QStringLiteral("file/video_playBtn"), true))
                                .scaled(m_playMarkSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int cell = 0; cell < cellsShown(); ++cell) {
        const auto cached = m_thumbnails.constFind(cell);
        if (cached == m_thumbnails.constEnd()) {
            // A cell is requested once per page state, however often it is painted meanwhile. A
            // picture that does not load stays marked and is not tried again until the state is
            // dropped.
            if (!m_wanted.contains(cell)) {
                m_wanted.insert(cell);
                KXPictureLoader *loader = m_loader;
                // The path and generation are captured here on the GUI thread; the queued call
                // then runs on the loader's thread and works on those copies alone.
                QMetaObject::invokeMethod(
                    loader,
                    [loader, generation = m_generation->load(), cell,
                     path = createSnapImage(fileOfCell(cell))] { loader->load(generation, cell, path); },
                    Qt::QueuedConnection);
            }
            // Only the background shows until the thumbnail arrives.
            continue;
        }
        const QRect &r = m_cellRects.at(cell);
        painter.drawImage(r, *cached);
        if (!playMark.isNull() && m_recordMark)
            painter.drawImage(QPoint(r.left() + m_cellSize.width() / 2 - m_playMarkSize.width() / 2,
                                     r.top() + m_cellSize.height() / 2 - m_playMarkSize.height() / 2),
                              playMark);
    }
    // Drawn in a second pass, so that no thumbnail covers a selection frame reaching past its
    // cell.
    for (const int cell : qAsConst(m_selection)) {
        const QRect &r = m_cellRects.at(cell);
        painter.save();
        painter.setPen(QPen(kSelectionColour, 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.drawRect(QRect(QPoint(r.left() - 2, r.top() - 2),
                               QPoint(r.left() + m_cellSize.width(), r.top() + m_cellSize.height())));
        painter.restore();
    }
}

void KXPictureView::resizeEvent(QResizeEvent *event)
{
    // One spacing is taken off first because a row of cells has a gap at both ends. Were cells 100
    // wide and the spacing 10, a width of 450 would give (450 - 10) / 110 = 4 columns.
    const int rows = (height() - m_spacing) / (m_spacing + m_cellSize.height());
    const int columns = (width() - m_spacing) / (m_spacing + m_cellSize.width());
    if (rows != m_rows || columns != m_columns) {
        m_rows = rows;
        m_columns = columns;
        // Cell numbers mean other positions and files under the new grid. This must be done here,
        // as setPageCount returns early when the number of pages stays the same.
        dropPageState();
        m_cellRects.clear();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                m_cellRects.append(QRect(m_spacing + (m_spacing + m_cellSize.width()) * c,
                                         m_spacing + (m_spacing + m_cellSize.height()) * r,
                                         m_cellSize.width(), m_cellSize.height()));
        if (rows != 0 && columns != 0)
            setPageCount();
        update();
    }
    QWidget::resizeEvent(event);
}

void KXPictureView::takeThumbnail(int generation, int index, const QImage &thumbnail)
{
    // A decode that was already running when the page changed arrives with the old generation; its
    // index would put the picture in the wrong cell.
    if (generation != m_generation->load() || thumbnail.isNull())
        return;
    m_thumbnails.insert(index, thumbnail);
    update(m_cellRects.value(index));
}

int KXPictureView::cellsShown() const
{
    if (m_curPage < 0 || cellsPerPage() == 0)
        return 0;
    // The last page may be partly filled: 25 files at 12 per page leave 25 - 24 = 1 cell on page
    // 2.
    return qMax(0, qMin(m_files.size() - m_curPage * cellsPerPage(), cellsPerPage()));
}

int KXPictureView::cellAt(const QPoint &point) const
{
    for (int cell = 0; cell < cellsShown(); ++cell)
        if (m_cellRects.at(cell).contains(point))
            return cell;
    return -1;
}

QString KXPictureView::fileOfCell(int cell) const
{
    // An index outside the list gives an empty string.
    return m_files.value(m_curPage * cellsPerPage() + cell);
}

void KXPictureView::dropPageState()
{
    // Raised before the caches are cleared and requests start anew, so later requests carry a
    // number that older ones cannot match.
    ++*m_generation;
    m_thumbnails.clear();
    m_wanted.clear();
    m_selection.clear();
}
