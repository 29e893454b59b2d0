// What the daily cash page does to stored data and files: saving and deleting
// the day, the receipts of the day, printing, the closed day's PDF and its
// options, closing and reopening, the history of days, the post-close dialog.
//
// Saving, closing and printing always act on the day shown (the loaded
// sheet's date), never on the date box: old figures never go under a new date.
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/internal.h"

#include "app/config.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/ui/preview.h"
#include "app/reports/render/renderer.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/ui/jobs.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/take_down_question.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::daily {

namespace W = app::ui::widgets;
namespace money = app::core::money;
namespace jalali = app::core::jalali;
namespace svc_daily = app::services::daily;
namespace debts = app::services::debts;
using app::ui::theme::C;

namespace {


// No loaded sheet counts as not closed, so a caller that needs a sheet has to test for one itself.
bool is_closed(const std::optional<QVariantMap>& sheet)
{
    return sheet && sheet->value(QStringLiteral("status")).toString() == QLatin1String("closed");
}

}  // namespace

// ---------------------------------------------------------------- save and delete

bool DailyPage::save()
{
    // print_sheet() and toggle_close() call this too, so the button's state is tested here and not
    // left to the click. False tells them to stop.
    if (!btn_save->isEnabled())
        return false;
    const QString day = shown_day();
    // A text that normalize can't read as a date is refused before anything is collected or
    // written.
    if (day.isEmpty() || jalali::normalize(day).isNull()) {
        W::error(this, QStringLiteral("تاریخ صندوق معتبر نیست."));
        return false;
    }
    const QVariantMap fields = inputs();
    const QList<QVariantMap> rows = debt_rows();
    // After a failed save nothing below runs: `dirty` stays set and the typed figures are not
    // replaced by a reload.
    if (!W::run_safely(this, [&] { return svc_daily::save_sheet(ctx, day, fields, rows); }))
        return false;
    dirty = false;
    W::toast(this, QStringLiteral("صندوق روز ذخیره شد."), 2600, QStringLiteral("success"));
    load(day);
    // True says that the day is stored, not that the reload is on screen; callers with more to do
    // leave it in `_then`.
    return true;
}

void DailyPage::delete_sheet()
{
    // A sheet without an id was never stored, so there is nothing to delete.
    if (!sheet || sheet->value(QStringLiteral("id")).isNull())
        return;
    if (!W::confirm(this, QStringLiteral("صندوق این روز و بدهی‌های ایجادشده از آن حذف شود؟\n(دریافت‌های ثبت‌شده حذف نمی‌شوند.)")))
        return;
    const QString day = shown_day();
    if (!W::run_safely(this, [&] { svc_daily::delete_sheet(ctx, day); }))
        return;
    // Whatever was typed belonged to the deleted sheet and no longer counts as unsaved.
    dirty = false;
    load(day);
}

// ---------------------------------------------------------------- receipts of the day

