// The driver replies tab and its two dialogs.
#include "app/ui/pages/sms_pages/inbox_tab.h"

#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/services/sms/inbox.h"
#include "app/services/sms/sms.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace sms = app::services::sms;
using app::services::base::Context;
using app::ui::theme::C;

namespace {

QString inbox_status_color(const QString& status)
{
    if (status == QStringLiteral("applied"))
        return C()[u"success"];
    if (status == QStringLiteral("review"))
        return C()[u"warning"];
    if (status == QStringLiteral("ignored"))
        return C()[u"muted"];
    return C()[u"info"];
}

W::Columns inbox_columns()
{
    const auto latin = [](const char* key, const char* title, int width) {
        return W::Column{.key = QString::fromLatin1(key),
                         .title = QString::fromUtf8(title),
                         .width = width,
                         .align = QStringLiteral("center"),
                         .latin = true};
    };
    return {
        W::Column{.key = QStringLiteral("date"), .title = QStringLiteral("تاریخ"), .kind = QStringLiteral("date"), .width = 90},
        W::Column{.key = QStringLiteral("time"), .title = QStringLiteral("ساعت"), .width = 60, .align = QStringLiteral("center")},
        latin("mobile", "فرستنده", 110),
        W::Column{.key = QStringLiteral("driver_name"), .title = QStringLiteral("راننده"), .width = 150},
        W::Column{.key = QStringLiteral("text"), .title = QStringLiteral("متن پیامک"), .width = 260},
        W::Column{.key = QStringLiteral("kind_title"), .title = QStringLiteral("نوع"), .width = 100, .align = QStringLiteral("center")},
        latin("value", "مقدار", 190),
        W::Column{.key = QStringLiteral("status_title"),
                  .title = QStringLiteral("وضعیت"),
                  .width = 110,
                  .color = [](const W::RowMap& row) -> QString {
                      return inbox_status_color(row.value(QStringLiteral("status")).toString());
                  },
                  .align = QStringLiteral("center")},
        W::Column{.key = QStringLiteral("note"), .title = QStringLiteral("توضیح"), .width = 240},
    };
}

// A number or code typed left to right, in the face that keeps Latin digits.
void latin_field(QLineEdit* edit)
{
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    W::show_latin(edit);
}

QString count_text(const QVariantMap& map, const char* key)
{
    return QString::number(map.value(QString::fromLatin1(key)).toLongLong());
}

// A reply waiting for review as a possible stop request.
bool stop_under_review(const QVariantMap& row)
{
    return row.value(QStringLiteral("kind")).toString() == QStringLiteral("stop")
           && row.value(QStringLiteral("status")).toString() == QStringLiteral("review");
}

}  // namespace

// ---- the tab

InboxTab::InboxTab(Context& context, QWidget* parent) : W::Page(parent), W::ContextHolder(&context)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    // Each part is made where it stays (see `widgets::Page`).
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    status = new QComboBox(this);
    status->setObjectName(QStringLiteral("InboxStatus"));
    status->addItem(QStringLiteral("همه"), QStringLiteral("all"));
    for (const auto& [key, title] : sms::INBOX_STATUS())
        status->addItem(title, key);
    connect(status, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    top->addWidget(status);
    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("InboxSearch"));
    search->setPlaceholderText(QStringLiteral("نام راننده، شماره یا متن"));
    search->setClearButtonEnabled(true);
    connect(search, &QLineEdit::returnPressed, this, [this] { refresh(); });
    top->addWidget(search, 1);
    btn_fetch = W::button(QStringLiteral("دریافت پیامک‌های تازه"), QStringLiteral("refresh"), QStringLiteral("Primary"),
                          [this] { fetch(); });
    btn_manual = W::button(QStringLiteral("ثبت دستی پیامک"), QStringLiteral("plus"), {}, [this] { manual(); },
                           QStringLiteral("اگر پنل شما صندوق ورودی وب‌سرویس ندارد، متن پیامک را اینجا بگذارید"));
    btn_after_receipt =
        W::button(QStringLiteral("رفتن به کرایه پس از رسید"), QStringLiteral("truck"), {}, [this] { go_after_receipt(); },
                  QStringLiteral("درخواست شماره کارت/شبا از همان صفحه فرستاده می‌شود"));
    top->addWidget(btn_fetch);
    top->addWidget(btn_manual);
    top->addWidget(btn_after_receipt);
    top->addStretch(1);
    top->addWidget(W::help_link(this, QStringLiteral("sms"), QStringLiteral("راهنمای پاسخ راننده‌ها")));

    banner = new W::Banner;
    root->addWidget(banner);

    table = new W::DataTable(inbox_columns(), this);
    // The message fills the spare room; where room is short it, the note and
    // the driver's name narrow before the list would scroll sideways.
    W::give_way(table, {QStringLiteral("text"), QStringLiteral("note"), QStringLiteral("driver_name")});
    table->setObjectName(QStringLiteral("InboxTable"));
    connect(table, &W::DataTable::activated_row, this, [this](const QVariantMap& row) { apply_row(row); });
    root->addWidget(table, 1);

    auto* bottom = new QHBoxLayout;
    btn_apply = W::button(QStringLiteral("ثبت در پرونده راننده"), QStringLiteral("save"), QStringLiteral("Success"),
                          [this] { apply_selected(); });
    btn_ignore = W::button(QStringLiteral("رد کردن"), QStringLiteral("close"), {}, [this] { ignore_selected(); });
    bottom->addWidget(btn_apply);
    bottom->addWidget(btn_ignore);
    bottom->addStretch(1);
    bottom->addWidget(W::label(QStringLiteral("روی هر ردیف دوبار کلیک کنید تا در پرونده راننده ثبت شود."),
                               QStringLiteral("Muted")));
    root->addLayout(bottom);

    setTabOrder(status, search);
    setTabOrder(search, btn_fetch);
    setTabOrder(btn_fetch, btn_manual);
    setTabOrder(btn_manual, btn_after_receipt);
    setTabOrder(btn_after_receipt, table);
    setTabOrder(table, btn_apply);
    setTabOrder(btn_apply, btn_ignore);

    refresh();
}

