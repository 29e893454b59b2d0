// The compact result answers the same rows as the map form.
#include "app/core/db/db.h"
#include "support/temp_env.h"

#include <limits>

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

namespace {

// Edge values down a long result: Persian and Latin texts, empty texts and
// nulls, long notes, a column whose texts repeat (stored once) beside one whose
// texts never do (past the trial that stops looking for repeats), integers at
// their limits, reals, blobs and the extra columns asked for.
TEST_F(Compact, BlockAnswersEveryCellAsTheMapForm)
{
    db.write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE e (id INTEGER PRIMARY KEY, place TEXT, note TEXT, n BIGINT, r FLOAT, d BLOB)"));
        const QStringList places {QStringLiteral("تهران"), QStringLiteral("Bandar Abbas"), QString(), QStringLiteral("قم ۱۲")};
        for (int i = 0; i < 700; ++i) {
            QVariantMap row {{QStringLiteral("place"), i % 7 == 6 ? QVariant() : QVariant(places[i % 4])},
                             {QStringLiteral("note"), i % 5 == 0 ? QVariant(QString())
                                                      : QVariant(QStringLiteral("یادداشت %1 note ").arg(i).repeated(1 + i % 9))},
                             {QStringLiteral("n"), i == 1 ? QVariant(std::numeric_limits<qint64>::min())
                                                   : i == 2 ? QVariant(std::numeric_limits<qint64>::max())
                                                            : i % 3 == 0 ? QVariant() : QVariant(qint64(i) * 1000000)},
                             {QStringLiteral("r"), i % 4 == 0 ? QVariant() : QVariant(i / 8.0)},
                             {QStringLiteral("d"), i % 6 == 0   ? QVariant(QByteArray("\x00\x01", 2))
                                                   : i % 6 == 3 ? QVariant(QByteArray(""))
                                                                : QVariant()}};
            c.execute(QStringLiteral("INSERT INTO e (place, note, n, r, d) VALUES (:place, :note, :n, :r, :d)"), row);
        }
    });
    const QString sql = QStringLiteral("SELECT e.*, a.name, e.place AS again FROM e LEFT JOIN a ON a.id = e.id % 4 ORDER BY e.id");
    const Rows maps = db.fetchall(sql);
    const CompactRows compact = db.fetch_compact(sql, {}, {QStringLiteral("plate"), QStringLiteral("id")});
    ASSERT_EQ(compact.size(), 700);
    ASSERT_EQ(compact.size(), maps.size());
    const ResultBlock* block = compact.first().block();
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < maps.size(); ++i) {
        EXPECT_EQ(compact[i].block(), block);
        QVariantMap expected = maps[i];
        expected.insert(QStringLiteral("plate"), QVariant());
        ASSERT_EQ(compact[i].to_map(), expected) << "row " << i;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant v = compact[i].value(it.key());
            EXPECT_EQ(v.typeId(), it.value().typeId()) << it.key().toStdString() << " row " << i;
            EXPECT_EQ(v.isNull(), it.value().isNull()) << it.key().toStdString() << " row " << i;
            // An empty text stays an empty text, not a null one; an empty blob stays null.
            EXPECT_EQ(v.toString().isNull(), it.value().toString().isNull()) << it.key().toStdString() << " row " << i;
            EXPECT_EQ(v.toByteArray().isNull(), it.value().toByteArray().isNull()) << it.key().toStdString();
        }
    }
    // A repeated short text is stored once: its cells share one key.
    const int place = compact.first().columns()->position(QStringLiteral("place"));
    EXPECT_EQ(block->cell_key(0, place), block->cell_key(4, place));
    EXPECT_NE(block->cell_key(0, place), block->cell_key(1, place));
}

// A value written to one row is that row's alone: the block, another list
// holding the same rows and the other rows keep theirs; a list is written in
// place only while it is the block's one holder.
TEST_F(Compact, WritingToARowLeavesOtherHoldersAsTheyWere)
{
    CompactRows rows = db.fetch_compact(QStringLiteral("SELECT id, name, amount FROM a ORDER BY id"));
    const CompactRows kept = rows;
    EXPECT_EQ(only_block(rows), nullptr);  // `kept` holds the same rows
    rows[0].set(1, QStringLiteral("تازه"));
    rows[1].insert(QStringLiteral("amount"), 5);
    EXPECT_EQ(rows[0].value(QStringLiteral("name")), QVariant(QStringLiteral("تازه")));
    EXPECT_EQ(rows[1].value(QStringLiteral("amount")), QVariant(5));
    EXPECT_EQ(kept[0].value(QStringLiteral("name")), QVariant(QStringLiteral("بارنامه")));
    EXPECT_TRUE(kept[1].value(QStringLiteral("amount")).isNull());
    EXPECT_EQ(rows[0].block(), nullptr);  // read over its own values now
    EXPECT_EQ(rows[2].block(), kept[2].block());

    CompactRows alone = db.fetch_compact(QStringLiteral("SELECT id, name, amount FROM a ORDER BY id"));
    ResultBlock* block = only_block(alone);
    ASSERT_NE(block, nullptr);
    RowsWriter write(alone);
    RowsWriter::Text label {QStringLiteral("برچسب")};
    for (CompactRow& row : alone)
        write.set(row, 1, label);
    write.set(alone[2], 2, QVariant(true));
    EXPECT_EQ(alone[0].block(), block);
    EXPECT_EQ(alone[1].value(QStringLiteral("name")), QVariant(QStringLiteral("برچسب")));
    EXPECT_EQ(alone[2].value(QStringLiteral("amount")), QVariant(true));
    // A copied-out row keeps the block from being written in place.
    const CompactRow out = alone[0];
    EXPECT_EQ(only_block(alone), nullptr);
    RowsWriter(alone).set(alone[0], 1, QStringLiteral("دیگر"));
    EXPECT_EQ(out.value(QStringLiteral("name")), QVariant(QStringLiteral("برچسب")));
    EXPECT_EQ(alone[0].value(QStringLiteral("name")), QVariant(QStringLiteral("دیگر")));

    // Widening the block's one holder widens the block; widening a shared one, the rows.
    CompactRows wide = db.fetch_compact(QStringLiteral("SELECT id, name FROM a ORDER BY id"));
    widen(wide, {QStringLiteral("plate")});
    EXPECT_NE(wide[1].block(), nullptr);
    EXPECT_EQ(wide[1].keys(), (QStringList {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("plate")}));
    EXPECT_EQ(wide[2].value(QStringLiteral("name")), QVariant(QStringLiteral("بارنامه")));
    const CompactRows before = wide;
    widen(wide, {QStringLiteral("more")});
    EXPECT_TRUE(wide[0].contains(QStringLiteral("more")));
    EXPECT_FALSE(before[0].contains(QStringLiteral("more")));
}

}  // namespace
