// The Excel payout list of the payment page: every listed bill in load order
// with real numbers in its money columns, the payout per plate for the bank,
// and the offsets when any bill has them.
#include "app/ui/pages/after_receipt/after_receipt_page.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/ui/export.h"
#include "app/ui/widgets/safe_call.h"

#include <QHash>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace ar = app::services::after_receipt;
namespace money = app::core::money;
using app::reports::engine::Sheet;

namespace {

bool is_number(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

qint64 amount(const QVariantMap& row, const QString& key) { return money::parse_amount(row.value(key)); }

}  // namespace

AfterReceiptPage::DetailExport AfterReceiptPage::_detail_export(const QList<QVariantMap>& rows)
{
    DetailExport out;
    const QList<ExportCol>& cols = EXPORT_COLS();
    for (int i = 0; i < cols.size(); ++i) {
        out.headers << cols[i].title;
        if (cols[i].kind == QLatin1String("money"))
            out.money.insert(i);
    }
    for (const QVariantMap& row : rows) {
        QVariantList cells;
        for (const ExportCol& col : cols) {
            const QVariant v = row.value(col.key);
            if (col.kind == QLatin1String("money"))
                cells << (is_number(v) ? v : QVariant(QString()));
            else
                cells << (W::is_set(v) ? v : QVariant(QString()));
        }
        out.rows << cells;
    }
    return out;
}

QList<Sheet> AfterReceiptPage::export_sheets_of(const QList<QVariantMap>& list)
{
    const DetailExport detail = _detail_export(list);
    QList<Sheet> sheets{{QStringLiteral("ریز بارنامه‌ها"), detail.headers, detail.rows, detail.money}};

    // One line per plate (per driver for a bill without plate), first seen first.
    struct PlateLine {
        QString plate, owner, account;
        qint64 bills = 0, freight = 0, deduction = 0, payable = 0;
    };
    QList<PlateLine> lines;
    QHash<QString, int> at;
    PlateLine total;
    for (const QVariantMap& row : list) {
        QString key = row.value(QStringLiteral("plate_key")).toString();
        if (key.isEmpty())
            key = QStringLiteral("#") + row.value(QStringLiteral("driver_id")).toString();
        if (!at.contains(key)) {
            at.insert(key, int(lines.size()));
            lines.append({row.value(QStringLiteral("plate")).toString(), row.value(QStringLiteral("owner_name")).toString(),
                          row.value(QStringLiteral("account_display")).toString()});
        }
        PlateLine& line = lines[at.value(key)];
        if (line.account.isEmpty())
            line.account = row.value(QStringLiteral("account_display")).toString();
        for (PlateLine* l : {&line, &total}) {
            ++l->bills;
            l->freight += row.contains(QStringLiteral("pay_freight")) ? amount(row, QStringLiteral("pay_freight"))
                                                                      : amount(row, QStringLiteral("freight_amount"));
            l->deduction += amount(row, QStringLiteral("deduction"));
            l->payable += amount(row, QStringLiteral("payable"));
        }
    }
    Sheet plates{QStringLiteral("واریز به تفکیک پلاک"),
                 {QStringLiteral("پلاک"), QStringLiteral("نام صاحب حساب"), QStringLiteral("حساب"), QStringLiteral("تعداد بارنامه"),
                  QStringLiteral("کرایه قابل واریز"), QStringLiteral("کسر بدهی"), QStringLiteral("مبلغ واریزی")},
                 {},
                 {4, 5, 6}};
    for (const PlateLine& l : lines)
        plates.rows << QVariantList{l.plate, l.owner, l.account.isEmpty() ? QStringLiteral("— ندارد —") : l.account,
                                    l.bills, l.freight, l.deduction, l.payable};
    plates.rows << QVariantList{QStringLiteral("جمع"), QString(), QString(), total.bills, total.freight, total.deduction,
                                total.payable};
    plates.has_totals = true;
    sheets << plates;

    // The offsets: planned for a pending bill, recorded for a paid one.
    QList<QVariantMap> pending;
    QList<QVariantMap> paid;
    for (const QVariantMap& row : list) {
        if (amount(row, QStringLiteral("deduction")) == 0)
            continue;
        (row.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid") ? paid : pending) << row;
    }
    if (pending.isEmpty() && paid.isEmpty())
        return sheets;
    Sheet offsets{QStringLiteral("ریز تهاتر"),
                  {QStringLiteral("شماره بارنامه"), QStringLiteral("پلاک"), QStringLiteral("نام راننده"),
                   QStringLiteral("بارنامهٔ بدهی"), QStringLiteral("تاریخ بدهی"), QStringLiteral("وضعیت"), QStringLiteral("مبلغ کسر")},
                  {},
                  {6}};
    QHash<qint64, QVariantMap> by_id;
    for (const QVariantMap& row : list)
        by_id.insert(row.value(QStringLiteral("id")).toLongLong(), row);
    const auto add = [&](const QVariantMap& bill, const QVariant& debt_bill_no, const QVariant& debt_date, const QVariant& amt) {
        offsets.rows << QVariantList{bill.value(QStringLiteral("bill_no")), bill.value(QStringLiteral("plate")),
                                     bill.value(QStringLiteral("driver_name")),
                                     debt_bill_no.toString().isEmpty() ? NO_BILL : debt_bill_no.toString(),
                                     debt_date.toString(), bill.value(QStringLiteral("status_label")), money::parse_amount(amt)};
    };
    if (!pending.isEmpty()) {
        const ar::Plans plans = ar::plan_offsets(ctx, pending, app::core::jalali::today());
        for (const QVariantMap& bill : pending) {
            const ar::BillPlan plan = plans.value(bill.value(QStringLiteral("id")).toLongLong());
            for (const QVariantMap& entry : plan.entries)
                add(bill, entry.value(QStringLiteral("bill_no")), entry.value(QStringLiteral("date")),
                    entry.value(QStringLiteral("amount")));
        }
    }
    for (const QVariantMap& bill : paid)
        for (const QVariantMap& line : ar::ledger_for_bill(ctx, bill.value(QStringLiteral("id"))))
            add(bill, line.value(QStringLiteral("debt_bill_no")), line.value(QStringLiteral("debt_date")),
                line.value(QStringLiteral("amount")));
    sheets << offsets;
    return sheets;
}

void AfterReceiptPage::to_excel()
{
    const auto sheets = W::run_safely(this, [&] {
        ctx.require(QStringLiteral("bills.view"));
        return export_sheets_of(rows);
    });
    if (!sheets)
        return;
    const QString name = QStringLiteral("لیست واریز کرایه ")
                         + app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-'));
    const app::reports::engine::Report report(&ctx, QStringLiteral("لیست واریز کرایه‌های پس از رسید"), caption());
    app::ui::export_::export_sheets(this, name, *sheets, &report);
}

}  // namespace app::ui::pages::after_receipt_page
