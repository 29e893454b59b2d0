// Writes a large, realistic company file: ten years of a busy freight office.
// Usage: make_big_company <path>   (an existing file at <path> is replaced)
//
// About 1,000,000 bills, 30,000 drivers with their plates, 500,000 debts with
// their receipts, a daily sheet per day, 50,000 after-receipt bills with their
// payments and offsets (those of the last 220 days, about 3,000, still pending
// on the plates of 1,000 driver files), expenses and payroll. The tables come from the schema
// and the file is opened with `initialize` at the end, as the program does.
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/drivers/drivers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>
#include <vector>

using namespace app::core;
using db::Connection;
using db::Params;

namespace {

// Fills a new database step by step through one Generator, with the driver, bill, daily sheet and
// debt rows tied together by numbers and not by queries. Days are handled as indexes into a list
// of date texts, and driver, bill, sheet and debt ids are assigned here, counting from 1, so a
// later step can work out an id that an earlier step wrote. The bills step leaves a summary of
// each bill in memory, from which the daily sheets and the debts are derived, so the totals agree.
// The random draws share one engine, so the order of steps and of draws shapes the data. Secondary
// indexes are dropped before the load and rebuilt by a second initialize at the end.
constexpr int DAYS = 3650;
constexpr int BILLS = 1000000;
constexpr int DRIVERS = 30000;
constexpr int EXTRA_DEBTS = 150000;  // besides the bills' own commission debts
constexpr int AFTER_RECEIPT_EVERY = 20;  // one bill in 20 is paid after receipt
constexpr int PENDING_AR_DAYS = 220;     // after-receipt bills of these last days are still unpaid
// DRIVERS / PENDING_AR_DRIVERS is the stride between the chosen files (30000 / 1000 = 30), so this
// must not exceed DRIVERS.
constexpr int PENDING_AR_DRIVERS = 1000;  // and carried by this many driver files
constexpr int CHUNK = 200000;            // rows per transaction

const QStringList FIRST_NAMES = QStringLiteral(
    "علی|محمد|حسین|رضا|مهدی|حسن|احمد|عباس|مصطفی|مجید|سعید|جواد|امیر|ابراهیم|اکبر|اصغر|قاسم|یوسف|کریم|ناصر|"
    "حمید|بهروز|فرهاد|داوود|مرتضی|جعفر|غلامرضا|محسن|هادی|یعقوب|ایرج|منصور|رحیم|سیامک|کاظم|نادر|بهرام|اسماعیل|موسی|صادق")  // text-as-typed
                                    .split(QLatin1Char('|'));
const QStringList LAST_NAMES = QStringLiteral(
    "محمدی|حسینی|احمدی|رضایی|کریمی|موسوی|جعفری|قاسمی|رحیمی|صادقی|حیدری|نوری|کاظمی|زارعی|عباسی|اکبری|مرادی|"
    "یوسفی|شریفی|سلیمانی|بهرامی|طاهری|نجفی|فرهادی|خسروی|رستمی|میرزایی|کرمانی|شیرازی|تبریزی|اصفهانی|یزدی|"
    "قربانی|ملکی|سعیدی|هاشمی|باقری|امیری|فتحی|جلالی|نظری|اسدی|ابراهیمی|حسن‌زاده|علیزاده|پورمحمد|دهقان|کشاورز|"
    "صالحی|توکلی|مختاری|انصاری|منصوری|سبحانی|آقایی|مهدوی|افشار|بابایی|عزیزی|کمالی")
                                   .split(QLatin1Char('|'));
const QStringList CITIES = QStringLiteral(
    "تهران|اصفهان|مشهد|تبریز|شیراز|اهواز|بندرعباس|کرمان|یزد|قزوین|اراک|همدان|کرمانشاه|رشت|ساری|زنجان|سمنان|"
    "قم|کاشان|بوشهر|بیرجند|زاهدان|سنندج|ارومیه|اردبیل|گرگان|خرم‌آباد|ایلام|شهرکرد|یاسوج")
                                .split(QLatin1Char('|'));
const QStringList CARGOES = QStringLiteral(
    "سیمان|گندم|آهن‌آلات|میلگرد|شکر|برنج|روغن|کاشی|سرامیک|گچ|آجر|تیرآهن|ورق|لوله|کود شیمیایی|جو|ذرت|"
    "کنسانتره|خاک|ماسه|پلاستیک|کاغذ|چوب|لوازم خانگی|مواد غذایی")
                                 .split(QLatin1Char('|'));
const QStringList LETTERS = QStringLiteral("ع|ب|پ|ت|ج|د|س|ص|ط|ق|ک|گ|ل|م|ن|و|ه|ی").split(QLatin1Char('|'));
const QStringList VEHICLES = QStringLiteral("تریلی|کامیون|کامیونت|جفت|تک|ده‌چرخ").split(QLatin1Char('|'));
const QStringList BODIES = QStringLiteral("کفی|بغل‌دار|چادری|کمپرسی|بونکر|تانکر|یخچالی").split(QLatin1Char('|'));
// These are stored as payment method codes. The "offset" method is missing here on purpose of use:
// debts() writes it itself, together with a ledger row.
const QStringList METHODS = QStringLiteral("cash|card|c2c|transfer").split(QLatin1Char('|'));

// An INSERT whose parameter map is built once; each row replaces the values in
// place, in the order of the column names.
class RowInsert {
public:
    // The column names serve three times: in the SQL, as placeholders, and as keys of the
    // parameter map. For columns a and b the text becomes "INSERT INTO t (a, b) VALUES (:a, :b)".
    RowInsert(const char* table, std::initializer_list<const char*> columns)
    {
        QStringList names, placeholders;
        for (const char* column : columns) {
            names << QString::fromLatin1(column);
            placeholders << QLatin1Char(':') + names.back();
        }
        // Each key is created here once and the address of its value kept, so params_ must gain no
        // keys afterwards, and a copied RowInsert would carry pointers taken from the first one's
        // map.
        for (const QString& name : names)
            slots_.push_back(&params_[name]);
        sql_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(QString::fromLatin1(table), names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    }
    // Values are matched to columns by position alone. There must be exactly as many as columns:
    // one too few leaves the previous row's value in place, one too many runs past the end of
    // slots_.
    void run(Connection& c, std::initializer_list<QVariant> values)
    {
        auto slot = slots_.begin();
        for (const QVariant& value : values)
            **slot++ = value;
        c.execute(sql_, params_);
    }

private:
    QString sql_;
    Params params_;
    // In the order of the constructor's columns, which need not be the order in which params_
    // keeps its keys.
    std::vector<QVariant*> slots_;
};

// Holds the database, the random engine and the text pools shared by the steps. Vectors indexed by
// driver or bill id have one element more than there are rows, and element 0 stays unused.
class Generator {
public:
    explicit Generator(const QString& path) : db_(path) {}

