// SQL functions added to the database layer by the services.
#include "app/core/db/db.h"
#include "support/temp_env.h"

#include <stdexcept>

using namespace app::core::db;
using testing_support::TempEnv;

namespace {

class SqlFunctionTest : public ::testing::Test {
protected:
    TempEnv env;
    Database db{env.root() + QStringLiteral("/company.db")};
};

// A connection already in the pool before a registration knows the function
// afterwards, for reads and inside a write; a second registration replaces the first.
TEST_F(SqlFunctionTest, KnownOnConnectionsOpenedBeforeAndAfter)
{
    db.scalar(QStringLiteral("SELECT 1"));  // leaves one idle connection in the pool
    register_sql_function(QStringLiteral("test_twice"), 1,
                          [](const QVariantList& args) { return QVariant(args.value(0).toLongLong() * 2); });
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT test_twice(21)")).toLongLong(), 42);
    db.write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO t (n) SELECT test_twice(4)"));
    });
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT n FROM t")).toLongLong(), 8);

    register_sql_function(QStringLiteral("test_twice"), 1,
                          [](const QVariantList& args) { return QVariant(args.value(0).toLongLong() * 3); });
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT test_twice(2)")).toLongLong(), 6);
    Database other(env.root() + QStringLiteral("/other.db"));
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT test_twice(5)")).toLongLong(), 15);
}

// Values cross in both directions with their SQL types; a throwing function
// fails its statement instead of the program.
TEST_F(SqlFunctionTest, ValuesAndFailures)
{
    register_sql_function(QStringLiteral("test_echo"), 1, [](const QVariantList& args) { return args.value(0); });
    register_sql_function(QStringLiteral("test_fail"), 0,
                          [](const QVariantList&) -> QVariant { throw std::runtime_error("refused"); });
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT test_echo(NULL)")).isNull());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT typeof(test_echo(7))")).toString(), QStringLiteral("integer"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT test_echo(0.5)")).toDouble(), 0.5);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT test_echo(:t)"), {{QStringLiteral("t"), QStringLiteral("بارنامه 😀")}})
                  .toString(),
              QStringLiteral("بارنامه 😀"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT typeof(test_echo(x'0001'))")).toString(), QStringLiteral("blob"));
    EXPECT_THROW(db.scalar(QStringLiteral("SELECT test_fail()")), DatabaseError);
}

}  // namespace
