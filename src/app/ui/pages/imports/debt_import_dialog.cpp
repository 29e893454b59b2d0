/*
 * Builds a two-tab window that turns a spreadsheet of earlier driver debts into stored opening
 * debts and lets a whole batch be taken back. Picking a file or switching the mode clears the
 * preview held in `pv` and calls reload(), which reads the file on a worker, fills the table of
 * the current mode and enables the run button when some rows are ready. run() then records the
 * items of that same preview, not a fresh reading of the file, and afterwards refreshes both the
 * preview and the batch list. The second tab works through load_batches() and undo(), which call
 * the service directly on the UI thread.
 */
#include "app/ui/pages/imports/debt_import_dialog.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/debt_import/debt_import.h"
#include "app/ui/pages/imports/import_job.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::pages::debt_import_dialog {

namespace W = app::ui::widgets;
namespace debt_import = app::services::debt_import;
namespace money = app::core::money;
using app::ui::theme::C;
using W::Column;

// reload() copies these texts into each table row as `status_label`. A status without an entry
// here is shown as its raw key, so a new service status still appears, only untranslated.
const QHash<QString, QString> STATUS_TEXT {
    {QStringLiteral("new"), QStringLiteral("آماده ثبت")},
    {QStringLiteral("duplicate"), QStringLiteral("تکراری — رد می‌شود")},
    {QStringLiteral("error"), QStringLiteral("خطا — رد می‌شود")},
    {QStringLiteral("not_found"), QStringLiteral("یافت نشد — ثبت نمی‌شود")},
    {QStringLiteral("ambiguous"), QStringLiteral("مبهم — ثبت نمی‌شود")},
};
// The values are palette keys and not colours, so C() is not called while these globals are being
// initialised but later, each time status_color() runs. Keep the keys in step with STATUS_TEXT: a
// status missing here is drawn without a colour of its own.
const QHash<QString, QString> STATUS_COLOR {
    {QStringLiteral("new"), QStringLiteral("success")},     {QStringLiteral("duplicate"), QStringLiteral("warning")},
    {QStringLiteral("error"), QStringLiteral("danger")},    {QStringLiteral("not_found"), QStringLiteral("danger")},
    {QStringLiteral("ambiguous"), QStringLiteral("danger")},
};
// Shown when the window opens, because the amount mode is the first entry of the mode list;
// _switch_mode() swaps it with the bill number text.
const QString BANNER_AMOUNT = QStringLiteral(
    "این بدهی‌ها به‌عنوان «بدهی قبلی (افتتاحیه)» ثبت می‌شوند: در مغایرت‌گیری صندوق هیچ روزی دخالت نمی‌کنند و فقط "
    "مانده بدهی راننده را می‌سازند. قبل از ورود، یک پشتیبان بگیرید.");
const QString BANNER_BY_BILL_NO = QStringLiteral(
    "اول بارنامه‌های قدیمی را وارد کنید، بعد فهرست شماره بارنامه‌ها را بدهید. برای هر شماره، کمیسیون همان بارنامه "
    "به‌عنوان بدهی افتتاحیه راننده‌اش ثبت می‌شود. شماره‌ای که در برنامه یافت نشود («یافت نشد») ثبت نمی‌شود و در گزارش "
    "می‌آید تا بررسی شود. قبل از ورود، یک پشتیبان بگیرید.");

namespace {

// Used twice, when the field is built and when _switch_mode() returns to the amount mode, so both
// places show the same words.
const QString AMOUNT_PLACEHOLDER =
    QStringLiteral("فایل اکسل بدهی‌های قبلی (ستون‌ها: تاریخ، نام راننده، پلاک، مقصد، مبلغ، توضیحات)");

// The colour follows the untranslated `status` key, although the column displays `status_label`.
// An unknown status gives an empty string before the palette is asked, so C() is never indexed
// with an empty key.
QString status_color(const W::RowMap& r)
{
    const QString key = STATUS_COLOR.value(r.value(QStringLiteral("status")).toString());
    return key.isEmpty() ? QString() : C()[key];
}

}  // namespace

