// The demo build: its company file, set-up, fleet and day loop with the day's
// bills, final registration and receipts.
#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/files.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/admin/admin.h"
#include "app/services/bills/bills.h"
#include "app/services/debts/debts.h"
#include "app/services/demo/demo.h"
#include "app/services/demo/internal.h"
#include "app/services/drivers/drivers.h"

#include <QFile>
#include <QFileInfo>

namespace app::services::demo {

namespace jalali = app::core::jalali;
namespace db = app::core::db;
using app::core::db::Database;

namespace {

// Entries here and in the lists below are picked by a drawn index, so adding, removing or
// reordering them changes the company that a given seed produces.
const QStringList FIRST = {
    QStringLiteral("علی"),   QStringLiteral("محمد"),  QStringLiteral("حسین"),   QStringLiteral("رضا"),
    QStringLiteral("مهدی"),  QStringLiteral("حسن"),   QStringLiteral("جواد"),   QStringLiteral("سعید"),
    QStringLiteral("مجید"),  QStringLiteral("امیر"),  QStringLiteral("ناصر"),   QStringLiteral("کریم"),
    // The third name of the next line is the first name Behrouz, written so on purpose.
    QStringLiteral("اکبر"),  QStringLiteral("یوسف"),  QStringLiteral("بهروز"),  QStringLiteral("فرهاد"),  // text-as-typed
    QStringLiteral("داوود"), QStringLiteral("ابراهیم"), QStringLiteral("مصطفی"), QStringLiteral("هادی"),
};
const QStringList LAST = {
    QStringLiteral("احمدی"), QStringLiteral("رحیمی"), QStringLiteral("کاظمی"),   QStringLiteral("موسوی"),
    QStringLiteral("حیدری"), QStringLiteral("جعفری"), QStringLiteral("قاسمی"),   QStringLiteral("صادقی"),
    QStringLiteral("مرادی"), QStringLiteral("کریمی"), QStringLiteral("نوری"),    QStringLiteral("باقری"),
    QStringLiteral("سلیمانی"), QStringLiteral("عباسی"), QStringLiteral("طاهری"), QStringLiteral("زمانی"),
    QStringLiteral("شریفی"), QStringLiteral("رستمی"), QStringLiteral("اکبری"),   QStringLiteral("یزدانی"),
};
const QStringList DEST = {
    QStringLiteral("تهران"),  QStringLiteral("اصفهان"),   QStringLiteral("مشهد"),  QStringLiteral("تبریز"),
    QStringLiteral("شیراز"),  QStringLiteral("بندرعباس"), QStringLiteral("اهواز"), QStringLiteral("کرمانشاه"),
    QStringLiteral("قزوین"),  QStringLiteral("ارومیه"),   QStringLiteral("یزد"),   QStringLiteral("رشت"),
};
const QStringList CARGO = {
    QStringLiteral("آهن‌آلات"),    QStringLiteral("مواد غذایی"),  QStringLiteral("سیمان"),  QStringLiteral("لوازم خانگی"),
    QStringLiteral("میوه"),        QStringLiteral("کود شیمیایی"), QStringLiteral("قطعات خودرو"), QStringLiteral("پوشاک"),
};

struct Customer {
    QString name;
    QString national_id;
    QString address;
};
const QList<Customer> CUSTOMERS = {
    {QStringLiteral("بتن آماده البرز"), QStringLiteral("10320458761"),
     QStringLiteral("تهران، جاده قدیم کرج، کیلومتر ۱۲، کارخانه بتن آماده البرز")},
    {QStringLiteral("فولاد سپاهان نوین"), QStringLiteral("10260834512"),
     QStringLiteral("اصفهان، شهرک صنعتی محمودآباد، خیابان سوم، فولاد سپاهان نوین")},
    {QStringLiteral("پخش سراسری توس"), QStringLiteral("0938475621"),
     QStringLiteral("مشهد، جاده آسیایی، انبار مرکزی پخش سراسری توس")},
    {QStringLiteral("سیمان فارس نو"), QStringLiteral("10530092874"),
     QStringLiteral("شیراز، کیلومتر ۳۰ جاده شیراز به اصفهان، کارخانه سیمان فارس نو")},
    {QStringLiteral("کشت و صنعت کارون"), QStringLiteral("10860217439"),
     QStringLiteral("اهواز، منطقه صنعتی شماره ۲، مجتمع کشت و صنعت کارون")},
};

const QStringList IRAN_CODES = {QStringLiteral("18"), QStringLiteral("28"), QStringLiteral("47"),
                                QStringLiteral("79"), QStringLiteral("15")};
const QStringList VEHICLES = {QStringLiteral("تریلی"), QStringLiteral("کامیون"), QStringLiteral("ده‌چرخ"),
                              QStringLiteral("جفت")};
const QStringList BODIES = {QStringLiteral("کفی"),    QStringLiteral("بغل‌دار"), QStringLiteral("بونکر"),
                            QStringLiteral("کمپرسی"), QStringLiteral("چادری"),   QStringLiteral("تانکر")};
const QList<int> CAPACITIES = {10, 12, 15, 18, 24, 26};
// add_driver takes up to three different kinds out of a copy of this list, so it needs at least
// three entries.
const QStringList CARGO_KINDS = {QStringLiteral("فله"), QStringLiteral("پاکت"), QStringLiteral("پالت"),
                                 QStringLiteral("کیسه‌ای"), QStringLiteral("مایعات")};
const QList<qint64> FIXED_FEES = {250000, 320000, 410000};
const QStringList RECEIPT_METHODS = {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("c2c")};
const QString PLATE_LETTER = QStringLiteral("ع");
const QString ORIGIN = QStringLiteral("تهران");
// Compared with the text of jalali::weekday_name, so it must match that spelling exactly;
// otherwise Fridays would be worked like other days.
const QString FRIDAY = QStringLiteral("جمعه");
constexpr int DRIVER_COUNT = 34;

// Joins the fixed six digits, nine drawn ones and the first check digit that valid_card_no
// accepts, 16 in all. Trying check digits uses no draw, so the generator moves on by the nine
// digits alone.
QString card_number(Random& random)
{
    QString digits = QStringLiteral("603799");
    for (int i = 0; i < 9; ++i)
        digits += QString::number(random.integer(0, 9));
    for (int check = 0; check <= 9; ++check) {
        const QString candidate = digits + QString::number(check);
        if (drivers::valid_card_no(candidate))
            return candidate;
    }
    return digits + QLatin1Char('0');  // unreachable: one check digit always fits
}

// Saves one driver and keeps its id in b.drivers, from which add_bill picks, so the fleet must
// exist before any bill. The draws form one sequence: moving or dropping one changes everything
// drawn after it for the same seed.
void add_driver(Build& b)
{
    Random& r = b.random;
    QString two, three, iran;
    // Draws again until the plate is new in this build; insert answers false in `second` for a
    // repeat. drivers::save allows one current holder per plate, so a repeat would clash with an
    // earlier driver.
    for (;;) {
        two = QString::number(r.integer(11, 99));
        three = QString::number(r.integer(111, 999));
        iran = r.one_of(IRAN_CODES);
        if (b.plates.insert(two + PLATE_LETTER + three + QLatin1Char('-') + iran).second)
            break;
    }
    // Worked out for every driver, so the draws after it do not hang on the 0.85 draw.
    const QString card = card_number(r);
    QVariantMap driver;
    // The first name is drawn in its own statement because C++ does not fix the order in which the
    // operands of + are evaluated: two draws in one expression could swap between compilers.
    const QString first = r.one_of(FIRST);
    driver.insert(QStringLiteral("full_name"), first + QLatin1Char(' ') + r.one_of(LAST));
    driver.insert(QStringLiteral("mobile"), QStringLiteral("0912") + QString::number(r.integer(1000000, 9999999)));
    driver.insert(QStringLiteral("plate_two"), two);
    driver.insert(QStringLiteral("plate_letter"), PLATE_LETTER);
    driver.insert(QStringLiteral("plate_three"), three);
    driver.insert(QStringLiteral("plate_iran"), iran);
    driver.insert(QStringLiteral("vehicle_type"), r.one_of(VEHICLES));
    driver.insert(QStringLiteral("body_type"), r.one_of(BODIES));
    driver.insert(QStringLiteral("capacity_ton"), r.one_of(CAPACITIES));
    const qint64 count = r.integer(1, 3);
    // A kind taken out cannot be drawn again. With a count of 3 the index is drawn from 0 to 4,
    // then 0 to 3, then 0 to 2.
    QStringList left = CARGO_KINDS;
    QStringList kinds;
    for (qint64 i = 0; i < count; ++i)
        kinds << left.takeAt(qsizetype(r.integer(0, left.size() - 1)));
    driver.insert(QStringLiteral("cargo_kinds"), kinds.join(QLatin1Char('|')));
    driver.insert(QStringLiteral("card_no"), r.chance(0.85) ? QVariant(card) : QVariant());
    b.drivers.append(drivers::save(b.ctx, driver));
}

void add_bill(Build& b)
{
    Random& r = b.random;
    const qint64 base_freight = r.integer(25, 140) * 1000000;
    const Customer& customer = r.one_of(CUSTOMERS);
    // The base is whole millions: each share is exact.
    const qint64 insurance = base_freight * 5 / 1000;
    const qint64 fixed_fee = r.one_of(FIXED_FEES);
    const qint64 company_share = base_freight * 6 / 100;
    const qint64 terminal_share = base_freight * 9 / 100;
    // With a base of 40,000,000 and a fixed fee of 320,000, insurance is 200,000, the company
    // share 2,400,000 and the terminal share 3,600,000. The commission is then 6,520,000 and the
    // bill's freight_amount 46,520,000.
    const qint64 commission = company_share + terminal_share + insurance + fixed_fee;
    // Both chances are drawn into variables before they are joined below. With the draws inside
    // the ||, the second would be skipped whenever the first came out true, and the draws after it
    // would shift.
    const bool debtor = r.chance(0.12);
    const bool after_receipt = r.chance(0.1);
    QVariantMap bill;
    bill.insert(QStringLiteral("date"), b.day);
    bill.insert(QStringLiteral("driver_id"), r.one_of(b.drivers));
    bill.insert(QStringLiteral("freight_amount"), base_freight + commission);
    bill.insert(QStringLiteral("commission_amount"), commission);
    bill.insert(QStringLiteral("company_share"), company_share);
    bill.insert(QStringLiteral("terminal_share"), terminal_share);
    bill.insert(QStringLiteral("insurance_amount"), insurance);
    bill.insert(QStringLiteral("destination"), r.one_of(DEST));
    bill.insert(QStringLiteral("origin"), ORIGIN);
    bill.insert(QStringLiteral("cargo"), r.one_of(CARGO));
    bill.insert(QStringLiteral("receiver_name"), customer.name);
    bill.insert(QStringLiteral("receiver_national_code"), customer.national_id);
    bill.insert(QStringLiteral("address"), customer.address);
    bill.insert(QStringLiteral("weight"), r.integer(8, 28) * 1000);
    // An after-receipt bill is a debtor bill as well, so about 21% of the bills are marked here: 1
    // - 0.88 * 0.9 = 0.208.
    bill.insert(QStringLiteral("is_debtor"), debtor || after_receipt);
    bill.insert(QStringLiteral("is_after_receipt"), after_receipt);
    // A number drawn twice would be refused as a duplicate bill.
    bill.insert(QStringLiteral("bill_no"), QString::number(draw_new(r, 1000000, 9999999, b.bill_numbers)));
    bills::save(b.ctx, bill);
}

void take_receipts(Build& b)
{
    Random& r = b.random;
    const db::CompactRows due = debts::due_for_date(b.ctx, b.day);
    // The limit of four counts the debts looked at, not the receipts taken: a skipped debt uses up
    // a place, so a day brings from zero to four receipts.
    for (qsizetype i = 0; i < due.size() && i < 4; ++i) {
        if (!r.chance(0.7))
            continue;
        const qint64 remaining = due.at(i).value(QStringLiteral("remaining")).toLongLong();
        // Three times in four the whole rest is paid, otherwise half of it by integer division:
        // 1,000,001 left gives 500,000.
        const qint64 amount = r.chance(0.75) ? remaining : remaining / 2;
        const QString method = r.one_of(RECEIPT_METHODS);
        // The draws for this receipt are done by now, so a refusal does not shift the later ones.
        // Only ServiceError is swallowed; another exception ends the build.
        try {
            debts::add_payment(b.ctx, due.at(i).value(QStringLiteral("id")).toLongLong(), b.day, amount, method);
        } catch (const base::ServiceError&) {
            // A refused receipt is simply not taken.
        }
    }
}

// Removes a database file and its SQLite side files, passing over absent ones. A failed removal is
// only logged, because build calls this while handling another exception that has to reach its
// caller.
void remove_company_file(const QString& path)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
            app::core::log::get(QStringLiteral("demo")).warning(QStringLiteral("cannot remove ") + path + suffix);
}

}  // namespace

