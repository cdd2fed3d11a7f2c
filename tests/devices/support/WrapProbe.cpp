/*
 * Turns device reports, wrapper signals and channel records into plain values and short strings
 * that a test can compare in one line. The reports come from a Python script and stay in memory
 * for the whole process. A WrapSignals object attaches its spies when built and sees only what the
 * wrapper emits afterwards; its text and counts accumulate until cleared. The record and talk-mode
 * helpers query the wrapper directly and need no spies.
 */
#include "WrapProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QProcess>
#include <QTemporaryDir>

namespace kxdev_test {

const QMap<QString, QByteArray> &reportFixtures()
{
    // The static initialiser runs on the first call only, so a failed script leaves the map empty
    // for the rest of the process; there is no second try.
    static const QMap<QString, QByteArray> reports = [] {
        QMap<QString, QByteArray> read;
        QTemporaryDir dir;
        QProcess script;
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(KX_SOURCE_DIR "/tests/devices/reports/make_reports.py"), dir.path()});
        // The wait has no time limit. It returns false when python3 cannot be started, which gives
        // the same empty map as a non-zero exit code.
        if (!script.waitForFinished(-1) || script.exitCode() != 0)
            return read;
        // Contents are read here because the temporary folder is deleted when the lambda returns.
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.bin")})) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                read.insert(name.chopped(4), file.readAll());
        }
        return read;
    }();
    return reports;
}

QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

WrapSignals::WrapSignals(KXDevParamWrap *wrap)
{
    const QMetaObject &meta = KXDevParamWrap::staticMetaObject;
    // Starting at methodOffset skips inherited methods, so QObject's own signals such as destroyed
    // get no spy.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            m_spies.emplace_back(method.name(), std::make_unique<QSignalSpy>(wrap, method));
    }
}

namespace {

QString argText(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<DateTime>()) {
        const DateTime t = value.value<DateTime>();
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                                 t.second);
    }
    // QVariant::toString gives an empty string for a JSON object, hence the compact serialisation.
    if (value.userType() == QMetaType::QJsonObject)
        return QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

// Emissions are grouped by signal, so the order between different signals is lost: a(1), b(2),
// a(3) reads "a(1) a(3) b(2)".
QString WrapSignals::text() const
{
    QStringList emissions;
    for (const auto &spy : m_spies) {
        for (const QList<QVariant> &args : *spy.second) {
            QStringList texts;
            for (const QVariant &arg : args)
                texts << argText(arg);
            emissions << QString::fromLatin1(spy.first) + QLatin1Char('(') + texts.join(QLatin1Char(',')) +
                             QLatin1Char(')');
        }
    }
    return emissions.join(QLatin1Char(' '));
}

int WrapSignals::count(const char *name) const
{
    for (const auto &spy : m_spies) {
        if (spy.first == name)
            return spy.second->count();
    }
    // A name without a spy gives -1, so a misspelt signal cannot pass for one that was not
    // emitted, which gives 0.
    return -1;
}

void WrapSignals::clear()
{
    for (const auto &spy : m_spies)
        spy.second->clear();
}

QString recordsText(const KXDevParamWrap &wrap, const std::vector<int> &channels)
{
    QStringList texts;
    for (int ch : channels) {
        const ChannelStatus *c = wrap.channel(ch);
        if (!c) {
            texts << QStringLiteral("c%1 none").arg(ch);
            continue;
        }
        QString bytes;
        for (uint8_t b : c->stateBytes)
            bytes += QString::number(b);
        QString text = QStringLiteral("c%1 %2:%3").arg(ch).arg(int(c->state)).arg(bytes);
        if (c->Abilities)
            text += QStringLiteral(" a%1").arg(c->Abilities, 0, 16);
        if (c->AbilitiesEx)
            text += QStringLiteral(" x%1").arg(c->AbilitiesEx, 0, 16);
        if (c->ProtocolType)
            text += QStringLiteral(" p%1").arg(c->ProtocolType);
        if (c->IPCDevTypeFlag)
            text += QStringLiteral(" f%1").arg(c->IPCDevTypeFlag);
        // The length is bounded by the array, so a name that fills it without a terminator is not
        // read past its end.
        const QByteArray name(c->name, int(qstrnlen(c->name, sizeof c->name)));
        // Long names shrink to their first character and byte count: 32 times A becomes 'A*32'.
        if (name.size() > 16)
            text += QStringLiteral(" '%1*%2'").arg(QChar(name.at(0))).arg(name.size());
        else if (!name.isEmpty())
            text += QStringLiteral(" '%1'").arg(QString::fromUtf8(name));
        if (c->alarmTimeText[0])
            text += QStringLiteral(" @%1").arg(QString::fromUtf8(c->alarmTimeText));
        texts << text;
    }
    return texts.join(QStringLiteral("; "));
}

QString talkMode(const KXDevParamWrap &w, qint64 ch)
{
    // The call stands in its own statement so that mode is read only after the query has had its
    // chance to set it.
    int mode = -7;
    const QString text = w.getDevTalkMode(mode, ch);
    return QStringLiteral("'%1' %2").arg(text).arg(mode);
}

} // namespace kxdev_test
