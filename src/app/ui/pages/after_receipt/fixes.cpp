// The payment page's flags (handed to the main window, their two actions and
// their dismissal), the address nicknames editor, the bank and mobile fixes of
// a row, and a row's payment detail and invoice.
#include "app/ui/pages/after_receipt/after_receipt_page.h"

#include "app/reports/catalog/catalog.h"
#include "app/ui/preview.h"
#include "app/services/address_alias.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace ar = app::services::after_receipt;
namespace alias = app::services::address_alias;
namespace flags_ui = app::ui::smart_flags;

namespace {

// Publishes the page's warnings to the smart-flags display, carries out what the user does about
// them, and opens the dialogs and reports for one row or for the whole list. _report_flags hands
// over callbacks that lead back to the methods here, and a dismissal adds to _hidden_flags and
// reports the kept _last_flags again without a new load. Edits of bank data, mobiles and nicknames
// end in refresh() once accepted, so rows, totals and flags are read anew. The bank, mobile,
// account-request and detail dialogs are built inside run_safely, and a failed build ends the
// method before exec() is reached.
const QString SOURCE = QStringLiteral("payment");

// The key under which a dismissed flag is remembered. The code is part of it, so two different
// warnings with the same identity are hidden separately.
QPair<QString, QString> pair_of(const QVariantMap& flag)
{
    return {ar::_flag_identity(flag), flag.value(QStringLiteral("code")).toString()};
}

}  // namespace

// ---------------------------------------------------------------- flags

void AfterReceiptPage::_report_flags(const QList<QVariantMap>& found, const QString& error, bool flags_on)
{
    // The status box is read at this moment, so the rule for paid bills also holds when
    // _dismiss_flag calls with flags_on fixed to true. An empty list is reported under the same
    // source instead of returning silently.
    if (!flags_on || status->currentData().toString() == QLatin1String("paid")) {
        flags_ui::report_issues(this, SOURCE, {});
        return;
    }
    // A failed check becomes one flag of its own, with neither action nor dismissal, because an
    // empty list would look like a check that found nothing. _last_flags is left alone on this
    // path.
    if (!error.isEmpty()) {
        const QVariantMap failed{
            {QStringLiteral("code"), QStringLiteral("check_failed")},
            {QStringLiteral("severity"), QStringLiteral("error")},
            {QStringLiteral("title"), QStringLiteral("بررسی هوشمند انجام نشد")},
            {QStringLiteral("detail"), QStringLiteral("بررسی پرچم‌ها با خطا روبه‌رو شد: ") + error
                                           + QStringLiteral(" — جزئیات در فایل گزارش خطا ثبت شد.")}};
        flags_ui::report_issues(this, SOURCE, {failed});
        return;
    }
    // The full list is kept, hidden flags included, and only the copy in `shown` is filtered. When
    // _dismiss_flag calls, `found` refers to _last_flags itself, and this is then a
    // self-assignment, which QList allows.
    _last_flags = found;
    QList<QVariantMap> shown;
    for (const QVariantMap& flag : found)
        if (!_hidden_flags.contains(pair_of(flag)))
            shown << flag;
    const flags_ui::Actions actions{
        {QStringLiteral("merge_names"), [this](const QVariantMap& f) { _merge_names_flag(f); }},
        {QStringLiteral("open_bank"), [this](const QVariantMap& f) { _open_bank_flag(f); }}};
    flags_ui::report_issues(this, SOURCE, shown, actions, [this](const QVariantMap& f) { _dismiss_flag(f); });
}

void AfterReceiptPage::_merge_names_flag(const QVariantMap& flag)
{
    if (flags_ui::ask_merge_names(this, ctx, flag))
        refresh();
}