QVariantMap company_record()
{
    return {
        {QStringLiteral("name"), DEMO_COMPANY_NAME},
        {QStringLiteral("manager_name"), QStringLiteral("مهندس کامران صالحی")},
        {QStringLiteral("phone"), QStringLiteral("021-55123456")},
        {QStringLiteral("city"), QStringLiteral("تهران")},
        {QStringLiteral("address"), QStringLiteral("تهران، پایانه بار جنوب، سالن ۲، غرفه ۱۴")},
        {QStringLiteral("economic_code"), QStringLiteral("411234567891")},
    };
}

void Build::stage(int number) const
{
    check_stop();
    if (hooks.before_stage)
        hooks.before_stage(number);
}

void Build::check_stop() const
{
    if (hooks.cancelled && hooks.cancelled())
        throw Stopped();
}

void make_fleet(Build& b)
{
    for (int i = 0; i < DRIVER_COUNT; ++i)
        add_driver(b);
}

// Moves b.day itself from the first day of the period and leaves it one day past b.end. Dates are
// compared as text, so the loop needs a date form whose text order is the calendar order.
void walk_days(Build& b)
{
    const int total = b.day > b.end ? 0 : int(jalali::days_between(b.day, b.end)) + 1;
    int index = 0;
    while (b.day <= b.end) {
        b.check_stop();
        ++index;
        // Fridays get no bills, receipts or cash sheet but still reach the progress call below, so
        // index ends at total.
        if (jalali::weekday_name(b.day) != FRIDAY) {
            const qint64 count = b.random.integer(6, 14);
            for (qint64 i = 0; i < count; ++i)
                add_bill(b);
            bills::set_day_status(b.ctx, b.day, true);
            take_receipts(b);
            close_day(b);
        }
        if (b.hooks.progress)
            b.hooks.progress(index, total);
        b.day = jalali::add_days(b.day, 1);
    }
}

