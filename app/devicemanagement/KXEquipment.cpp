#include "KXEquipment.h"

#include <QStringList>

namespace {

constexpr int kEquipmentRecordType = 1;
constexpr int kLastAddressPart = 3;

// Dotted part number `section` of an address as a decimal number; 0 when it is missing or not a number.
int addressPart(const QString &address, int section)
{
    return address.section(QLatin1Char('.'), section, section).toInt();
}

// -1, 0 or 1 as a's key compares with b's; equal keys answer 0, so both orders can say "not before".
template <typename T> int compareKeys(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareRows(const KXEquipment *a, const KXEquipment *b)
{
    switch (KXEquipment::Sortline) {
    case KXEquipment::kSortAddress:
        return KXEquipment::IpSort(a->m_ip, b->m_ip, true) ? -1 : (KXEquipment::IpSort(b->m_ip, a->m_ip, true) ? 1 : 0);
    case KXEquipment::kSortAdded:
        if (const int c = compareKeys(a->m_addStatus != 0, b->m_addStatus != 0))
            return c;
        return compareKeys(a->m_name, b->m_name);
    default:
        return compareKeys(a->m_name, b->m_name);
    }
}

} // namespace

int KXEquipment::Sortline = KXEquipment::kSortName;

KXEquipment::KXEquipment(KXModel_Base *parent) : KXModel_Base(kEquipmentRecordType, parent) {}

bool KXEquipment::IpSort(const QString &a, const QString &b, bool ascending, int section)
{
    for (int part = section; part <= kLastAddressPart; ++part) {
        const int x = addressPart(a, part);
        const int y = addressPart(b, part);
        if (x != y)
            return ascending ? x < y : x > y;
    }
    return false;
}

bool KXEquipment::AscendingtoData(const KXEquipment *a, const KXEquipment *b)
{
    return compareRows(a, b) < 0;
}

bool KXEquipment::DescendingtoData(const KXEquipment *a, const KXEquipment *b)
{
    return compareRows(a, b) > 0;
}
