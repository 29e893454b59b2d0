/*
 * Builds the form for recording a payment from a driver and turns what it holds into one call to
 * the debts service. Choosing a driver runs load_debts, which fills the table and selects one of
 * two modes; pick_debt and _sync_amount then propose the amount received, from the selected row or
 * from the typed total. The two radio buttons are the shared state that decides which half of the
 * form counts. Saving goes through save to _do_save, which reports bad input by throwing
 * ServiceError, and the dialog closes as accepted once that run yields a result.
 */
#include "app/ui/pages/daily/receive_dialog.h"

#include "app/core/db/db.h"
#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/debts/debts.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::pages::daily_receive_dialog {

namespace W = app::ui::widgets;
namespace debts_svc = app::services::debts;
using app::services::base::ServiceError;

namespace {

// Text given here is rendered as HTML, so plain values must be escaped before they are joined into
// it, as the constructor does with the date.
QLabel* hint(const QString& rich = {})
{
    auto* l = new QLabel(rich);
    l->setObjectName(QStringLiteral("CardHint"));
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    return l;
}

}  // namespace

ManualReceiveDialog::ManualReceiveDialog(QWidget* parent, Context& ctx_, const QString& date_, QAbstractItemModel* drivers)
    : QDialog(parent), ctx(ctx_), date(date_)
{
    setWindowTitle(QStringLiteral("ثبت دستی دریافت بدهی"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(560);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(hint(QStringLiteral("تاریخ دریافت: <b>") + app::core::jalali::long_date(date).toHtmlEscaped()
                        + QStringLiteral("</b>")));

    auto* who = new W::FieldGrid(1);
    driver = new W::SearchCombo(nullptr, QStringLiteral("جستجوی راننده با نام یا پلاک..."));
    // A shared model spares a second read of the drivers; without one the dialog queries its own
    // options through ctx.
    if (drivers) {
        driver->share_items(drivers);
    } else {
        driver->set_items(app::ui::pages::drivers::driver_options(ctx), false);
    }
    who->add(QStringLiteral("راننده"), driver);
    lay->addLayout(who);

    // Both radio buttons get this dialog as parent. Qt makes sibling radio buttons exclusive, so
    // checking one unchecks the other without a button group.
    mode_existing = new QRadioButton(QStringLiteral("از بدهی‌های ثبت‌شده این راننده"), this);
    mode_existing->setChecked(true);
    lay->addWidget(mode_existing);
    using W::Column;
    debt_table = new W::DataTable(
        {
            Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 90},
            Column{.key = "category_label", .title = "نوع", .width = 110},
            Column{.key = "destination", .title = "مقصد", .width = 100},
            Column{.key = "remaining", .title = "مانده", .kind = "money", .width = 110},
        },
        nullptr, QStringLiteral("destination"));
    debt_table->setMinimumHeight(150);
    connect(debt_table, &W::DataTable::selected_row, this, [this] { pick_debt(); });
    lay->addWidget(debt_table);
    empty = W::label(QStringLiteral("برای این راننده بدهی بازی ثبت نشده است — از گزینه دوم استفاده کنید."),
                     QStringLiteral("CardHint"), true);
    empty->hide();
    lay->addWidget(empty);
    mode_new = new QRadioButton(QStringLiteral("بدهی قبلی که در برنامه ثبت نشده (همین حالا ساخته می‌شود)"), this);
    lay->addWidget(mode_new);
    auto* fresh = new W::FieldGrid(2);
    new_date = fresh->add(QStringLiteral("تاریخ بدهی"), new W::DateEdit(date));
    new_amount = fresh->add(QStringLiteral("مبلغ کل بدهی"), new W::MoneyEdit);
    new_dest = fresh->add(QStringLiteral("مقصد"), new QLineEdit);
    new_desc = fresh->add(QStringLiteral("توضیحات"), new QLineEdit);
    new_desc->setPlaceholderText(QStringLiteral("مثلا: بدهی کمیسیون شهریور"));
    W::fit_to_column(new_dest, QStringLiteral("debts"), QStringLiteral("destination"));
    W::fit_to_column(new_desc, QStringLiteral("debts"), QStringLiteral("description"));
    lay->addLayout(fresh);
    lay->addWidget(W::hline());
    auto* receipt = new W::FieldGrid(2);
    amount = receipt->add(QStringLiteral("مبلغ دریافتی"), new W::MoneyEdit);
    method = receipt->add(QStringLiteral("روش دریافت"), new QComboBox);
    // The method's code is stored as item data behind the visible title, and _do_save reads it
    // back from there. The "offset" method is not offered in this dialog.
    for (const auto& [code, title] : app::core::db::PAYMENT_METHODS())
        if (code != QLatin1String("offset"))
            method->addItem(title, code);
    method->setCurrentIndex(0);
    notes = receipt->add(QStringLiteral("توضیح دریافت (اختیاری)"), new QLineEdit, 2);
    W::fit_to_column(notes, QStringLiteral("debt_payments"), QStringLiteral("notes"));
    lay->addLayout(receipt);
    info = hint();
    lay->addWidget(info);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    buttons->addWidget(W::button(QStringLiteral("ثبت دریافت"), QStringLiteral("check"), QStringLiteral("Success"), [this] { save(); }));
    lay->addLayout(buttons);

    // The slots touch widgets from all over the form, so these connections come after the last of
    // those widgets is created. The earlier setChecked(true) therefore reached no slot, which is
    // why update_mode is called by hand below to disable the fields of the unchecked mode.
    connect(mode_existing, &QRadioButton::toggled, this, [this] { update_mode(); });
    connect(mode_new, &QRadioButton::toggled, this, [this] { update_mode(); });
    connect(new_amount, &W::MoneyEdit::valueChanged, this, [this] { _sync_amount(); });
    connect(driver, &QComboBox::currentIndexChanged, this, [this] { load_debts(); });
    update_mode();
    W::fit_dialog(this);
}

// A null result means that no driver is chosen; load_debts and _do_save both test for it.
QVariant ManualReceiveDialog::driver_id() const { return driver->current_data(); }

void ManualReceiveDialog::load_debts()
{
    const QVariant id = driver_id();
    // Cleared first, so that with no driver, or when the read yields no rows, the previous
    // driver's debts do not stay in the table.
    debts.clear();
    if (!id.isNull()) {
        debts_svc::ListFilter f;
        f.status = QStringLiteral("unsettled");
        f.driver_id = id.toLongLong();
        const auto rows = W::run_safely(this, [&] { return app::core::db::to_maps(debts_svc::list_debts(ctx, f)); });
        if (rows)
            debts = *rows;
    }
    // Orders by date and then by id, so debts of the same day keep a fixed order and the first
    // row, selected below, is predictable. Dates are compared as text.
    std::sort(debts.begin(), debts.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const QString da = a.value(QStringLiteral("date")).toString();
        const QString db = b.value(QStringLiteral("date")).toString();
        if (da != db)
            return da < db;
        return a.value(QStringLiteral("id")).toLongLong() < b.value(QStringLiteral("id")).toLongLong();
    });
    debt_table->set_rows(debts);
    empty->setVisible(!id.isNull() && debts.isEmpty());
    if (!debts.isEmpty()) {
        // The mode has to be switched before pick_debt is called, because pick_debt returns early
        // unless mode_existing is checked.
        mode_existing->setChecked(true);
        debt_table->select_id(debts.first().value(QStringLiteral("id")));
        pick_debt();
    } else if (!id.isNull()) {
        // A driver without listed debts leaves only the second mode usable, so it is selected at
        // once. With no driver chosen the mode stays as it was.
        mode_new->setChecked(true);
    }
    // A radio button emits toggled only when its state changes, so this call covers the case where
    // the mode was already the right one.
    update_mode();
}

