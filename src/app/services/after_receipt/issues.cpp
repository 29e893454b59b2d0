// What to put right before paying after-receipt freight: smart-check flags
// per plate and per list, without the ones the user dismissed.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace app::services::after_receipt {

using app::core::money::parse_amount;

namespace {

using Pair = std::pair<QString, QString>;

// The (plate key, code) pairs of ar_dismissed_flags; one unreadable entry
// voids the whole setting, so nothing is dismissed.
std::set<Pair> dismissed_pairs(Context& ctx)
{
    // The setting is a JSON array of two-string arrays, such as [["#4,9","duplicate_bills"]], the
    // form `dismiss_flag` appends. A missing or an empty value both mean that nothing is
    // dismissed.
    QString text = ctx.db.get_setting(QStringLiteral("ar_dismissed_flags"), QStringLiteral("[]")).toString();
    if (text.isEmpty())
        text = QStringLiteral("[]");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    std::set<Pair> pairs;
    for (const QJsonValue& entry : doc.array()) {
        if (entry.isString() || entry.isObject())
            continue;  // walkable, but never a (plate key, code) pair
        // A bare number, boolean or null in the outer list voids the whole setting, unlike the
        // strings and objects skipped above.
        if (!entry.isArray())
            return {};
        const QJsonArray items = entry.toArray();
        QStringList parts;
        for (const QJsonValue& item : items) {
            if (item.isArray() || item.isObject())
                return {};
            // The marker keeps the item's place in the count: ["k", 5] still has two parts and
            // becomes a pair that matches no flag, instead of shrinking to one part.
            parts << (item.isString() ? item.toString() : QString());
            if (!item.isString())
                parts.last() = QStringLiteral("\x01");  // a number or null never equals a key or code
        }
        // An entry with fewer or more than two parts is passed over without voiding the others.
        if (parts.size() == 2)
            pairs.insert({parts[0], parts[1]});
    }
    return pairs;
}

// The name a bill goes by in the messages: its number, or its row id when the number is empty, so
// that each bill mentioned can still be found.
QString label_of(const QVariantMap& row)
{
    const QString number = row.value(QStringLiteral("bill_no")).toString();
    return number.isEmpty() ? QString::number(row.value(QStringLiteral("id")).toLongLong()) : number;
}

// Keeps the order and any repeats of the rows; `Flags::add` sorts and thins the ids out later.
QVariantList ids_of(const QList<QVariantMap>& rows)
{
    QVariantList ids;
    for (const QVariantMap& row : rows)
        ids << row.value(QStringLiteral("id")).toLongLong();
    return ids;
}

// Brings a list of bill ids into one fixed form, so that the same bills give the same identity in
// whatever order they were listed: 7, 3, 7 becomes 3, 7. The sort has to come first, since
// `std::unique` drops only neighbouring repeats.
QVariantList sorted_ids(const QVariantList& values)
{
    QList<qint64> ids;
    for (const QVariant& v : values)
        ids << v.toLongLong();
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QVariantList out;
    for (const qint64 id : ids)
        out << id;
    return out;
}

QString amount_text(qint64 v) { return app::core::money::fmt_amount(v); }

// Collects the flags of one `detect_issues` run and leaves out the dismissed ones as they are
// added, so the checks need not know about dismissals. The flags keep the order in which they were
// added.
class Flags {
public:
    explicit Flags(std::set<Pair> dismissed) : dismissed_(std::move(dismissed)) {}