// The tabs' signal is connected only after both pages exist, so load_batches() cannot run before
// `batch_table` is created. The pages must be added in this order, since the handler recognises
// the batch page by index 1. No batches are read at construction; they are first loaded when that
// tab is opened or a run succeeds.
DebtImportDialog::DebtImportDialog(QWidget* parent, Context& ctx_) : QDialog(parent), ctx(ctx_)
{
    setWindowTitle(QStringLiteral("ورود بدهی‌های قبلی رانندگان از اکسل"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1080, 700);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    tabs->addTab(_build_import(), QStringLiteral("ورود اطلاعات"));
    tabs->addTab(_build_batches(), QStringLiteral("ورودهای قبلی و برگرداندن"));
    lay->addWidget(tabs, 1);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            load_batches();
    });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    // Closing through this button accepts the dialog whether or not anything was recorded, so the
    // dialog result says nothing about an import; the `imported` counter does.
    bottom->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [this] { accept(); }));
    lay->addLayout(bottom);
    W::fit_dialog(this);
}

// Creates the page without a parent; the tab widget takes ownership when the constructor adds it,
// and the layouts hand the inner widgets to the page. The member pointers therefore stay valid as
// long as the window lives and must not be deleted by hand.
QWidget* DebtImportDialog::_build_import()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 8, 0, 0);
    lay->setSpacing(10);
    banner = new W::Banner(BANNER_AMOUNT);
    lay->addWidget(banner);

    auto* mode_row = new QHBoxLayout;
    mode_row->addWidget(new QLabel(QStringLiteral("روش ورود:")));
    mode_combo = new QComboBox;
    mode_combo->addItem(QStringLiteral("نام راننده و مبلغ بدهی"), QStringLiteral("amount"));
    mode_combo->addItem(QStringLiteral("شماره بارنامه (کمیسیون همان بارنامه بدهی می‌شود)"), QStringLiteral("by_bill_no"));
    // Connected after the two addItem() calls on purpose: the first item added to an empty combo
    // box changes the current index, and _switch_mode() would then use the tables, labels and
    // buttons below before they are created.
    connect(mode_combo, &QComboBox::currentIndexChanged, this, [this](int) { _switch_mode(); });
    mode_row->addWidget(mode_combo);
    mode_row->addStretch();
    lay->addLayout(mode_row);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(W::button(QStringLiteral("انتخاب فایل"), QStringLiteral("folder"),
                                  QStringLiteral("Primary"), [this] { pick(); }),
                        0);
    file_edit = new QLineEdit;
    file_edit->setReadOnly(true);
    W::show_latin(file_edit);
    file_edit->setPlaceholderText(AMOUNT_PLACEHOLDER);
    file_row->addWidget(file_edit, 1);
    btn_template = W::button(QStringLiteral("ساخت فایل نمونه"), QStringLiteral("excel"), {},
                             [this] { make_template(); });
    file_row->addWidget(btn_template);
    lay->addLayout(file_row);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignTrailing);
    auto* date_row = new QHBoxLayout;
    date_row->addWidget(new QLabel(QStringLiteral("تاریخ پیش‌فرض (برای ردیف‌های بدون تاریخ):")));
    // Only the amount mode uses this date. reload() reads it when it starts and hands it to the
    // preview as the fallback; the bill number mode takes no fallback date.
    default_date = new W::DateEdit(app::core::jalali::today());
    date_row->addWidget(default_date);
    date_row->addStretch();
    form->addRow(date_row);
    lay->addLayout(form);

    info = W::label(QString(), QStringLiteral("CardHint"), true);
    // The summary written by reload() is HTML, so text that comes from outside, such as the file
    // name, has to be escaped before it goes in.
    info->setTextFormat(Qt::RichText);
    lay->addWidget(info);

    // The key names a field that the service rows do not need to carry: reload() adds
    // `status_label` itself. The colour function looks at `status` instead, so both fields must be
    // present in a row.
    const Column status_amount {.key = QStringLiteral("status_label"), .title = QStringLiteral("وضعیت"), .width = 140,
                                .color = status_color};
    table = new W::DataTable(
        {status_amount,
         Column {.key = QStringLiteral("date"), .title = QStringLiteral("تاریخ"), .kind = QStringLiteral("date"), .width = 90},
         Column {.key = QStringLiteral("driver_name"), .title = QStringLiteral("نام راننده"), .width = 160},
         Column {.key = QStringLiteral("plate"), .title = QStringLiteral("پلاک"), .width = 130,
                 .fmt = [](const W::RowMap& r) {
                     // Falls back to `plate_raw` when `plate` is empty, so the user still sees
                     // what the row holds for the plate and can find it in the file.
                     const QString plate = r.value(QStringLiteral("plate")).toString();
                     return QVariant(plate.isEmpty() ? r.value(QStringLiteral("plate_raw")).toString() : plate);
                 }},
         Column {.key = QStringLiteral("destination"), .title = QStringLiteral("مقصد"), .width = 100},
         Column {.key = QStringLiteral("amount"), .title = QStringLiteral("مبلغ بدهی"), .kind = QStringLiteral("money"),
                 .width = 120},
         Column {.key = QStringLiteral("description"), .title = QStringLiteral("توضیحات"), .width = 200},
         Column {.key = QStringLiteral("note"), .title = QStringLiteral("توضیح وضعیت"), .width = 180}},
        nullptr, QStringLiteral("description"));
    lay->addWidget(table, 1);
    // A copy, so the wider status column of the bill number table does not alter the one already
    // given to the first table.
    Column status_numbers = status_amount;
    status_numbers.width = 150;
    table_numbers = new W::DataTable(
        {status_numbers,
         Column {.key = QStringLiteral("bill_no"), .title = QStringLiteral("شماره بارنامه"), .width = 120},
         Column {.key = QStringLiteral("date"), .title = QStringLiteral("تاریخ بارنامه"), .kind = QStringLiteral("date"),
                 .width = 100},
         Column {.key = QStringLiteral("driver_name"), .title = QStringLiteral("نام راننده"), .width = 150},
         Column {.key = QStringLiteral("plate"), .title = QStringLiteral("پلاک"), .width = 140},
         Column {.key = QStringLiteral("amount"), .title = QStringLiteral("مبلغ بدهی (کمیسیون)"),
                 .kind = QStringLiteral("money"), .width = 130},
         Column {.key = QStringLiteral("note"), .title = QStringLiteral("توضیح وضعیت"), .width = 240}},
        nullptr, QStringLiteral("note"));
    // Both tables share one place in the layout and only one is visible at a time. This one starts
    // hidden to match the combo box, whose first entry is the amount mode.
    table_numbers->hide();
    lay->addWidget(table_numbers, 1);

    auto* run_row = new QHBoxLayout;
    btn_run = W::button(QStringLiteral("ثبت بدهی‌های آماده"), QStringLiteral("check"), QStringLiteral("Success"),
                        [this] { run(); });
    // Stays off until reload() has a preview with at least one ready row; open_file() and
    // _switch_mode() turn it off again.
    btn_run->setEnabled(false);
    run_row->addWidget(btn_run);
    run_row->addStretch();
    lay->addLayout(run_row);
    return page;
}