void DailyPage::receive(const QVariantMap& row)
{
    // toLongLong gives 0 for a text that is no number, so the last test refuses such ids as well.
    if (row.isEmpty() || row.value(QStringLiteral("id")).isNull() || row.value(QStringLiteral("id")).toLongLong() == 0)
        return;
    // The manual receipt button also decides for receipts started from a row: while it is
    // disabled, neither way takes money.
    if (!btn_manual_receive->isEnabled())
        return;
    // The debt is read anew, since the row on screen may be older than its latest payment. The
    // result has two layers: the outer one is empty when the read failed, the inner one when the
    // debt is gone.
    const auto debt = W::run_safely(this, [&] { return debts::get(ctx, row.value(QStringLiteral("id")).toLongLong()); });
    if (!debt)
        return;
    if (!*debt) {
        W::info(this, QStringLiteral("بدهی متناظر این دریافت دیگر در برنامه نیست."));
        return;
    }
    // A debt of 5,000,000 with 5,000,000 paid has 0 remaining and takes no further payment.
    if ((*debt)->value(QStringLiteral("remaining")).toLongLong() <= 0) {
        W::info(this, QStringLiteral("بدهی «") + (*debt)->value(QStringLiteral("driver_name")).toString()
                          + QStringLiteral("» کامل تسویه شده است."));
        return;
    }
    const QString day = shown_day();
    app::ui::pages::debts::PaymentDialog dlg(this, ctx, **debt, day, true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    W::toast(this, QStringLiteral("دریافت ثبت شد."), 2600, QStringLiteral("success"));
    // Unlike save(), this leaves `dirty` alone, because a receipt stores none of the fields typed
    // on the page.
    load(day, true);
}

void DailyPage::manual_receive()
{
    // The closed state is tested before the dialog opens, so nobody fills in a receipt for a
    // locked day.
    if (is_closed(sheet)) {
        W::info(this, QStringLiteral("صندوق این روز بسته (ثبت نهایی) شده است؛ برای تغییر، ابتدا آن را باز کنید."));
        return;
    }
    const QString day = shown_day();
    if (day.isEmpty())
        return;
    // The receipt is entered for the day shown, and the dialog gets the page's own list of
    // drivers.
    app::ui::pages::daily_receive_dialog::ManualReceiveDialog dlg(this, ctx, day, _driver_items);
    if (dlg.exec() != QDialog::Accepted)
        return;
    load(day, true);
    W::toast(this, QStringLiteral("دریافت ثبت شد."), 2600, QStringLiteral("success"));
}

void DailyPage::delete_receipt()
{
    if (is_closed(sheet)) {
        W::info(this, QStringLiteral("صندوق این روز ثبت نهایی شده است؛ برای تغییر، ابتدا آن را باز کنید."));
        return;
    }
    // This is a copy of the row, so the amount and driver in the question and the payment deleted
    // below belong together even if the table changes meanwhile.
    const std::optional<W::RowMap> row = due_table->current();
    if (!row) {
        W::info(this, QStringLiteral("یک ردیف دریافت را از فهرست انتخاب کنید."));
        return;
    }
    if (!W::confirm(this, QStringLiteral("دریافت ") + money::fmt_amount(row->value(QStringLiteral("paid_today")).toLongLong())
                              + QStringLiteral(" ریالی از «") + row->value(QStringLiteral("driver_name")).toString()
                              + QStringLiteral("» حذف شود؟\nمانده بدهی راننده دوباره به حالت قبل برمی‌گردد.")))
        return;
    // Deletion goes by the payment's id and not the debt's, so other receipts of the same driver
    // stay.
    const qint64 payment = row->value(QStringLiteral("payment_id")).toLongLong();
    if (!W::run_safely(this, [&] { debts::delete_payment(ctx, payment); }))
        return;
    W::toast(this, QStringLiteral("دریافت حذف شد."), 2600, QStringLiteral("success"));
    load(shown_day(), true);
}

// ---------------------------------------------------------------- output

QString DailyPage::_pdf_dir() { return svc_daily::pdf_dir(ctx); }

// The stored folder is the whole setting: an empty path means that no PDF is saved, and there is
// no separate switch behind the checkbox.
void DailyPage::close_options()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("کارهای هنگام ثبت نهایی"));
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.setMinimumWidth(560);
    auto* lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(20, 18, 20, 16);
    lay->setSpacing(10);
    lay->addWidget(W::label(QStringLiteral("هر بار که «ثبت نهایی» را می‌زنید، این کارها هم خودکار انجام می‌شوند تا لازم نباشد یادتان بماند."),
                            QStringLiteral("CardHint"), true));
    const QString stored = _pdf_dir();
    auto* check = new QCheckBox(QStringLiteral("برگه صندوق به‌صورت PDF ذخیره شود"));
    check->setObjectName(QStringLiteral("pdf_on"));
    // The tick is derived from the folder, so a stored path always opens with the box ticked.
    check->setChecked(!stored.isEmpty());
    lay->addWidget(check);
    auto* row = new QHBoxLayout;
    auto* folder = new QLineEdit(stored);
    folder->setObjectName(QStringLiteral("pdf_folder"));
    folder->setPlaceholderText(QStringLiteral("پوشه‌ای که فایل‌های PDF صندوق در آن ذخیره می‌شوند"));
    folder->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(folder, 1);
    // The lambdas here hold local variables by reference. That works because exec() below keeps
    // this method running for as long as the dialog can call them.
    QPushButton* pick = W::button(QStringLiteral("انتخاب پوشه"), QStringLiteral("folder"), QStringLiteral("Primary"), [&] {
        const QString start = folder->text().isEmpty() ? app::config::data_dir() : folder->text();
        const QString chosen = W::existing_directory(&dlg, QStringLiteral("پوشه ذخیره برگه صندوق"), start);
        if (chosen.isEmpty())
            return;
        folder->setText(chosen);
        // Choosing a folder ticks the box as well; without the tick, saving would store an empty
        // path and drop the choice.
        check->setChecked(true);
    });
    row->addWidget(pick);
    lay->addLayout(row);
    lay->addWidget(W::label(QStringLiteral("نام فایل خودکار ساخته می‌شود: «صندوق ۱۴۰۵-۰۷-۱۲.pdf». اگر همان روز دوباره ثبت نهایی کنید، همان فایل به‌روز می‌شود."),
                            QStringLiteral("CardHint"), true));
    lay->addWidget(W::hline());
    lay->addWidget(W::label(QStringLiteral("ارسال گزارش‌ها به هاست دیگر خودکار انجام نمی‌شود. بعد از ثبت نهایی، پنجره‌ای باز می‌شود که دکمه ارسال در آن هست."),
                            QStringLiteral("CardHint"), true));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [&] { dlg.reject(); });
    QPushButton* ok = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [&] {
        // With the tick removed an empty path is stored whatever the field holds, which turns the
        // PDF off. With the tick on and the field blank the result is the same.
        const QString chosen = check->isChecked() ? folder->text().trimmed() : QString();
        // The dialog closes only when the setting was stored; after a failure it stays open with
        // the text in place.
        if (W::run_safely(&dlg, [&] { svc_daily::set_pdf_dir(ctx, chosen); }))
            dlg.accept();
    });
    ok->setObjectName(QStringLiteral("Primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    lay->addLayout(buttons);
    // Without the right to change it, the setting is shown, not offered.
    const bool may = ctx.can(QStringLiteral("daily.edit")) || ctx.can(QStringLiteral("settings.edit"));
    check->setEnabled(may);
    folder->setReadOnly(!may);
    pick->setEnabled(may);
    ok->setEnabled(may);
    W::fit_dialog(&dlg);
    if (dlg.exec() == QDialog::Accepted)
        W::toast(this, QStringLiteral("تنظیم شد."), 2600, QStringLiteral("success"));
}

// `done` gets the path written, or an empty one when no folder is set, the day gives no file name
// or the export fails. after_close() opens its dialog from there, so a new early return must call
// it too.
void DailyPage::save_sheet_pdf(const QString& day, std::function<void(const QString& path)> done)
{
    const QString folder = _pdf_dir();
    // With no folder set `done` runs at once, before this method returns; otherwise it waits for
    // the worker.
    if (folder.isEmpty()) {
        done({});
        return;
    }
    const QString name = svc_daily::pdf_file_name(day);
    if (name.isEmpty()) {
        logger().warning(QStringLiteral("daily pdf not saved: the day is no plain date"));
        done({});
        return;
    }
    const QString path = QDir(folder).filePath(name);
    // Capturing `c` by reference binds to the context itself and not to this local name, so it
    // stays valid after the method returns. The worker takes no `this`, because widgets belong to
    // the UI thread.
    Context& c = ctx;
    W::run_veiled(
        this, QStringLiteral("در حال ذخیره برگه صندوق..."),
        [&c, folder, path, day]() -> QString {
            // By now the day is already closed. A failure here becomes a log line and an empty
            // path, so it shows up as a note and not as a failed closing.
            try {
                // mkpath also succeeds when the folder is already there, so only a folder that
                // can't be made stops the export.
                if (!QDir().mkpath(folder))
                    throw std::runtime_error("the folder cannot be made");
                const app::reports::engine::Report report = app::reports::catalog::daily_sheet(c, day);
                // A result of 0 from the export counts as no file written, even though nothing was
                // thrown.
                if (app::reports::engine::export_pdf(report, path) == 0)
                    throw std::runtime_error("the file was not written");
                return path;
            } catch (const std::exception& e) {
                logger().warning(QStringLiteral("daily pdf not saved: %1").arg(QString::fromUtf8(e.what())));
                return {};
            }
        },
        [done](std::optional<QString> written) { done(written.value_or(QString())); });
}

void DailyPage::print_sheet()
{
    const QString day = shown_day();
    if (day.isEmpty())
        return;
    // `show` holds the day by value, since it may run from `_then` after this method has returned
    // and must still print the day that was asked for.
    auto show = [this, day] {
        Context& c = ctx;
        // The report is built on the worker and handed over through a shared pointer, so passing
        // it to the UI thread doesn't copy its content.
        W::run_veiled(
            this, QStringLiteral("در حال ساخت برگه صندوق..."),
            [&c, day] { return std::make_shared<app::reports::engine::Report>(app::reports::catalog::daily_sheet(c, day)); },
            [this](std::optional<std::shared_ptr<app::reports::engine::Report>> report) {
                // No report means that building it did not succeed, and then no preview opens.
                if (report)
                    app::reports::preview::show_report(this, &ctx, *report);
            });
    };
    // Declining still prints, but from the stored day: the report is given only the context and
    // the date, so unsaved figures on the page are not in it.
    if (dirty && btn_save->isEnabled() && W::confirm(this, QStringLiteral("ابتدا تغییرات ذخیره شود؟"))) {
        if (!save())
            return;
        // The preview waits for the reload that save() started, so it opens over the page as
        // stored.
        _then = show;
        return;
    }
    show();
}

// ---------------------------------------------------------------- closing and reopening

void DailyPage::toggle_close()
{
    if (!sheet)
        return;
    // Reopening needs only a yes: the balance is not tested, and no PDF or dialog follows.
    if (is_closed(sheet)) {
        if (!W::confirm(this, QStringLiteral("صندوق این روز باز شود تا امکان ویرایش فراهم شود؟")))
            return;
        const QString day = shown_day();
        if (!W::run_safely(this, [&] { svc_daily::set_status(ctx, day, false); }))
            return;
        load(day);
        return;
    }
    // Closing is judged on the stored sheet, so typed changes, or a day that was never stored, are
    // saved first. A failed save ends the closing here.
    if (dirty || sheet->value(QStringLiteral("id")).isNull()) {
        if (!save())
            return;
        // The test below reads the stored sheet: it goes on once the save's reload is shown.
        _then = [this] { _close_saved(); };
        return;
    }
    // Nothing is unsaved, so the sheet in memory already matches the stored one and no reload is
    // needed.
    _close_saved();
}

void DailyPage::_close_saved()
{
    // Tested again because this may run from `_then`, after a reload has replaced the sheet.
    if (!sheet || is_closed(sheet))
        return;
    const qint64 variance = sheet->value(QStringLiteral("variance")).toLongLong();
    // A surplus blocks the closing as much as a shortage: a variance of 1 or of -1 rial is
    // refused.
    if (variance != 0) {
        W::error(this, QStringLiteral("صندوق تراز نیست (مغایرت: ") + money::fmt_amount(variance)
                           + QStringLiteral(" ریال).\nثبت نهایی فقط با مغایرت صفر امکان‌پذیر است."));
        return;
    }
    QStringList items {QStringLiteral("اطلاعات مالی این روز (صندوق، بارنامه‌ها و دریافت‌ها) قفل می‌شود")};
    // The question names the PDF only when a folder is set, so the user agrees to what will really
    // be attempted.
    const QString folder = _pdf_dir();
    if (!folder.isEmpty())
        items << QStringLiteral("برگه صندوق به‌صورت PDF در «") + folder + QStringLiteral("» ذخیره می‌شود");
    // The first bullet is part of the question and join adds one before each further item, so one
    // item shows one bullet and two items show two.
    if (!W::confirm(this, QStringLiteral("صندوق ثبت نهایی شود؟\n\n• ") + items.join(QStringLiteral("\n• "))))
        return;
    const QString day = shown_day();
    if (!W::run_safely(this, [&] { svc_daily::set_status(ctx, day, true); }))
        return;
    // Set before the reload starts, so after_close() runs once the page shows the day as closed.
    // The day is kept by value for it.
    _then = [this, day] { after_close(day); };
    load(day);
}

void DailyPage::after_close(const QString& day)
{
    save_sheet_pdf(day, [this, day](const QString& path) {
        QString note;
        if (!path.isEmpty())
            note = QStringLiteral("برگه صندوق ذخیره شد.");
        else if (!_pdf_dir().isEmpty())
            note = QStringLiteral("⚠ ذخیره PDF انجام نشد (پوشه را بررسی کنید).");
        // The dialog is made only after the PDF attempt has ended, because its note reports the
        // outcome.
        PostCloseDialog dlg(this, ctx, day, note);
        dlg.exec();
        // exec() returns when the dialog is closed, so listeners hear of the finished closing only
        // after the user has dealt with sending.
        emit close_finished();
    });
}

// ---------------------------------------------------------------- history

void DailyPage::show_history()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("صندوق روزهای ثبت‌شده"));
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.resize(980, 600);
    auto* lay = new QVBoxLayout(&dlg);
    const jalali::YearMonth ym = jalali::current_year_month();
    // The range starts 180 days before the first of the current Jalali month. In month 7, whose
    // first day is day 187 of the year, that is day 7: the 7th of month 1.
    auto* from = new W::DateEdit(jalali::add_days(jalali::month_range(ym.year, ym.month).first, -180));
    auto* to = new W::DateEdit(jalali::today());
    from->setObjectName(QStringLiteral("history_from"));
    to->setObjectName(QStringLiteral("history_to"));
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("جستجوی تاریخ، روز هفته یا تنظیم‌کننده..."));
    auto* filters = new QHBoxLayout;
    filters->addWidget(W::label(QStringLiteral("از"), QStringLiteral("Muted")));
    filters->addWidget(from);
    filters->addWidget(W::label(QStringLiteral("تا"), QStringLiteral("Muted")));
    filters->addWidget(to);
    filters->addWidget(search, 1);
    lay->addLayout(filters);
    using W::Column;
    auto* table = new W::DataTable(
        {
            Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 100},
            Column{.key = "weekday", .title = "روز", .width = 80, .align = "center"},
            Column{.key = "commission_total", .title = "جمع کمیسیون", .kind = "money", .width = 130},
            Column{.key = "collected", .title = "دریافتی صندوق", .kind = "money", .width = 130},
            Column{.key = "new_debts_total", .title = "بدهی رانندگان", .kind = "money", .width = 120},
            Column{.key = "variance", .title = "مانده مغایرت", .kind = "money", .width = 120,
                   .color =
                       [](const W::RowMap& r) {
                           // Only an exact zero is shown as balanced; a surplus gets the same
                           // warning colour as a shortage.
                           return r.value(QStringLiteral("variance")).toLongLong() == 0 ? C()[u"success"] : C()[u"danger"];
                       }},
            Column{.key = "status_label", .title = "وضعیت", .width = 90,
                   .color =
                       [](const W::RowMap& r) {
                           // The colour goes by the stored `status` and not by the label, so
                           // rewording the label doesn't change it.
                           return r.value(QStringLiteral("status")).toString() == QLatin1String("closed") ? C()[u"success"]
                                                                                                           : C()[u"warning"];
                       },
                   .align = "center"},
            Column{.key = "preparer", .title = "تنظیم‌کننده", .width = 130},
        },
        nullptr, QStringLiteral("preparer"));
    lay->addWidget(table, 1);
    // Reads the range from the database and fills the table. With an empty date box or a failed
    // read `rows` stays empty, so the table is cleared and doesn't keep showing the previous
    // range.
    auto reload_rows = [&] {
        QList<QVariantMap> rows;
        if (!from->value().isEmpty() && !to->value().isEmpty()) {
            const auto got = W::run_safely(&dlg, [&] { return svc_daily::list_sheets(ctx, from->value(), to->value()); });
            if (got)
                rows = *got;
        }
        // The label column has no stored value of its own; it is made from `status` for display
        // and for the search.
        for (QVariantMap& r : rows)
            r.insert(QStringLiteral("status_label"), r.value(QStringLiteral("status")).toString() == QLatin1String("closed")
                                                         ? QStringLiteral("ثبت نهایی")
                                                         : QStringLiteral("باز"));
        table->set_rows(rows);
        // New rows come in unfiltered, so the text already in the search box is applied to them
        // again.
        table->filter_text(search->text());
    };
    // Carries the date out of the dialog. It stays empty when the dialog is closed without a
    // choice, and then the page doesn't move.
    QString chosen;
    auto open_selected = [&] {
        const std::optional<W::RowMap> row = table->current();
        // Without a selected row the dialog simply stays open.
        if (!row)
            return;
        chosen = row->value(QStringLiteral("date")).toString();
        dlg.accept();
    };
    connect(from, &W::DateEdit::changed, &dlg, [&] { reload_rows(); });
    connect(to, &W::DateEdit::changed, &dlg, [&] { reload_rows(); });
    // Typing filters only the rows already read; the database is asked again only when a date
    // changes.
    connect(search, &QLineEdit::textChanged, &dlg, [table](const QString& t) { table->filter_text(t); });
    connect(table, &W::DataTable::activated_row, &dlg, [&] { open_selected(); });
    reload_rows();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("باز کردن روز انتخاب‌شده"));
    box->button(QDialogButtonBox::Close)->setText(QStringLiteral("بستن"));
    // The button's own click is used, not the box's accepted signal, so the dialog closes only
    // through open_selected() and only with a row.
    connect(box->button(QDialogButtonBox::Ok), &QPushButton::clicked, &dlg, [&] { open_selected(); });
    connect(box->button(QDialogButtonBox::Close), &QPushButton::clicked, &dlg, &QDialog::reject);
    lay->addWidget(box);
    W::fit_dialog(&dlg);
    dlg.exec();
    // The page changes day after the history window has closed, not from inside its event loop.
    if (!chosen.isEmpty())
        go(chosen);
}