    // The order is binding: drivers need the day texts, bills need the driver names, sheets and
    // debts need the bill summaries, and offsets also need the plate keys.
    void run()
    {
        QElapsedTimer timer;
        timer.start();
        // Creates the tables, and the rows that later steps expect to find, such as the expense
        // categories read by finance().
        db_.initialize();
        // Indexes are built once after the load (the opening re-creates every
        // missing one), which is far faster than growing them row by row.
        db_.write([](Connection& c) {
            // In LIKE a bare underscore matches any character, so it is escaped to match only
            // names that start with "ix_". The names are all fetched before the first DROP changes
            // the schema.
            for (const Row& index : c.fetchall(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'ix\\_%' ESCAPE '\\'")))
                c.execute(QStringLiteral("DROP INDEX %1").arg(index.value(QStringLiteral("name")).toString()));
        });
        // The time printed for this step is that of company() alone; the initialize and the index
        // drops above are not in it.
        step(timer, "schema", [&] { company(); });
        step(timer, "days", [&] { day_texts(); });
        step(timer, "drivers", [&] { drivers(); });
        step(timer, "bills", [&] { bills(); });
        step(timer, "daily sheets", [&] { daily_sheets(); });
        step(timer, "debts, receipts, offsets", [&] { debts(); });
        step(timer, "expenses and payroll", [&] { finance(); });
        step(timer, "opening", [&] {
            db_.write([](Connection& c) { tune(c); });
            db_.initialize();
        });
        db_.dispose();
    }

private:
    // Times one step and prints it at once; the flush makes progress visible even when the output
    // goes to a pipe or a file.
    template <class F>
    void step(QElapsedTimer& timer, const char* name, F&& fn)
    {
        const qint64 start = timer.elapsed();
        fn();
        std::printf("  %-24s %6.2f s\n", name, static_cast<double>(timer.elapsed() - start) / 1000.0);
        std::fflush(stdout);
    }

    // The distribution includes both ends, hence n - 1: pick(10) gives 0 to 9. An empty list must
    // not be passed, since n = 0 would give an invalid range.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Both ends can be drawn.
    qint64 between(qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // Leading zeros are possible, which is why the result stays text.
    QString digits(int n)
    {
        QString s(n, QLatin1Char('0'));
        for (int i = 0; i < n; ++i)
            s[i] = QLatin1Char(static_cast<char>('0' + pick(10)));
        return s;
    }
    // Two 64-bit draws give 16 hex digits each, lowest four bits first. The buffer has no
    // terminating zero, so the length 32 is passed explicitly. Uniqueness rests on the randomness;
    // nothing checks for duplicates.
    QString uid()
    {
        static const char hex[] = "0123456789abcdef";
        char text[32];
        for (int half = 0; half < 2; ++half) {
            quint64 bits = rng_();
            for (int i = 0; i < 16; ++i, bits >>= 4)
                text[half * 16 + i] = hex[bits & 15];
        }
        return QString::fromLatin1(text, 32);
    }
    // The entries of times_ begin with a space, so the two parts join to text like "1394/01/01
    // 08:00:00". Both lists must have been filled by day_texts().
    QString stamp(int day) { return days_[day] + times_[pick(times_.size())]; }
    QString person() { return FIRST_NAMES[pick(FIRST_NAMES.size())] + QLatin1Char(' ') + LAST_NAMES[pick(LAST_NAMES.size())]; }

    // A large page cache, and sorting on worker threads in memory for the index builds.
    static void tune(Connection& c)
    {
        // A negative value is a size in KiB, so this is 256 MiB; a positive one would count pages.
        c.execute(QStringLiteral("PRAGMA cache_size=-262144"));
        c.execute(QStringLiteral("PRAGMA temp_store=MEMORY"));
        c.execute(QStringLiteral("PRAGMA threads=4"));
    }

    // Runs `rows` calls of `fn` in transactions of CHUNK rows.
    template <class F>
    void chunked(int rows, F&& fn)
    {
        // 1,000,000 bills take five transactions, 30,000 drivers only one; std::min shortens the
        // last. `fn` gets a row number from 0, which the callers turn into an id by adding 1 where
        // the table has one.
        for (int start = 0; start < rows; start += CHUNK) {
            db_.write([&](Connection& c) {
                // Repeated for each transaction because these settings belong to the connection
                // and are not stored in the file.
                tune(c);
                for (int i = start; i < std::min(rows, start + CHUNK); ++i)
                    fn(c, i);
            });
        }
    }

    void company()
    {
        db_.write([&](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO company (id, name, manager_name, city, phone, created_at) VALUES "
                                     "(1, 'شرکت حمل و نقل بزرگ', 'رضا محمدی', 'تهران', '021-55667788', '1394/01/01 08:00:00')"));
            const db::Table& users = db::table(QStringLiteral("users"));
            // Only "admin" gets the admin role. Later steps write created_by as the literal 2
            // without reading a user id back.
            for (const char* name : {"admin", "hesabdar", "operator1"})
                users.insert(c, {{"username", name}, {"full_name", person()}, {"password_hash", "pbkdf2_sha256$1$x$y"},
                                 {"role", QString::fromLatin1(name) == QLatin1String("admin") ? "admin" : "operator"}});
            const db::Table& branches = db::table(QStringLiteral("branches"));
            branches.insert(c, {{"name", "شعبه اصفهان"}, {"code", "ISF"}});
            branches.insert(c, {{"name", "شعبه بندرعباس"}, {"code", "BND"}});
        });
        // The ids are assumed, not read back: branch 1 has to exist already, and the two inserts
        // above have to have received 2 and 3.
        branch_ids_ = {1, 2, 3};
    }

    // Builds the repeated texts once, so that the million bill rows pick from ready strings.
    void day_texts()
    {
        // One entry per minute of the working day, 660 in all, from " 08:00:00" to " 18:59:00".
        for (int minute = 8 * 60; minute < 19 * 60; ++minute)
            times_ << QStringLiteral(" %1:%2:00").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
        // The three lists run in parallel: the same index gives one receiver's name, code and
        // address. bills() draws that index with pick(500), so the two counts have to change
        // together.
        for (int r = 0; r < 500; ++r) {
            receivers_ << QStringLiteral("شرکت بازرگانی ") + LAST_NAMES[r % LAST_NAMES.size()] + QString::number(r);
            receiver_codes_ << QStringLiteral("1410") + QString::number(1000000 + r);
            addresses_ << CITIES[r % CITIES.size()] + QStringLiteral("، جاده صنعتی، کیلومتر ") + QString::number(r % 40 + 1);
        }
        for (const QString& cargo : CARGOES)
            senders_ << QStringLiteral("کارخانه ") + cargo;
        days_.reserve(DAYS);
        // Element 0 is 1394/01/01, and a day's position in this list is the day number used in
        // every other step.
        for (int d = 0; d < DAYS; ++d)
            days_.push_back(jalali::add_days(QStringLiteral("1394/01/01"), d));
    }

    // Besides writing the rows, keeps each driver's name and plate key by id for the bills and the
    // offset ledger.
    void drivers()
    {
        const QString sql = QStringLiteral(
            "INSERT INTO drivers (id, full_name, national_code, mobile, plate_two, plate_letter, plate_three, plate_iran, "
            "plate_key, vehicle_type, body_type, capacity_ton, card_no, sheba, plate_retired_on, is_active, uid, "
            "updated_at, created_at) VALUES (:id, :n, :nc, :m, :p2, :pl, :p3, :pi, :pk, :vt, :bt, :cap, :card, :sheba, "
            ":ret, 1, :uid, :u, :c)");
        driver_names_.resize(DRIVERS + 1);
        plate_keys_.resize(DRIVERS + 1);
        chunked(DRIVERS, [&](Connection& c, int i) {
            const int id = i + 1;
            QString p2 = QString::number(between(10, 99)), pl = LETTERS[pick(LETTERS.size())],
                    p3 = QString::number(between(100, 999)), pi = QString::number(between(10, 99));
            // Stays null for the file being inserted: in a handover it is the earlier file that
            // receives a retirement date.
            QVariant retired;
            // One file in twenty took over the plate of an earlier file (a handover).
            if (id > 100 && id % 20 == 0) {
                // The row always exists, since ids are inserted in ascending order (120 takes over
                // from 83). Stepping back 37 from a multiple of 20 lands on an id ending in 03,
                // 23, 43, 63 or 83, so the source is never itself a handover file and gives up its
                // plate only once.
                const Row prev = c.fetchone(QStringLiteral("SELECT plate_two, plate_letter, plate_three, plate_iran FROM drivers WHERE id=:i"),
                                            {{"i", id - 37}}).value();
                p2 = prev["plate_two"].toString(), pl = prev["plate_letter"].toString();
                p3 = prev["plate_three"].toString(), pi = prev["plate_iran"].toString();
                c.execute(QStringLiteral("UPDATE drivers SET plate_retired_on=:d WHERE id=:i"), {{"d", days_[pick(DAYS)]}, {"i", id - 37}});
            }
            // Creation falls in the first half of the period, so the update stamp below, up to
            // DAYS / 2 - 1 days later, reaches day 3648 at most and stays inside days_.
            const int created = pick(DAYS / 2);
            driver_names_[id] = person();
            // In a handover both files pass the same four parts, so the key is made after p2 to pi
            // have been replaced.
            plate_keys_[id] = app::services::drivers::plate_key(p2, pl, p3, pi).toString();
            c.execute(sql, {{"id", id}, {"n", driver_names_[id]}, {"nc", digits(10)}, {"m", QStringLiteral("09") + digits(9)},
                            {"p2", p2}, {"pl", pl}, {"p3", p3}, {"pi", pi},
                            {"pk", plate_keys_[id]},
                            {"vt", VEHICLES[pick(VEHICLES.size())]}, {"bt", BODIES[pick(BODIES.size())]},
                            {"cap", static_cast<double>(between(5, 30))},
                            {"card", chance(0.7) ? QVariant(QStringLiteral("6037") + digits(12)) : QVariant()},
                            {"sheba", chance(0.5) ? QVariant(QStringLiteral("IR") + digits(24)) : QVariant()},
                            {"ret", retired}, {"uid", uid()}, {"u", stamp(created + pick(DAYS / 2))}, {"c", stamp(created)}});
        });
    }

    // Adds up the bill summaries by day instead of drawing new figures, so each sheet agrees with
    // the bills of its date.
    void daily_sheets()
    {
        std::vector<qint64> commission(DAYS, 0), new_debts(DAYS, 0);
        for (int id = 1; id <= BILLS; ++id) {
            commission[bill_info_[id].day] += bill_info_[id].commission;
            if (bill_info_[id].debtor)
                new_debts[bill_info_[id].day] += bill_info_[id].commission;
        }
        chunked(DAYS, [&](Connection& c, int d) {
            // Commission that did not become a debt counts as received that day. With 1,000,000 in
            // commission and 400,000 in new debts, 600,000 is received: 360,000 by card and
            // 240,000 in cash.
            const qint64 received = commission[d] - new_debts[d];
            // Cash is the remainder, not a second percentage, so the two add up to the received
            // sum whatever the division drops.
            const qint64 card = received * 6 / 10, cash = received - card;
            // The sheet id is the day index plus 1; debts() depends on this when it fills
            // daily_sheet_id. All but the last ten sheets are closed.
            c.execute(QStringLiteral("INSERT INTO daily_sheets (id, date, preparer, commission_source, commission_total, card_total, "
                                     "cash_total, card_to_card, card_swap_prev, new_debts_total, prev_debts_received, discount, "
                                     "extra_received, shortage, status, created_by, updated_at, created_at) VALUES "
                                     "(:id, :d, :p, 'bills', :cm, :card, :cash, 0, 0, :debts, 0, 0, 0, 0, :s, 2, :t, :t)"),
                      {{"id", d + 1}, {"d", days_[d]}, {"p", person()}, {"cm", commission[d]}, {"card", card}, {"cash", cash},
                       {"debts", new_debts[d]}, {"s", d < DAYS - 10 ? "closed" : "open"}, {"t", stamp(d)}});
        });
    }

    // Writes the bills in date order and records in bill_info_ what the sheets and debts need,
    // which saves reading a million rows back.
    void bills()
    {
        // The value list in insert.run below follows this order exactly; a new column has to be
        // added at the same place in both.
        RowInsert insert("bills", {"id", "date", "bill_no", "source", "driver_id", "driver_name", "origin", "destination",
                                   "cargo", "cargo_kind", "body_type", "sender", "weight", "freight_amount", "commission_amount",
                                   "company_share", "terminal_share", "insurance_amount", "fixed_fees", "receiver_name",
                                   "receiver_national_code", "address", "branch_id", "card_no", "sheba", "is_debtor",
                                   "is_after_receipt", "ar_status", "ar_paid_date", "ar_paid_at", "ar_paid_amount",
                                   "ar_offset_amount", "created_by", "uid", "updated_at", "created_at"});
        // Made once outside the loop, so that the rows share these strings.
        const QString bulk = QStringLiteral("فله"), bagged = QStringLiteral("پاکت");
        const QString paid_status = QStringLiteral("paid"), pending = QStringLiteral("pending"), manual = QStringLiteral("manual");
        bill_info_.resize(BILLS + 1);
        chunked(BILLS, [&](Connection& c, int i) {
            const int id = i + 1;
            // Spreads the bills evenly, about 274 a day: i = 273 is still day 0, i = 274 is day 1,
            // and the last i gives 3649. The product reaches about 3.65 billion, too much for an
            // int, hence the 64-bit cast.
            const int day = static_cast<int>(static_cast<qint64>(i) * DAYS / BILLS);
            const bool after_receipt = id % AFTER_RECEIPT_EVERY == 0;
            const bool pending_ar = after_receipt && day >= DAYS - PENDING_AR_DAYS;
            // Unpaid after-receipt bills are confined to drivers 1, 31, 61 and so on up to 29971,
            // so that they pile up on a limited number of files spread over the whole table.
            const int driver = pending_ar ? 1 + (DRIVERS / PENDING_AR_DRIVERS) * pick(PENDING_AR_DRIVERS) : 1 + pick(DRIVERS);
            const qint64 base = between(50, 3000) * 10000;
            // A base of 1,000,000 gives 60,000 + 90,000 + 5,000 = 155,000 before the fixed fees.
            // The base is a multiple of 10,000, so none of the divisions drops anything.
            const qint64 company = base * 6 / 100, terminal = base * 9 / 100, insurance = base / 200;
            const qint64 fixed = chance(0.3) ? between(1, 20) * 1000 : 0;
            const qint64 commission = company + terminal + insurance + fixed;
            // Each after-receipt bill is a debtor bill; with 30% of the others that makes about
            // 335,000 debts, to which EXTRA_DEBTS is added.
            const bool debtor = after_receipt || chance(0.3);
            // Most after-receipt bills are paid; their commission is offset against the freight.
            const int pay_day = after_receipt && !pending_ar ? std::min(DAYS - 1, day + 5 + pick(20)) : -1;
            // Filled by position, so it depends on the field order of BillInfo. A pay day of -1
            // covers both ordinary bills and after-receipt bills still unpaid.
            bill_info_[id] = {day, driver, commission, base + commission, debtor, after_receipt, pay_day};
            const bool paid = pay_day >= 0;
            // Drawn once and used for name, code and address, so that the three belong to the same
            // receiver.
            const int receiver = pick(500);
            const QString created = stamp(day);
            // For a paid bill, the paid amount (base) and the offset (commission) add up to the
            // freight: 1,000,000 + 155,000 = 1,155,000. Ordinary bills also carry the status
            // "pending", so ar_status means something only together with is_after_receipt. Eight
            // bills in ten go to the first branch.
            insert.run(c, {id, days_[day], QString::number(1000000 + id), manual, driver, driver_names_[driver],
                           CITIES[pick(CITIES.size())], CITIES[pick(CITIES.size())], CARGOES[pick(CARGOES.size())],
                           chance(0.5) ? bulk : bagged, BODIES[pick(BODIES.size())], senders_[pick(senders_.size())],
                           static_cast<double>(between(5000, 30000)), base + commission, commission, company, terminal,
                           insurance, fixed, receivers_[receiver], receiver_codes_[receiver], addresses_[receiver],
                           branch_ids_[pick(10) < 8 ? 0 : 1 + pick(2)],
                           chance(0.05) ? QVariant(QStringLiteral("6219") + digits(12)) : QVariant(), QVariant(),
                           debtor ? 1 : 0, after_receipt ? 1 : 0, paid ? paid_status : pending,
                           paid ? QVariant(days_[pay_day]) : QVariant(), paid ? QVariant(stamp(pay_day)) : QVariant(),
                           paid ? base : 0, paid ? commission : 0, 2, uid(), created, created});
        });
    }

    void debts()
    {
        // Every debtor bill owes its commission on the day's sheet; then manual and opening debts.
        std::vector<int> debtor_bills;
        for (int id = 1; id <= BILLS; ++id)
            if (bill_info_[id].debtor)
                debtor_bills.push_back(id);
        const int total = static_cast<int>(debtor_bills.size()) + EXTRA_DEBTS;
        bill_debt_.assign(BILLS + 1, 0);
        RowInsert debt_insert("debts", {"id", "date", "driver_id", "destination", "debit", "credit", "description",
                                        "settled_date", "status", "source", "daily_sheet_id", "bill_id", "category",
                                        "branch_id", "created_by", "uid", "updated_at", "created_at"});
        RowInsert pay_insert("debt_payments", {"debt_id", "date", "amount", "method", "in_daily_cash", "created_by", "uid",
                                               "created_at"});
        const QString settled = QStringLiteral("settled"), open = QStringLiteral("open"), daily = QStringLiteral("daily"),
                      opening_code = QStringLiteral("opening"), manual = QStringLiteral("manual"),
                      commission_code = QStringLiteral("commission");
        const QString offset_sql = QStringLiteral(
            "INSERT INTO debt_payments (debt_id, date, amount, method, in_daily_cash, offset_bill_id, notes, created_by, uid, "
            "created_at) VALUES (:debt, :d, :a, 'offset', 0, :b, :n, 2, :uid, :t)");
        // debt_remaining_after is a fixed 0 because an offset here always covers the whole debt.
        const QString ledger_sql = QStringLiteral(
            "INSERT INTO offset_ledger (pay_date, source_bill_id, debt_id, driver_id, plate_key, amount, debt_remaining_after, "
            "created_by, uid, created_at) VALUES (:d, :b, :debt, :drv, :pk, :a, 0, 2, :uid, :t)");
        chunked(total, [&](Connection& c, int i) {
            const int id = i + 1;
            // Debt rows come in two runs: first one for each debtor bill in id order, then the
            // extra debts, which have no bill and no sheet.
            const bool from_bill = i < static_cast<int>(debtor_bills.size());
            const int bill = from_bill ? debtor_bills[i] : 0;
            // An extra debt borrows the same struct, with its amount (10,000 to 5,000,000) in the
            // commission field. Its pay day of -1 and false after_receipt keep it off the offset
            // path.
            const BillInfo info = from_bill ? bill_info_[bill] : BillInfo {pick(DAYS), 1 + pick(DRIVERS), between(1, 500) * 10000, 0, true, false, -1};
            const bool opening = !from_bill && i % 3 == 0;
            if (from_bill)
                bill_debt_[bill] = id;
            // Older debts are mostly settled; the last months stay open. A paid
            // after-receipt bill's debt is settled by offset on its payment day.
            const bool offset = info.ar_pay_day >= 0;
            // Paid after-receipt bills are always settled and unpaid ones never; any other debt is
            // settled with 85% probability once it is more than 60 days from the end of the
            // period.
            const bool settle = offset || (!info.after_receipt && info.day < DAYS - 60 && chance(0.85));
            const bool split = settle && !offset && chance(0.4);
            // Drawn for debts that stay open as well, but the date is used only when the debt is
            // settled.
            const int pay_day = offset ? info.ar_pay_day : std::min(DAYS - 1, info.day + pick(40));
            const QString created = stamp(info.day);
            // A debt is either fully credited or not at all, so credit equals debit or is 0, and
            // the payments written below must add up to it.
            debt_insert.run(c, {id, days_[info.day], info.driver, CITIES[pick(CITIES.size())], info.commission,
                                settle ? info.commission : 0,
                                from_bill ? QVariant(QStringLiteral("کمیسیون بارنامه ") + QString::number(1000000 + bill)) : QVariant(),
                                settle ? QVariant(days_[pay_day]) : QVariant(), settle ? settled : open,
                                from_bill ? daily : opening ? opening_code : manual, from_bill ? QVariant(info.day + 1) : QVariant(),
                                from_bill ? QVariant(bill) : QVariant(), from_bill ? commission_code : opening ? opening_code : manual,
                                1, 2, uid(), created, created});
            if (!settle)
                return;
            // An offset moves no cash, so it is stored with in_daily_cash 0, and the payment and
            // its ledger row carry the same bill, debt, amount and date.
            if (offset) {
                c.execute(offset_sql, {{"debt", id}, {"d", days_[pay_day]}, {"a", info.commission}, {"b", bill},
                                       {"n", QStringLiteral("تهاتر با کرایه بارنامه ") + QString::number(1000000 + bill)},
                                       {"uid", uid()}, {"t", stamp(pay_day)}});
                c.execute(ledger_sql, {{"d", days_[pay_day]}, {"b", bill}, {"debt", id}, {"drv", info.driver},
                                       {"pk", plate_keys_[info.driver]}, {"a", info.commission}, {"uid", uid()}, {"t", stamp(pay_day)}});
                return;
            }
            // The second part is the rest after the first, so the two always add up to the credit:
            // 162,000 becomes 81,000 and 81,000.
            const qint64 first = split ? info.commission / 2 : info.commission;
            pay_insert.run(c, {id, days_[pay_day], first, METHODS[pick(METHODS.size())], 1, 2, uid(), stamp(pay_day)});
            if (split)
                pay_insert.run(c, {id, days_[pay_day], info.commission - first, METHODS[pick(METHODS.size())], 1, 2, uid(), stamp(pay_day)});
        });
    }

    void finance()
    {
        // These tables are small enough for a single transaction and the schema's own insert
        // helper.
        db_.write([&](Connection& c) {
            const db::Table& expenses = db::table(QStringLiteral("expenses"));
            // Only subcategories are used. The list must not be empty, because pick() needs at
            // least one entry.
            const Rows categories = c.fetchall(QStringLiteral("SELECT id FROM expense_categories WHERE parent_id IS NOT NULL"));
            for (int d = 0; d < DAYS; d += 2)
                expenses.insert(c, {{"date", days_[d]}, {"category_id", categories[pick(categories.size())]["id"]},
                                    {"amount", between(10, 5000) * 10000}, {"payment_method", METHODS[pick(METHODS.size())]},
                                    {"payee", person()}});
            const db::Table& incomes = db::table(QStringLiteral("other_incomes"));
            for (int d = 0; d < DAYS; d += 15)
                incomes.insert(c, {{"date", days_[d]}, {"title", "اجاره پارکینگ"}, {"amount", between(100, 900) * 10000}});
            const db::Table& employees = db::table(QStringLiteral("employees"));
            const db::Table& payroll = db::table(QStringLiteral("payroll"));
            for (int e = 0; e < 12; ++e) {
                const qint64 salary = between(80, 300) * 100000;
                const qint64 id = employees.insert(c, {{"full_name", person()}, {"base_salary", salary}, {"hire_date", days_[0]}});
                // Ten years of twelve months for each of 12 employees, 1,440 rows. Salaries are
                // multiples of 100,000, so net and deduction add up to gross exactly: 9,000,000 +
                // 1,000,000. Day 28 exists in every month of this calendar.
                for (int y = 1394; y < 1404; ++y)
                    for (int m = 1; m <= 12; ++m)
                        payroll.insert(c, {{"employee_id", id}, {"year", y}, {"month", m}, {"base_salary", salary},
                                           {"gross", salary}, {"net", salary * 9 / 10}, {"insurance_deduction", salary / 10},
                                           {"paid_date", QStringLiteral("%1/%2/28").arg(y).arg(m, 2, 10, QLatin1Char('0'))}});
            }
        });
    }

    // What later steps need to know of a bill. It is initialised by position in bills() and
    // debts(), so reordering the fields would silently shift values between them.
    struct BillInfo {
        int day = 0;
        int driver = 0;
        qint64 commission = 0;
        qint64 freight = 0;
        bool debtor = false;
        bool after_receipt = false;
        int ar_pay_day = -1;  // the day an after-receipt bill was paid, -1 while pending
    };
    using Row = db::Row;
    using Rows = db::Rows;

    db::Database db_;
    // The fixed seed makes the engine deliver the same sequence on every run; an added or removed
    // draw changes everything generated after it.
    std::mt19937_64 rng_ {20240320};
    std::vector<QString> days_;
    QStringList times_, receivers_, receiver_codes_, addresses_, senders_;
    // Indexed by driver id, like plate_keys_; bill_info_ is indexed by bill id.
    std::vector<QString> driver_names_;
    std::vector<QString> plate_keys_;
    std::vector<BillInfo> bill_info_;
    std::vector<int> bill_debt_;
    std::vector<qint64> branch_ids_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_big_company <path>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // SQLite keeps its write-ahead log and shared memory in files beside the database, so
    // leftovers of an earlier run go too and cannot be paired with the new file. Removing a file
    // that does not exist does no harm.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QElapsedTimer timer;
    timer.start();
    std::printf("writing %s\n", argv[1]);
    // The temporary Generator is gone at the end of this statement, so the size below is read
    // after the database has been disposed of.
    Generator(path).run();
    std::printf("done in %.1f s, %.0f MB\n", static_cast<double>(timer.elapsed()) / 1000.0,
                static_cast<double>(QFile(path).size()) / 1e6);
    return 0;
}