// Returns true only when the user accepted the dialog; a cancel, a failed query and a failed
// dialog build all give false. `listed` spares the query when the caller already has the row, and
// an empty map means the driver is looked up by plate key.
bool edit_plate_bank(QWidget* parent, Context& ctx, const QString& key, const QVariantMap& listed)
{
    QVariantMap row = listed;
    if (row.isEmpty()) {
        const auto file = W::run_safely(parent, [&] {
            return ctx.db.fetchone(QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k LIMIT 1"),
                                   {{QStringLiteral("k"), key}});
        });
        if (!file)
            return false;
        // There are two levels to test: the outer one is empty when the query failed, the inner
        // one when no driver has this plate. In the second case a row holding just the plate key
        // is made, so the dialog still knows which plate it edits.
        row = *file ? **file : QVariantMap{{QStringLiteral("plate_key"), key}};
    }
    // The pointer is declared outside the guarded call so the dialog outlives it; only the
    // construction is guarded, and exec() runs afterwards.
    std::unique_ptr<BankInfoDialog> dlg;
    if (!W::run_safely(parent, [&] { dlg = std::make_unique<BankInfoDialog>(parent, ctx, row); }))
        return false;
    return dlg->exec() == QDialog::Accepted;
}

void AfterReceiptPage::_open_bank_flag(const QVariantMap& flag)
{
    const QString key = flag.value(QStringLiteral("data")).toMap().value(QStringLiteral("plate_key")).toString();
    if (key.isEmpty())
        return;
    // Several bills may share a plate, and the first one found is enough. If the plate is not in
    // the list, `row` stays empty and edit_plate_bank reads the driver from the database.
    QVariantMap row;
    for (const QVariantMap& r : std::as_const(rows))
        if (r.value(QStringLiteral("plate_key")).toString() == key) {
            row = r;
            break;
        }
    if (edit_plate_bank(this, ctx, key, row))
        refresh();
}

void AfterReceiptPage::_dismiss_flag(const QVariantMap& flag)
{
    // Three outcomes: without the right the flag is hidden in memory alone, with it the flag is
    // hidden only after the dismissal was stored, and when storing fails the method returns with
    // the flag still on show.
    if (!ctx.can(QStringLiteral("bills.edit"))) {
        // Nothing is stored for the company: the flag stays away for this session only.
        _hidden_flags.insert(pair_of(flag));
        W::toast(this, QStringLiteral("این هشدار فقط تا خروج از برنامه پنهان شد."));
    } else if (W::run_safely(this, [&] { ar::dismiss_flag(ctx, flag); })) {
        _hidden_flags.insert(pair_of(flag));
    } else {
        return;
    }
    // Shows the last found flags again, less the pair just added. No check is run for this.
    _report_flags(_last_flags, {}, true);
}

// ---------------------------------------------------------------- nicknames

void AfterReceiptPage::edit_nicknames()
{
    // Keys are gathered in row order without duplicates, so rows whose addresses give the same key
    // share one box and their nickname is edited once.
    QStringList keys;
    for (const QVariantMap& row : std::as_const(rows)) {
        const QString key = alias::key_of(row.value(QStringLiteral("address")));
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    if (keys.isEmpty()) {
        W::info(this, QStringLiteral("در فهرست فعلی آدرسی نیست."));
        return;
    }
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("نام نمایشی آدرس"));
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.resize(680, 460);
    auto* lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(8);
    lay->addWidget(W::label(QStringLiteral("برای هر آدرس، نام کوتاهی بنویسید؛ از این به بعد همان آدرس با همان نام نشان داده می‌شود. خالی گذاشتن یعنی برگشتن به نمایش آدرس کامل."),
                            QStringLiteral("CardHint"), true));
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 4, 0);
    // The boxes end up as children of the dialog, which lives on the stack until this method
    // returns, so these pointers are still good when they are read after exec().
    QList<QPair<QString, QLineEdit*>> boxes;
    // A key of up to 90 characters is captioned whole; one of 91 or more is cut to 89 and an
    // ellipsis, again 90 in all. The uncut key goes into `boxes` and is the one saved.
    for (const QString& key : keys) {
        // Addresses are data: shown as plain text, never read as markup.
        auto* caption = W::label(key.size() <= 90 ? key : key.left(89) + QStringLiteral("…"), QStringLiteral("Muted"), true);
        caption->setTextFormat(Qt::PlainText);
        list->addWidget(caption);
        QString current;
        if (!W::run_safely(this, [&] { current = alias::get_nickname(ctx, key); }))
            current.clear();
        auto* box = new QLineEdit(current);
        box->setPlaceholderText(QStringLiteral("نام نمایشی — مثلا: انبار مرکزی"));
        list->addWidget(box);
        boxes.append({key, box});
    }
    list->addStretch(1);
    // The scroll area takes ownership of the body. The body's layout must be in place before this
    // call, or Qt would not show the contents.
    area->setWidget(body);
    lay->addWidget(area, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [&dlg] { dlg.reject(); }));
    QPushButton* save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [&dlg] { dlg.accept(); });
    buttons->addWidget(save);
    lay->addLayout(buttons);
    // Return in a nickname moves to the next; it neither saves nor drops what was typed.
    W::return_keys(&dlg).keep_default(save);
    W::fit_dialog(&dlg);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Each nickname is written under its own guard, so one failed write does not hold back the
    // others, and the list is reloaded in either case. The bindings are captured through
    // initialisers because not every compiler accepts a structured binding as a plain capture.
    for (const auto& [key, box] : boxes)
        W::run_safely(this, [&, key = key, box = box] { alias::set_nickname(ctx, key, box->text()); });
    refresh();
}

