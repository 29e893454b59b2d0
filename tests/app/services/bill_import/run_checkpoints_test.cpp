// The long import runs checkpoint the log once, when they end: their rows'
// transactions take the raised threshold, and however the run ends (finished,
// stopped, failed) the connections have theirs again and the log is empty.
#include "app/core/db/checkpoints.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/bills/fixture.h"
#include "app/services/debt_import/debt_import.h"
#include "app/services/sheet_files.h"
#include "support/checkpoints.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

using namespace bills_testing;
namespace bi = app::services::bill_import;
namespace debt_import = app::services::debt_import;

// The numeric values index `stored` in BillImportRun (Finished 0, Stopped 1, Failed 2), so a
// reordered or added end needs that array changed with it.
enum class RunEnd { Finished, Stopped, Failed };

class ImportCheckpoints : public CompanyTest, public ::testing::WithParamInterface<RunEnd> {
protected:
    int write_threshold() { return testing_support::write_threshold(db); }
    QList<int> pooled_thresholds() { return testing_support::pooled_thresholds(db); }
    // The size comes from the file system, which gives 0 for an absent log as well as for an
    // emptied one.
    qint64 wal_bytes() const { return QFileInfo(db.path() + QStringLiteral("-wal")).size(); }
    // SQLite counts its checkpoint threshold in pages, so the byte limit is divided by the
    // database's own page size; the integer division drops any remainder.
    int raised() { return int(app::core::db::DEFERRED_WAL_BYTES / count("PRAGMA page_size")); }
    QString csv(const QString& name, const QList<QStringList>& rows)
    {
        const QString path = company.env.root() + QLatin1Char('/') + name;
        sheet_files::write_csv(path, rows);
        return path;
    }
};

TEST_P(ImportCheckpoints, BillImportRun)
{
    QList<QStringList> rows {{"تاریخ", "شماره بارنامه", "نام راننده", "پلاک", "کرایه کل", "سهم راننده"}};
    for (int i = 0; i < 12; ++i)
        rows.append({"1403/05/10", QString::number(700 + i), "علی", "31ع74818", "10000000", "8000000"});
    const QString path = csv(QStringLiteral("ebl.csv"), rows);
    const bi::Preview pv = bi::preview(path);
    bi::RunOptions options;
    options.headers = pv.headers;
    options.header_row = pv.header_row;
    // Filled from inside the run, it also serves as the signal for `stop`: while it is empty no
    // stop is asked for.
    QList<int> during;
    bi::RowControl control;
    // The step comes before its row is written, with `done` rows behind it: at 5 the throw leaves
    // five bills, while a stop still lets the sixth in.
    control.step = [&](int done, int) {
        if (done == 5) {
            during << write_threshold();
            if (GetParam() == RunEnd::Failed)
                throw std::runtime_error("disk failure");
        }
    };
    control.stop = [&] { return GetParam() == RunEnd::Stopped && !during.isEmpty(); };
    ASSERT_EQ(write_threshold(), 1000);
    // The log must hold something beforehand, or its size of 0 after the run would prove nothing.
    ASSERT_GT(wal_bytes(), 0);

    if (GetParam() == RunEnd::Failed)
        EXPECT_THROW(bi::run(*ctx, path, pv.mapping, options, control), std::runtime_error);
    else
        EXPECT_EQ(bi::run(*ctx, path, pv.mapping, options, control).value("stopped").toBool(),
                  GetParam() == RunEnd::Stopped);

    // One entry, since the step passes 5 once, and it shows the threshold raised while rows were
    // still being written.
    EXPECT_EQ(during, QList<int> {raised()});
    // A stop ends after the row in hand; a failure before it.
    const int stored[] = {12, 6, 5};
    EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), stored[int(GetParam())]);
    EXPECT_EQ(wal_bytes(), 0);
    EXPECT_EQ(write_threshold(), 1000);
    // A raised value left on a pooled connection would pass to whoever takes that connection next.
    EXPECT_FALSE(pooled_thresholds().contains(raised()));
}

INSTANTIATE_TEST_SUITE_P(Ends, ImportCheckpoints, ::testing::Values(RunEnd::Finished, RunEnd::Stopped, RunEnd::Failed));

// The opening-debt run commits its batch at once and checkpoints after it.
TEST_F(ImportCheckpoints, OpeningDebtRun)
{
    QList<QStringList> rows {{"تاریخ", "نام راننده", "مبلغ بدهی"}};
    for (int i = 0; i < 12; ++i)
        rows.append({"1403/05/10", "راننده " + QString::number(i), QString::number(1000000 + i)});
    const QVariantMap pv = debt_import::preview(*ctx, csv(QStringLiteral("opening.csv"), rows));
    ASSERT_GT(wal_bytes(), 0);
    EXPECT_EQ(debt_import::run(*ctx, pv.value("items").toList()).value("added").toInt(), 12);
    EXPECT_EQ(wal_bytes(), 0);
    EXPECT_EQ(write_threshold(), 1000);
    EXPECT_FALSE(pooled_thresholds().contains(raised()));
}

}  // namespace