    // An empty `plate_key` makes the flag list-wide, known by its `bill_ids`. A plate flag is
    // looked up by plate key and code alone, so once dismissed it stays hidden for that plate even
    // when its detail or data changes.
    void add(const QString& code, const QString& severity, const QString& title, const QString& detail,
             const QString& plate_key = {}, const QVariant& action = {}, const QString& action_label = {},
             const QVariantMap& data = {})
    {
        QVariantMap flag_data = data;
        if (plate_key.isEmpty()) {
            // A list-wide flag is known by the bills it names: an old pair with
            // the empty key hides its code whatever the bills, a new one only
            // this set of bills, so a new bill with the same problem shows again.
            flag_data.insert(QStringLiteral("bill_ids"), sorted_ids(data.value(QStringLiteral("bill_ids")).toList()));
            if (dismissed_.count({QString(), code}))
                return;
            // The identity comes from the same function `dismiss_flag` uses, so the pair stored
            // there is found again here. Bills 9 and 4 are looked up as "#4,9"; if bill 12 joins
            // them, "#4,9,12" is not in the set and the flag shows. A flag that names no bills has
            // an empty identity and skips this test.
            const QString identity = _flag_identity({{QStringLiteral("data"), flag_data}});
            if (!identity.isEmpty() && dismissed_.count({identity, code}))
                return;
        } else if (dismissed_.count({plate_key, code})) {
            return;
        }
        // `flag_data` goes out with the sorted ids, not the caller's `data`, so the flag handed
        // back to `dismiss_flag` names the bills it was checked on.
        flags_ << QVariantMap {{QStringLiteral("code"), code},
                               {QStringLiteral("severity"), severity},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("detail"), detail},
                               {QStringLiteral("plate_key"), plate_key},
                               {QStringLiteral("action"), action},
                               {QStringLiteral("action_label"), action_label},
                               {QStringLiteral("data"), flag_data}};
    }

    // One flag for a list-wide amount check: five rows shown, the rest counted.
    void grouped(const QString& code, const QString& severity, const QString& title, const QList<QVariantMap>& items,
                 const std::function<QString(const QList<QVariantMap>&)>& fmt_detail)
    {
        // A check that found nothing adds no flag, so callers can pass their list without testing
        // it.
        if (items.isEmpty())
            return;
        const QList<QVariantMap> shown = items.mid(0, 5);
        QString detail = fmt_detail(shown);
        // With eight rows, five are written out and the text ends by counting the other three.
        if (items.size() > 5)
            detail += QStringLiteral(" … و ") + QString::number(items.size() - 5) + QStringLiteral(" مورد دیگر.");
        QVariantList numbers;
        for (const QVariantMap& row : shown)
            numbers << label_of(row);
        // The ids cover all the rows, not only the five shown, because they form the flag's
        // identity: a change in the sixth bill must bring a dismissed flag back. The numbers are
        // for display and stop at five.
        const QVariantList ids = ids_of(items);
        add(code, severity, title, detail, {}, {}, {},
            {{QStringLiteral("bill_ids"), ids}, {QStringLiteral("bill_nos"), numbers}});
    }

    // Hands the list over by moving it, so it is called once, after the last check.
    QList<QVariantMap> take() { return std::move(flags_); }

private:
    std::set<Pair> dismissed_;
    QList<QVariantMap> flags_;
};

QString joined(const QList<QVariantMap>& rows, const QString& separator,
               const std::function<QString(const QVariantMap&)>& piece)
{
    QStringList parts;
    for (const QVariantMap& row : rows)
        parts << piece(row);
    return parts.join(separator);
}