// ---------------------------------------------------------------- fixes of a row

void AfterReceiptPage::edit_bank_row(const QVariantMap& row)
{
    // The row is already at hand here, so the driver lookup of edit_plate_bank is not needed.
    std::unique_ptr<BankInfoDialog> dlg;
    if (!W::run_safely(this, [&] { dlg = std::make_unique<BankInfoDialog>(this, ctx, row); }))
        return;
    if (dlg->exec() == QDialog::Accepted)
        refresh();
}

void AfterReceiptPage::edit_mobile_row(const QVariantMap& row)
{
    std::unique_ptr<DriverMobileDialog> dlg;
    if (!W::run_safely(this, [&] { dlg = std::make_unique<DriverMobileDialog>(this, ctx, row); }))
        return;
    if (dlg->exec() == QDialog::Accepted)
        refresh();
}

void AfterReceiptPage::ask_bank()
{
    // The dialog is given all listed rows, not just the ticked ones.
    std::unique_ptr<AskPlateBankDialog> dlg;
    if (!W::run_safely(this, [&] { dlg = std::make_unique<AskPlateBankDialog>(this, ctx, rows); }))
        return;
    if (dlg->exec() == QDialog::Accepted)
        refresh();
}

// ---------------------------------------------------------------- detail and invoice

void AfterReceiptPage::show_detail_row(const QVariantMap& row) { _open_detail(row); }

void AfterReceiptPage::_open_detail(const QVariantMap& row)
{
    // A missing or non-numeric id converts to 0, so the one test below covers an empty row and a
    // row without a bill.
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    if (row.isEmpty() || id == 0)
        return;
    // A missing amount travels as an invalid QVariant, which the receiver can tell from a freight
    // of 0.
    const QVariant pay_freight = row.contains(QStringLiteral("pay_freight")) ? row.value(QStringLiteral("pay_freight")) : QVariant();
    std::unique_ptr<PaymentDetailDialog> dlg;
    if (!W::run_safely(this, [&] { dlg = std::make_unique<PaymentDetailDialog>(this, ctx, id, pay_freight); }))
        return;
    dlg->exec();
}

void AfterReceiptPage::print_invoice_row(const QVariantMap& row)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    // The report is built under the guard and shown outside it; `report` is empty when building
    // failed, and no preview opens then.
    const auto report = W::run_safely(
        this, [&] { return std::make_shared<app::reports::engine::Report>(app::reports::catalog::sales_invoice(ctx, id)); });
    if (report)
        app::reports::preview::show_report(this, &ctx, *report);
}

// The bank payout list of every listed bill (ticked or not, in load order),
// with the page's own per-bill columns as its Excel-only detail sheet.
void AfterReceiptPage::print_list()
{
    const auto report = W::run_safely(this, [&] { return _report(); });
    if (report)
        app::reports::preview::show_report(this, &ctx, *report);
}

}  // namespace app::ui::pages::after_receipt_page
