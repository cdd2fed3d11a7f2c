#pragma once

#include <QByteArray>
#include <QObject>

/** A split-screen layout: a rows x cols grid of equal square positions, each a view of its own or part of a
 *  square merged view. The span grid holds one byte per position in row-major order: 1 a single view, k >= 2
 *  the top-left corner of a k x k merged view, 0 a position covered by a merged view that starts elsewhere.
 *  Views are numbered in row-major order of their top-left positions; a grid places its n-th cell of a page
 *  at the n-th view. Thread: GUI thread. */
class KXVideoScreenLayout : public QObject
{
public:
    /** A layout of rows x cols single views. */
    KXVideoScreenLayout(quint8 rows, quint8 cols, QObject *parent = nullptr);

    /** The number of views: the non-zero bytes of the span grid. */
    int count() const;
    void dimension(int &rows, int &cols) const;
    /** The span byte at (row, col); 0 outside the grid. */
    quint8 cellSize(int row, int col) const;
    /** Merges the view whose top-left position is (row, col) into a span x span square, claiming only
     *  single views ring by ring. A view is never shrunk; a merge that would leave the grid or meet a covered
     *  position or another merged view changes nothing. */
    void expandCell(int row, int col, int span);

private:
    quint8 m_rows;
    quint8 m_cols;
    QByteArray m_spans;
};

/** The process-wide list of the predefined layouts, handed out by index (0 the single view, 1 the four
 *  views a new grid starts with). Thread: instance() from any thread; the layouts on the GUI thread. */
class KXVideoScreenLayoutManager : public QObject
{
public:
    /** The manager, built on the first call; null once the process has begun to exit. */
    static KXVideoScreenLayoutManager *instance();

    /** The number of predefined layouts (20). */
    int count() const { return m_layouts.size(); }
    /** The layout at index, which must lie in 0 to count() - 1; owned by the manager. */
    KXVideoScreenLayout *getLayout(int index) const { return m_layouts.at(index); }

private:
    KXVideoScreenLayoutManager();
    QList<KXVideoScreenLayout *> m_layouts;
};