// Warns when the holders of one plate carry at least two different names. Names are trimmed and
// counted once each, and blank ones are ignored, so two driver files with the same name raise
// nothing. `driver_ids` still lists all the holders, including those without a name, because it is
// filled before the names are sifted.
void plate_multi_names(Context& ctx, Flags& flags, const QString& key, const QVariantMap& first)
{
    const QList<QVariantMap> holders = drivers::plate_holders(ctx, first);
    QStringList names;
    QVariantList driver_ids;
    for (const QVariantMap& holder : holders) {
        driver_ids << holder.value(QStringLiteral("id")).toLongLong();
        const QString name = holder.value(QStringLiteral("full_name")).toString().trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    if (names.size() < 2)
        return;
    // Tells a second spelling of one person from a plate that changed hands. The first name is
    // compared with each later one and one match is enough: for names A, B and C, where C is A
    // spelled differently, the loop ends at C with `variants` true. Only then does the flag offer
    // the `merge_names` action; otherwise it has no button and just asks for the names to be made
    // one.
    bool variants = false;
    for (qsizetype i = 1; i < names.size() && !variants; ++i)
        variants = drivers::same_person(names.first(), names[i]);
    // The text shows three names at most, with a mark for more; `names` in the data holds the full
    // list.
    QString detail = QStringLiteral("پلاک ") + drivers::plate_text(first) + QStringLiteral(": ")
                     + names.mid(0, 3).join(QStringLiteral("، "));
    if (names.size() > 3)
        detail += QStringLiteral(" و …");
    detail += QStringLiteral(". ");
    if (variants)
        detail += QStringLiteral("به نظر یک نفر است؛ ");
    detail += QStringLiteral("نام‌ها را یکی کنید.");
    flags.add(QStringLiteral("plate_multi_names"), QStringLiteral("warn"), QStringLiteral("یک پلاک، چند نام"), detail, key,
              variants ? QVariant(QStringLiteral("merge_names")) : QVariant(),
              variants ? QStringLiteral("یکی‌سازی نام‌ها") : QString(),
              {{QStringLiteral("plate_key"), key}, {QStringLiteral("names"), names}, {QStringLiteral("driver_ids"), driver_ids}});
}

}  // namespace

