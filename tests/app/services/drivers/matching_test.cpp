// Matching by plate and name, plate handover and history, find-or-create.
#include "app/core/jalali.h"

#include "fixture.h"

namespace drivers = app::services::drivers;
using app::services::base::ServiceError;
using namespace drivers_testing;

namespace {

// kMatchCases copies these two plates and the two names below while it is being initialised. Such
// objects are initialised from top to bottom within one source file, so all four must stay above
// the table.
const QVariantMap kFull = plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs);
const QVariantMap kNoIran = plate(u"31"_qs, u"ع"_qs, u"748"_qs);

// A small fleet: who holds what is named in each case.
struct Fleet {
    QList<std::pair<QString, QVariantMap>> files;  // name, plate; the first is the oldest
    QList<int> retired;                            // indexes of files whose plate was handed over
};

struct DriverMatchCase {
    const char* name;
    Fleet fleet;
    QVariantMap plate;
    QString bill_name;
    // In this table exact, completion and weak come with a driver, while ambiguous, handover and
    // none come with -1.
    QString confidence;
    int driver;  // index into the fleet, -1 for none
    // Size of the candidate list, which is separate from the match: the exact cases list nobody,
    // while a none can still list a file that has another Iran code.
    int candidates;
    QString note_start;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one that DriversTest already has.
class MatchTest : public DriversTest, public ::testing::WithParamInterface<DriverMatchCase> {};

// The confidences of the matching; two Iran codes or two people are never
// merged into one file.
TEST_P(MatchTest, Confidence)
{
    const DriverMatchCase& c = GetParam();
    QList<qint64> ids;
    // Files are saved in fleet order, so ids.at(n) belongs to fleet index n, which both retired
    // and driver rely on. shared is true because several fleets put one plate on two files.
    for (const auto& [name, p] : c.fleet.files)
        ids.append(driver(name, p, {}, true));
    // Retires the plate by a plain update. drivers::handover would open a further file and so
    // change the fleet under test.
    for (int i : c.fleet.retired)
        app::services::base::update_row(ctx, u"drivers"_qs, ids.at(i), {{u"plate_retired_on"_qs, u"1403/01/01"_qs}},
                                        u"driver"_qs);
    // The lookup without an index and the one through the cache's index must give the same answer;
    // the value of indexed in a failure message tells which pass broke. The cache is created
    // inside the loop, so it starts out new when the fleet is already stored.
    for (const bool indexed : {false, true}) {
        drivers::FindCache cache;
        const QVariantMap res = drivers::match_driver(ctx, c.plate, c.bill_name, indexed ? &cache.index(ctx) : nullptr);
        EXPECT_EQ(res.value(u"confidence"_qs).toString(), c.confidence) << indexed;
        const QVariant d = res.value(u"driver"_qs);
        // No match is reported as an invalid variant, not as an empty map.
        if (c.driver < 0)
            EXPECT_FALSE(d.isValid()) << indexed;
        else
            EXPECT_EQ(d.toMap().value(u"id"_qs).toLongLong(), ids.at(c.driver)) << indexed;
        EXPECT_EQ(res.value(u"candidates"_qs).toList().size(), c.candidates) << indexed;
        EXPECT_TRUE(res.value(u"note"_qs).toString().startsWith(c.note_start))
            << indexed << " " << res.value(u"note"_qs).toString().toStdString();
    }
}

const QString kJavad = u"جواد صدری"_qs;
const QString kKaveh = u"کاوه نادری"_qs;

// ExactRetiredHolderByName finds file 0 by its name although its plate is retired, and
// ExactNoNameCurrentHolder picks file 0 because file 1 is retired. A blank Iran code is completed
// only when it stands alone: in BlankBesideOtherCode a second file with 28 turns the completion
// into none, and in TwoBlank the result is ambiguous. Arabic yeh is folded in the plate key but
// not in a match by name alone, hence exact in one case and none in the other. HandoverOtherPerson
// names the newest file first.
const DriverMatchCase kMatchCases[] = {
    {"NameOnlyOneFile", {{{kKaveh, {}}}, {}}, {}, u"  کاوه نادری  "_qs, u"weak"_qs, 0, 0, u"تطبیق بر اساس نام (بدون پلاک)"_qs},
    {"NameOnlyTwoFiles", {{{kKaveh, {}}, {kKaveh, {}}}, {}}, {}, kKaveh, u"ambiguous"_qs, -1, 2, u"2 راننده با نام «کاوه نادری» وجود دارد"_qs},
    {"NameOnlyArabicYeh", {{{u"کاوه نادر\u064A"_qs, {}}}, {}}, {}, kKaveh, u"none"_qs, -1, 0, u""_qs},
    {"NoPlateNoName", {{{kKaveh, {}}}, {}}, {}, u""_qs, u"none"_qs, -1, 0, u""_qs},
    {"ExactSurname", {{{kJavad, kFull}}, {}}, kFull, u"صدری"_qs, u"exact"_qs, 0, 0, u"پلاک کامل یکسان"_qs},
    {"ExactRetiredHolderByName", {{{kJavad, kFull}, {kKaveh, kFull}}, {0}}, kFull, kJavad, u"exact"_qs, 0, 0, u"پلاک"_qs},
    {"ExactNoNameCurrentHolder", {{{kJavad, kFull}, {kKaveh, kFull}}, {1}}, kFull, u""_qs, u"exact"_qs, 0, 0, u"پلاک"_qs},
    {"ArabicYehPlateSameKey", {{{kJavad, plate(u"31"_qs, u"\u064A"_qs, u"748"_qs, u"18"_qs)}}, {}},
     plate(u"31"_qs, u"\u06CC"_qs, u"748"_qs, u"18"_qs), kJavad, u"exact"_qs, 0, 0, u"پلاک"_qs},
    {"HandoverOtherPerson", {{{kJavad, kFull}, {u"علی"_qs, kFull}}, {}}, kFull, kKaveh, u"handover"_qs, -1, 2,
     u"این پلاک به نام «علی، جواد صدری» ثبت شده"_qs},
    {"OtherIranCodeNeverMatched", {{{kKaveh, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"28"_qs)}}, {}}, kFull, kKaveh,
     u"none"_qs, -1, 1, u"پلاک مشابه ولی کد ایران متفاوت است"_qs},
    {"Completion", {{{kKaveh, kNoIran}}, {}}, kFull, kKaveh, u"completion"_qs, 0, 1, u"راننده «کاوه نادری» بدون کد ایران"_qs},
    {"CompletionOtherPerson", {{{kKaveh, kNoIran}}, {}}, kFull, kJavad, u"handover"_qs, -1, 1, u"این پلاک به نام «کاوه نادری»"_qs},
    {"BlankBesideOtherCode", {{{kKaveh, kNoIran}, {kJavad, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"28"_qs)}}, {}},
     kFull, kKaveh, u"none"_qs, -1, 2, u"پلاک مشابه"_qs},
    {"TwoBlank", {{{kKaveh, kNoIran}, {kJavad, kNoIran}}, {}}, kFull, kKaveh, u"ambiguous"_qs, -1, 2, u"2 راننده با همین پلاک"_qs},
    {"NoIranOneWithCode", {{{kKaveh, kFull}}, {}}, kNoIran, kKaveh, u"weak"_qs, 0, 1, u"پلاک بدون کد ایران بود"_qs},
    {"NoIranOneWithCodeOtherPerson", {{{kKaveh, kFull}}, {}}, kNoIran, kJavad, u"handover"_qs, -1, 1, u"این پلاک"_qs},
    {"NoIranBothBlankIsExact", {{{kKaveh, kNoIran}}, {}}, kNoIran, kKaveh, u"exact"_qs, 0, 0, u"پلاک"_qs},
    {"NoIranFourFiles",
     {{{u"یک"_qs, kFull}, {u"دو"_qs, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"28"_qs)},
       {u"سه"_qs, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"38"_qs)}, {u"چهار"_qs, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"48"_qs)}},
      {}},
     kNoIran, kKaveh, u"ambiguous"_qs, -1, 4,
     u"پلاک بدون کد ایران است و 4 راننده با همین شماره وجود دارد: یک (ایران 18 - 748 ع 31)، دو (ایران 28 - 748 ع 31)، سه ("_qs},
    {"EmptyPartsWithName", {{{kKaveh, {}}}, {}}, plate(u""_qs, u""_qs, u""_qs), kKaveh, u"none"_qs, -1, 0, u""_qs},
};

