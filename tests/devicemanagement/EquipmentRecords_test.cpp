// The LAN search rows: the numeric address order and the row comparators, strict enough for std::sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "devicemanagement/KXEquipment.h"

namespace {

// Checks the ordering functions of KXEquipment directly, with no model or view. IpSort is fed
// pairs of address texts, while AscendingtoData and DescendingtoData get whole rows and pick the
// field to compare by the static KXEquipment::Sortline. Since that key outlives a test, this scope
// object sets it and puts the earlier value back when it goes. The pair tests pin a strict order,
// in which equal keys put neither row first, and the last test depends on it by sorting 200 rows
// that hold just two addresses.
class SortlineScope
{
public:
    // The initialiser list reads the old key before the body overwrites it, so the destructor can
    // restore it.
    explicit SortlineScope(int key) : m_saved(KXEquipment::Sortline) { KXEquipment::Sortline = key; }
    ~SortlineScope() { KXEquipment::Sortline = m_saved; }

private:
    int m_saved;
};

TEST(EquipmentRecords, AddressesCompareByTheirNumbers)
{
    struct Case
    {
        const char *why;
        const char *a, *b;
        bool ascending, descending; // a before b
    };
    const Case cases[] = {
        {"last part as a number", "10.0.0.9", "10.0.0.10", true, false},
        {"first part decides", "9.1.1.1", "10.0.0.0", true, false},
        {"third part decides", "10.0.2.0", "10.0.10.0", true, false},
        {"equal: neither first", "10.0.0.1", "10.0.0.1", false, false},
        {"a part that is no number counts as 0", "10.0.x.1", "10.0.0.1", false, false},
        {"missing parts count as 0", "10.0", "10.0.0.1", true, false},
        {"empty against an address", "", "1.0.0.0", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString a = QLatin1String(c.a), b = QLatin1String(c.b);
        EXPECT_EQ(KXEquipment::IpSort(a, b, true, 0), c.ascending);
        EXPECT_EQ(KXEquipment::IpSort(a, b, false, 0), c.descending);
        // The mirror: whichever goes first in one order goes last in the other.
        EXPECT_EQ(KXEquipment::IpSort(b, a, true, 0), c.descending);
    }
}

TEST(EquipmentRecords, RowComparatorsFollowTheSortKey)
{
    struct Row
    {
        const char *name;
        const char *ip;
        quint8 added;
    };
    struct Case
    {
        const char *why;
        int key;
        Row a, b;
        bool ascending, descending;
    };
    const Case cases[] = {
        {"names by code unit", KXEquipment::kSortName, {"Zed", "", 0}, {"alpha", "", 0}, true, false},
        {"equal names", KXEquipment::kSortName, {"Cam", "1.1.1.1", 0}, {"Cam", "2.2.2.2", 1}, false, false},
        {"addresses", KXEquipment::kSortAddress, {"b", "10.0.0.9", 0}, {"a", "10.0.0.10", 0}, true, false},
        {"equal addresses",
         KXEquipment::kSortAddress,
         {"b", "10.0.0.9", 0},
         {"a", "10.0.0.9", 0},
         false,
         false},
        {"not added first going up", KXEquipment::kSortAdded, {"z", "", 0}, {"a", "", 1}, true, false},
        {"equal added state: by name", KXEquipment::kSortAdded, {"a", "", 1}, {"b", "", 1}, true, false},
        {"unknown key sorts by name", 5, {"a", "9.9.9.9", 0}, {"b", "1.1.1.1", 0}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Needs a name: an unnamed temporary would restore the old key before the comparators run.
        SortlineScope key(c.key);
        KXEquipment a, b;
        a.m_name = QLatin1String(c.a.name);
        a.m_ip = QLatin1String(c.a.ip);
        a.m_addStatus = c.a.added;
        b.m_name = QLatin1String(c.b.name);
        b.m_ip = QLatin1String(c.b.ip);
        b.m_addStatus = c.b.added;
        EXPECT_EQ(KXEquipment::AscendingtoData(&a, &b), c.ascending);
        EXPECT_EQ(KXEquipment::DescendingtoData(&a, &b), c.descending);
    }
}

// Many equal keys in a list longer than std::sort's insertion threshold: a comparator that says "before"
// for equal keys lets the partition run past the range (the sanitizer catches that).
TEST(EquipmentRecords, SortingManyEqualAddressesStaysInTheList)
{
    SortlineScope key(KXEquipment::kSortAddress);
    // owned keeps the rows alive while std::sort moves only the plain pointers in rows.
    std::vector<std::unique_ptr<KXEquipment>> owned;
    std::vector<KXEquipment *> rows;
    for (int i = 0; i < 200; ++i) {
        owned.push_back(std::make_unique<KXEquipment>());
        owned.back()->m_ip = i % 3 == 0 ? QStringLiteral("10.0.0.10") : QStringLiteral("10.0.0.9");
        rows.push_back(owned.back().get());
    }
    std::sort(rows.begin(), rows.end(), &KXEquipment::AscendingtoData);
    const auto firstTen = std::find_if(
        rows.begin(), rows.end(), [](const KXEquipment *r) { return r->m_ip == QLatin1String("10.0.0.10"); });
    EXPECT_EQ(firstTen - rows.begin(), 133);
    EXPECT_TRUE(std::all_of(firstTen, rows.end(),
                            [](const KXEquipment *r) { return r->m_ip == QLatin1String("10.0.0.10"); }));
    std::sort(rows.begin(), rows.end(), &KXEquipment::DescendingtoData);
    EXPECT_EQ(rows.front()->m_ip, QStringLiteral("10.0.0.10"));
    EXPECT_EQ(rows.back()->m_ip, QStringLiteral("10.0.0.9"));
}

} // namespace
