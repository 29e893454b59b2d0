// The dialog of the check codes the company has hidden, to show them again.
#include "app/ui/smart_flags/smart_flags.h"

#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::smart_flags {

namespace checks = app::services::smart_checks;
namespace widgets = app::ui::widgets;

HiddenChecksDialog::HiddenChecksDialog(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("بررسی‌های پنهان"));
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(10);
    lay->addWidget(widgets::label(
        QStringLiteral("این بررسی‌ها برای همه کاربران این شرکت کنار گذاشته شده‌اند. با «نمایش دوباره» "
                       "هشدارهای آن بررسی از نو نشان داده می‌شوند."),
        QStringLiteral("CardHint"), true));
    rows_lay = new QVBoxLayout;
    rows_lay->setSpacing(6);
    lay->addLayout(rows_lay);
    empty = widgets::label(QStringLiteral("هیچ بررسی‌ای پنهان نیست."), QStringLiteral("CardHint"));
    lay->addWidget(empty);
    lay->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("بستن"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    reload();
    widgets::fit_dialog(this, 420);
}

void HiddenChecksDialog::reload()
{
    _clear_layout(rows_lay);
    QStringList codes;
    if (const auto read = widgets::run_safely(this, [this] { return checks::dismissed_codes(ctx_); }))
        codes = QStringList(read->cbegin(), read->cend());
    std::sort(codes.begin(), codes.end());
    for (const QString& code : std::as_const(codes)) {
        auto* row = new QHBoxLayout;
        QLabel* title = widgets::label(checks::code_title(code), {}, true);
        title->setTextFormat(Qt::PlainText);
        row->addWidget(title, 1);
        QPushButton* again = widgets::button(QStringLiteral("نمایش دوباره"), {}, {}, [this, code] {
            if (!widgets::run_safely(this, [&] { checks::restore_code(ctx_, code); }))
                return;
            reload();
            if (on_restored)
                on_restored(code);
        });
        again->setAutoDefault(false);
        again->setObjectName(QStringLiteral("restore_") + code);
        if (!checks::can_dismiss(ctx_, code)) {
            again->setEnabled(false);
            again->setToolTip(QStringLiteral("برای نمایش دوباره این بررسی مجوز ویرایش همان بخش لازم است."));
        }
        row->addWidget(again);
        rows_lay->addLayout(row);
    }
    empty->setVisible(codes.isEmpty());
}

}  // namespace app::ui::smart_flags
