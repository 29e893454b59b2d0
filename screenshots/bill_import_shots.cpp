// Renders the bill import window with an EBL export loaded, the opening
// preview, the plate warnings and a bill's details with its EBL extras, in the
// default theme at 100% or 150% (whose files end in "_150").
// `bill_import_narrow`, run on a screen 800 by 800 at the run's scale: the
// window with the file loaded and the opening preview, in every run.

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/bills/bills.h"
#include "app/ui/pages/imports/bill_import_dialog.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace D = app::ui::pages::bill_import_dialog;
namespace bi = app::services::bill_import;

namespace {

// Runs one small EBL export through the import service and its dialogs, and saves a picture of
// each. ImportScene gives each run a new database with the file beside it. The full run previews
// the file for its column mapping, imports the first bill alone, then hands the same mapping to
// the opening preview; the narrow run imports nothing. The rows differ in their gaps: the third
// has no national code, the fourth no bill number, plate or weight and zero amounts, and the last
// line is a total, not a bill.
const char* const EBL =
    "ردیف,تاریخ صدور,شماره بارنامه,نام و نام خانوادگی راننده,کد ملی راننده,موبایل راننده,شماره پلاک,سریال پلاک,"  // text-as-typed
    "مبدا,شهر مقصد,نام گیرنده,نوع کالا,وزن بار,کرایه کل,جمع پرداختی راننده,حق پایانه,نوع ناوگان,شناسه سامانه\n"  // text-as-typed
    "1,1403/05/10,1403-118200,علی رضایی,0012345678,09121234567,31ع748,18,تهران,اصفهان,سیمان سپاهان,سیمان فله‌ای,"  // text-as-typed
    "25300,185000000,152000000,1200000,تریلی کفی,EBL-77120\n"  // text-as-typed
    "2,1403/05/10,1403-118201,حسن کریمی,0023456789,09351112233,45ب219,22,تهران,شیراز,فولاد مبارکه,میلگرد,"  // text-as-typed
    "24000,210000000,170000000,1200000,تریلی,EBL-77121\n"  // text-as-typed
    "3,1403/05/11,1403-118202,رضا احمدی,,09129998877,12ج845,10,کرج,مشهد,کاشی ایرانا,کاشی کیسه‌ای,"  // text-as-typed
    "18000,160000000,131000000,1000000,ده‌چرخ,EBL-77122\n"  // text-as-typed
    "4,1403/05/11,,مهدی نوری,,,,,تهران,قم,,گچ,,0,0,,,EBL-77123\n"  // text-as-typed
    "5,1403/05/12,1403-118204,علی رضایی,0012345678,09121234567,31ع748,18,تهران,یزد,سیمان سپاهان,سیمان فله‌ای,"  // text-as-typed
    "26100,175000000,143000000,1200000,تریلی کفی,EBL-77124\n"
    ",,,,,,,,,,,,,جمع کل,,,,\n";

// Waits before it grabs, so a caller can call it straight after show() or load(). `name` comes
// without its extension.
void save(QWidget* w, const QString& folder, const QString& name)
{
    shots::wait(150);
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    std::printf("%s\n", qPrintable(name));
}

// The EBL export above, written into `dir`; answers its path.
QString write_export(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("EBL-export-1403-05.csv"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    // The literal's bytes go out as they stand, with nothing put before them. The destructor of
    // `f` flushes and closes the file on return, before the caller can open the path.
    f.write(QByteArray(EBL));
    return file;
}

// A new company and the sample export file beside it, in a folder of their own.
struct ImportScene {
    // The order of the members matters: `db` takes its path from `dir`, and `ctx` is built on
    // `db`. They are destroyed in reverse, so the database object is gone before its folder is
    // deleted.
    QTemporaryDir dir;
    app::core::db::Database db{dir.filePath(QStringLiteral("c.db"))};
    app::services::base::Context ctx{db, app::services::base::system_session()};
    QString file;
    ImportScene()
    {
        // `ctx` already exists here but is not used before the database has been initialized.
        db.initialize();
        file = write_export(dir);
    }
};

}  // namespace

int shots::shoot_bill_import(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app);
    const QString& folder = run.folder;
    const QString suffix = run.scaled() ? QStringLiteral("_150") : QString();

    ImportScene scene;
    QTemporaryDir& dir = scene.dir;
    app::core::db::Database& db = scene.db;
    app::services::base::Context& ctx = scene.ctx;
    const QString& file = scene.file;

    D::BillImportDialog dlg(nullptr, ctx, QStringLiteral("1403/05/10"));
    dlg.show();
    // Loads directly from the path, so no file dialog opens.
    dlg.load(file);
    save(&dlg, folder, QStringLiteral("bill_import_dialog") + suffix);