// Runs the checks over the bills not yet paid: first plate by plate, then over the whole list,
// which is also the order of the flags returned. An empty pay date means today. Nothing is written
// here; dismissals are only read.
QList<QVariantMap> detect_issues(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date_value)
{
    const QString pay_date = pay_date_value.isEmpty() ? app::core::jalali::today() : pay_date_value;
    Flags flags(dismissed_pairs(ctx));
    QList<QVariantMap> pending;
    for (const QVariantMap& row : rows)
        if (row.value(QStringLiteral("ar_status")).toString() != QLatin1String("paid"))
            pending << row;
    // Leaves before the plate checks and their lookups when there is nothing left to pay.
    if (pending.isEmpty())
        return {};

    // Plate keys in code-point order, the rows without plate first.
    std::map<QString, QList<QVariantMap>> by_plate;
    for (const QVariantMap& row : pending)
        by_plate[row.value(QStringLiteral("plate_key")).toString()] << row;
    // The keys without an account, loaded at most once and for all plates together, on the first
    // plate that needs them. The optional tells "not loaded yet" from "loaded, and no plate is
    // missing one"; an empty set alone would be queried again for each plate.
    std::optional<QSet<QString>> missing_keys;
    for (const auto& [key, group] : by_plate) {
        const QVariantMap& first = group.first();
        // Bills without a plate share one list-wide flag. The text names three of them but
        // `bill_ids` holds them all, and `continue` skips the checks below, which need a key to
        // look up holders, accounts and debts.
        if (key.isEmpty()) {
            flags.add(QStringLiteral("no_plate"), QStringLiteral("warn"), QStringLiteral("بارنامه بدون پلاک"),
                      QStringLiteral("بارنامه‌های ") + joined(group.mid(0, 3), QStringLiteral(", "), label_of)
                          + QStringLiteral(" پلاک ندارند؛ تهاتر پلاکی انجام نمی‌شود."),
                      {}, {}, {}, {{QStringLiteral("bill_ids"), ids_of(group)}});
            continue;
        }
        plate_multi_names(ctx, flags, key, first);

        bool has_account = false;
        // Rows that already carry the account columns are judged on them, without a query; the
        // first row decides this for the whole group. One card or sheba number on any bill of the
        // plate is enough, since the account is sought for the plate and not for the single bill.
        if (first.contains(QStringLiteral("card_no_final"))) {
            for (const QVariantMap& row : group)
                has_account = has_account || !row.value(QStringLiteral("card_no_final")).toString().isEmpty()
                              || !row.value(QStringLiteral("sheba_final")).toString().isEmpty();
        } else {
            if (!missing_keys) {
                // All the keys of the list are asked for at once, not just the current one, so
                // later plates find their answer in the set.
                QStringList keys;
                for (const auto& [k, unused] : by_plate)
                    keys << k;
                missing_keys.emplace();
                for (const QVariantMap& m : plate_banks::missing_for_after_receipt(ctx, keys))
                    missing_keys->insert(m.value(QStringLiteral("plate_key")).toString());
            }
            has_account = !missing_keys->contains(key);
        }
        if (!has_account)
            flags.add(QStringLiteral("missing_account"), QStringLiteral("warn"), QStringLiteral("حساب پلاک ثبت نشده"),
                      QStringLiteral("پلاک ") + drivers::plate_text(first)
                          + QStringLiteral(": نه شبا هست نه کارت؛ پیش از پرداخت تکمیلش کنید."),
                      key, QStringLiteral("open_bank"), QStringLiteral("تکمیل اطلاعات بانکی"),
                      {{QStringLiteral("plate_key"), key}});

        // The debts are looked up over all the driver files of the plate, not only the driver of
        // the first bill. The flag is a warning and not a block: its text says that these debts
        // are deducted in this payment all the same, and asks for their dates to be checked.
        const QVariantMap late = debts_after_pay_date(ctx, plate_driver_ids(ctx, key), pay_date);
        const qint64 count = late.value(QStringLiteral("count")).toLongLong();
        if (count != 0)
            flags.add(QStringLiteral("debt_after_pay_date"), QStringLiteral("warn"),
                      QStringLiteral("بدهی با تاریخ بعد از واریز"),
                      QString::number(count) + QStringLiteral(" بدهی به مبلغ ")
                          + amount_text(late.value(QStringLiteral("amount")).toLongLong()) + QStringLiteral(" ریال بعد از ")
                          + pay_date + QStringLiteral(" است؛ در همین پرداخت کسر می‌شوند — تاریخشان را بررسی کنید."),
                      key);
    }

    // From here on the checks look across plates, so their flags have no plate key and are
    // dismissed by their set of bills.
    QList<QVariantMap> no_commission;
    for (const QVariantMap& row : pending)
        if (parse_amount(row.value(QStringLiteral("commission_amount"))) == 0)
            no_commission << row;
    // One flag stands for all such bills: five are named, an ellipsis marks the rest, and
    // `bill_ids` carries the full list.
    if (!no_commission.isEmpty())
        flags.add(QStringLiteral("freight_no_commission"), QStringLiteral("info"), QStringLiteral("کرایه بدون کمیسیون"),
                  QStringLiteral("بارنامه‌های ") + joined(no_commission.mid(0, 5), QStringLiteral("، "), label_of)
                      + (no_commission.size() > 5 ? QStringLiteral("…") : QString())
                      + QStringLiteral(" کمیسیونی ندارند؛ در ورود بارنامه جا افتاده است."),
                  {}, {}, {}, {{QStringLiteral("bill_ids"), ids_of(no_commission)}});

    // `numbers` keeps each bill number in the order it first appears, because the hash that counts
    // them has no order of its own. Trimming makes "12 " and "12" the same number, and blank
    // numbers are left out so that bills without one do not count as copies of each other.
    QStringList numbers;
    QHash<QString, int> times;
    for (const QVariantMap& row : pending) {
        const QString number = row.value(QStringLiteral("bill_no")).toString().trimmed();
        if (number.isEmpty())
            continue;
        if (!times.contains(number))
            numbers << number;
        ++times[number];
    }
    QStringList dups;
    for (const QString& number : numbers)
        if (times.value(number) > 1)
            dups << number + QStringLiteral(" (") + QString::number(times.value(number)) + QStringLiteral(" بار)");
    // Collects each row of a repeated number, not just the extra ones: for 12, 15, 12 the text
    // says 12 appears twice and `bill_ids` holds both rows. The number must be trimmed as it was
    // when counted. A blank one is not in the hash, reads as 0 and stays out.
    QList<QVariantMap> dup_rows;
    for (const QVariantMap& row : pending)
        if (times.value(row.value(QStringLiteral("bill_no")).toString().trimmed()) > 1)
            dup_rows << row;
    if (!dups.isEmpty())
        flags.add(QStringLiteral("duplicate_bills"), QStringLiteral("warn"), QStringLiteral("شماره بارنامه تکراری"),
                  QStringLiteral("دو بار در فهرست‌اند: ") + dups.mid(0, 5).join(QStringLiteral("، "))
                      + QStringLiteral(" — یکی را حذف کنید تا کرایه دوبار پرداخت نشود."),
                  {}, {}, {}, {{QStringLiteral("bill_ids"), ids_of(dup_rows)}});

    // Four lists filled in one pass, so a bill can land in several of them and show in more than
    // one flag.
    QList<QVariantMap> zero_freight, comm_over, bad_sum, unbooked;
    for (const QVariantMap& row : pending) {
        const qint64 freight = _plan_freight(row);
        const qint64 commission = parse_amount(row.value(QStringLiteral("commission_amount")));
        // A freight of zero or less is reported only as that: with freight 0 and commission 500
        // the bill does not also appear under `comm_over`. A commission equal to the freight
        // raises neither.
        if (freight <= 0)
            zero_freight << row;
        else if (freight < commission)
            comm_over << row;
        // The plan splits the freight into what is deducted and what is paid out, so the two must
        // add up to it exactly. A deduction of 3,000,000 with 6,000,000 payable on a freight of
        // 10,000,000 is listed here. This test also runs for the bills caught above.
        if (parse_amount(row.value(QStringLiteral("deduction"))) + parse_amount(row.value(QStringLiteral("payable"))) != freight)
            bad_sum << row;
        // A debtor bill that names no debt row has a commission that was not booked yet, so there
        // is no debt for the payment to settle.
        if (row.value(QStringLiteral("is_debtor")).toBool() && !_has_debt_row(row))
            unbooked << row;
    }
    // The amount shown is `_plan_freight`, the same figure the test used, so the message agrees
    // with the reason the bill was listed.
    flags.grouped(QStringLiteral("amounts_zero_freight"), QStringLiteral("error"), QStringLiteral("کرایه صفر یا منفی"),
                  zero_freight, [](const QList<QVariantMap>& shown) {
                      return QStringLiteral("کرایه قابل واریز ندارند: ")
                             + joined(shown, QStringLiteral("، "),
                                      [](const QVariantMap& r) {
                                          return label_of(r) + QStringLiteral(" (") + amount_text(_plan_freight(r))
                                                 + QStringLiteral(" ریال)");
                                      })
                             + QStringLiteral(".");
                  });
    // Both amounts are printed because either one may be the wrong entry; the check cannot tell
    // which.
    flags.grouped(QStringLiteral("amounts_comm_over"), QStringLiteral("warn"), QStringLiteral("کمیسیون بزرگتر از کرایه"),
                  comm_over, [](const QList<QVariantMap>& shown) {
                      return QStringLiteral("کمیسیون از کرایه بیشتر است: ")
                             + joined(shown, QStringLiteral("، "),
                                      [](const QVariantMap& r) {
                                          return label_of(r) + QStringLiteral(" (کمیسیون ")
                                                 + amount_text(parse_amount(r.value(QStringLiteral("commission_amount"))))
                                                 + QStringLiteral(" / کرایه ") + amount_text(_plan_freight(r))
                                                 + QStringLiteral(" ریال)");
                                      })
                             + QStringLiteral(" — یکی اشتباه است.");
                  });
    flags.grouped(QStringLiteral("amounts_bad_sum"), QStringLiteral("error"),
                  QStringLiteral("جمع کسر و مانده با کرایه نمی‌خواند"), bad_sum, [](const QList<QVariantMap>& shown) {
                      return QStringLiteral("کسر + مانده با کرایه برابر نیست: ")
                             + joined(shown, QStringLiteral("، "), label_of)
                             + QStringLiteral(" — پیش‌نمایش را دوباره محاسبه کنید.");
                  });
    // The bill's date is shown beside its label because the remedy is tied to a day: that day's
    // cash box has to be saved first.
    flags.grouped(QStringLiteral("unbooked_own_commission"), QStringLiteral("error"),
                  QStringLiteral("کمیسیون در صندوق ثبت نشده"), unbooked, [](const QList<QVariantMap>& shown) {
                      return QStringLiteral("سهم راننده در صندوق روز ثبت نشده: ")
                             + joined(shown, QStringLiteral("، "),
                                      [](const QVariantMap& r) {
                                          return label_of(r) + QStringLiteral(" (")
                                                 + r.value(QStringLiteral("date")).toString() + QStringLiteral(")");
                                      })
                             + QStringLiteral(" — اول صندوق آن روز را ذخیره کنید.");
                  });
    return flags.take();
}