QString build(const QString& path, int months, quint64 seed, const Hooks& hooks)
{
    // Stage 2.
    const QString final_path = path.isEmpty() ? db::new_company_path() : path;
    // Tested outside the try block, so a file already at the final path is left as it is. The
    // cleanup below works only on the building name and its side files.
    if (QFileInfo::exists(final_path))
        throw app::config::FileSystemError("the demo company file exists already: " + final_path.toStdString());
    const QString building = final_path + BUILDING_SUFFIX;
    const QString password = app::config::demo_password();
    std::optional<Database> database;
    try {
        // Stage 3 is announced by hand, since no Build exists until the company is created and
        // logged into. The hook runs before the cancellation test here, the reverse of
        // Build::stage.
        if (hooks.before_stage)
            hooks.before_stage(3);
        if (hooks.cancelled && hooks.cancelled())
            throw Stopped();
        database.emplace(admin::create_company(building, company_record(), DEMO_USERNAME, DEMO_FULL_NAME, password));
        {
            // ctx is built on the database and b refers to ctx, so this inner block ends both
            // before the database is disposed.
            base::Context ctx(*database, admin::login(*database, DEMO_USERNAME, password));
            // Stage 1: the generator is seeded before any draw.
            Build b(ctx, seed, hooks);
            b.stage(4);
            b.stage(5);
            make_fleet(b);
            b.stage(6);
            b.current = jalali::current_year_month();
            // With months = 4 the shift is -3: if the current month is 7, the period starts on the
            // first day of month 4 and runs through months 5 and 6 up to today. With months = 1 it
            // covers the current month alone.
            b.first = jalali::shift_month(b.current.year, b.current.month, -(months - 1));
            b.day = jalali::month_range(b.first.year, b.first.month).first;
            b.end = jalali::today();
            b.stage(7);
            walk_days(b);
            b.stage(8);
            book_costs(b);
            b.stage(9);
            hire_staff(b);
            b.stage(10);
            pay_staff(b);
            b.stage(11);
            add_partners(b);
            b.stage(12);
            pay_freight(b);
            b.stage(13);
            database->set_setting(QStringLiteral("tour_done"), QStringLiteral("1"));
            // The password is known to everyone who saw the demo: the first login
            // replaces it.
            admin::save_user(ctx,
                             {{QStringLiteral("username"), DEMO_USERNAME},
                              {QStringLiteral("full_name"), DEMO_FULL_NAME},
                              {QStringLiteral("role"), QStringLiteral("admin")},
                              {QStringLiteral("password"), password}},
                             ctx.session->user_id);
            b.stage(14);
        }
        // The database is let go before its file is renamed, which Windows can refuse for an open
        // file. The reset leaves the optional empty, so a failed rename does not dispose it a
        // second time in the handler.
        database->dispose();
        database.reset();
        // QFile::rename does not overwrite: if a file took the final name during the build, this
        // fails and the finished company is removed.
        if (!QFile::rename(building, final_path))
            throw app::config::FileSystemError("cannot rename the demo company to " + final_path.toStdString());
        remove_company_file(building);
    } catch (...) {
        // An error while disposing is swallowed so that it does not replace the first exception,
        // which the bare throw below passes on with its own type.
        if (database) {
            try {
                database->dispose();
            } catch (...) {
            }
        }
        remove_company_file(building);
        throw;
    }
    return final_path;
}

}  // namespace app::services::demo
