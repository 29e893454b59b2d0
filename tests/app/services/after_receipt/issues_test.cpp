// Issue detection over the after-receipt list: which flags, in which order,
// with which texts, and which ones a dismissal hides.
#include "fixture.h"

#include "app/core/jalali.h"
#include "app/services/address_alias.h"

using namespace after_receipt_testing;

namespace {

// A sound pending row: plate "K", an account, commission below freight, plan figures adding up.
QVariantMap row(qint64 id, const QVariantMap& fields = {})
{
    // The defaults fit together: freight 1000 less deduction 0 gives the payable 1000, commission
    // 100 stays below freight, and the card number counts as an account although the IBAN is
    // empty. A test overrides just the fields it wants to break, so a changed default can raise
    // flags in tests that compare the whole flag list.
    QVariantMap r {{QStringLiteral("id"), id},
                   {QStringLiteral("bill_no"), QStringLiteral("N") + QString::number(id)},
                   {QStringLiteral("date"), QStringLiteral("1403/05/01")},
                   {QStringLiteral("ar_status"), QStringLiteral("pending")},
                   {QStringLiteral("plate_key"), QStringLiteral("K")},
                   {QStringLiteral("card_no_final"), QStringLiteral("6037000011112222")},
                   {QStringLiteral("sheba_final"), QString()},
                   {QStringLiteral("freight_amount"), 1000},
                   {QStringLiteral("pay_freight"), 1000},
                   {QStringLiteral("commission_amount"), 100},
                   {QStringLiteral("deduction"), 0},
                   {QStringLiteral("payable"), 1000},
                   {QStringLiteral("is_debtor"), 0},
                   {QStringLiteral("debt_id"), QVariant()}};
    // insert() replaces the value of an existing key, so the caller's fields win over the
    // defaults. An override can blank a field but cannot take its key away; tests that need an
    // absent key call remove() on the returned row.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Rows are built by hand and passed straight to detect_issues, so a test controls their exact
// contents without the list query. codes() serves checks of which flags come and in which order,
// flag() checks of one flag's text and data.
class ArIssuesTest : public AfterReceiptTest {
protected:
    // Flattens each flag to "plate_key/code" in the order detect_issues returned them. A flag
    // without a plate key starts with the slash, as "/no_plate" does beside "A/missing_account",
    // so one string list pins plate, code and order together.
    QStringList codes(const QList<QVariantMap>& rows, const QString& pay_date = QStringLiteral("1403/05/20"))
    {
        QStringList out;
        for (const QVariantMap& flag : ar::detect_issues(*ctx, rows, pay_date))
            out << flag.value(QStringLiteral("plate_key")).toString() + QLatin1Char('/') + flag.value(QStringLiteral("code")).toString();
        return out;
    }
    // Returns the first flag with this code, or an empty map when there is none; isEmpty() on the
    // result is how the tests assert that a problem was not reported.
    QVariantMap flag(const QList<QVariantMap>& rows, const QString& code, const QString& pay_date = QStringLiteral("1403/05/20"))
    {
        for (const QVariantMap& f : ar::detect_issues(*ctx, rows, pay_date))
            if (f.value(QStringLiteral("code")).toString() == code)
                return f;
        return {};
    }
    // A list row of a real driver file on its plate.
    QVariantMap plate_row(qint64 id, qint64 driver_id, const QVariantMap& fields = {})
    {
        // The plate columns are copied from the stored driver after the overrides, so they replace
        // both the default "K" and a plate given in fields. Checks that look up other files, debts
        // or bank records in the database need this real plate and driver id to find them.
        QVariantMap r = row(id, fields);
        const QVariantMap d = db.fetchone(QStringLiteral("SELECT * FROM drivers WHERE id=:i"), {{QStringLiteral("i"), driver_id}}).value();
        for (const char* k : {"plate_key", "plate_two", "plate_letter", "plate_three", "plate_iran"})
            r.insert(QLatin1String(k), d.value(QLatin1String(k)));
        r.insert(QStringLiteral("driver_id"), driver_id);
        return r;
    }
};

// Nothing pending, nothing flagged; a row without status counts as pending.
TEST_F(ArIssuesTest, OnlyPendingRowsCount)
{
    EXPECT_TRUE(codes({}).isEmpty());
    // The empty plate would raise no_plate if the paid row were looked at, so an empty result
    // proves that the status filter works.
    EXPECT_TRUE(codes({row(1, {{QStringLiteral("ar_status"), QStringLiteral("paid")}, {QStringLiteral("plate_key"), QString()}})}).isEmpty());
    QVariantMap no_status = row(1, {{QStringLiteral("plate_key"), QString()}});
    no_status.remove(QStringLiteral("ar_status"));
    EXPECT_EQ(codes({no_status}), QStringList {QStringLiteral("/no_plate")});
}

// Flags come as: rows without plate, then plates in key order, then the list-wide checks.
TEST_F(ArIssuesTest, OrderOfFlags)
{
    // Z is listed before A so that key order differs from input order. Row 3 has neither plate nor
    // commission and therefore yields both the first flag and the last one.
    const QList<QVariantMap> rows {row(1, {{QStringLiteral("plate_key"), QStringLiteral("Z")}, {QStringLiteral("card_no_final"), QString()}}),
                                   row(2, {{QStringLiteral("plate_key"), QStringLiteral("A")}, {QStringLiteral("card_no_final"), QString()}}),
                                   row(3, {{QStringLiteral("plate_key"), QString()}, {QStringLiteral("commission_amount"), 0}})};
    EXPECT_EQ(codes(rows), (QStringList {QStringLiteral("/no_plate"), QStringLiteral("A/missing_account"),
                                         QStringLiteral("Z/missing_account"), QStringLiteral("/freight_no_commission")}));
    EXPECT_EQ(flag(rows, QStringLiteral("no_plate")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("بارنامه‌های N3 پلاک ندارند؛ تهاتر پلاکی انجام نمی‌شود."));
}

// A plate on several names: one person by the names gets the merge action; different people only a notice.
TEST_F(ArIssuesTest, PlateOnSeveralNames)
{
    // The first two files differ only in surrounding blanks and would raise no flag by themselves;
    // the third, with another spelling and one more word, makes it a second name. The flag's data
    // still lists the ids of all three files.
    const qint64 a = driver(QStringLiteral("علی رضایی"));
    driver(QStringLiteral("  علی رضایی "));
    driver(QStringLiteral("علی رضائی تهرانی"));
    // One row is enough: the other files on the plate are found in the database, not in the list
    // passed in.
    QVariantMap f = flag({plate_row(1, a)}, QStringLiteral("plate_multi_names"));
    EXPECT_EQ(f.value(QStringLiteral("action")).toString(), QStringLiteral("merge_names"));
    EXPECT_EQ(f.value(QStringLiteral("data")).toMap().value(QStringLiteral("driver_ids")).toList().size(), 3);
    EXPECT_TRUE(f.value(QStringLiteral("detail")).toString().contains(QStringLiteral("به نظر یک نفر است؛ نام‌ها را یکی کنید.")));

    // Plate part "777" keeps these four files apart from the three above. Four names are more than
    // the text spells out, so it ends in an ellipsis while data keeps all four.
    const qint64 b = driver(QStringLiteral("حسن کریمی"), QStringLiteral("777"));
    driver(QStringLiteral("محمد احمدی"), QStringLiteral("777"));
    driver(QStringLiteral("جواد نوری"), QStringLiteral("777"));
    driver(QStringLiteral("سعید یزدی"), QStringLiteral("777"));
    f = flag({plate_row(1, b)}, QStringLiteral("plate_multi_names"));
    // These two checks would also pass on the empty map of a missing flag; the count of four names
    // below is what proves that the flag was raised.
    EXPECT_TRUE(f.value(QStringLiteral("action")).isNull());
    EXPECT_TRUE(f.value(QStringLiteral("action_label")).toString().isEmpty());
    EXPECT_EQ(f.value(QStringLiteral("data")).toMap().value(QStringLiteral("names")).toList().size(), 4);
    EXPECT_TRUE(f.value(QStringLiteral("detail")).toString().endsWith(QStringLiteral(" و …. نام‌ها را یکی کنید.")));
    EXPECT_FALSE(f.value(QStringLiteral("detail")).toString().contains(QStringLiteral("به نظر یک نفر است")));
}

// One file's name written twice with blanks is one name: no flag.
TEST_F(ArIssuesTest, SameNameTwiceIsOneName)
{
    const qint64 a = driver(QStringLiteral("علی رضایی"));
    driver(QStringLiteral(" علی رضایی "));
    EXPECT_TRUE(flag({plate_row(1, a)}, QStringLiteral("plate_multi_names")).isEmpty());
}

// An IBAN on any row of the plate is an account.
TEST_F(ArIssuesTest, IbanAloneIsAnAccount)
{
    // Both rows share plate "K", and the first has neither card nor IBAN. No flag may come for it,
    // because accounts are judged per plate and not per row.
    const QList<QVariantMap> rows {row(1, {{QStringLiteral("card_no_final"), QString()}}),
                                   row(2, {{QStringLiteral("card_no_final"), QString()}, {QStringLiteral("sheba_final"), QStringLiteral("IR1")}})};
    EXPECT_TRUE(codes(rows).isEmpty());
}

// Rows without `card_no_final` ask the plate bank records, once per call.
TEST_F(ArIssuesTest, MissingAccountFromPlateBanks)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    ar_bill(d, QStringLiteral("1403/05/01"), 1000, 100);
    QVariantMap r = plate_row(1, d);
    // An absent key and an empty value mean different things: with the key gone the plate's bank
    // record is consulted, while an empty string, as in OrderOfFlags, already says that there is
    // no account.
    r.remove(QStringLiteral("card_no_final"));
    EXPECT_EQ(flag({r}, QStringLiteral("missing_account")).value(QStringLiteral("action")).toString(), QStringLiteral("open_bank"));
    insert(QStringLiteral("plate_banks"), {{QStringLiteral("plate_key"), r.value(QStringLiteral("plate_key"))},
                                           {QStringLiteral("sheba"), QStringLiteral("IR1")}});
    // The row is unchanged and only the table has gained a record, so the flag disappearing also
    // shows that nothing read in the earlier call is kept for this one.
    EXPECT_TRUE(flag({r}, QStringLiteral("missing_account")).isEmpty());
}

// Debts after the pay date are counted per plate with their remainder; an empty pay date means today.
TEST_F(ArIssuesTest, DebtsAfterPayDate)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // The remainder is 1,500,000 less the 300,000 already received, which gives the 1,200,000 in
    // the text below.
    debt(d, QStringLiteral("1403/06/01"), 1500000, 0, 300000);
    QVariantMap f = flag({plate_row(1, d)}, QStringLiteral("debt_after_pay_date"));
    EXPECT_EQ(f.value(QStringLiteral("detail")).toString(),
              QStringLiteral("1 بدهی به مبلغ 1,200,000 ریال بعد از 1403/05/20 است؛ در همین پرداخت کسر می‌شوند — تاریخشان را بررسی کنید."));
    const QString today = app::core::jalali::today();
    debt(d, app::core::jalali::add_days(today, 3), 100);
    f = flag({plate_row(1, d)}, QStringLiteral("debt_after_pay_date"), QString());
    // Only the date part is compared. Whether the debt of 1403/06/01 also lies after today depends
    // on the clock, so count and amount are left out.
    EXPECT_TRUE(f.value(QStringLiteral("detail")).toString().contains(QStringLiteral(" ریال بعد از ") + today + QStringLiteral(" است")));
}

// Texts of the list-wide checks: labels capped, the rest counted, duplicates by trimmed number.
TEST_F(ArIssuesTest, ListWideTexts)
{
    QList<QVariantMap> rows;
    // Rows 1 to 7 have zero freight and a payable of 0, so their plan still adds up (0 - 0 = 0).
    // Row 7 alone has a commission, which leaves six bills without one.
    for (int i = 1; i <= 7; ++i)
        rows << row(i, {{QStringLiteral("freight_amount"), 0}, {QStringLiteral("pay_freight"), 0},
                        {QStringLiteral("commission_amount"), i == 7 ? 50 : 0}, {QStringLiteral("payable"), 0}});
    // Row 11 pins the fallback: a pay_freight of 0 is replaced by the bill's freight of 5,000,000.
    // Without it the row would join the zero-freight bills, and its payable of 5,000,000 would no
    // longer add up.
    rows << row(8, {{QStringLiteral("bill_no"), QStringLiteral(" D ")}}) << row(9, {{QStringLiteral("bill_no"), QStringLiteral("D")}})
         << row(10, {{QStringLiteral("bill_no"), QStringLiteral("D")}})
         << row(11, {{QStringLiteral("pay_freight"), 0}, {QStringLiteral("freight_amount"), 5000000}, {QStringLiteral("payable"), 5000000}});
    // Six bills qualify (N1 to N6) and five are named, with an ellipsis for the rest; this text
    // gives no count, unlike the zero-freight one.
    EXPECT_EQ(flag(rows, QStringLiteral("freight_no_commission")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("بارنامه‌های N1، N2، N3، N4، N5… کمیسیونی ندارند؛ در ورود بارنامه جا افتاده است."));
    EXPECT_EQ(flag(rows, QStringLiteral("duplicate_bills")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("دو بار در فهرست‌اند: D (3 بار) — یکی را حذف کنید تا کرایه دوبار پرداخت نشود."));
    // Seven bills qualify: five are shown and "2" counts the others.
    const QVariantMap zero = flag(rows, QStringLiteral("amounts_zero_freight"));
    EXPECT_EQ(zero.value(QStringLiteral("detail")).toString(),
              QStringLiteral("کرایه قابل واریز ندارند: N1 (0 ریال)، N2 (0 ریال)، N3 (0 ریال)، N4 (0 ریال)، N5 (0 ریال). … و 2 مورد دیگر."));
    // The flag names every bill it concerns, not only the five shown.
    EXPECT_EQ(zero.value(QStringLiteral("data")).toMap().value(QStringLiteral("bill_ids")).toList().size(), 7);
    // Row 7 has commission 50 on freight 0, yet it is not reported as commission over freight; a
    // bill without freight belongs to the zero-freight flag.
    EXPECT_TRUE(flag(rows, QStringLiteral("amounts_comm_over")).isEmpty());
    EXPECT_TRUE(flag(rows, QStringLiteral("amounts_bad_sum")).isEmpty());
}

// Commission over freight, a plan that does not add up, a debtor bill without its debt row.
TEST_F(ArIssuesTest, AmountChecks)
{
    // Each row breaks one rule and leaves the others intact: 2000 commission on 1000 freight,
    // payable 900 where 1000 - 0 = 1000 is due, and a debtor bill without debt_id. Row 4 is the
    // counterpart of row 3 and must stay unflagged.
    const QList<QVariantMap> rows {row(1, {{QStringLiteral("commission_amount"), 2000}}),
                                   row(2, {{QStringLiteral("payable"), 900}}),
                                   row(3, {{QStringLiteral("is_debtor"), 1}}),
                                   row(4, {{QStringLiteral("is_debtor"), 1}, {QStringLiteral("debt_id"), 9}})};
    EXPECT_EQ(flag(rows, QStringLiteral("amounts_comm_over")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("کمیسیون از کرایه بیشتر است: N1 (کمیسیون 2,000 / کرایه 1,000 ریال) — یکی اشتباه است."));
    EXPECT_EQ(flag(rows, QStringLiteral("amounts_bad_sum")).value(QStringLiteral("data")).toMap().value(QStringLiteral("bill_ids")),
              QVariant(QVariantList {qint64(2)}));
    // N4 is absent because its debt_id is set. Nothing in this test creates debt 9, so the check
    // goes by the row's field.
    EXPECT_EQ(flag(rows, QStringLiteral("unbooked_own_commission")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("سهم راننده در صندوق روز ثبت نشده: N3 (1403/05/01) — اول صندوق آن روز را ذخیره کنید."));
}

// setting is the raw text stored before the check, and expected uses the "plate/code" form of
// codes(). name becomes part of the GoogleTest test name, so it must be unique and made of
// letters, digits and underscores.
struct DismissCase {
    const char* name;
    const char* setting;
    QStringList expected;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// DismissCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const DismissCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds the parameter to an existing fixture. TestWithParam would not fit, since
// it brings in its own ::testing::Test base beside the one of ArIssuesTest.
class ArDismissTest : public ArIssuesTest, public ::testing::WithParamInterface<DismissCase> {};

// A dismissed (plate key, code) pair hides that flag only; an unreadable setting dismisses nothing.
TEST_P(ArDismissTest, HidesDismissedPairs)
{
    // The setting is written directly rather than through dismiss_flag, which makes malformed text
    // possible as input.
    db.set_setting(QStringLiteral("ar_dismissed_flags"), QString::fromUtf8(GetParam().setting));
    // With nothing dismissed these rows give three flags: a missing account on A, one on B, and a
    // list-wide bad sum, because row 2 plans 1 instead of 1000.
    const QList<QVariantMap> rows {row(1, {{QStringLiteral("plate_key"), QStringLiteral("A")}, {QStringLiteral("card_no_final"), QString()}}),
                                   row(2, {{QStringLiteral("plate_key"), QStringLiteral("B")}, {QStringLiteral("card_no_final"), QString()},
                                           {QStringLiteral("payable"), 1}})};
    EXPECT_EQ(codes(rows), GetParam().expected);
}
// In "a_number_voids_all" the first pair is well formed, yet the stray 5 discards the whole list
// and A's flag shows again. In "plate_pair_never_hides_list_wide" the code matches but the key "A"
// does not, so the list-wide flag stays.
INSTANTIATE_TEST_SUITE_P(
    Settings, ArDismissTest,
    ::testing::Values(
        DismissCase {"none", "[]", {"A/missing_account", "B/missing_account", "/amounts_bad_sum"}},
        DismissCase {"one_plate", "[[\"A\", \"missing_account\"]]", {"B/missing_account", "/amounts_bad_sum"}},
        DismissCase {"list_wide", "[[\"\", \"amounts_bad_sum\"]]", {"A/missing_account", "B/missing_account"}},
        DismissCase {"plate_pair_never_hides_list_wide", "[[\"A\", \"amounts_bad_sum\"]]",
                     {"A/missing_account", "B/missing_account", "/amounts_bad_sum"}},
        DismissCase {"a_number_voids_all", "[[\"A\", \"missing_account\"], 5]",
                     {"A/missing_account", "B/missing_account", "/amounts_bad_sum"}},
        DismissCase {"not_json", "[[", {"A/missing_account", "B/missing_account", "/amounts_bad_sum"}}),
    [](const ::testing::TestParamInfo<DismissCase>& info) { return std::string(info.param.name); });

// A list-wide flag is dismissed for its own bills: the same pair stays hidden,
// a new pair with the same problem shows again; an old pair with the empty key
// still hides the code; dismissing twice stores one pair.
TEST_F(ArIssuesTest, DismissedDuplicateReturnsForANewPair)
{
    // The ids are given as 4, 2 and expected back as 2, 4. The stored key is made from them, so
    // sorting keeps it the same when the list is ordered differently.
    const QList<QVariantMap> first {row(4, {{QStringLiteral("bill_no"), QStringLiteral("D")}}),
                                    row(2, {{QStringLiteral("bill_no"), QStringLiteral("D")}})};
    const QVariantMap dup = flag(first, QStringLiteral("duplicate_bills"));
    // Stops the test here if no flag was raised; otherwise the calls below would dismiss an empty
    // map.
    ASSERT_FALSE(dup.isEmpty());
    EXPECT_EQ(dup.value(QStringLiteral("data")).toMap().value(QStringLiteral("bill_ids")),
              QVariant(QVariantList {qint64(2), qint64(4)}));
    ar::dismiss_flag(*ctx, dup);
    ar::dismiss_flag(*ctx, dup);
    // The key is "#" followed by the sorted bill ids joined with commas, which ties the dismissal
    // to exactly this set of bills.
    EXPECT_EQ(db.get_setting(QStringLiteral("ar_dismissed_flags")).toString(),
              QStringLiteral("[[\"#2,4\",\"duplicate_bills\"]]"));
    EXPECT_TRUE(flag(first, QStringLiteral("duplicate_bills")).isEmpty());
    // Bills 7 and 8 extend the set to 2, 4, 7, 8, which no longer matches "#2,4". The flag returns
    // with all four ids: the dismissed bills are not subtracted from it.
    QList<QVariantMap> later = first;
    later << row(7, {{QStringLiteral("bill_no"), QStringLiteral("E")}}) << row(8, {{QStringLiteral("bill_no"), QStringLiteral("E")}});
    EXPECT_EQ(flag(later, QStringLiteral("duplicate_bills")).value(QStringLiteral("data")).toMap().value(QStringLiteral("bill_ids")),
              QVariant(QVariantList {qint64(2), qint64(4), qint64(7), qint64(8)}));
    // This overwrites the stored "#2,4" pair, so the flag can only be hidden by the empty key,
    // which matches the code whatever the bills are.
    db.set_setting(QStringLiteral("ar_dismissed_flags"), QStringLiteral("[[\"\", \"duplicate_bills\"]]"));
    EXPECT_TRUE(flag(later, QStringLiteral("duplicate_bills")).isEmpty());
}

// A plate flag is stored under its plate key with non-ASCII text as it is; an
// unreadable list is replaced by one holding the new pair; audited.
TEST_F(ArIssuesTest, DismissPlateFlagStoresReadablePair)
{
    db.set_setting(QStringLiteral("ar_dismissed_flags"), QStringLiteral("[["));
    // Counted after set_setting and compared as a difference, so audit rows from the setup do not
    // matter.
    const qint64 audits = count(QStringLiteral("SELECT COUNT(*) FROM audit_log"));
    // For a plate flag, code and plate key are enough; the bill ids in data are needed only for
    // list-wide flags.
    ar::dismiss_flag(*ctx, {{QStringLiteral("code"), QStringLiteral("missing_account")},
                            {QStringLiteral("plate_key"), QStringLiteral("12ع513-45")}});
    EXPECT_EQ(db.get_setting(QStringLiteral("ar_dismissed_flags")).toString(),
              QStringLiteral("[[\"12ع513-45\",\"missing_account\"]]"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log")), audits + 1);
}

// Storing the basis and dismissing need `bills.edit`; a viewer changes no setting.
TEST_F(ArIssuesTest, ViewerStoresNoChoice)
{
    // Known starting values let the test tell "refused and unchanged" from "never set".
    db.set_setting(QStringLiteral("freight_basis"), QStringLiteral("bill"));
    db.set_setting(QStringLiteral("ar_dismissed_flags"), QStringLiteral("[]"));
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_THROW(ar::set_freight_basis(*viewer, QStringLiteral("delivery")), app::services::base::ServiceError);
    EXPECT_THROW(ar::dismiss_flag(*viewer, {{QStringLiteral("code"), QStringLiteral("no_plate")}}),
                 app::services::base::ServiceError);
    EXPECT_EQ(db.get_setting(QStringLiteral("freight_basis")).toString(), QStringLiteral("bill"));
    EXPECT_EQ(db.get_setting(QStringLiteral("ar_dismissed_flags")).toString(), QStringLiteral("[]"));
    // The full-permission context is used here, so this refusal comes from the unknown basis name
    // and not from a missing right.
    EXPECT_THROW(ar::set_freight_basis(*ctx, QStringLiteral("weight")), app::services::base::ServiceError);
    ar::set_freight_basis(*ctx, QStringLiteral("delivery"));
    EXPECT_EQ(db.get_setting(QStringLiteral("freight_basis")).toString(), QStringLiteral("delivery"));
}

// The page's reads of customers and nicknames need `bills.view`.
TEST_F(ArIssuesTest, PageReadsNeedBillsView)
{
    namespace alias = app::services::address_alias;
    // This user does hold a permission, just not the required one, so the refusals cannot be put
    // down to an empty permission set.
    auto stranger = with_permissions({QStringLiteral("debts.view")});
    EXPECT_THROW(ar::customers_with_after_receipt(*stranger), app::services::base::ServiceError);
    EXPECT_THROW(alias::nicknames_for(*stranger, {QStringLiteral("تهران")}), app::services::base::ServiceError);
    EXPECT_THROW(alias::get_nickname(*stranger, QStringLiteral("تهران")), app::services::base::ServiceError);
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_NO_THROW(ar::customers_with_after_receipt(*viewer));
    EXPECT_NO_THROW(alias::nicknames_for(*viewer, {QStringLiteral("تهران")}));
}

}  // namespace
