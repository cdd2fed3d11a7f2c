#include "kxUpgrade.h"

#include <QJsonDocument>

#include <limits>

namespace {
const QString kFtpInfoType = QStringLiteral("getFtpUpgradeInfo");
}

kxUpgrade::kxUpgrade(QObject *parent) : QObject(parent) {}

kxUpgrade::~kxUpgrade() = default;

QJsonObject kxUpgrade::createData(const QString &answer)
{
    int status = 0;
    const QJsonValue value = QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("status"));
    // Only a whole number in the 32-bit range counts; anything else offers nothing.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)) &&
            number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
            status = static_cast<int>(number);
    }
    m_ftpInfo = QJsonObject{{QStringLiteral("msgType"), kFtpInfoType},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("NewFtpUpgradeFile"), status}}}};
    return m_ftpInfo;
}

int kxUpgrade::analysisData(const QJsonObject &info)
{
    const QJsonValue type = info.value(QStringLiteral("msgType"));
    if (!type.isString() || type.toString() != kFtpInfoType)
        return -1;
    return info.value(QStringLiteral("data")).toObject().value(QStringLiteral("NewFtpUpgradeFile")).toInt(0);
}