// GoogleTest appends these names to the test names, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, MatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HandoverTest : public DriversTest {};

// A handover opens the new holder's file, retires the earlier one, writes two
// history rows and the handover entry; the plate's numbers stay; take-back is
// refused while the new file holds the plate.
TEST_F(HandoverTest, RoundTripWithHistory)
{
    // The old file carries data of the vehicle (body type, capacity) and of the person (national
    // code, card), so the test can tell what passes to the new holder.
    const qint64 old_id = driver(kJavad, kFull,
                                 {{u"body_type"_qs, u"کفی"_qs}, {u"capacity_ton"_qs, 24}, {u"card_no"_qs, kCard},
                                  {u"national_code"_qs, u"0013542419"_qs}});
    bill(old_id);
    // The name has blanks around it and the mobile lacks its leading zero; the checks below expect
    // both cleaned up.
    const qint64 new_id = drivers::handover(ctx, old_id, u" کاوه نادری "_qs, u"1403/05/12"_qs, u"9121234567"_qs);

    const QVariantMap fresh = row(u"drivers"_qs, new_id);
    EXPECT_EQ(fresh.value(u"full_name"_qs).toString(), kKaveh);
    EXPECT_EQ(fresh.value(u"mobile"_qs).toString(), u"09121234567"_qs);
    EXPECT_EQ(fresh.value(u"plate_key"_qs).toString(), u"74818ع31"_qs);
    EXPECT_EQ(fresh.value(u"body_type"_qs).toString(), u"کفی"_qs);
    // Personal data stays with the earlier holder: the card and national code are not copied,
    // although the body type is.
    EXPECT_FALSE(fresh.value(u"card_no"_qs).isValid());
    EXPECT_FALSE(fresh.value(u"national_code"_qs).isValid());
    const QVariantMap old = row(u"drivers"_qs, old_id);
    EXPECT_EQ(old.value(u"plate_retired_on"_qs).toString(), u"1403/05/12"_qs);
    // Retiring the plate does not deactivate the person. The old file stays active and, as the
    // next check shows, keeps its bill.
    EXPECT_EQ(old.value(u"is_active"_qs).toInt(), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM bills WHERE driver_id=:d"_qs, {{u"d"_qs, old_id}}), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM plate_banks WHERE card_no=:c"_qs, {{u"c"_qs, kCard}}), 1);

    const QList<QVariantMap> holders = drivers::plate_holders(ctx, kFull);
    ASSERT_EQ(holders.size(), 2);
    // The current holder comes first, before the one whose plate is retired.
    EXPECT_EQ(holders.first().value(u"id"_qs).toLongLong(), new_id);

    const QList<QVariantMap> log = drivers::plate_log(ctx, kFull);
    ASSERT_EQ(log.size(), 2);
    // The newest row comes first. The new holder's from_date and the earlier holder's to_date are
    // the same day, so the history has no gap.
    EXPECT_EQ(log.at(0).value(u"driver_id"_qs).toLongLong(), new_id);
    EXPECT_EQ(log.at(0).value(u"from_date"_qs).toString(), u"1403/05/12"_qs);
    EXPECT_EQ(log.at(0).value(u"notes"_qs).toString(), u"ناوگان از «جواد صدری» تحویل گرفته شد"_qs);
    EXPECT_EQ(log.at(1).value(u"to_date"_qs).toString(), u"1403/05/12"_qs);
    // Without a plate the log is selected by driver, and the old file owns just one of the two
    // rows.
    EXPECT_EQ(drivers::plate_log(ctx, {}, old_id).size(), 1);
    EXPECT_EQ(drivers::plate_log(ctx, plate(u""_qs, u""_qs, u""_qs)).size(), 2);
    const auto entry = co.db.fetchone(u"SELECT * FROM audit_log WHERE action='handover'"_qs);
    ASSERT_TRUE(entry);
    // The handover entry is filed under the earlier holder's id, not under the new file.
    EXPECT_EQ(entry->value(u"entity_id"_qs).toLongLong(), old_id);

    // The message matters here as well as the type, so the exception is caught by hand. FAIL() is
    // reached only if the take-back goes through.
    try {
        drivers::take_back_plate(ctx, old_id);
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), u"این پلاک الان به نام «کاوه نادری» است. ابتدا تکلیف آن پرونده را روشن کنید."_qs);
    }
    // Deleting the new file has to come first, since it is what blocks the take-back. After that
    // the same call succeeds and clears the retirement date.
    EXPECT_EQ(drivers::delete_(ctx, new_id), u"deleted"_qs);
    drivers::take_back_plate(ctx, old_id);
    EXPECT_FALSE(row(u"drivers"_qs, old_id).value(u"plate_retired_on"_qs).isValid());
}

