// A live cell of the device model's tests: notes what it is told, in a list that cells may share.
#pragma once

#include <QString>
#include <QStringList>

#include "devices/KXLiveCell.h"

namespace kxdev_test {

/** Notes each call as "<name>:start", "<name>:lost(<0|1>)", "<name>:pic(<code>,<on>)" or "<name>:stop(<0|1>)"
 *  in calls. */
class RecordingCell : public KXLiveCell
{
public:
    explicit RecordingCell(QString name = QStringLiteral("cell")) : m_name(std::move(name)), m_calls(&m_own)
    {}
    RecordingCell(QString name, QStringList &calls) : m_name(std::move(name)), m_calls(&calls) {}

    void startPreview() override { note(QStringLiteral("start")); }
    void videoLostForVideoScreen(bool lost) override { note(QStringLiteral("lost(%1)").arg(int(lost))); }
    void updatePreviewPic(int code, int on) override { note(QStringLiteral("pic(%1,%2)").arg(code).arg(on)); }
    void stopVideo(bool pause) override { note(QStringLiteral("stop(%1)").arg(int(pause))); }

    /** How many times the cell was asked to open its stream again. */
    int starts() const { return m_calls->count(m_name + QStringLiteral(":start")); }
    const QStringList &calls() const { return *m_calls; }

private:
    void note(const QString &call) { *m_calls << m_name + QLatin1Char(':') + call; }

    QString m_name;
    QStringList m_own;
    QStringList *m_calls;
};

} // namespace kxdev_test
