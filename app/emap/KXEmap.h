#pragma once

#include <QObject>
#include <QString>

/** One electronic map: a picture and the view of it the map editor saved last (one TEmap row).
 *  The view rectangle is measured in pixels of the thumbnail navigator's 210 x 180 picture panel, which
 *  stands for the whole map picture. A copy has no parent. Thread: any, one at a time. */
class KXEmap : public QObject
{
    Q_OBJECT
public:
    explicit KXEmap(QObject *parent = nullptr);
    KXEmap(const QString &name, const QString &path, QObject *parent = nullptr);
    KXEmap(const KXEmap &other);
    /** Copies every field; the parent stays. */
    KXEmap &operator=(const KXEmap &other);
    ~KXEmap() override;

    quint64 ID = 0;         ///< row id; 0 until the row is inserted
    QString Name;           ///< shown on the map's tile; unique among the maps
    QString Path;           ///< full path of the map picture's copy in the "E-Map" folder
    double ZoomRate = 0;    ///< the editor's zoom when the view was saved; 0: never saved
    double CoordinateX = 0; ///< left edge of the saved view
    double CoordinateY = 0; ///< top edge of the saved view
    double Width = 0;       ///< width of the saved view
    double Height = 0;      ///< height of the saved view
};