    // One bill of the file stored already, so the opening preview shows every status.
    const bi::Preview pv = bi::preview(file);
    // Headers and header row are taken over from the preview of the full file. They fit first.csv
    // too, because its first line is the same header.
    bi::RunOptions one;
    one.headers = pv.headers;
    one.header_row = pv.header_row;
    const QString first_only = dir.filePath(QStringLiteral("first.csv"));
    {
        // The block ends the life of `f`, which flushes and closes the file before bi::run reads
        // it.
        QFile f(first_only);
        f.open(QIODevice::WriteOnly);
        // The literal breaks only at its \n, not where the source lines end, so lines[0] is the
        // whole header and lines[1] the whole first bill, 1403-118200.
        const QList<QByteArray> lines = QByteArray(EBL).split('\n');
        f.write(lines[0] + '\n' + lines[1] + '\n');
    }
    const QVariantMap result = bi::run(ctx, first_only, pv.mapping, one);
    // Previews the full file and not first.csv, and only after the run: 1403-118200 is stored by
    // now, while the later bills are not. In the other order the new company would hold none of
    // them.
    const QVariantMap opening = bi::preview_opening(ctx, file, pv.mapping, QStringLiteral("1403/05/10"));
    D::OpeningPreviewDialog opening_dialog(nullptr, opening);
    opening_dialog.show();
    save(&opening_dialog, folder, QStringLiteral("bill_import_opening_preview") + suffix);

    // Written by hand instead of taken from `result`, so the dialog shows three kinds of
    // confidence whatever the import found. `row` counts the lines of the file with the header as
    // 1: bill 1403-118201 is the second bill and so row 3, and 1403-118204, the fifth, is row 6.
    const QVariantList warnings = {
        QVariantMap{{"row", 3}, {"bill_no", "1403-118201"}, {"plate", QStringLiteral("ایران 22 - 219 ب 45")},
                    {"name", QStringLiteral("حسن کریمی")}, {"matched", QStringLiteral("حسن کریمی")},
                    {"confidence", "completion"}, {"note", QStringLiteral("کد ایران پلاک از روی فایل تکمیل شد.")}},
        QVariantMap{{"row", 4}, {"bill_no", "1403-118202"}, {"plate", QStringLiteral("ایران 10 - 845 ج 12")},
                    {"name", QStringLiteral("رضا احمدی")}, {"matched", QVariant()}, {"confidence", "handover"},
                    {"note", QStringLiteral("این پلاک به نام راننده دیگری ثبت بود؛ پرونده تازه ساخته شد.")}},
        QVariantMap{{"row", 6}, {"bill_no", "1403-118204"}, {"plate", QStringLiteral("ایران 18 - 748 ع 31")},
                    {"name", QStringLiteral("علی رضایی")}, {"matched", QStringLiteral("علی رضائی")},
                    {"confidence", "weak"}, {"note", QStringLiteral("نام راننده کمی با پرونده فرق دارد.")}}};
    D::PlateWarningsDialog warnings_dialog(nullptr, warnings);
    warnings_dialog.show();
    save(&warnings_dialog, folder, QStringLiteral("bill_import_plate_warnings") + suffix);

    const auto stored = db.fetchone(QStringLiteral("SELECT id FROM bills ORDER BY id LIMIT 1"));
    // The details need a stored bill. If the import added none, this picture is left out and the
    // run goes on.
    if (stored && result.value(QStringLiteral("added")).toInt() > 0) {
        D::BillDetailsDialog details(nullptr, ctx, stored->value(QStringLiteral("id")).toLongLong());
        details.show();
        save(&details, folder, QStringLiteral("bill_details_extras") + suffix);
    }
    return 0;
}

int shots::shoot_bill_import_narrow(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app, run.theme);
    // Theme and scale are both in the name, so runs that write into one folder do not overwrite
    // each other's pictures.
    const QString suffix = QStringLiteral("-%1_%2").arg(run.theme).arg(run.scale);
    ImportScene scene;
    D::BillImportDialog dlg(nullptr, scene.ctx, QStringLiteral("1403/05/10"));
    dlg.show();
    dlg.load(scene.file);
    save(&dlg, run.folder, QStringLiteral("bill-import-narrow") + suffix);
    // Nothing was imported into this scene, so the opening preview compares the file with a
    // company that has no bills yet.
    const bi::Preview pv = bi::preview(scene.file);
    D::OpeningPreviewDialog opening(nullptr,
                                    bi::preview_opening(scene.ctx, scene.file, pv.mapping, QStringLiteral("1403/05/10")));
    opening.show();
    save(&opening, run.folder, QStringLiteral("bill-import-narrow-opening") + suffix);
    return 0;
}