// ---------------------------------------------------------------- post-close dialog

namespace {

// Shown only when nothing stands against sending; otherwise the reason takes its place.
const QString READY_TEXT = QStringLiteral("با زدن دکمه زیر، صفحه گزارش‌ها ساخته و روی هاست گذاشته می‌شود و از روی "
                                          "اینترنت هم بررسی می‌شود که باز می‌شود.");

}  // namespace

PostCloseDialog::PostCloseDialog(QWidget* parent, Context& ctx_, const QString& day_, const QString& note)
    : QDialog(parent), ctx(ctx_), day(day_)
{
    setWindowTitle(QStringLiteral("صندوق ثبت نهایی شد"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(540);
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(12);
    // This label is rich text, so the day is escaped after its direction marks are added and
    // before it joins the markup.
    auto* done = new QLabel(QStringLiteral("<span style='color:") + C()[u"success"]
                            + QStringLiteral(";font-size:13pt'>✓</span> <b style='font-size:12pt'>صندوق ")
                            + W::isolate_ltr(day).toHtmlEscaped() + QStringLiteral(" ثبت نهایی شد.</b>"));
    done->setTextFormat(Qt::RichText);
    done->setWordWrap(true);
    lay->addWidget(done);
    if (!note.isEmpty())
        lay->addWidget(W::label(note, QStringLiteral("CardHint"), true));
    lay->addWidget(W::hline());
    // The reason is asked once: the dialog lives only while the user reads it.
    QString reason;
    try {
        // An empty reason means that sending is possible. A failed read is turned into a reason
        // too, so it ends with the button disabled and not with an exception out of the
        // constructor.
        reason = app::services::share::why_not(ctx);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("sharing status not read: ") + QString::fromUtf8(e.what()));
        reason = QStringLiteral("وضعیت انتشار خوانده نشد.");
    }
    lay->addWidget(W::label(QStringLiteral("ارسال گزارش‌ها به هاست"), QStringLiteral("CardTitle")));
    // A host's answer may hold markup: the status is plain text.
    status = W::label(reason.isEmpty() ? READY_TEXT : reason, QStringLiteral("CardHint"), true);
    lay->addWidget(status);
    auto* buttons = new QHBoxLayout;
    btn_send = W::button(QStringLiteral("ارسال گزارش به هاست"), QStringLiteral("upload"), QStringLiteral("Success"),
                         [this] { send(); });
    // The text and the button follow the same reason, so a disabled button always has its
    // explanation above it.
    btn_send->setEnabled(reason.isEmpty());
    buttons->addWidget(btn_send);
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("بستن"), QStringLiteral("close"), {}, [this] { accept(); }));
    lay->addLayout(buttons);
    W::fit_dialog(this);
}