// Compares the item's data and not its index or its visible text, so entries can be reordered or
// reworded without changing the mode. It reads a widget, so call it on the UI thread; the jobs
// below get its answer as a captured bool.
bool DebtImportDialog::_by_bill_no() const
{
    return mode_combo->currentData().toString() == QLatin1String("by_bill_no");
}

void DebtImportDialog::_switch_mode()
{
    const bool by_number = _by_bill_no();
    banner->setText(by_number ? BANNER_BY_BILL_NO : BANNER_AMOUNT);
    file_edit->setPlaceholderText(
        by_number ? QStringLiteral("فایل اکسل شماره بارنامه‌ها (فقط ستون «شماره بارنامه» لازم است)") : AMOUNT_PLACEHOLDER);
    table->setVisible(!by_number);
    table_numbers->setVisible(by_number);
    btn_run->setText(by_number ? QStringLiteral("ثبت بدهی‌های بارنامه‌ها") : QStringLiteral("ثبت بدهی‌های آماده"));
    btn_template->setText(by_number ? QStringLiteral("ساخت فایل نمونه (شماره بارنامه)") : QStringLiteral("ساخت فایل نمونه"));
    // The preview of the other mode must not be recorded under this one.
    btn_run->setEnabled(false);
    // The two modes preview through different service calls, and run() chooses its call from the
    // combo box. Dropping the preview keeps the two in agreement: if the reload below is stopped
    // or fails, `pv` stays empty and run() returns at once.
    pv.reset();
    if (!path.isEmpty())
        reload();
}