// Refusals before any write: same person, no plate, bad date, bad mobile.
TEST_F(HandoverTest, RefusalsLeaveNoTrace)
{
    const qint64 id = driver(kJavad, kFull);
    const qint64 bare = driver(u"بی پلاک"_qs);
    // Read after both files are in place, so that entries written by the setup do not count.
    const qint64 before = co.audit_count();
    // The title "حاج" is left out of the comparison, so this is still the same person and there is
    // nobody to hand over to.
    EXPECT_THROW(drivers::handover(ctx, id, u"حاج جواد صدری"_qs), ServiceError);
    EXPECT_THROW(drivers::handover(ctx, bare, kKaveh), ServiceError);
    EXPECT_THROW(drivers::handover(ctx, 999, kKaveh), ServiceError);
    EXPECT_THROW(drivers::handover(ctx, id, kKaveh, u"1403/13/40"_qs), ServiceError);
    EXPECT_THROW(drivers::handover(ctx, id, kKaveh, {}, u"12345"_qs), ServiceError);
    EXPECT_THROW(drivers::handover(*limited({u"drivers.view"_qs}), id, kKaveh), ServiceError);
    // The six refused calls share this one check: neither an audit entry nor a third driver file
    // may appear.
    EXPECT_EQ(co.audit_count(), before);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drivers"_qs), 2);
}

