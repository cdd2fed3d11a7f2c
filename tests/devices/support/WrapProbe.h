#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QString>

#include <memory>
#include <vector>

#include "devices/KXDevParamWrap.h"

namespace kxdev_test {

/** The device reports written by tests/devices/reports/make_reports.py, by name (without ".bin"). The
 *  script runs once per process into a temporary folder. */
const QMap<QString, QByteArray> &reportFixtures();

QJsonObject jsonObject(const char *text);

/** "'<talk mode text>' <mode number>" of channel ch (the number -7 when the query leaves it). */
QString talkMode(const KXDevParamWrap &w, qint64 ch);

/** Every signal of one wrapper, caught by one QSignalSpy each. */
class WrapSignals
{
public:
    explicit WrapSignals(KXDevParamWrap *wrap);
    /** Emissions as "name(arg,arg)" joined by spaces, signal by signal in declaration order. */
    QString text() const;
    /** Emissions of one signal. */
    int count(const char *name) const;
    void clear();

private:
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

/** "c<ch> <state>:<stateBytes digits>" plus non-zero abilities, protocol, flag, name and alarm time of the
 *  records listed, joined by "; ". */
QString recordsText(const KXDevParamWrap &wrap, const std::vector<int> &channels);

} // namespace kxdev_test
