// The payout list of the payment page: every listed bill in load order with
// real numbers in its money columns, handed to the payout report, whose
// workbook (bills, payout per plate, offsets) the Excel button writes.
#include "app/ui/pages/after_receipt/after_receipt_page.h"

#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/ui/export.h"
#include "app/ui/widgets/safe_call.h"

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;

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

std::shared_ptr<app::reports::engine::Report> AfterReceiptPage::_report()
{
    const DetailExport detail = _detail_export(rows);
    return std::make_shared<app::reports::engine::Report>(
        app::reports::catalog::after_receipt_list(ctx, rows, caption(), detail.headers, detail.rows, detail.money));
}

void AfterReceiptPage::to_excel()
{
    // The workbook is the payout report's, as the preview's Excel button writes it.
    const auto report = W::run_safely(this, [&] { return _report(); });
    if (!report)
        return;
    const QString name = QStringLiteral("لیست واریز کرایه ")
                         + app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-'));
    app::ui::export_::export_sheets(this, name, (*report)->sheets, report->get());
}

}  // namespace app::ui::pages::after_receipt_page