void InboxTab::refresh()
{
    QString filter = status->currentData().toString();
    if (filter == QStringLiteral("all"))
        filter.clear();
    const QString q = search->text();
    const auto rows = W::run_safely(this, [&] { return sms::inbox(*ctx, filter, q); });
    table->set_rows(rows ? *rows : app::core::db::Rows{});

    const int pending = sms::inbox_pending(*ctx);
    QString last = ctx->db.get_setting(QStringLiteral("sms_inbox_last"), QString()).toString();
    if (last.isEmpty())
        last = QStringLiteral("—");
    const auto open = W::run_safely(this, [&] { return sms::open_requests(*ctx); });
    const int open_count = open ? int(open->size()) : 0;
    QString text = QStringLiteral("آخرین بررسی صندوق ورودی: ") + last;
    if (pending > 0)
        text += QStringLiteral(" | ") + QString::number(pending) + QStringLiteral(" پیامک منتظر بررسی شماست");
    if (open_count > 0)
        text += QStringLiteral(" | ") + QString::number(open_count) + QStringLiteral(" راننده هنوز جواب نداده‌اند");
    banner->setText(text);
}

QVariantMap InboxTab::current()
{
    const auto row = table->current();
    if (!row) {
        W::info(this, PICK_ROW_TEXT);
        return {};
    }
    return row->to_map();
}

