#pragma once

#include <QList>

#include "widgets/Widget_DialogBase.h"

class KXEmap;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

/** The choice of the maps a map's new hot regions lead to: one row per offered map with a tick, the hot
 *  region's name and its colour. The colour cell shows the language's text and keeps the colour's English
 *  key under Qt::UserRole, which is what a hot region stores. The dialog stores nothing. Thread: GUI
 *  thread. */
class Widget_emap_addHotRegion : public Widget_DialogBase
{
    Q_OBJECT
public:
    Widget_emap_addHotRegion(KXEmap *current, const QList<KXEmap *> &maps, QWidget *parent = nullptr);
    explicit Widget_emap_addHotRegion(QWidget *parent = nullptr);
    ~Widget_emap_addHotRegion() override;

    QList<KXEmap *> getEmapList() const { return m_maps; }
    void setEmapList(const QList<KXEmap *> &maps) { m_maps = maps; }
    QTableWidget *getTableWidget() const { return m_table; }
    QPushButton *yesButton() const { return m_yes; }
    /** The colour key of row's colour cell. */
    QString colourKey(int row) const;

public slots:
    void yes();
    void cancel();
    void clickItemResponse(QTableWidgetItem *item);
    void currentItemChangedResponse(QTableWidgetItem *current, QTableWidgetItem *previous);
    void getHotRegionName(const QString &text);
    void getHotRegionColor(const QString &text);

private:
    void buildForm();
    void fillTable();

    KXEmap *m_current = nullptr;
    QList<KXEmap *> m_maps;
    QTableWidget *m_table = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_cancel = nullptr;
};
