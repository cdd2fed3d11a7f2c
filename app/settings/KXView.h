#pragma once

#include <QMap>
#include <QObject>
#include <QString>

/** One cell of a saved view: the channel shown (a TGroupChannel id) and its stream. */
struct ViewChInfo
{
    quint64 m_nChID = 0;
    quint64 m_nStream = 0; ///< 0 main, 1 sub, 2 mobile stream
};

/** A saved view: a named split-screen layout with a channel and a stream per cell (rows of TView and
 *  TViewChannel). */
class KXView : public QObject
{
    Q_OBJECT
public:
    explicit KXView(QObject *parent = nullptr);
    /** Copies all six fields; the copy has no parent. */
    KXView(const KXView &other);
    KXView &operator=(const KXView &other);
    ~KXView() override;

    int m_nScreenIndex = 0;
    qint64 m_nID = 0;
    QString m_strName;
    QMap<qint64, ViewChInfo> m_mapChannels; ///< key: the cell index in the layout
    int m_nTime = 0;                        ///< dwell time in a cruise plan's tour, in seconds
    qint64 m_nCruisePlanID = -1;            ///< -1 for a plain view of no cruise plan
};
