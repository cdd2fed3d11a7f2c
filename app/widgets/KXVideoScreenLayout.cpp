/*
 * Builds grids of square views and keeps the predefined ones in one process-wide list. The
 * manager's constructor starts each layout as a grid of single views and then merges squares into
 * it in table order. The first instance() call creates the manager under a mutex and registers an
 * exit handler, which deletes it together with the layouts, its children.
 */
#include "KXVideoScreenLayout.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

KXVideoScreenLayout::KXVideoScreenLayout(quint8 rows, quint8 cols, QObject *parent)
    : QObject(parent), m_rows(rows), m_cols(cols), m_spans(rows * cols, char(1))
{
}

int KXVideoScreenLayout::count() const
{
    // A 3 x 3 grid with one 2 x 2 merge holds one 2, three 0s and five 1s, which makes 6 views.
    int views = 0;
    for (char span : m_spans)
        views += span != 0;
    return views;
}

void KXVideoScreenLayout::dimension(int &rows, int &cols) const
{
    rows = m_rows;
    cols = m_cols;
}

quint8 KXVideoScreenLayout::cellSize(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return 0;
    return quint8(m_spans.at(row * m_cols + col));
}

void KXVideoScreenLayout::expandCell(int row, int col, int span)
{
    // Gives 0 both outside the grid and on a covered position, so the test below turns away
    // either.
    const int present = cellSize(row, col);
    if (present == 0 || present >= span || row + span > m_rows || col + span > m_cols)
        return;
    // The work is done on a copy, so a claim that fails halfway leaves the layout as it was.
    QByteArray spans = m_spans;
    // Claims one position; false when it is not a single view (covered or the corner of another view).
    auto claim = [&](int r, int c) {
        const int at = r * m_cols + c;
        if (spans.at(at) != 1)
            return false;
        spans[at] = 0;
        return true;
    };
    // Each ring adds the next column, the next row and their shared corner. Growing a single view
    // to span 3 claims 3 positions in ring 1 and 5 in ring 2, the 8 around the corner. Starting at
    // the present span skips positions the view already covers.
    for (int ring = present; ring < span; ++ring) {
        for (int j = 0; j < ring; ++j) {
            if (!claim(row + j, col + ring) || !claim(row + ring, col + j))
                return;
        }
        if (!claim(row + ring, col + ring))
            return;
    }
    spans[row * m_cols + col] = char(span);
    m_spans = spans;
}

namespace {

struct Merge
{
    int row, col, span;
};

struct LayoutSpec
{
    quint8 rows, cols;
    std::initializer_list<Merge> merges;
};

// In index order; the pages, the picker and the other video grids address layouts by these indexes.
const LayoutSpec kLayouts[] = {
    {1, 1, {}},
    {2, 2, {}},
    {3, 3, {{0, 0, 2}}},
    {4, 4, {{0, 0, 3}}},
    {3, 3, {}},
    {4, 4, {{0, 0, 2}, {0, 2, 2}}},
    {5, 5, {{0, 0, 4}}},
    {4, 4, {{1, 1, 2}}},
    {5, 5, {{0, 0, 2}, {0, 2, 2}, {2, 0, 2}, {2, 2, 2}}},
    {5, 5, {{0, 0, 3}, {0, 3, 2}}},
    {4, 4, {}},
    {5, 5, {{0, 0, 3}}},
    {5, 5, {{0, 0, 2}, {0, 2, 2}}},
    {5, 5, {{0, 0, 2}}},
    {5, 5, {}},
    {7, 7, {{0, 0, 2}, {0, 2, 2}, {2, 0, 2}, {2, 2, 3}}},
    {8, 8, {}},
    {12, 12, {{0, 0, 3}, {0, 3, 3}}},
    {5, 7, {}},
    {7, 8, {}},
};

// Destroyed is kept apart from NotCreated so that a late call gets null and does not build a
// second manager.
enum class ManagerState { NotCreated, Alive, Destroyed };
std::atomic<ManagerState> g_state{ManagerState::NotCreated};
std::atomic<KXVideoScreenLayoutManager *> g_manager{nullptr};
std::mutex g_managerMutex;

void destroyManager()
{
    std::lock_guard<std::mutex> lock(g_managerMutex);
    delete g_manager.exchange(nullptr);
    g_state = ManagerState::Destroyed;
}

} // namespace

KXVideoScreenLayoutManager::KXVideoScreenLayoutManager()
{
    for (const LayoutSpec &spec : kLayouts) {
        auto *layout = new KXVideoScreenLayout(spec.rows, spec.cols, this);
        for (const Merge &merge : spec.merges)
            layout->expandCell(merge.row, merge.col, merge.span);
        m_layouts.append(layout);
    }
}

KXVideoScreenLayoutManager *KXVideoScreenLayoutManager::instance()
{
    if (g_state == ManagerState::Alive)
        return g_manager;
    std::lock_guard<std::mutex> lock(g_managerMutex);
    // Tested again under the lock, since another thread may have built the manager while this one
    // waited.
    if (g_state == ManagerState::NotCreated) {
        g_manager = new KXVideoScreenLayoutManager;
        // Set after the pointer, because the unlocked path above returns the pointer as soon as it
        // sees Alive.
        g_state = ManagerState::Alive;
        std::atexit(destroyManager);
    }
    return g_manager;
}
