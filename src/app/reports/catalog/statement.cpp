/*
 * Builds a driver's account statement for a period: identity, opening and closing balance, the
 * dated debts and receipts with their running balance, and the closing debt in words if one is
 * left. The debts service supplies the rows and all the sums; the code here fixes the end date,
 * arranges the columns and chooses wording and colours. The same end date goes to the query and to
 * the printed period, so the two agree.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace debts = app::services::debts;

namespace {

using app::services::base::text_of;

// Gives a visible dash for contact details that are missing or blank.
QString or_dash(const QVariant& v)
{
    const QString s = text_of(v);
    return s.isEmpty() ? QStringLiteral("—") : s;
}

// A debt is described by its destination and anything else by its description, headed as a
// receipt. A debt with destination X reads "بدهی — X"; with no detail the head stands alone,
// without a trailing dash.
QString describe(const QVariantMap& item)
{
    const bool debt = item.value(QStringLiteral("kind")).toString() == QLatin1String("debt");
    const QString detail = text_of(item.value(debt ? QStringLiteral("destination") : QStringLiteral("description")));
    const QString head = debt ? QStringLiteral("بدهی") : QStringLiteral("دریافت");
    return detail.isEmpty() ? head : head + QStringLiteral(" — ") + detail;
}

}  // namespace

Report driver_statement(Context& ctx, qint64 driver_id, const QString& date_from, const QString& date_to)
{
    ctx.require(QStringLiteral("debts.view"));
    // The printed period ends at today when no end is given, so the statement
    // itself stops there too: nothing dated after the day it names.
    const QString end = date_to.isEmpty() ? app::core::jalali::today() : date_to;
    const QVariantMap st = debts::driver_statement(ctx, driver_id, date_from, end);
    const QVariantMap driver = st.value(QStringLiteral("driver")).toMap();
    const QString name = text_of(driver.value(QStringLiteral("full_name")));
    // An empty start is printed as "from the beginning", matching the query, which receives the
    // same empty date_from.
    const QString period = QStringLiteral("از ") + (date_from.isEmpty() ? QStringLiteral("ابتدا") : date_from)
                           + QStringLiteral(" تا ") + end;
    const qint64 opening = st.value(QStringLiteral("opening")).toLongLong();
    const qint64 debit = st.value(QStringLiteral("debit")).toLongLong();
    const qint64 credit = st.value(QStringLiteral("credit")).toLongLong();
    const qint64 closing = st.value(QStringLiteral("closing")).toLongLong();

    Report r(&ctx, QStringLiteral("صورت‌حساب راننده"), name);
    const QString plate = or_dash(driver.value(QStringLiteral("plate")));
    // The heading lines repeat the name, plate and period that the key-value block shows, so both
    // are fed from the same variables.
    r.heading_lines = {QStringLiteral("نام راننده: ") + name, QStringLiteral("پلاک: ") + plate,
                       QStringLiteral("دوره: ") + period};
    r.key_values({
        {QStringLiteral("نام راننده"), name},
        {QStringLiteral("پلاک"), plate},
        {QStringLiteral("موبایل"), or_dash(driver.value(QStringLiteral("mobile")))},
        {QStringLiteral("دوره"), period},
    });
    // The closing balance is marked bad only above zero; a settled account or one in the driver's
    // favour is shown as good.
    r.kpis({
        {QStringLiteral("مانده ابتدای دوره"), opening},
        {QStringLiteral("جمع بدهکار"), debit, engine::BAD},
        {QStringLiteral("جمع بستانکار (دریافت)"), credit, engine::GOOD},
        {QStringLiteral("مانده پایان دوره"), closing, closing > 0 ? engine::BAD : engine::GOOD},
    });

    QList<QVariantList> rows;
    // The brought-forward line appears when a start date is given, even if the opening balance is
    // 0. It leaves debit and credit at 0 so that they don't count the earlier balance as movement
    // of this period.
    if (!date_from.isEmpty())
        rows.append({QString(), QStringLiteral("مانده از قبل"), QString(), 0, 0, opening});
    // Rows keep the service's order. The balance is taken from each item and not recomputed, so
    // sorting or dropping rows here would break the running figure.
    for (const QVariant& v : st.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        rows.append({text_of(item.value(QStringLiteral("date"))), describe(item),
                     text_of(item.value(QStringLiteral("due_date"))), item.value(QStringLiteral("debit")).toLongLong(),
                     item.value(QStringLiteral("credit")).toLongLong(), item.value(QStringLiteral("balance")).toLongLong()});
    }
    engine::TableOptions o;
    // The last cell is the closing balance, not a sum of its column: with opening 50, debit 100
    // and credit 30, the row should end in 120.
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), debit, credit, closing};
    o.widths = QList<double> {1.3, 3.2, 1.3, 1.8, 1.8, 1.9};
    o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("c"),
                            QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("l")};
    o.money_cols = {3, 4, 5};
    o.sheet_name = QStringLiteral("صورت‌حساب");
    r.table({QStringLiteral("تاریخ"), QStringLiteral("شرح"), QStringLiteral("سررسید"), QStringLiteral("بدهکار"),
             QStringLiteral("بستانکار"), QStringLiteral("مانده")},
            rows, o);
    // The sentence with the amount in words is printed for a remaining debt alone; at zero or
    // below there is nothing owed to state.
    if (closing > 0)
        r.paragraph(QStringLiteral("مانده بدهی راننده: ") + app::core::money::fmt_amount(closing)
                        + QStringLiteral(" ریال (") + app::core::money::to_words(closing) + QStringLiteral(" ریال)"),
                    engine::BAD, 10, true);
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