void DebtImportDialog::pick()
{
    // A cancelled file dialog gives an empty name, and the file and preview already loaded are
    // left as they were.
    const QString chosen = W::open_file_name(this, QStringLiteral("انتخاب فایل بدهی‌های قبلی"), {},
                                             QStringLiteral("فایل‌های اکسل و CSV (*.xlsx *.xlsm *.xls *.csv);;همه فایل‌ها (*)"));
    if (chosen.isEmpty())
        return;
    open_file(chosen);
}

void DebtImportDialog::open_file(const QString& file)
{
    // A failed preview of the new file must never import the old file's rows under its name.
    pv.reset();
    btn_run->setEnabled(false);
    info->clear();
    (_by_bill_no() ? table_numbers : table)->set_rows(QList<QVariantMap>());
    // `path` keeps the plain name that is used for reading. The field gets a version prepared for
    // display, so never take the path back from `file_edit`.
    path = file;
    file_edit->setText(W::isolate_whole(file));  // a path reads left to right in the right-to-left window
    reload();
}

void DebtImportDialog::make_template()
{
    const bool by_number = _by_bill_no();
    const QString target =
        W::save_file_name(this, QStringLiteral("ذخیره فایل نمونه"),
                          by_number ? QStringLiteral("نمونه_بدهی_شماره_بارنامه.xlsx") : QStringLiteral("نمونه_بدهی_قبلی.xlsx"),
                          QStringLiteral("فایل اکسل (*.xlsx)"));
    if (target.isEmpty())
        return;
    // A failure while writing is shown by run_safely() and leaves `done` empty, so the message
    // that the sample was created appears only after the write has succeeded.
    const auto done = W::run_safely(this, [&] {
        return by_number ? debt_import::write_template_by_bill_no(target) : debt_import::write_template(target);
    });
    if (!done)
        return;
    const QString instruction =
        by_number ? QStringLiteral("فقط ستون «شماره بارنامه» را پر کنید و همین فایل را وارد کنید.\n"
                                   "یادتان باشد: اول باید بارنامه‌های قدیمی وارد شده باشند.")
                  : QStringLiteral("ستون‌ها را پر کنید و همین فایل را وارد کنید.");
    W::info(this, QStringLiteral("فایل نمونه ساخته شد:\n") + target + QStringLiteral("\n\n") + instruction);
}

