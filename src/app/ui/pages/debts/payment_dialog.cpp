// The debt receipt dialog and the receipt methods it offers.

#include "app/core/db/constants.h"
#include "app/services/debts/debts.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/debts/internal.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::debts {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;
using app::ui::theme::C;

namespace {

// A text of the data placed into rich text.
QString esc(const QVariant& v) { return v.toString().toHtmlEscaped(); }

}  // namespace

// Keeps the order of the shared list and drops the "offset" key, so the dialog's combo box cannot
// offer it.
QList<std::pair<QString, QString>> hand_methods()
{
    QList<std::pair<QString, QString>> out;
    for (const auto& m : app::core::db::PAYMENT_METHODS())
        if (m.first != QLatin1String("offset"))
            out << m;
    return out;
}

// Fills the form from the `debt` map alone, without reading the database. The map needs the id and
// the remaining amount, which are used again after construction by the full-amount button and by
// `accept_payment`.
PaymentDialog::PaymentDialog(QWidget* parent, Context& ctx_, const QVariantMap& debt_, const QString& default_date,
                             bool lock_date)
    : QDialog(parent), ctx(ctx_), debt(debt_)
{
    setWindowTitle(QStringLiteral("ثبت دریافت بدهی"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(460);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(10);

    const QString plate = debt.value(QStringLiteral("plate")).toString();
    header = new QLabel;
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    // Every value taken from the debt is escaped or formatted before it joins the markup; a name
    // holding "<" would otherwise be read as a tag.
    header->setText(QStringLiteral("<b style='font-size:12pt'>") + esc(debt.value(K_DRIVER_NAME))
                    + QStringLiteral("</b>  <span style='color:") + C()[u"muted"] + QStringLiteral("'>")
                    + W::isolate_ltr(plate).toHtmlEscaped() + QStringLiteral("</span><br>تاریخ بدهی: ")
                    + W::isolate_ltr(debt.value(QStringLiteral("date")).toString()).toHtmlEscaped()
                    + QStringLiteral(" | مبلغ: ") + amount_html(debt.value(QStringLiteral("debit")))
                    + QStringLiteral(" | مانده: <b style='color:") + C()[u"danger"] + QStringLiteral("'>")
                    + amount_html(debt.value(K_REMAINING)) + QStringLiteral("</b> ریال"));
    header->setStyleSheet(QStringLiteral("background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ")
                          + C()[u"border"] + QStringLiteral(";border-radius:10px;padding:10px;"));
    lay->addWidget(header);

    auto* grid = new W::FieldGrid(2);
    auto* words = W::label({}, QStringLiteral("Words"));
    amount = new W::MoneyEdit(nullptr, false, words);
    grid->add(QStringLiteral("مبلغ دریافتی (ریال)"), amount, 2, words);
    // Starts at the whole remaining debt, so confirming at once records a full payment. With
    // 5,000,000 remaining, a clerk who types 2,000,000 records a part of it, and the full-amount
    // button puts 5,000,000 back.
    amount->setValue(debt.value(K_REMAINING).toLongLong());
    // A default of only spaces counts as missing and becomes today. Any other text is passed on as
    // given, untrimmed.
    date = new W::DateEdit(default_date.trimmed().isEmpty() ? QStringLiteral("today") : default_date);
    // A locked date cannot be edited but is still read and sent with the payment.
    date->setReadOnly(lock_date);
    grid->add(QStringLiteral("تاریخ دریافت"), date);
    method = new QComboBox;
    // The title is what the user sees; the key travels as item data and is what `accept_payment`
    // sends, so titles can change without touching stored keys.
    for (const auto& [key, title] : hand_methods())
        method->addItem(title, key);
    grid->add(QStringLiteral("روش دریافت"), method);
    notes = new QLineEdit;
    grid->add(QStringLiteral("توضیحات"), notes, 2);
    lay->addLayout(grid);

    in_cash = new QCheckBox(QStringLiteral("این مبلغ در صندوق همان روز دریافت شده است"));
    // Counts as cash-box money unless the user clears the box.
    in_cash->setChecked(true);
    lay->addWidget(in_cash);

    auto* row = new QHBoxLayout;
    btn_full = W::button(QStringLiteral("کل مانده"), {}, {}, [this] { amount->setValue(debt.value(K_REMAINING).toLongLong()); });
    btn_cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    btn_ok = W::button(QStringLiteral("ثبت دریافت"), QStringLiteral("check"), QStringLiteral("Success"),
                       [this] { accept_payment(); });
    row->addWidget(btn_full);
    row->addStretch(1);
    row->addWidget(btn_cancel);
    row->addWidget(btn_ok);
    lay->addLayout(row);
    // Comes after all rows are in the layout, so that the fitting sees the complete content.
    W::fit_dialog(this);
    amount->setFocus();
    W::return_keys(this).keep_default(btn_ok);
}

// Reads the fields, has the service store the payment and closes the dialog only on success. After
// a failure the dialog stays open with the input untouched, so the user can correct it and try
// again.
void PaymentDialog::accept_payment()
{
    QString when = date->value();
    // An empty value can mean text that is not a valid date. Sending the raw text lets the error
    // refer to what was typed.
    if (when.isEmpty())
        when = date->text();  // the service names what it cannot read
    const QString note = notes->text().trimmed();
    // A blank note, or one of only spaces, is sent as null rather than as an empty string.
    const QVariant note_value = note.isEmpty() ? QVariant() : QVariant(note);
    const qint64 id = debt.value(K_ID).toLongLong();
    const qint64 sum = amount->value();
    const QString key = method->currentData().toString();
    const bool cash = in_cash->isChecked();
    const auto res = W::run_safely(this, [&] { return svc::add_payment(ctx, id, when, sum, key, cash, note_value); });
    if (!res)
        return;
    // Set before `accept()`, whose signals and return to the caller may lead straight to code that
    // reads the id.
    receipt_id = *res;
    accept();
}

}  // namespace app::ui::pages::debts
