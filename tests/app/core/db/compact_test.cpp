// The compact result answers the same rows as the map form.
#include "app/core/db/db.h"
#include "support/temp_env.h"

using namespace app::core::db;
using testing_support::TempEnv;

namespace {

class Compact : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.write([](Connection& c) {
            c.execute(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY, name TEXT, amount BIGINT, ratio FLOAT, data BLOB)"));
            c.execute(QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER, name TEXT)"));
            const QList<QVariantMap> rows{
                {{"n", QStringLiteral("بارنامه")}, {"m", qint64(12500000)}, {"r", 0.25}, {"d", QByteArray("\x00\xff", 2)}},
                {{"n", QVariant()}, {"m", QVariant()}, {"r", QVariant()}, {"d", QVariant()}},
                {{"n", QStringLiteral("بارنامه")}, {"m", qint64(-1)}, {"r", 1.0}, {"d", QByteArray()}},
            };
            for (const QVariantMap& r : rows)
                c.execute(QStringLiteral("INSERT INTO a (name, amount, ratio, data) VALUES (:n, :m, :r, :d)"), r);
            c.execute(QStringLiteral("INSERT INTO b (a_id, name) VALUES (1, 'x'), (1, 'y'), (3, NULL)"));
        });
    }
    TempEnv env;
    Database db{env.root() + QStringLiteral("/company.db")};
};

// Each read in both forms: values, types, nulls, blobs, repeated names in a
// join (the later column wins in both) and the empty result.
TEST_F(Compact, SameRowsAsTheMapForm)
{
    const QStringList reads{
        QStringLiteral("SELECT * FROM a ORDER BY id"),
        QStringLiteral("SELECT a.*, b.* FROM a LEFT JOIN b ON b.a_id = a.id ORDER BY a.id, b.id"),
        QStringLiteral("SELECT b.name, a.name FROM b JOIN a ON a.id = b.a_id ORDER BY b.id"),
        QStringLiteral("SELECT name, COUNT(*) AS n, SUM(amount) AS total FROM a GROUP BY name ORDER BY name"),
        QStringLiteral("SELECT * FROM a WHERE id < 0"),
    };
    for (const QString& sql : reads) {
        const Rows maps = db.fetchall(sql);
        const CompactRows compact = db.fetch_compact(sql);
        ASSERT_EQ(compact.size(), maps.size()) << sql.toStdString();
        for (int i = 0; i < maps.size(); ++i) {
            EXPECT_EQ(compact[i].to_map(), maps[i]) << sql.toStdString() << " row " << i;
            QStringList names = compact[i].keys();
            names.sort();
            EXPECT_EQ(names, maps[i].keys()) << sql.toStdString();
            for (auto it = maps[i].cbegin(); it != maps[i].cend(); ++it) {
                EXPECT_EQ(compact[i].value(it.key()), it.value()) << it.key().toStdString();
                EXPECT_EQ(compact[i].value(it.key()).typeId(), it.value().typeId()) << it.key().toStdString();
                EXPECT_EQ(compact[i].value(it.key()).isNull(), it.value().isNull()) << it.key().toStdString();
            }
            EXPECT_FALSE(compact[i].contains(QStringLiteral("missing")));
            EXPECT_EQ(compact[i].value(QStringLiteral("missing"), 7), QVariant(7));
        }
        // One index for the whole result.
        for (const CompactRow& row : compact)
            EXPECT_EQ(row.columns().get(), compact.first().columns().get());
    }
}

// A compact read steps with a larger page cache and leaves the connection's
// own size behind it, also when the statement fails.
TEST_F(Compact, LargeReadLeavesTheCacheSizeAsItWas)
{
    auto conn = db.connect();
    const int before = conn->scalar(QStringLiteral("PRAGMA cache_size")).toInt();
    ASSERT_LT(before, 0);
    EXPECT_EQ(conn->fetch_compact(QStringLiteral("SELECT * FROM a ORDER BY id")).size(), 3);
    EXPECT_EQ(conn->scalar(QStringLiteral("PRAGMA cache_size")).toInt(), before);
    EXPECT_THROW(conn->fetch_compact(QStringLiteral("SELECT * FROM missing")), DatabaseError);
    EXPECT_EQ(conn->scalar(QStringLiteral("PRAGMA cache_size")).toInt(), before);
}

// One statement read again with results of other sizes (the list is sized from
// the previous read) answers each read's own rows, and an earlier result is
// left as it was.
TEST_F(Compact, RereadOfOneStatementWithOtherSizes)
{
    auto conn = db.connect();
    const QString sql = QStringLiteral("SELECT * FROM a WHERE id >= :from ORDER BY id");
    const CompactRows all = conn->fetch_compact(sql, {{QStringLiteral("from"), 1}});
    for (const int from : {1, 4, 3, 0, 2}) {
        const Params params{{QStringLiteral("from"), from}};
        const Rows maps = conn->fetchall(sql, params);
        const CompactRows compact = conn->fetch_compact(sql, params, {QStringLiteral("plate")});
        ASSERT_EQ(compact.size(), maps.size()) << from;
        for (int i = 0; i < maps.size(); ++i) {
            QVariantMap expected = maps[i];
            expected.insert(QStringLiteral("plate"), QVariant());
            EXPECT_EQ(compact[i].to_map(), expected) << from << " row " << i;
        }
    }
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].value(QStringLiteral("amount")), QVariant(qint64(-1)));
}

// A row can take a value under a name the result lacks; widening the result
// adds the names to every row through one shared index.
TEST_F(Compact, InsertAndWiden)
{
    CompactRows rows = db.fetch_compact(QStringLiteral("SELECT id, name FROM a ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    rows[0].insert(QStringLiteral("name"), QStringLiteral("تازه"));
    rows[0].insert(QStringLiteral("extra"), 5);
    EXPECT_EQ(rows[0].value(QStringLiteral("extra")), QVariant(5));
    EXPECT_FALSE(rows[1].contains(QStringLiteral("extra")));
    EXPECT_EQ(rows[2].value(QStringLiteral("name")), QVariant(QStringLiteral("بارنامه")));

    widen(rows, {QStringLiteral("plate"), QStringLiteral("id")});
    EXPECT_EQ(rows[1].columns().get(), rows[2].columns().get());
    EXPECT_EQ(rows[2].keys(), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("plate")}));
    EXPECT_TRUE(rows[2].value(QStringLiteral("plate")).isNull());
    EXPECT_EQ(rows[0].value(QStringLiteral("extra")), QVariant(5));
    EXPECT_EQ(rows[0].value(QStringLiteral("name")), QVariant(QStringLiteral("تازه")));
    EXPECT_EQ(to_maps(from_maps(to_maps(rows))), to_maps(rows));
}

}  // namespace
