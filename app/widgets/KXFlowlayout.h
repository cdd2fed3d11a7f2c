#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

/** A layout that places its items left to right at their size hints and starts a new row when the next item
 *  would cross the right edge. Items are never stretched or aligned within a row. A negative margin leaves
 *  the margins to the style; a negative spacing is taken from the parent's style, or from the items'.
 *  Thread: GUI thread. */
class KXFlowlayout : public QLayout
{
public:
    explicit KXFlowlayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    /** Deletes the items still held. */
    ~KXFlowlayout() override;

    void addItem(QLayoutItem *item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    int horizontalSpacing() const;
    int verticalSpacing() const;

private:
    /** Places the items in rect (moving them unless testOnly); returns the height used. */
    int doLayout(const QRect &rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric pm) const;
    int gap(QLayoutItem *item, int stored, QStyle::PixelMetric pm, Qt::Orientation orientation) const;

    QList<QLayoutItem *> m_items;
    int m_hSpace;
    int m_vSpace;
};