// Proposes the full remaining balance of the selected debt as the amount received. Each run
// overwrites the amount field, including a figure typed by hand for another row. Without a current
// row, or in the other mode, it changes nothing.
void ManualReceiveDialog::pick_debt()
{
    const std::optional<W::RowMap> row = debt_table->current();
    if (!row || !mode_existing->isChecked())
        return;
    const qint64 remaining = row->value(QStringLiteral("remaining")).toLongLong();
    amount->setValue(remaining);
    info->setText(QStringLiteral("مانده این بدهی: <b>") + W::isolate_ltr(app::core::money::fmt_amount(remaining))
                  + QStringLiteral("</b> ریال — می‌توانید مبلغ کمتری (دریافت جزئی) ثبت کنید."));
}

void ManualReceiveDialog::update_mode()
{
    const bool existing = mode_existing->isChecked();
    debt_table->setEnabled(existing);
    for (QWidget* w : std::initializer_list<QWidget*> {new_date, new_amount, new_dest, new_desc})
        w->setEnabled(!existing);
    // In this mode the info line belongs to pick_debt, so it is left untouched.
    if (existing)
        return;
    info->setText(QStringLiteral("این بدهی به‌عنوان «بدهی قبلی (افتتاحیه)» ثبت می‌شود و در مغایرت‌گیری صندوق امروز "
                                 "به‌عنوان «بدهی امروز» حساب نمی‌شود."));
    // Fills only an amount that is still zero: with a total of 5000 and an amount of 0 the amount
    // becomes 5000, while an amount of 2000 stays.
    if (amount->value() == 0 && new_amount->value() != 0)
        amount->setValue(new_amount->value());
}