// A handover is one transaction: when retiring the earlier file fails, the new
// file is not left behind as a second current holder.
TEST_F(HandoverTest, FailureLeavesNoSecondHolder)
{
    const qint64 id = driver(kJavad, kFull);
    // The trigger breaks the step that retires the earlier file. RAISE(ABORT) undoes only its own
    // statement, so a new file that was already inserted disappears only if the surrounding
    // transaction is rolled back.
    co.db.write([](app::core::db::Connection& c) {
        c.execute(u"CREATE TRIGGER refuse_retire BEFORE UPDATE OF plate_retired_on ON drivers "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs);
    });
    // The failure starts in the database and not in a service rule, so the test leaves the
    // exception type open.
    EXPECT_ANY_THROW(drivers::handover(ctx, id, kKaveh));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drivers"_qs), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM plate_history"_qs), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM audit_log WHERE action='handover'"_qs), 0);
}

// Without a date the handover is stamped today; a history row that cannot be
// written never fails the handover.
TEST_F(HandoverTest, TodayAndSilentHistory)
{
    const qint64 id = driver(kJavad, kFull);
    // Refuses inserts into plate_history only; the writes to drivers go through.
    co.db.write([](app::core::db::Connection& c) {
        c.execute(u"CREATE TRIGGER refuse_history BEFORE INSERT ON plate_history "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs);
    });
    const qint64 new_id = drivers::handover(ctx, id, kKaveh, {}, {}, false);
    EXPECT_EQ(row(u"drivers"_qs, id).value(u"plate_retired_on"_qs).toString(), app::core::jalali::today());
    EXPECT_FALSE(row(u"drivers"_qs, new_id).value(u"body_type"_qs).isValid());
    // No history row proves that the trigger did fire and that the handover carried on regardless.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM plate_history"_qs), 0);
}

