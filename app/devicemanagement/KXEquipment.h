#pragma once

#include <QString>

#include "KXModel_Base.h"

/** One row of the LAN search results: what the results table shows, the login data entered for adding,
 *  and the added and ticked flags. Also the address order of the results and of the device list.
 *  GUI thread only. */
class KXEquipment : public KXModel_Base
{
    Q_OBJECT
public:
    /** Record type 1, every field zero or empty. */
    explicit KXEquipment(KXModel_Base *parent = nullptr);

    /** Sort keys of the row comparators (any other value sorts by name). */
    enum SortKey : int
    {
        kSortName = 1,
        kSortAddress = 2,
        kSortAdded = 8,
    };
    /** The key the comparators use; the results model sets it right before each sort. */
    static int Sortline;

    /** Whether a goes before b by the dotted address parts from part `section` on (callers pass 0); a part
     *  that is not a number counts as 0. Equal addresses give false in both orders, so std::sort may use
     *  it. */
    static bool IpSort(const QString &a, const QString &b, bool ascending, int section = 0);
    /** Whether row a goes before row b in ascending (descending) order of the Sortline key; rows with equal
     *  keys give false. */
    static bool AscendingtoData(const KXEquipment *a, const KXEquipment *b);
    static bool DescendingtoData(const KXEquipment *a, const KXEquipment *b);

    quint8 m_addStatus = 0;     ///< non-zero once the device list holds the device
    qint64 m_protocolType = 0;  ///< vendor type: 0 own devices, 1 and 2 other makers, 3 ONVIF
    quint16 m_mediaPort = 0;
    qint32 m_channelNum = 0;
    qint32 m_analogChannelNum = 0;
    quint16 m_loginType = 0;    ///< 0 by address, 1 by P2P ID
    QString m_ip;
    QString m_user;
    QString m_password;
    QString m_p2pId;            ///< empty when the device reported none or an invalid one
    QString m_name;
    QString m_mac;
    QString m_version;
    QString m_networkMode;      ///< "static", "dhcp", "pppoe" or "unknown"
    quint8 m_bChecked = 0;
};