// Runs on each change of the total. Typing 50 goes through 5: the amount is 0, so it becomes 5 and
// _synced is 5; at 50 the amount still equals _synced, so it follows. If the user then sets the
// amount to 30 and the total grows to 500, 30 differs from _synced and is kept.
void ManualReceiveDialog::_sync_amount()
{
    // The total is typed digit by digit: the amount received follows it until
    // the user types an amount of their own.
    if (mode_new->isChecked() && (amount->value() == 0 || amount->value() == _synced)) {
        _synced = new_amount->value();
        amount->setValue(_synced);
    }
}

// Checks the form and writes the receipt. It signals every refusal by an exception and otherwise
// returns true, so it must run under a caller that handles ServiceError, as save does.
bool ManualReceiveDialog::_do_save()
{
    const QVariant id = driver_id();
    if (id.isNull())
        throw ServiceError(QStringLiteral("راننده را انتخاب کنید."));
    const qint64 received = amount->value();
    if (received <= 0)
        throw ServiceError(QStringLiteral("مبلغ دریافتی را وارد کنید."));
    const QString code = method->currentData().toString();
    const QString note = notes->text().trimmed().isEmpty() ? QStringLiteral("دریافت دستی در صندوق روزانه")
                                                           : notes->text().trimmed();
    if (mode_existing->isChecked()) {
        // The row is read from the table at the moment of saving, not remembered from pick_debt.
        const std::optional<W::RowMap> row = debt_table->current();
        if (!row)
            throw ServiceError(QStringLiteral("یک بدهی از فهرست انتخاب کنید."));
        debts_svc::add_payment(ctx, row->value(QStringLiteral("id")).toLongLong(), date, received, code, true, note);
        return true;
    }
    // A total left at zero means the debt was exactly what is received now: with 700 received and
    // no total, a debt of 700 is created. A total of 1000 with 1200 received is refused below.
    const qint64 total = new_amount->value() != 0 ? new_amount->value() : received;
    if (received > total)
        throw ServiceError(QStringLiteral("مبلغ دریافتی از کل بدهی بیشتر است."));
    const QString dest = new_dest->text().trimmed();
    const QString desc = new_desc->text().trimmed();
    // The debt carries its own date from new_date, while the receipt is booked on the dialog's
    // date. An empty destination is passed as a null value, an empty description as a default
    // text. Category and source both mark the debt as an opening one, which is what the info line
    // tells the user.
    const QVariantMap debt {
        {QStringLiteral("date"), new_date->value()},
        {QStringLiteral("driver_id"), id},
        {QStringLiteral("debit"), total},
        {QStringLiteral("destination"), dest.isEmpty() ? QVariant() : QVariant(dest)},
        {QStringLiteral("description"), desc.isEmpty() ? QStringLiteral("بدهی قبلی (ثبت دستی)") : desc},
        {QStringLiteral("category"), QStringLiteral("opening")},
        {QStringLiteral("source"), QStringLiteral("opening")},
    };
    debts_svc::add_debt_with_receipt(ctx, debt, date, received, code, note);
    return true;
}

// Tests whether run_safely came back with a result. If it did not, the dialog stays open with the
// entries intact so the user can correct them.
void ManualReceiveDialog::save()
{
    if (W::run_safely(this, [this] { return _do_save(); }))
        accept();
}

}  // namespace app::ui::pages::daily_receive_dialog