class FindOrCreateTest : public DriversTest {};

// A small import: repeated rows hit the cache, uncertain matches are reported,
// a changed driver gets a new file on the shared plate with an import history
// row, and the holder is left untouched.
TEST_F(FindOrCreateTest, SmallImportReportsUncertainMatches)
{
    const qint64 holder = driver(kJavad, kFull, {{u"mobile"_qs, u"09121111111"_qs}});
    // This plate has no Iran code, which makes the file the target of the completion below.
    const qint64 blank = driver(u"مهدی رضایی"_qs, plate(u"12"_qs, u"ب"_qs, u"345"_qs));
    drivers::FindCache cache;
    QList<QVariantMap> report;
    drivers::FindArgs args;
    // args holds plain pointers to the local cache and report, and its copy in more shares them.
    // Both objects must outlive the calls.
    args.cache = &cache;
    args.report = &report;
    args.date = u"1403/06/01"_qs;

    // The result pairs the file's id with a flag that is true when the file was newly created.
    EXPECT_EQ(drivers::find_or_create(ctx, kJavad, kFull, args), std::make_pair(holder, false));
    const auto [changed, created] = drivers::find_or_create(ctx, kKaveh, kFull, args);
    EXPECT_TRUE(created);
    EXPECT_NE(changed, holder);
    // The same row again returns the file just created. It adds no report entry, as the final
    // count of two shows.
    EXPECT_EQ(drivers::find_or_create(ctx, kKaveh, kFull, args), std::make_pair(changed, false));
    // The original holder is still found by name although a newer file now shares the plate.
    EXPECT_EQ(drivers::find_or_create(ctx, kJavad, kFull, args), std::make_pair(holder, false));

    // Completion fills the Iran code, so the full plate finds the file next time.
    drivers::FindArgs more = args;
    more.mobile = u"09129999999"_qs;
    // Four digits are no card number. The value is dropped without failing the row, while the
    // mobile beside it is filled in.
    more.card_no = u"1234"_qs;
    // The surname alone is enough to accept "مهدی رضایی" as the same person, so the code 67
    // completes the file. Its key then reads 345, 67, "ب", 12.
    EXPECT_EQ(drivers::find_or_create(ctx, u"رضایی"_qs, plate(u"12"_qs, u"ب"_qs, u"345"_qs, u"67"_qs), more),
              std::make_pair(blank, false));
    const QVariantMap b = row(u"drivers"_qs, blank);
    EXPECT_EQ(b.value(u"plate_key"_qs).toString(), u"34567ب12"_qs);
    EXPECT_EQ(b.value(u"mobile"_qs).toString(), u"09129999999"_qs);
    EXPECT_FALSE(b.value(u"card_no"_qs).isValid());

    // A found file keeps the mobile it has.
    drivers::FindArgs other_mobile;
    // These arguments have no cache and no report, so this call works without either and adds
    // nothing to the list checked below.
    other_mobile.mobile = u"09128888888"_qs;
    drivers::find_or_create(ctx, kJavad, kFull, other_mobile);
    EXPECT_EQ(row(u"drivers"_qs, holder).value(u"mobile"_qs).toString(), u"09121111111"_qs);

    // Only the changed driver and the completion were uncertain; the exact matches leave no entry.
    ASSERT_EQ(report.size(), 2);
    EXPECT_EQ(report.at(0).value(u"confidence"_qs).toString(), u"handover"_qs);
    // A new file was opened for the changed driver, so there is no matched name to report.
    EXPECT_FALSE(report.at(0).value(u"matched"_qs).isValid());
    EXPECT_EQ(report.at(0).value(u"plate"_qs).toString(), u"ایران 18 - 748 ع 31"_qs);
    EXPECT_EQ(report.at(1).value(u"confidence"_qs).toString(), u"completion"_qs);
    EXPECT_EQ(report.at(1).value(u"matched"_qs).toString(), u"مهدی رضایی"_qs);

    // Unlike drivers::handover, the import does not retire the earlier file, and so only the new
    // file gets a history row.
    EXPECT_FALSE(row(u"drivers"_qs, holder).value(u"plate_retired_on"_qs).isValid());
    const QList<QVariantMap> log = drivers::plate_log(ctx, kFull);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first().value(u"source"_qs).toString(), u"import"_qs);
    EXPECT_EQ(log.first().value(u"from_date"_qs).toString(), u"1403/06/01"_qs);
}