void PostCloseDialog::send()
{
    // Every text shown below is escaped inside its coloured line.
    const auto show = [this](const QString& html) {
        status->setTextFormat(Qt::RichText);
        status->setText(html);
    };
    // The user's own stop, or a send refused while another runs: its sentence
    // alone, in the text's colour, and the button stays for another send.
    const auto stopped = [&](const QString& text) {
        show(QStringLiteral("<span style='color:") + C()[u"text"] + QStringLiteral("'>") + text.toHtmlEscaped()
             + QStringLiteral("</span>"));
    };
    // A work of the company still runs on its host: a publish (in the
    // background after a stop that it did not hear in time, or from the
    // sharing page) or a work of the connection tab.
    const QString busy = app::services::portal::host_busy(ctx, app::services::portal::HostWork::Publish);
    // Asked before the take-down question, so the user doesn't decide about a publish that can't
    // start now.
    if (!busy.isEmpty()) {
        stopped(busy);
        return;
    }
    // A publish that would take down reports customers open today asks first.
    const auto unreadable = app::ui::pages::ask_take_down(this, ctx, QStringLiteral("ارسال گزارش‌ها به هاست"));
    // Without an answer the send ends here, with the status line and the button as they were. The
    // answer is used twice below: by the publish and by the text about what was taken down.
    if (!unreadable)
        return;
    // The publish runs on a worker thread with its own handle of the database;
    // Stop ends it between files, keeping the page already on the host, or
    // at the read-back, with the new page in place and recorded.
    const app::services::share::OnHost before = app::services::share::held_on_host(ctx);
    // The worker's context is built from these copies, so the thread doesn't share the page's own
    // context.
    app::core::db::Database db = ctx.db;
    std::optional<app::services::base::Session> session = ctx.session;
    app::ui::jobs::RunOptions options;
    options.title = QStringLiteral("ارسال گزارش‌ها به هاست");
    options.label = QStringLiteral("در حال ساخت صفحه و ارسال به هاست...");
    // `publish` is copied into the work as well. A publish that goes on after a late stop
    // therefore never reaches back into this dialog, which may be closed by then.
    const app::ui::jobs::Outcome outcome = app::ui::jobs::run(
        this,
        [db, session, publish = publish, unreadable = *unreadable](const app::ui::jobs::Progress& progress,
                                                                   const app::ui::jobs::Cancelled& cancelled) {
            app::services::base::Context worker(db, session);
            // The steps between the files are the window's label alone.
            const app::services::share::Note note = [progress](const QString& text) { progress(0, 0, text); };
            return QVariant(publish(worker, progress, cancelled, note, unreadable));
        },
        options);
    // The stop was not heard in time: the publish goes on by itself and
    // records what it does; nothing is known of the host yet.
    if (outcome.detached) {
        stopped(app::services::share::DETACHED_TEXT);
        return;
    }
    // Another work can start between the check above and the publish itself. That refusal comes
    // back as an error and is known by its exact sentence, so both constants must stay the very
    // texts that the services return.
    if (outcome.error == app::services::share::BUSY_TEXT || outcome.error == app::services::portal::HOST_BUSY_TEXT) {
        stopped(outcome.error);
        return;
    }
    // An error of the run itself gets a box; a publish that ran and reports failure in its result
    // is told in the status line further down.
    if (!outcome.error.isEmpty()) {
        W::error(this, outcome.error);
        return;
    }
    const QVariantMap result = outcome.result.toMap();
    // A stopped publish carries its sentence in `error`, so it is sorted out before that field can
    // be shown as a failure.
    if (result.value(QStringLiteral("stopped")).toBool()) {
        stopped(result.value(QStringLiteral("error")).toString());
        return;
    }
    if (result.value(QStringLiteral("ok")).toBool()) {
        // Said as the customers tab says it: a page with no account is the
        // publish that took down the reports of accounts no longer served.
        const app::services::share::OnHost after = app::services::share::held_on_host(ctx);
        QString done = app::services::share::published_text(result.value(QStringLiteral("accounts")).toLongLong(),
                                                            after.unreadable,
                                                            QStringLiteral("✓ انجام شد — %1 روی هاست به‌روز شد."));
        // Compares what the host held before and after in the light of the user's answer; an empty
        // text means there is nothing to add.
        const QString taken = app::services::share::taken_down_text(before, after, *unreadable);
        if (!taken.isEmpty())
            done += QLatin1Char('\n') + taken;
        // Line breaks become tags only after the escaping; the other way round the user would read
        // the tag as text.
        show(QStringLiteral("<span style='color:") + C()[u"success"] + QStringLiteral("'>")
             + done.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</span>"));
        // Only success switches the button off. After a stop, a refusal or a failure the user can
        // send again from the same dialog.
        btn_send->setEnabled(false);
        return;
    }
    QString error = result.value(QStringLiteral("error")).toString();
    // Without this the line would end at its colon when the publish gives no cause.
    if (error.isEmpty())
        error = QStringLiteral("علت نامشخص");
    // The host's reply inside it reads as it came, in the face of its Latin digits.
    error = W::isolate_ltr(error);
    const QString suggested = result.value(QStringLiteral("suggested_path")).toString();
    // Added after the reply was isolated, so the suggested path gets its own isolation as one
    // piece and is not cut up with the rest.
    if (!suggested.isEmpty())
        error += QStringLiteral("\nآدرس عمومی از پوشه «") + W::isolate_whole(suggested)
            + QStringLiteral("» روی هاست خوانده می‌شود؛ در تب «اتصال و تنظیمات» «مسیر روی هاست» را به آن تغییر دهید.");
    // The line breaks in the reply and in the added hint turn into tags after the Latin runs are
    // marked, since rich text would show a bare newline as a space.
    show(QStringLiteral("<span style='color:") + C()[u"danger"] + QStringLiteral("'>ارسال کامل نشد: ")
                    + W::latin_runs_inline(error).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</span>"));
}

}  // namespace app::ui::pages::daily