void InboxTab::fetch()
{
    const std::shared_ptr<Context> worker = ctx->for_worker();
    const QVariant answer = _net_stoppable(
        this, [worker](const std::function<bool()>& stopped) { return QVariant(sms::fetch_inbox(*worker, stopped)); },
        QStringLiteral("در حال خواندن صندوق ورودی پنل ..."), FETCH_TITLE);
    if (answer.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap res = answer.toMap();
    if (res.value(QStringLiteral("read")).toLongLong() == 0) {
        W::info(this, QStringLiteral("پیامک تازه‌ای در صندوق ورودی پنل نبود."), FETCH_TITLE);
    } else {
        W::info(this,
                count_text(res, "read") + QStringLiteral(" پیامک خوانده شد.\nتازه: ") + count_text(res, "added") +
                    QStringLiteral("\nخودکار در پرونده ثبت شد: ") + count_text(res, "applied") +
                    QStringLiteral("\nنیاز به بررسی شما: ") + count_text(res, "review"),
                FETCH_TITLE);
    }
    refresh();
}

void InboxTab::manual()
{
    ManualInboundDialog dialog(this, *ctx);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

void InboxTab::go_after_receipt()
{
    if (auto* main = qobject_cast<app::ui::main_window::MainWindow*>(window())) {
        main->open_page(QStringLiteral("after_receipt"));
        return;
    }
    W::info(this,
            QStringLiteral("صفحه «کرایه پس از رسید» را از منوی کنار باز کنید؛ دکمه «درخواست شماره حساب» آنجاست."),
            QStringLiteral("درخواست شماره حساب"));
}

void InboxTab::apply_selected()
{
    const QVariantMap row = current();
    if (!row.isEmpty())
        apply_row(row);
}

void InboxTab::apply_row(const QVariantMap& row)
{
    if (row.value(QStringLiteral("status")).toString() == QStringLiteral("applied")) {
        W::info(this, ALREADY_APPLIED_TEXT);
        return;
    }
    // A possible stop request opens the same dialog, which also offers to
    // count it as a stop.
    ApplyInboundDialog dialog(this, *ctx, row);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

void InboxTab::ignore_selected()
{
    const QVariantMap row = current();
    if (row.isEmpty())
        return;
    QString question = QStringLiteral("این پیامک رد شود؟ (متن آن در سوابق می‌ماند)");
    if (stop_under_review(row))
        question += QStringLiteral("\nاین شماره دوباره پیامک دریافت می‌کند.");
    if (!W::confirm(this, question))
        return;
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    W::run_safely(this, [&] { sms::ignore_inbound(*ctx, id); });
    refresh();
}

// ---- the typed-in reply

ManualInboundDialog::ManualInboundDialog(QWidget* parent, Context& context)
    : QDialog(parent), W::ContextHolder(&context)
{
    setWindowTitle(QStringLiteral("ثبت دستی پیامک دریافتی"));
    setLayoutDirection(Qt::RightToLeft);
    resize(520, 300);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 14);
    root->setSpacing(10);
    root->addWidget(W::label(QStringLiteral("شماره فرستنده و متن پیامک را بگذارید؛ بقیه کار (پیدا کردن راننده و ثبت "
                                            "شماره کارت یا شبا) خودکار انجام می‌شود."),
                             QStringLiteral("CardHint"), true));
    auto* grid = new W::FieldGrid(1);
    mobile = new QLineEdit;
    mobile->setObjectName(QStringLiteral("InboundMobile"));
    latin_field(mobile);
    mobile->setPlaceholderText(QStringLiteral("09xxxxxxxxx"));
    mobile->setMaxLength(11);
    grid->add(QStringLiteral("شماره فرستنده"), mobile);
    root->addLayout(grid);
    root->addWidget(W::label(QStringLiteral("متن پیامک"), QStringLiteral("Muted")));
    text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("InboundText"));
    text->setPlaceholderText(QStringLiteral("متن پیامکی که راننده فرستاده است"));
    text->setTabChangesFocus(true);
    root->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    btn_save = W::button(QStringLiteral("ثبت"), QStringLiteral("save"), QStringLiteral("Success"), [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(btn_save);
    root->addLayout(buttons);
    setTabOrder(mobile, text);
    setTabOrder(text, btn_save);
    setTabOrder(btn_save, cancel);
    // Return in the mobile moves on to the text; «ثبت» saves.
    W::return_keys(this).keep_default(btn_save);
    mobile->setFocus();
    W::fit_dialog(this);
}

void ManualInboundDialog::save()
{
    const QString number = mobile->text().trimmed();
    const QString body = text->toPlainText();
    if (W::run_safely(this, [&] { return sms::add_inbound_manually(*ctx, number, body); }))
        accept();
}

// ---- writing one reply into a driver file

ApplyInboundDialog::ApplyInboundDialog(QWidget* parent, Context& context, const QVariantMap& reply)
    : QDialog(parent), W::ContextHolder(&context), row(reply)
{
    setWindowTitle(QStringLiteral("ثبت در پرونده راننده"));
    setLayoutDirection(Qt::RightToLeft);
    resize(560, 380);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 14);
    root->setSpacing(10);
    const QString time = row.value(QStringLiteral("time")).toString();
    root->addWidget(new W::Banner(QStringLiteral("پیامک از ") + row.value(QStringLiteral("mobile")).toString() +
                                  QStringLiteral(" — ") + row.value(QStringLiteral("date")).toString() +
                                  QLatin1Char(' ') + time));
    QLabel* body = W::label(row.value(QStringLiteral("text")).toString(), QStringLiteral("CardHint"), true);
    body->setObjectName(QStringLiteral("InboundBody"));
    body->setStyleSheet(QStringLiteral("padding:10px;border-radius:8px;background:") + C()[u"surface2"] +
                        QStringLiteral(";border:1px solid ") + C()[u"border"] + QLatin1Char(';'));
    root->addWidget(body);
    const bool reviewing = stop_under_review(row);
    const QString note = row.value(QStringLiteral("note")).toString();
    if (reviewing)
        root->addWidget(new W::Banner(UNDER_REVIEW_REPLY_TEXT));
    else if (!note.isEmpty())
        root->addWidget(W::label(QStringLiteral("⚠ ") + note, QStringLiteral("Muted"), true));

    auto* grid = new W::FieldGrid(1);
    driver = new W::SearchCombo(nullptr, QStringLiteral("انتخاب راننده..."));
    driver->setObjectName(QStringLiteral("ApplyDriver"));
    QList<QPair<QString, QVariant>> items;
    for (const auto& [label, id] : app::services::drivers::choice_labels(*ctx, true))
        items.append({label, id});
    driver->set_items(items, false);
    if (!row.value(QStringLiteral("driver_id")).isNull())
        driver->set_data(row.value(QStringLiteral("driver_id")).toLongLong());
    grid->add(QStringLiteral("راننده"), driver);
    kind = new QComboBox;
    kind->setObjectName(QStringLiteral("ApplyKind"));
    for (const char* key : {"sheba", "card"}) {
        for (const auto& [k, title] : sms::INBOX_KINDS())
            if (k == QLatin1String(key))
                kind->addItem(title, k);
    }
    // Such a reply is stored with the kind "stop": its number's kind is read from its text.
    const QString stored_kind = row.value(QStringLiteral("kind")).toString();
    const int at = kind->findData(
        reviewing ? sms::extract_bank(row.value(QStringLiteral("text"))).first : stored_kind);
    if (at >= 0)
        kind->setCurrentIndex(at);
    grid->add(QStringLiteral("نوع شماره"), kind);
    value = new QLineEdit(row.value(QStringLiteral("value")).toString());
    value->setObjectName(QStringLiteral("ApplyValue"));
    latin_field(value);
    grid->add(QStringLiteral("مقدار"), value);
    root->addLayout(grid);
    root->addWidget(W::label(QStringLiteral("مقدار قبل از ثبت دوباره بررسی می‌شود: شماره کارت باید ۱۶ رقم با رقم "
                                            "کنترلی درست باشد و شبا باید IR و ۲۴ رقم معتبر باشد."),
                             QStringLiteral("CardHint"), true));
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    btn_ignore = W::button(QStringLiteral("رد کردن این پیامک"), QStringLiteral("close"), {}, [this] { ignore(); });
    QPushButton* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    btn_save = W::button(QStringLiteral("ثبت در پرونده"), QStringLiteral("save"), QStringLiteral("Success"),
                         [this] { save(); });
    if (reviewing)
        btn_stop = W::button(QStringLiteral("درخواست لغو است"), QStringLiteral("close"), QStringLiteral("Danger"),
                             [this] { count_as_stop(); });
    buttons->addWidget(btn_ignore);
    if (btn_stop)
        buttons->addWidget(btn_stop);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(btn_save);
    root->addLayout(buttons);
    setTabOrder(driver, kind);
    setTabOrder(kind, value);
    setTabOrder(value, btn_save);
    setTabOrder(btn_save, cancel);
    setTabOrder(cancel, btn_ignore);
    if (btn_stop)
        setTabOrder(btn_ignore, btn_stop);
    // Return in the value writes it into the file, as «ثبت در پرونده» does; in
    // the driver and kind boxes it moves on (the driver box takes its match).
    W::return_keys(this).keep_default(btn_save).on(value, btn_save);
    driver->setFocus();
    W::fit_dialog(this);
}

void ApplyInboundDialog::save()
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    // Text that names no listed driver exactly counts as no driver.
    QVariant chosen;
    const int at = driver->findText(driver->currentText(), Qt::MatchExactly);
    if (at >= 0 && !driver->currentText().isEmpty())
        chosen = driver->itemData(at);
    const QString kind_key = kind->currentData().toString();
    const QString typed = value->text().trimmed();
    if (W::run_safely(this, [&] { return sms::apply_inbound(*ctx, id, chosen, kind_key, typed); }))
        accept();
}

void ApplyInboundDialog::count_as_stop()
{
    if (!W::confirm(this, COUNT_AS_STOP_TEXT))
        return;
    // The number is blocked; a card in the reply stays for review, unwritten.
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    if (W::run_safely(this, [&] { sms::apply_stop(*ctx, id); }))
        accept();
}

void ApplyInboundDialog::ignore()
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    W::run_safely(this, [&] { sms::ignore_inbound(*ctx, id); });
    accept();
}

}  // namespace app::ui::pages::sms_pages