// Reads the current file again in the current mode and replaces the preview, the table rows, the
// summary and the button state together. An early return leaves `pv` as it was found, which is why
// open_file() and _switch_mode() clear it before calling here.
void DebtImportDialog::reload()
{
    if (path.isEmpty())
        return;
    const bool by_number = _by_bill_no();
    // The mode, path and date are copied out of the window here, because the lambda runs on a
    // worker thread where widgets must not be touched. It captures no `this`, and its shared
    // pointer keeps the worker context alive even if a stopped job is left to finish by itself.
    const QString file = path;
    const QString date = default_date->value();
    // An empty date field becomes "no fallback" and not an empty date string, so the service can
    // tell the two apart.
    const std::optional<QString> fallback = date.isEmpty() ? std::nullopt : std::optional<QString>(date);
    const std::shared_ptr<Context> worker = ctx.for_worker();
    const auto got = import_job::run(this, ctx, QStringLiteral("در حال خواندن و بررسی فایل ..."),
                                     import_job::PREVIEW_DETACHED_TEXT,
                                     [worker, file, fallback, by_number](const auto& progress) -> QVariant {
                                         if (by_number)
                                             return debt_import::preview_by_bill_no(*worker, file, {}, std::nullopt, progress);
                                         return debt_import::preview(*worker, file, {}, fallback, progress);
                                     });
    // Nothing comes back after a stop or a failure, and the user has already been told of a
    // failure by then. The type check also turns away a value that is not a map before toMap()
    // would quietly make an empty one of it.
    if (!got || got->typeId() != QMetaType::QVariantMap)
        return;
    pv = got->toMap();
    QList<QVariantMap> rows;
    for (const QVariant& v : pv->value(QStringLiteral("items")).toList()) {
        // Works on a copy of the item, so the added label goes only to the table. The items inside
        // `pv` stay exactly as the service gave them, and run() sends those back.
        QVariantMap r = v.toMap();
        const QString status = r.value(QStringLiteral("status")).toString();
        r.insert(QStringLiteral("status_label"), STATUS_TEXT.value(status, status));
        rows << r;
    }
    (by_number ? table_numbers : table)->set_rows(rows);

    // One coloured count of the summary. `text` starts by closing the style attribute and tag that
    // the loop opened, and `count` is the key of the number in the preview. With `amount_mode`
    // true the entry appears in both modes; with false it appears only in the bill number mode.
    struct Span {
        const char16_t* color;
        const char* text;
        const char* count;
        bool amount_mode;
    };
    static const Span spans[] = {{u"success", "'>آماده ثبت: ", "ready", true},
                                 {u"warning", "'>تکراری: ", "duplicates", true},
                                 {u"danger", "'>یافت نشد: ", "not_found", false},
                                 {u"danger", "'>مبهم: ", "ambiguous", false},
                                 {u"danger", "'>خطا: ", "errors", true}};
    // For a file of 12 rows with 9 ready, 2 duplicates and 1 error, the amount mode shows 12 rows,
    // then 9, 2 and 1 in their colours. The bill number mode puts the not found and ambiguous
    // counts between the duplicates and the errors.
    QString text = QStringLiteral("<b>") + W::isolate_whole(QFileInfo(path).fileName()).toHtmlEscaped() + QStringLiteral("</b> — ") +
                   QString::number(pv->value(QStringLiteral("total")).toInt());
    bool first = true;
    for (const Span& s : spans) {
        if (!s.amount_mode && !by_number)
            continue;
        // The first span follows the row total and has nothing to close; each later one closes the
        // span before it. The last span is closed after the loop, which is balanced because the
        // first entry is shown in both modes.
        text += first ? QStringLiteral(" ردیف | <span style='color:") : QStringLiteral("</span> | <span style='color:");
        first = false;
        text += C()[s.color] + QString::fromUtf8(s.text) +
                QString::number(pv->value(QLatin1String(s.count)).toInt());
    }
    text += QStringLiteral("</span><br>جمع مبلغ قابل ثبت: <b>") + money::fmt_amount(pv->value(QStringLiteral("amount"))) +
            QStringLiteral("</b> ریال برای <b>") + QString::number(pv->value(QStringLiteral("drivers")).toInt()) +
            QStringLiteral("</b> راننده");
    info->setText(text);
    // A file with only duplicates or errors has 0 ready rows, so its preview is shown but cannot
    // be run.
    btn_run->setEnabled(pv->value(QStringLiteral("ready")).toInt() > 0);
}