// The key a dismissal is stored under: the plate key if the flag has one, else "#" and the sorted
// bill ids, so bills 9 and 4 give "#4,9". It is empty when there is neither. `Flags::add` and
// `dismiss_flag` both rely on it; if its format changes, dismissals of list-wide flags already
// stored no longer match.
QString _flag_identity(const QVariantMap& flag)
{
    const QString plate_key = flag.value(QStringLiteral("plate_key")).toString();
    if (!plate_key.isEmpty())
        return plate_key;
    const QVariantList ids = sorted_ids(flag.value(QStringLiteral("data")).toMap().value(QStringLiteral("bill_ids")).toList());
    if (ids.isEmpty())
        return {};
    QStringList parts;
    for (const QVariant& id : ids)
        parts << QString::number(id.toLongLong());
    return QStringLiteral("#") + parts.join(QLatin1Char(','));
}

void dismiss_flag(Context& ctx, const QVariantMap& flag)
{
    // The permission is checked first, before the setting is read or touched.
    ctx.require_write(QStringLiteral("bills.edit"));
    const QString identity = _flag_identity(flag);
    const QString code = flag.value(QStringLiteral("code")).toString();
    // Reading the list, adding the pair and storing it all happen within one write on one
    // connection, so the pair is added to the list as it stands at that moment.
    ctx.db.write([&](Connection& conn) {
        const QVariantMap key{{QStringLiteral("k"), QStringLiteral("ar_dismissed_flags")}};
        const std::optional<QVariantMap> stored =
            conn.fetchone(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        QJsonArray list;
        // A missing row, or a value that is not a JSON array, starts an empty list, which then
        // replaces the old value. Such a value dismissed nothing in `dismissed_pairs` either.
        if (stored) {
            const QJsonDocument doc = QJsonDocument::fromJson(stored->value(QStringLiteral("value")).toString().toUtf8());
            if (doc.isArray())
                list = doc.array();
        }
        const QJsonArray pair{identity, code};
        // Dismissing the same flag twice leaves the list as it is and returns before the update,
        // the audit entry and the notice.
        if (list.contains(pair))
            return false;
        list.append(pair);
        QVariantMap params = key;
        params.insert(QStringLiteral("v"), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        // The first dismissal finds no settings row and has to insert one; later ones update it.
        // `stored` is tested rather than the list, since a row may exist with an empty or
        // unreadable list.
        if (stored)
            conn.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        else
            conn.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        // The audit entry and the notice are given the connection of this write, so they belong to
        // the same unit of work as the change they report.
        ctx.audit(QStringLiteral("update"), QStringLiteral("setting"), {},
                  QVariantMap{{QStringLiteral("key"), QStringLiteral("ar_dismissed_flags")},
                              {QStringLiteral("dismissed"), QVariantList{identity, code}}},
                  &conn);
        ctx.notify(QStringLiteral("settings"), &conn);
        return true;
    });
}

}  // namespace app::services::after_receipt
