#pragma once

#include <QObject>
#include <QString>

/** One object placed on a map (one TEmapObject row): a hot spot (Type 0), a channel shown as a camera
 *  icon, or a hot region (Type 1), a link to another map. Positions are in pixels of the thumbnail
 *  navigator's 210 x 180 picture panel. A copy has no parent. Thread: any, one at a time. */
class KXEmapObject : public QObject
{
    Q_OBJECT
public:
    enum ObjectType : quint8
    {
        HotSpot = 0,
        HotRegion = 1
    };
    /** ChannelID and LinkMapID before the creator sets them. */
    static constexpr quint64 kNoId = ~quint64(0);

    explicit KXEmapObject(QObject *parent = nullptr);
    KXEmapObject(const KXEmapObject &other);
    /** Copies every field; the parent stays. */
    KXEmapObject &operator=(const KXEmapObject &other);
    ~KXEmapObject() override;

    bool isHotSpot() const { return Type == HotSpot; }
    bool isHotRegion() const { return Type == HotRegion; }

    quint64 ID = 0;         ///< row id; set on insert
    double CoordinateX = 0; ///< position on the map
    double CoordinateY = 0;
    quint8 Type = HotSpot;     ///< set by the creator
    quint64 EmapID = 0;        ///< the map the object lies on; set by the creator
    quint64 ChannelID = kNoId; ///< hot spot: the group tree's channel id; 0 when read for others
    quint64 LinkMapID = kNoId; ///< hot region: the map it leads to; 0 when read for others
    QString Name;              ///< the label under the icon
    QString ColorName = QStringLiteral("Black"); ///< the label's colour, a name Qt's colour parsing knows
    quint8 picType = 0;                          ///< hot spot icon: 0 box camera, other values dome camera
};
