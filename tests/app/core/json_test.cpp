// The two written forms of JSON: the stored one with spaces, and the strict
// compact one other programs read back byte for byte.
#include "app/core/json.h"

#include <QVariantHash>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using app::core::json::OrderedMap;

QVariant sample()
{
    OrderedMap inner;
    inner.add(QStringLiteral("z"), 1).add(QStringLiteral("a"), QVariantList{QStringLiteral("x \"y\"\n"), 19.75, 12500.0, true, QVariant()});
    QVariantMap outer;
    outer.insert(QStringLiteral("b"), QVariant::fromValue(inner));
    outer.insert(QStringLiteral("a"), QStringLiteral("بار"));
    outer.insert(QStringLiteral("n"), qint64(-7));
    return outer;
}

TEST(JsonForms, SameValuesSpacedAndCompact)
{
    EXPECT_EQ(app::core::json::dumps(sample()),
              QStringLiteral(R"({"a": "بار", "b": {"z": 1, "a": ["x \"y\"\n", 19.75, 12500.0, true, null]}, "n": -7})"));
    EXPECT_EQ(app::core::json::dumps_compact(sample()),
              QStringLiteral(R"({"a":"بار","b":{"z":1,"a":["x \"y\"\n",19.75,12500.0,true,null]},"n":-7})"));
}

// The stored form keeps writing what it always wrote; the compact form refuses
// what standard JSON has no fixed text for.
TEST(JsonForms, CompactRefusesWhatJsonCannotCarry)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(app::core::json::dumps(std::nan("")), QStringLiteral("NaN"));
    EXPECT_EQ(app::core::json::dumps(-inf), QStringLiteral("-Infinity"));
    EXPECT_THROW(app::core::json::dumps_compact(std::nan("")), std::invalid_argument);
    EXPECT_THROW(app::core::json::dumps_compact(QVariantList{1, inf}), std::invalid_argument);
    QVariantHash hash;
    hash.insert(QStringLiteral("k"), 1);
    EXPECT_EQ(app::core::json::dumps(hash), QStringLiteral(R"({"k": 1})"));
    EXPECT_THROW(app::core::json::dumps_compact(hash), std::invalid_argument);
}

}  // namespace