// Needs a preview from reload(); without one it returns silently. The count and amount in the
// question come from that preview, so the user confirms the figures on the screen.
void DebtImportDialog::run()
{
    if (!pv || pv->isEmpty())
        return;
    const bool by_number = _by_bill_no();
    const QString question = QString::number(pv->value(QStringLiteral("ready")).toInt()) +
                             QStringLiteral(" بدهی به مبلغ کل ") + money::fmt_amount(pv->value(QStringLiteral("amount"))) +
                             (by_number ? QStringLiteral(" ریال از روی شماره بارنامه‌ها ثبت شود؟")
                                        : QStringLiteral(" ریال ثبت شود؟")) +
                             QStringLiteral("\n\nاگر اشتباه بود، از تب «ورودهای قبلی» می‌توانید کل این ورود را برگردانید.");
    if (!W::confirm(this, question))
        return;
    // The whole item list is passed on, including rows that are not ready; the service reports how
    // many it left out as `skipped`. Only the file name without its folder goes along with the
    // batch.
    const QVariantList items = pv->value(QStringLiteral("items")).toList();
    const QString name = QFileInfo(path).fileName();
    const std::shared_ptr<Context> worker = ctx.for_worker();
    const auto got = import_job::run(this, ctx, QStringLiteral("در حال ثبت بدهی‌ها ..."), import_job::RUN_DETACHED_TEXT,
                                     [worker, items, name, by_number](const auto& progress) -> QVariant {
                                         if (by_number)
                                             return debt_import::run_by_bill_no(*worker, items, name, 0, progress);
                                         return debt_import::run(*worker, items, name, 0, progress);
                                     });
    if (!got || got->typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap r = got->toMap();
    // Adds up over the life of the window: a run of 5 debts followed by one of 3 leaves 8. A later
    // undo() does not lower it.
    imported += r.value(QStringLiteral("added")).toInt();
    const QString added = QString::number(r.value(QStringLiteral("added")).toInt());
    const QString sum = QStringLiteral("جمع مبلغ: ") + money::fmt_amount(r.value(QStringLiteral("amount"))) + QStringLiteral(" ریال");
    const QString drivers = QString::number(r.value(QStringLiteral("drivers")).toInt());
    const QString skipped = QString::number(r.value(QStringLiteral("skipped")).toInt());
    const QStringList lines =
        by_number ? QStringList {added + QStringLiteral(" بدهی افتتاحیه از روی شماره بارنامه ثبت شد."), sum,
                                 QStringLiteral("راننده: ") + drivers + QStringLiteral(" نفر"),
                                 QStringLiteral("ردیف‌های ردشده (یافت‌نشده، مبهم، تکراری یا خطا): ") + skipped}
                  : QStringList {added + QStringLiteral(" بدهی قبلی ثبت شد."), sum,
                                 QStringLiteral("راننده: ") + drivers + QStringLiteral(" نفر (") +
                                     QString::number(r.value(QStringLiteral("drivers_created")).toInt()) +
                                     QStringLiteral(" راننده جدید ساخته شد)"),
                                 QStringLiteral("ردیف‌های ردشده: ") + skipped};
    W::info(this, lines.join(QLatin1Char('\n')), QStringLiteral("نتیجه ورود"));
    // The shown preview was made before these debts existed, so the file is checked again to bring
    // the row statuses and the run button up to date. The batch list is reloaded too, so the new
    // batch is there without pressing refresh.
    reload();
    load_batches();
}

// ---------------------------------------------------------------- earlier batches

QWidget* DebtImportDialog::_build_batches()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 8, 0, 0);
    lay->setSpacing(10);
    lay->addWidget(W::label(QStringLiteral("هر ورود اکسل یک «دسته» است. تا وقتی روی بدهی‌های یک دسته دریافتی ثبت نشده "
                                           "باشد، می‌توانید کل آن را با یک دکمه برگردانید."),
                            QStringLiteral("CardHint"), true));
    // The columns are only part of a row: undo() also needs the batch `id`, which load_batches()
    // passes in with the rest of the map although no column displays it.
    batch_table = new W::DataTable(
        {Column {.key = QStringLiteral("created_at"), .title = QStringLiteral("زمان ورود"), .width = 150},
         Column {.key = QStringLiteral("file_name"), .title = QStringLiteral("فایل"), .width = 220},
         Column {.key = QStringLiteral("debts_count"), .title = QStringLiteral("تعداد بدهی"), .kind = QStringLiteral("int"),
                 .width = 100, .align = QStringLiteral("center")},
         Column {.key = QStringLiteral("amount"), .title = QStringLiteral("جمع مبلغ"), .kind = QStringLiteral("money"),
                 .width = 130},
         Column {.key = QStringLiteral("received"), .title = QStringLiteral("دریافت‌شده"), .kind = QStringLiteral("money"),
                 .width = 120,
                 .color = [](const W::RowMap& r) {
                     // Any received amount other than 0 is coloured; for 0 the empty string leaves
                     // the cell without a special colour.
                     return r.value(QStringLiteral("received")).toLongLong() != 0 ? C()[u"success"] : QString();
                 }},
         Column {.key = QStringLiteral("undo_note"), .title = QStringLiteral("وضعیت برگشت"), .width = 280,
                 .fmt = [](const W::RowMap& r) {
                     // An empty `undo_note` means nothing stands in the way of undoing the batch,
                     // so the cell says that it can be undone; otherwise the note itself is shown.
                     const QString note = r.value(QStringLiteral("undo_note")).toString();
                     return QVariant(note.isEmpty() ? QStringLiteral("قابل برگشت") : note);
                 }}},
        nullptr, QStringLiteral("file_name"));
    lay->addWidget(batch_table, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(W::button(QStringLiteral("برگرداندن دسته انتخاب‌شده"), QStringLiteral("trash"),
                             QStringLiteral("Danger"), [this] { undo(); }));
    row->addWidget(W::button(QStringLiteral("به‌روزرسانی"), QStringLiteral("refresh"), QStringLiteral("Ghost"),
                             [this] { load_batches(); }));
    row->addStretch();
    lay->addLayout(row);
    return page;
}

