// Renders the delivered tonnage windows (factory import with a matched file,
// quick tonnage, one bill's tonnage) and the opening-debt import with a
// previewed file, in the default theme at 100%.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/pages/drivers/delivery_dialog.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace dd = app::ui::pages::delivery_dialog;
namespace di = app::ui::pages::debt_import_dialog;

namespace {

// Counts PNG writes that failed in save; shoot_tonnage turns it into its exit code. Nothing resets
// it, so a failure in one call would also make a later call in the same process return 1.
int failures = 0;

// grab paints the widget as it stands at that moment, so the wait comes first. The path is printed
// whether or not the write succeeded; only the counter tells them apart.
void save(QWidget* w, const QString& folder, const QString& name)
{
    shots::wait(200);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// Stores one row in a write call of its own and returns its id, which the caller needs at once:
// the driver's id goes into the bill, and the bill's id into the row shown by the dialogs.
qint64 insert(app::core::db::Database& db, const QString& table, const QVariantMap& values)
{
    return db.write([&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
}

// Joins the lines with LF, ends the last one too, and encodes as UTF-8 without a byte order mark.
// The QFile closes as it leaves scope, so the bytes are on disk before a dialog opens the file.
void write(const QString& path, const QStringList& lines)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

}  // namespace

int shots::shoot_tonnage(const Run& run)
{
    // Set before any dialog is built, so that each one is laid out right to left from the start.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app);
    const QString& folder = run.folder;
    // Declared before the database, so it is destroyed after it: the folder is removed only once
    // the database inside it is gone.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());

    const QStringList names {QStringLiteral("رضا کریمی"), QStringLiteral("سعید نادری"), QStringLiteral("حسن مرادی"),
                             QStringLiteral("علی رستمی")};
    QList<QVariantMap> rows;
    const QString day = QStringLiteral("1403/05/10");
    // Each figure follows from the index, so the sample files below can be matched by hand. For i
    // = 2: plate number 347, bill 5102, weight 25000 - 600 = 24400, freight 50000000 - 1500000 =
    // 48500000.
    for (int i = 0; i < names.size(); ++i) {
        const QString three = QString::number(345 + i);
        // plate_key joins the plate's parts without separators in the order three digits, region,
        // letter, two digits: 345, 67, ع, 12 for the first driver. It has to agree with the four
        // separate columns beside it.
        const qint64 driver = insert(db, QStringLiteral("drivers"),
                                     {{"full_name", names[i]}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                      {"plate_three", three}, {"plate_iran", "67"}, {"plate_key", three + "67ع12"}});
        // Only the third bill already has a delivered weight; the others get an invalid QVariant,
        // so the windows show both cases.
        const QVariant delivered = i == 2 ? QVariant(24100.0) : QVariant();
        const qint64 bill = insert(db, QStringLiteral("bills"),
                                   {{"date", day}, {"bill_no", QString::number(5100 + i)}, {"driver_id", driver},
                                    {"weight", 25000 - i * 300}, {"freight_amount", 50000000 - i * 750000},
                                    {"commission_amount", 1500000}, {"delivered_weight", delivered},
                                    {"is_after_receipt", 1}});
        // Repeats the bill just stored, under the same id, and adds the driver's name and a plate
        // written for display. Change a formula here and in the insert above together, or the
        // window and the database disagree.
        rows << QVariantMap {{"id", bill}, {"date", day}, {"bill_no", QString::number(5100 + i)},
                             {"driver_name", names[i]}, {"plate", QStringLiteral("ایران 67 - ") + three + " ع 12"},
                             {"weight", 25000 - i * 300}, {"delivered_weight", delivered},
                             {"freight_amount", 50000000 - i * 750000}};
    }

    const QString factory = dir.filePath(QStringLiteral("گزارش_تحویل.csv"));
    // Plate 345 has one line. Plate 346 has two, dated a day after its bill: 12.1 + 12.6 = 24.7
    // tons, the 24700 of that bill's weight. Plate 347 repeats the 24100 already stored, 912
    // belongs to no driver inserted here, and 348 has no line at all.
    write(factory, {QStringLiteral("تاریخ حواله,شماره پلاک,تناژ تحویلی,شماره توزیع,حمل کننده"),
                    QStringLiteral("1403/05/10,345 ع 12,24/350,8801,رضا کریمی"),
                    QStringLiteral("1403/05/11,346 ع 12,12/100,8802,سعید نادری"),
                    QStringLiteral("1403/05/11,346 ع 12,12/600,8803,سعید نادری"),
                    QStringLiteral("1403/05/10,347 ع 12,24/100,8804,حسن مرادی"),
                    QStringLiteral("1403/05/10,912 ع 55,23/900,8805,ناشناس")});
    {
        dd::DeliveryImportDialog dlg(nullptr, ctx, day);
        dlg.show();
        dlg.open_file(factory);
        save(&dlg, folder, QStringLiteral("tonnage_import"));
    }
    {
        dd::QuickTonnageDialog dlg(nullptr, ctx, rows);
        dlg.show();
        // The indexes follow the order of rows. The entries show a slash as decimal mark, a dot,
        // and a word that is no number; index 2 stays untouched because that bill already has its
        // delivered weight.
        dlg.edits[0]->setText(QStringLiteral("24/920"));
        dlg.edits[1]->setText(QStringLiteral("24.6"));
        dlg.edits[3]->setText(QStringLiteral("بیست"));
        save(&dlg, folder, QStringLiteral("tonnage_quick"));
    }
    {
        dd::TonnageEditDialog dlg(nullptr, ctx, rows[0]);
        dlg.show();
        // A whole number this time, not tons with a fraction: 24350 is the same load that the
        // factory file writes as 24/350.
        dlg.tons->setText(QStringLiteral("24350"));
        save(&dlg, folder, QStringLiteral("tonnage_edit"));
    }
    const QString debts = dir.filePath(QStringLiteral("بدهی_قبلی.csv"));
    // One line for each case the preview has to show: a complete debt, the same debt twice, one
    // with neither driver nor plate, and one with a zero amount. The plates also come in two
    // notations.
    write(debts, {QStringLiteral("تاریخ,نام راننده,پلاک,مقصد,مبلغ بدهی,توضیحات"),
                  QStringLiteral("1403/01/15,رضا کریمی,ایران 67 - 345 ع 12,مشهد,12500000,کمیسیون تیرماه"),
                  QStringLiteral("1403/01/20,محمد احمدی,28 ع 373 24,تهران,8400000,کسری صندوق"),
                  QStringLiteral("1403/01/20,محمد احمدی,28 ع 373 24,تهران,8400000,کسری صندوق"),
                  QStringLiteral("1403/01/22,,,اصفهان,3000000,"),
                  QStringLiteral("1403/01/25,حسن مرادی,,,0,")});
    {
        di::DebtImportDialog dlg(nullptr, ctx);
        dlg.show();
        dlg.open_file(debts);
        save(&dlg, folder, QStringLiteral("opening_debts_import"));
    }
    return failures == 0 ? 0 : 1;
}