// Rows without plate and name each make a nameless file; "keep" leaves a
// changed driver on the holder's file.
TEST_F(FindOrCreateTest, NamelessRowsAndKeep)
{
    QList<QVariantMap> report;
    drivers::FindArgs args;
    args.report = &report;
    const auto first = drivers::find_or_create(ctx, u" "_qs, {}, args);
    const auto second = drivers::find_or_create(ctx, {}, {}, args);
    EXPECT_TRUE(first.second);
    EXPECT_TRUE(second.second);
    // Two rows without a name must not be merged into one file, even though both get the same
    // placeholder name.
    EXPECT_NE(first.first, second.first);
    EXPECT_EQ(row(u"drivers"_qs, first.first).value(u"full_name"_qs).toString(), u"راننده بدون نام"_qs);
    EXPECT_TRUE(report.isEmpty());

    const qint64 holder = driver(kJavad, kFull);
    args.on_handover = u"keep"_qs;
    // With "keep" the holder's id comes back and nothing is created, but the entry in the report
    // still shows that the names differed.
    EXPECT_EQ(drivers::find_or_create(ctx, kKaveh, kFull, args), std::make_pair(holder, false));
    ASSERT_EQ(report.size(), 1);
    EXPECT_EQ(report.first().value(u"matched"_qs).toString(), kJavad);
}

// Filling fields of an existing file needs drivers.edit: without it the import
// reports what it would have filled and writes nothing.
TEST_F(FindOrCreateTest, FillingNeedsDriversEdit)
{
    const qint64 holder = driver(kJavad, kFull);
    // May edit bills but not drivers, like a user who imports bills.
    auto importer = limited({u"bills.edit"_qs, u"bills.view"_qs});
    QList<QVariantMap> report;
    drivers::FindArgs args;
    args.report = &report;
    args.mobile = u"09121234567"_qs;
    EXPECT_EQ(drivers::find_or_create(*importer, kJavad, kFull, args), std::make_pair(holder, false));
    EXPECT_FALSE(row(u"drivers"_qs, holder).value(u"mobile"_qs).isValid());
    // The match itself is certain; the entry exists only because the mobile could not be filled
    // in.
    ASSERT_EQ(report.size(), 1);
    EXPECT_TRUE(report.first().value(u"note"_qs).toString().contains(u"موبایل"_qs));
    // No file bears this name, so one would have to be created, and that is refused for this user
    // as well.
    EXPECT_THROW(drivers::find_or_create(*importer, kKaveh, {}, args), ServiceError);
}

}  // namespace