// Uses the window's own context and blocks the UI thread while reading, unlike the file steps. If
// the read fails, the error is shown and the table is emptied, so no outdated batches stay on
// display.
void DebtImportDialog::load_batches()
{
    const auto got = W::run_safely(this, [this] { return debt_import::batches(ctx); });
    QList<QVariantMap> rows;
    if (got)
        for (const QVariant& v : *got)
            rows << v.toMap();
    batch_table->set_rows(rows);
}

void DebtImportDialog::undo()
{
    const std::optional<W::RowMap> row = batch_table->current();
    if (!row) {
        W::info(this, QStringLiteral("یک دسته را از فهرست انتخاب کنید."));
        return;
    }
    // The count and amount come from the selected row as it was last loaded, not from a new query.
    if (!W::confirm(this, QStringLiteral("کل این ورود (") + QString::number(row->value(QStringLiteral("debts_count")).toInt()) +
                              QStringLiteral(" بدهی به مبلغ ") + money::fmt_amount(row->value(QStringLiteral("amount"))) +
                              QStringLiteral(" ریال) حذف شود؟\nاین کار قابل بازگشت نیست.")))
        return;
    const qint64 id = row->value(QStringLiteral("id")).toLongLong();
    // An error raised by the service is shown by run_safely() and leaves `got` empty, so neither
    // the success message nor the reload follows. The deleted count reported afterwards is the
    // service's own figure, not the one from the row.
    const auto got = W::run_safely(this, [this, id] { return debt_import::undo(ctx, id); });
    if (!got)
        return;
    W::info(this, QString::number(got->value(QStringLiteral("deleted")).toInt()) + QStringLiteral(" بدهی حذف شد."));
    load_batches();
}

}  // namespace app::ui::pages::debt_import_dialog
