// The debtors page's actions that lead away from the list: the offset detail
// of a debt, the driver's statement, the import and the SMS reminder.

#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/debts/debts.h"
#include "app/services/sms/recipients.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/debts/internal.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/preview.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::debts {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;
namespace money = app::core::money;
using app::ui::widgets::Column;

// Works from the list row it is given, not from the form's record. The name, plate and debit in
// the window come from that row; the deductions alone are read from the ledger service.
void DebtsPage::show_offset_detail(const W::RowMap& row)
{
    // A missing key gives an invalid QVariant and a NULL column a null one. toLongLong would turn
    // either into 0, and the ledger would be asked for debt 0.
    if (!row.value(K_ID).isValid() || row.value(K_ID).isNull())
        return;
    const QString none = QStringLiteral("برای این بدهی تهاتری ثبت نشده است.");
    // The row's own flag settles the common case without a read of the ledger.
    if (!W::is_set(row.value(QStringLiteral("has_offset")))) {
        W::info(this, none);
        return;
    }
    const qint64 id = row.value(K_ID).toLongLong();
    // The permission check stands inside the guarded call and before the read, so a refusal it
    // throws is handled by run_safely like an error of the service.
    const auto ledger = W::run_safely(this, [&] {
        ctx.require(QStringLiteral("debts.view"));
        return app::services::after_receipt::ledger_for_debt(ctx, id);
    });
    if (!ledger || ledger->isEmpty()) {
        W::info(this, none);
        return;
    }
    // The dialog lives on the stack and exec blocks until it closes. That is why the close
    // button's handler may hold it by reference, and why its child widgets go with it when the
    // method returns.
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("ریز تهاتر — ") + row.value(K_DRIVER_NAME).toString() + QStringLiteral(" ")
                       + row.value(QStringLiteral("plate")).toString());
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.setMinimumWidth(580);
    auto* lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(10);
    // The figure is the debt's whole debit, not the part paid by offsets; the deductions are the
    // rows of the table below it.
    auto* head = W::label(QStringLiteral("بدهی ") + W::isolate_ltr(money::fmt_amount(row.value(QStringLiteral("debit")).toLongLong()))
                              + QStringLiteral(" ریال — تسویه‌شده با تهاتر از کرایه بارنامه‌ها."),
                          QStringLiteral("Muted"), true);
    head->setTextFormat(Qt::PlainText);
    lay->addWidget(head);
    // The table is made without a parent. Adding it to the dialog's layout gives it one, and with
    // that an owner that deletes it.
    auto* t = new W::DataTable({Column{.key = "pay_date", .title = "تاریخ پرداخت", .kind = "date", .width = 95},
                                Column{.key = "source_bill_no", .title = "شماره بارنامه", .width = 110},
                                Column{.key = "source_destination", .title = "مقصد", .width = 110},
                                Column{.key = "amount", .title = "مبلغ کسر", .kind = "money", .width = 120},
                                Column{.key = "debt_remaining_after", .title = "مانده بعد از کسر", .kind = "money",
                                       .width = 130}},
                               nullptr, QStringLiteral("source_destination"));
    t->setMinimumHeight(220);
    t->set_rows(*ledger);
    lay->addWidget(t);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [&dlg] { dlg.accept(); }));
    lay->addLayout(buttons);
    W::fit_dialog(&dlg);
    dlg.exec();
}

// Finds the driver in two steps: the stored debt open in the form comes first, then the form's
// driver box. With a debt of driver 5 open and driver 8 picked in the box but not saved, the
// statement is for driver 5.
void DebtsPage::statement()
{
    QVariant driver;
    if (current_id) {
        if (const auto debt = svc::get(ctx, *current_id))
            driver = debt->value(QStringLiteral("driver_id"));
    }
    if (driver.isNull() || !driver.isValid()) {
        // The cast gives null if the field is not a search box. The driver then stays empty and
        // the method ends in the notice below.
        if (auto* combo = qobject_cast<W::SearchCombo*>(w(QStringLiteral("driver_id"))))
            driver = combo->current_data();
    }
    if (driver.isNull() || !driver.isValid()) {
        W::info(this, QStringLiteral("ابتدا یک بدهی یا راننده را انتخاب کنید."));
        return;
    }
    // The driver's whole history up to today.
    const qint64 id = driver.toLongLong();
    // The report is held by a shared pointer, so the result of run_safely carries a pointer to it
    // rather than the report by value.
    const auto report = W::run_safely(this, [&] {
        return std::make_shared<app::reports::engine::Report>(
            app::reports::catalog::driver_statement(ctx, id, QString(), QString()));
    });
    // This call is also made after a failed build, with a null pointer, so show_report has to
    // accept one.
    app::reports::preview::show_report(this, &ctx, report ? *report : nullptr);
}

void DebtsPage::import_excel()
{
    // What counts is the dialog's `imported` after it closes, not the result of exec. Rows
    // imported before the window was cancelled still lead to a refresh.
    app::ui::pages::debt_import_dialog::DebtImportDialog dlg(this, ctx);
    dlg.exec();
    // The whole page: the import may have created drivers the form's box and
    // the filters should offer.
    if (dlg.imported != 0)
        refresh();
}

// Makes one record per driver, in the order the drivers first appear, with the remaining amounts
// of their rows added up. Rows of 300 and 200 for driver 5 and 100 for driver 8 give two records,
// with debts of 500 and 100.
QList<QVariantMap> DebtsPage::reminder_recipients() const
{
    Rows source;
    for (const W::RowMap& r : table->rows())
        if (_selected.contains(r.value(K_ID).toLongLong()))
            source << r;
    // With no listed row ticked, the reminder goes to the rows the table is showing.
    if (source.isEmpty())
        source = table->visible_rows();
    QList<QVariantMap> out;
    // Maps a driver's id to the index of its record in `out`, so a second debt finds the record
    // without a search.
    QHash<qint64, int> at;
    for (const W::RowMap& r : source) {
        const qint64 driver = r.value(QStringLiteral("driver_id")).toLongLong();
        if (!at.contains(driver)) {
            at.insert(driver, int(out.size()));
            // The plate is that of the driver's first row. The mobile and `valid` are placeholders
            // until send_reminder has read the driver files.
            out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("driver")},
                               {QStringLiteral("id"), driver},
                               {QStringLiteral("name"), r.value(K_DRIVER_NAME).toString()},
                               {QStringLiteral("mobile"), QVariant()},
                               {QStringLiteral("plate"), r.value(QStringLiteral("plate")).toString()},
                               {QStringLiteral("debt"), qint64(0)},
                               {QStringLiteral("valid"), false}};
        }
        // The reference is taken afresh for each row, after the append: an append may move the
        // list's storage and leave an older reference dangling.
        QVariantMap& rec = out[at.value(driver)];
        rec.insert(QStringLiteral("debt"), rec.value(QStringLiteral("debt")).toLongLong() + remaining_of(r));
    }
    return out;
}

void DebtsPage::send_reminder()
{
    // Collected here because it reads the table, which belongs to the UI thread. The worker gets
    // its own copy, fills that and returns it.
    QList<QVariantMap> recipients = reminder_recipients();
    if (recipients.isEmpty()) {
        W::info(this, QStringLiteral("راننده بدهکاری پیدا نشد."));
        return;
    }
    // Every driver file, active or not, for the mobile and a missing plate: a
    // read of the whole fleet, so it runs off the UI thread.
    W::run_veiled(
        this, QStringLiteral("در حال خواندن پرونده راننده‌ها..."),
        [&ctx = ctx, recipients]() mutable {
            // Keyed by driver id. If a driver is listed more than once, the last row read replaces
            // the earlier ones.
            QHash<qint64, W::RowMap> fleet;
            for (const W::RowMap& r : app::services::sms::drivers_by_vehicle(ctx, {}, false))
                fleet.insert(r.value(K_ID).toLongLong(), r);
            for (QVariantMap& rec : recipients) {
                // A driver not found gives an empty row, hence an empty mobile and `valid` false.
                // The recipient stays in the list handed to the dialog.
                const W::RowMap found = fleet.value(rec.value(K_ID).toLongLong());
                const QString mobile = found.value(QStringLiteral("mobile")).toString();
                rec.insert(QStringLiteral("mobile"), mobile);
                rec.insert(QStringLiteral("valid"), !mobile.isEmpty());
                // A plate that came with the debt is kept; the driver file fills in an empty one.
                if (rec.value(QStringLiteral("plate")).toString().isEmpty())
                    rec.insert(QStringLiteral("plate"), found.value(QStringLiteral("plate")).toString());
            }
            return recipients;
        },
        [this](std::optional<QList<QVariantMap>> filled) {
            // Without a result there are no mobiles to send to, so the dialog is not opened.
            if (!filled)
                return;
            sms_pages::SendSmsDialog dialog(this, ctx, *filled, QStringLiteral("debt"), QStringLiteral("debt"),
                                            QStringLiteral("ارسال پیامک بدهی"), QStringLiteral("driver"));
            dialog.exec();
        });
}

}  // namespace app::ui::pages::debts
