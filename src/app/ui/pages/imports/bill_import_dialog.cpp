/*
 * Brings waybills in from a spreadsheet file and shows the details of a stored one. In the import
 * dialog load() reads a preview and fills the mapping boxes, refresh_preview() redraws the sample
 * and unlocks the buttons, and run() or run_opening() imports the file with the mapping then
 * chosen. The second path first shows what would be entered and asks for consent. Reading and
 * importing go through in_job(), which runs them off the UI thread and turns stops and failures
 * into messages. The two smaller dialogs list the opening rows and the plate warnings, and the
 * last one shows a single bill.
 */
#include "app/ui/pages/imports/bill_import_dialog.h"

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/imports/import_job.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/preview.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::pages::bill_import_dialog {

namespace bi = app::services::bill_import;
namespace W = app::ui::widgets;
using app::ui::theme::C;

namespace {

// First entry of every mapping box. It carries a null value, and mapping() goes by that value and
// not by this text.
const QString NONE_ITEM = QStringLiteral("— ندارد —");

// The mapping card's width where the window has room for it beside the preview.
constexpr int MAPPING_CARD_WIDTH = 420;
// The characters a mapping box shows of a header at its least width.
constexpr int MAPPING_BOX_CHARS = 10;

// The mapping card: its own width beside the preview where the window has
// room, narrower on a small screen, down to what its form needs.
class MappingCard : public W::Card {
public:
    using W::Card::Card;
    // Raises the width only, as the zero height leaves the card's own height alone: a hint of 300
    // by 500 becomes 420 by 500. The dialog also caps the card at the same width, so spare room
    // goes to the preview.
    QSize sizeHint() const override { return W::Card::sizeHint().expandedTo(QSize(MAPPING_CARD_WIDTH, 0)); }
};
// Fields that get a bullet beside their label. The mark is a hint only: the rule that unlocks the
// import is in refresh_preview(), and it does not ask for a date.
const QSet<QString> MARKED = {QStringLiteral("date"), QStringLiteral("driver_name"), QStringLiteral("plate"),
                              QStringLiteral("freight_amount"), QStringLiteral("commission_amount")};
const QString SAME_COLUMN = QStringLiteral("یک ستون فایل به بیش از یک فیلد نسبت داده شده است.");

// Returned by reference so that set_exec_seam() can replace the stored function. While it is
// empty, exec_dialog() opens dialogs in the normal way.
std::function<int(QDialog*)>& exec_seam()
{
    static std::function<int(QDialog*)> seam;
    return seam;
}

QString n(qint64 v) { return QString::number(v); }

// A missing cell becomes an empty text, and anything else goes through the import service's own
// text form, so the preview shows values the way that service writes them.
QString plain_cell(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    return bi::_text_form(v);
}

// What may still come of a run stopped too late: each row is its own
// transaction, and the run ends at the next row once it hears the stop.
const QString RUN_DETACHED = QStringLiteral(
    "بارنامه‌هایی که پیش از شنیدن توقف خوانده شوند ثبت می‌شوند و ردیف‌های بعدی فایل وارد نمی‌شوند؛ پس از چند لحظه "
    "فهرست را تازه کنید.");

// Runs an import step as a background job with row progress. A failure is
// shown here (a service error's own sentence, else the general message) and
// answers false, as does a stop of a step that gives nothing when stopped.
// After a stop heard too late the box adds `if_detached`, what may still come
// of the step, and the step's result is never read.
bool in_job(QWidget* parent, const QString& label, const QString& if_detached,
            std::function<void(const bi::RowControl&)> work)
{
    // Shared and not local, because a run stopped too late may still store its exception here
    // after this function has returned.
    auto failure = std::make_shared<std::exception_ptr>();
    jobs::RunOptions options;
    options.label = label;
    // A stop is honoured after the current row; give that row time to finish.
    options.grace_ms = 60000;
    const jobs::Outcome outcome = jobs::run(
        parent,
        [failure, work](const jobs::Progress& progress, const jobs::Cancelled& cancelled) -> QVariant {
            // Adapts the job's progress callback to the row-based one of the import service, while
            // the cancel test is passed through unchanged.
            bi::RowControl control{[progress](int i, int total) { progress(i, total, {}); }, cancelled};
            // Stopped must be caught before the general handler, or a user's stop would be stored
            // as a failure and shown as an error.
            try {
                work(control);
            } catch (const bi::Stopped&) {
                return QStringLiteral("stopped");
            } catch (...) {
                *failure = std::current_exception();
            }
            return true;
        },
        options);
    // Tested before anything else, since the worker of a detached run is still going and may be
    // writing to *failure and to the caller's result.
    if (outcome.detached) {
        W::info(parent, jobs::DETACHED_TEXT + QStringLiteral("\n\n") + if_detached);
        return false;
    }
    // The exception is thrown again on the UI thread inside run_safely, which handles a failure of
    // a background step like one raised here directly.
    if (*failure) {
        W::run_safely(parent, [failure] { std::rethrow_exception(*failure); });
        return false;
    }
    if (!outcome.error.isEmpty()) {
        W::error(parent, outcome.error);
        return false;
    }
    // A finished step returned the boolean true, which reads as the text "true" and so differs
    // from the marker. A step that hears the stop and returns normally also counts as done, and
    // its result map then carries its own "stopped" entry for stopped_line().
    return outcome.result.toString() != QLatin1String("stopped");
}

// Decides whether an unused column is worth naming to the user. Headers that are empty, that start
// with the word for "column" and a space, or that only title the row number are left out.
bool leftover_header(const QString& h)
{
    if (h.isEmpty() || h.startsWith(QStringLiteral("ستون ")))
        return false;
    const QString t = h.trimmed();
    // The two spellings differ in one letter, the Persian and the Arabic form of yeh, and files
    // can hold either. Joining them into one would let the other through.
    return t != QStringLiteral("ردیف") && t != QStringLiteral("رديف"); // text-as-typed
}

// Whatever is passed in is rendered as markup, so callers must escape any value that comes from a
// file or the database.
QLabel* rich_label(const QString& text, const QString& name = {}, bool wrap = false)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::RichText);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

// The counterpart for data: markup is shown literally, and the text can be selected with the mouse
// to copy a number.
QLabel* plain_value(const QString& text)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

QString stopped_line(const QVariantMap& result)
{
    // A missing entry reads as false, so the line appears only when the run itself reported that
    // it had been stopped.
    return result.value(QStringLiteral("stopped")).toBool()
               ? QStringLiteral("\n\nورود با دستور «توقف» پس از ردیف جاری پایان یافت؛ ردیف‌های بعدی فایل وارد نشدند.")
               : QString();
}

QString first_errors(const QVariantMap& result)
{
    const QStringList errors = result.value(QStringLiteral("errors")).toStringList();
    if (errors.isEmpty())
        return {};
    // At most 15 errors go into the message box: a list of 40 shows its first 15 and a list of 3
    // shows all of them.
    return QStringLiteral("\n\n") + errors.mid(0, 15).join(QLatin1Char('\n'));
}

}  // namespace

int exec_dialog(QDialog* dialog)
{
    // The seam's return value stands in for the dialog result, so run_opening() goes on only if it
    // equals QDialog::Accepted.
    if (exec_seam())
        return exec_seam()(dialog);
    return dialog->exec();
}

// Passing an empty function brings the normal exec() back.
void set_exec_seam(std::function<int(QDialog*)> seam) { exec_seam() = std::move(seam); }

// ---------------------------------------------------------------- import dialog

BillImportDialog::BillImportDialog(QWidget* parent, Context& context, const QString& default_date_text)
    : QDialog(parent), W::ContextHolder(&context), ctx(context)
{
    setWindowTitle(QStringLiteral("ورود بارنامه‌ها از اکسل EBL"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1180, 760);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 14);
    root->setSpacing(10);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(W::button(QStringLiteral("انتخاب فایل"), QStringLiteral("folder"), QStringLiteral("Primary"),
                                  [this] { pick(); }),
                        0);
    file_edit = new QLineEdit;
    file_edit->setReadOnly(true);
    file_edit->setPlaceholderText(QStringLiteral("فایل خروجی سامانه را انتخاب کنید (xlsx، xls، csv)"));
    file_row->addWidget(file_edit, 1);
    root->addLayout(file_row);

    root->addWidget(W::label(
        QStringLiteral("بارنامه‌های قدیمی (افتتاحیه): برای ماه‌هایی که پیش از شروع کار با برنامه، به‌صورت سنتی یا در "
                       "اکسل ثبت شده‌اند. این بارنامه‌ها وارد صندوق روزانه نمی‌شوند، بدهی نمی‌سازند و فقط در "
                       "گزارش‌های درآمد — به‌ازای تاریخ خودشان — حساب می‌شوند. دکمه «ورود بارنامه‌های قدیمی» پایین "
                       "صفحه، همان فایل را به این شکل وارد می‌کند."),
        QStringLiteral("CardHint"), true));
    // Empty until a file is loaded. It renders markup, which load_summary() supplies already
    // escaped.
    info = rich_label(QString(), QStringLiteral("CardHint"), true);
    root->addWidget(info);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    auto* map_card = new MappingCard(QStringLiteral("تطبیق ستون‌ها"),
                                     QStringLiteral("برنامه ستون‌ها را خودکار تشخیص می‌دهد؛ در صورت نیاز اصلاح کنید"));
    map_card->setMaximumWidth(MAPPING_CARD_WIDTH);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("Transparent"));
    form = new QFormLayout(inner);
    form->setLabelAlignment(Qt::AlignRight);
    form->setVerticalSpacing(6);
    // The area keeps the form's least width, so a narrow card never cuts it.
    map_card->add(W::scrolled(inner));
    // Each field gets one row, and its label and box are stored under the field's key. field_order
    // keeps the order of FIELDS for the loops that later fill and read the boxes.
    for (const bi::Field& f : bi::FIELDS) {
        auto* combo = new QComboBox;
        // A file's long header neither widens the card nor pushes the preview
        // off a small screen: the box shows what its width holds, its list
        // the whole header.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(MAPPING_BOX_CHARS);
        combo->addItem(NONE_ITEM, QVariant());
        // Connected after the first entry is added, so building the boxes does not trigger it.
        // Later changes by the user redraw the preview at once.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { refresh_preview(); });
        auto* label = new QLabel(MARKED.contains(f.key) ? f.label + QStringLiteral(" •") : f.label);
        form->addRow(label, combo);
        field_labels.insert(f.key, label);
        combos.insert(f.key, combo);
        field_order.append(f.key);
    }
    body->addWidget(map_card, 0);
    auto* preview_card =
        new W::Card(QStringLiteral("پیش‌نمایش"), QStringLiteral("چند ردیف اول فایل با ستون‌های تشخیص‌داده‌شده"));
    table = new QTableWidget(0, 0);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    preview_card->add(table);
    body->addWidget(preview_card, 1);
    root->addLayout(body, 1);

    // One line where the window has room; on a small screen the options wrap
    // under one another, the date beside its caption.
    auto* options = new W::FlowLayout(nullptr, 0, 12);
    default_date = new W::DateEdit(default_date_text);
    options->addWidget(W::with_caption(
        W::label(QStringLiteral("تاریخ پیش‌فرض (اگر فایل ستون تاریخ نداشت):"), QStringLiteral("FieldLabel")),
        default_date));
    // Applies to the normal import only, as import_in_job() ignores it for opening bills.
    update_existing = new QCheckBox(QStringLiteral("بارنامه‌های تکراری (شماره بارنامه یکسان) به‌روزرسانی شوند"));
    update_existing->setChecked(true);
    options->addWidget(update_existing);
    remember = new QCheckBox(QStringLiteral("تطبیق ستون‌ها برای دفعات بعد ذخیره شود"));
    remember->setChecked(true);
    options->addWidget(remember);
    root->addLayout(options);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    btn_opening = W::button(QStringLiteral("ورود بارنامه‌های قدیمی"), QStringLiteral("import"), QStringLiteral("Primary"),
                            [this] { run_opening(); });
    // Both import buttons start disabled and are switched together by refresh_preview(), once a
    // file is loaded and enough columns are mapped.
    btn_opening->setEnabled(false);
    buttons->addWidget(btn_opening);
    btn_run = W::button(QStringLiteral("ورود اطلاعات"), QStringLiteral("import"), QStringLiteral("Success"),
                        [this] { run(); });
    btn_run->setEnabled(false);
    buttons->addWidget(btn_run);
    root->addLayout(buttons);
    W::fit_dialog(this);
}

void BillImportDialog::pick()
{
    const QString chosen = W::open_file_name(
        this, QStringLiteral("انتخاب فایل خروجی سامانه"), QString(),
        QStringLiteral("فایل‌های اکسل و CSV (*.xlsx *.xlsm *.xls *.csv *.htm *.html);;همه فایل‌ها (*)"));
    if (!chosen.isEmpty())
        load(chosen);
}

// The new file replaces the old one only after its preview has been read in full. A failure or a
// stop before that returns early and leaves the earlier file, its preview and its mapping in
// place.
void BillImportDialog::load(const QString& chosen)
{
    const auto saved = W::run_safely(this, [this] { return bi::load_mapping(ctx); });
    if (!saved)
        return;
    // The job writes into shared memory and not into pv, because a detached read may finish after
    // this dialog has moved on or closed.
    auto result = std::make_shared<bi::Preview>();
    const bi::SavedMapping remembered = *saved;
    if (!in_job(this, QStringLiteral("در حال خواندن فایل ..."), import_job::PREVIEW_DETACHED_TEXT,
                [result, chosen, remembered](const bi::RowControl& c) { *result = bi::preview(chosen, remembered, 8, c); }))
        return;
    // These two belong together: an import reads the file at path with the headers and header row
    // of pv, so one must not change without the other.
    path = chosen;
    pv = *result;
    file_edit->setText(chosen);
    for (const QString& key : field_order) {
        QComboBox* combo = combos.value(key);
        // Without the blocker each clear, add and selection would call refresh_preview() while
        // other boxes still held the columns of the former file. The preview is redrawn once,
        // after the loop.
        const QSignalBlocker block(combo);
        combo->clear();
        // The "none" entry takes index 0, so header 3 sits at index 4 and carries 3 as its value.
        // Selections must therefore go by value and not by position.
        combo->addItem(NONE_ITEM, QVariant());
        for (int i = 0; i < pv->headers.size(); ++i)
            combo->addItem(pv->headers[i], i);
        const int column = pv->mapping.value(key);
        // A negative column selects "none". A column that no entry carries makes findData return
        // -1, which max turns into 0 and so into "none" as well.
        combo->setCurrentIndex(column < 0 ? 0 : std::max(0, combo->findData(column)));
    }
    info->setText(load_summary(chosen, *pv));
    refresh_preview();
}

QString load_summary(const QString& path, const bi::Preview& pv)
{
    // The file name is escaped because it may hold characters that rich text would read as markup.
    QString text = QStringLiteral("<b>") + QFileInfo(path).fileName().toHtmlEscaped() + QStringLiteral("</b> — ")
                   + n(pv.total) + QStringLiteral(" ردیف بارنامه | <b>") + n(pv.mapping.size())
                   + QStringLiteral("</b> ستون از فایل تشخیص داده شد.");
    QSet<int> used;
    for (const auto& [key, column] : pv.mapping)
        used.insert(column);
    QStringList leftover;
    // Columns are compared by number and not by name, so two headers with the same text are told
    // apart. With three headers and only column 0 mapped, columns 1 and 2 are tested for the list.
    for (int i = 0; i < pv.headers.size(); ++i)
        if (!used.contains(i) && leftover_header(pv.headers[i]))
            leftover.append(pv.headers[i].toHtmlEscaped());
    if (!leftover.isEmpty()) {
        // Names the first eight only. With ten unused columns the user sees eight and then an "and
        // ..." to show that the list goes on.
        text += QStringLiteral("<br>ستون‌های استفاده‌نشده فایل: ") + leftover.mid(0, 8).join(QStringLiteral("، "));
        if (leftover.size() > 8)
            text += QStringLiteral(" و ...");
        text += QStringLiteral(" — این‌ها به‌عنوان «اطلاعات تکمیلی» ذخیره می‌شوند.");
    }
    text += QStringLiteral("<br><span style='color:#B45309'>فیلدهایی که «— ندارد —» هستند، ستونی در این فایل ندارند؛ "
                           "مبالغ نداشته از روی درصدهای تنظیمات محاسبه و بقیه خالی می‌مانند.</span>");
    // Shown in red and only when the preview brought such a note with it.
    if (!pv.formula_note.isEmpty())
        text += QStringLiteral("<br><span style='color:#B91C1C'>") + pv.formula_note.toHtmlEscaped()
                + QStringLiteral("</span>");
    return text;
}

// Reads the boxes and not pv->mapping, so the user's corrections count. A field set to "none" gets
// no entry at all, and the rest of the dialog tests for that with contains().
bi::ColumnMapping BillImportDialog::mapping() const
{
    bi::ColumnMapping m;
    for (const QString& key : field_order) {
        const QVariant data = combos.value(key)->currentData();
        // The test is for a null value and not for zero, since 0 is a real choice: the first
        // column of the file.
        if (data.isValid() && !data.isNull())
            m.insert(key, data.toInt());
    }
    return m;
}

// Runs after a load and after each change of a box. It redraws the sample and also decides whether
// the import buttons may be used, so a change to the mapping has to pass through here.
void BillImportDialog::refresh_preview()
{
    if (!pv)
        return;
    const bi::ColumnMapping m = mapping();
    // Labels of unmapped fields turn faint, and an empty style sheet gives a mapped one its normal
    // colour back.
    for (const QString& key : field_order)
        field_labels.value(key)->setStyleSheet(m.contains(key) ? QString()
                                                               : QStringLiteral("color:") + C()[u"faint"] + u';');
    QStringList keys, titles;
    // The preview columns follow the order of FIELDS and not that of the file, so the same field
    // keeps its relative place from one file to the next.
    for (const bi::Field& f : bi::FIELDS) {
        if (m.contains(f.key)) {
            keys.append(f.key);
            titles.append(f.label);
        }
    }
    // clear() removes the items and header texts but keeps the table's size, so the column count
    // is set before the titles and the row count before the cells.
    table->clear();
    table->setColumnCount(int(keys.size()));
    table->setHorizontalHeaderLabels(titles);
    table->setRowCount(int(pv->rows.size()));
    for (int r = 0; r < pv->rows.size(); ++r) {
        const bi::Row& row = pv->rows[r];
        for (int c = 0; c < keys.size(); ++c) {
            const int j = m.value(keys[c]);
            // A row may be shorter than the header line. A mapped column beyond its end gives an
            // empty cell instead of reading past the row.
            auto* item = new QTableWidgetItem(j < row.size() ? plain_cell(row[j]) : QString());
            // Enabled but neither selectable nor editable: the sample is there to be looked at,
            // and edits to it would not reach the import.
            item->setFlags(Qt::ItemIsEnabled);
            table->setItem(r, c, item);
        }
    }
    // An import needs one amount and one way to find the driver. Freight with a plate is enough,
    // while freight with commission but neither a driver name nor a plate is not. A missing date
    // does not block it, because the default date stands in.
    const bool complete = (m.contains(QStringLiteral("freight_amount")) || m.contains(QStringLiteral("commission_amount")))
                          && (m.contains(QStringLiteral("driver_name")) || m.contains(QStringLiteral("plate")));
    btn_run->setEnabled(complete);
    btn_opening->setEnabled(complete);
}

// Compares the number of different columns with the number of mapped fields: date and plate both
// on column 0 give one column for two fields and are refused. The error is shown here, so callers
// just return.
bool BillImportDialog::distinct_columns(const bi::ColumnMapping& m)
{
    QSet<int> columns;
    for (const auto& [key, column] : m)
        columns.insert(column);
    if (columns.size() < m.size()) {
        W::error(this, SAME_COLUMN);
        return false;
    }
    return true;
}

// Runs the real import for both kinds of bill. The callers have already made sure that pv holds a
// file, and it is read here without another test.
std::optional<QVariantMap> BillImportDialog::import_in_job(const bi::ColumnMapping& m, bool opening)
{
    auto result = std::make_shared<QVariantMap>();
    // The worker gets a context of its own, and the job captures copies of the path, mapping and
    // options. A run that outlives the dialog therefore reads nothing of it.
    const std::shared_ptr<Context> worker = ctx.for_worker();
    bi::RunOptions options;
    options.default_date = default_date->value();
    // Opening bills never overwrite a stored one, whatever the check box says, which is what the
    // banner of their preview promises.
    options.update_existing = opening ? false : update_existing->isChecked();
    // The column numbers in the mapping refer to these headers, so the run is given the headers
    // and header row that the user saw in the preview.
    options.headers = pv->headers;
    options.header_row = pv->header_row;
    if (opening)
        options.source = QStringLiteral("opening");
    const QString file = path;
    const bool ok = in_job(this,
                           opening ? QStringLiteral("در حال ثبت بارنامه‌های قدیمی...")
                                   : QStringLiteral("در حال خواندن فایل و ثبت بارنامه‌ها..."),
                           RUN_DETACHED,
                           [result, worker, file, m, options](const bi::RowControl& c) {
                               *result = bi::run(*worker, file, m, options, c);
                           });
    // An empty result covers a failure, a late stop and a stop that gave nothing. An import
    // stopped between rows that still returns its counts comes back as a result, and the report
    // then mentions the stop.
    if (!ok)
        return std::nullopt;
    return *result;
}

// Turns the counts into the closing message. A count missing from the map reads as 0, so every
// line is written in any case.
QString run_report(const QVariantMap& r)
{
    QString text = QStringLiteral("ورود اطلاعات انجام شد.\n\n");
    text += QStringLiteral("کل ردیف‌ها: ") + n(r.value(QStringLiteral("total")).toLongLong());
    text += QStringLiteral("\nبارنامه جدید: ") + n(r.value(QStringLiteral("added")).toLongLong());
    text += QStringLiteral("\nبه‌روزرسانی: ") + n(r.value(QStringLiteral("updated")).toLongLong());
    text += QStringLiteral("\nراننده جدید ساخته‌شده: ") + n(r.value(QStringLiteral("drivers_created")).toLongLong());
    text += QStringLiteral("\nردیف‌های واردنشده: ") + n(r.value(QStringLiteral("skipped")).toLongLong());
    text += first_errors(r);
    const QVariantList warnings = r.value(QStringLiteral("plate_warnings")).toList();
    if (!warnings.isEmpty()) {
        text += QStringLiteral("\n\n⚠ ") + n(warnings.size())
                + QStringLiteral(" ردیف با پلاک مشابه یا ناقص روبه‌رو شد و نیاز به بررسی دارد. پس از بستن این پیام، "
                                 "فهرست آن‌ها نمایش داده می‌شود.");
        // Counts the rows whose plate was registered to another driver, which get a paragraph of
        // their own. With five warnings, two of them handovers, the text names five and then two
        // of these.
        const auto handovers = std::count_if(warnings.begin(), warnings.end(), [](const QVariant& w) {
            return w.toMap().value(QStringLiteral("confidence")).toString() == QLatin1String("handover");
        });
        if (handovers > 0)
            text += QStringLiteral("\n\nاز این تعداد، ") + n(handovers)
                    + QStringLiteral(" ردیف پلاکی داشت که به نام راننده دیگری ثبت بود. برای هرکدام پرونده تازه ساخته شد و "
                                     "بارنامه به نام راننده خودِ فایل ثبت شد؛ بدهی و سابقه راننده قبلی دست‌نخورده مانده است.");
    }
    return text + stopped_line(r);
}

// Has no line for updates, because an opening import never changes a stored bill: duplicates are
// counted among the skipped rows together with the errors.
QString opening_report(const QVariantMap& r)
{
    QString text = QStringLiteral("ورود بارنامه‌های قدیمی انجام شد.\n\n");
    text += QStringLiteral("کل ردیف‌ها: ") + n(r.value(QStringLiteral("total")).toLongLong());
    text += QStringLiteral("\nبارنامه قدیمی جدید: ") + n(r.value(QStringLiteral("added")).toLongLong());
    text += QStringLiteral("\nراننده جدید ساخته‌شده: ") + n(r.value(QStringLiteral("drivers_created")).toLongLong());
    text += QStringLiteral("\nردیف‌های واردنشده (تکراری یا خطا): ") + n(r.value(QStringLiteral("skipped")).toLongLong());
    text += QStringLiteral("\n\nاین بارنامه‌ها وارد صندوق روزانه نشدند و بدهی نساختند؛ فقط در گزارش‌های درآمد حساب "
                           "می‌شوند.");
    return text + first_errors(r) + stopped_line(r);
}

// Each step can end the run and leave the dialog open with its choices. Only a finished import
// reaches accept().
void BillImportDialog::run()
{
    if (!pv)
        return;
    // Read once, so the mapping that is tested, the one that is remembered and the one that is
    // imported are the same.
    const bi::ColumnMapping m = mapping();
    if (!distinct_columns(m))
        return;
    // Saved before the import, so the choice is kept even if the import itself fails or is
    // stopped. When saving fails, nothing is imported.
    if (remember->isChecked() && !W::run_safely(this, [&] { bi::save_mapping(ctx, pv->headers, m); }))
        return;
    const std::optional<QVariantMap> result = import_in_job(m, false);
    if (!result)
        return;
    // Shown before the list of warnings, since its text tells the user that the list appears once
    // this message is closed.
    W::info(this, run_report(*result), QStringLiteral("نتیجه ورود بارنامه‌ها"));
    const QVariantList warnings = result->value(QStringLiteral("plate_warnings")).toList();
    if (!warnings.isEmpty()) {
        PlateWarningsDialog dlg(this, warnings);
        exec_dialog(&dlg);
    }
    // Stored before accept(), so it is already there for a caller that waits for the dialog to
    // close.
    result_data = *result;
    accept();
}

// Goes over the file twice: a first pass works out what would be entered and the user confirms it,
// then import_in_job() does the writing.
void BillImportDialog::run_opening()
{
    if (!pv)
        return;
    const bi::ColumnMapping m = mapping();
    if (!distinct_columns(m))
        return;
    if (remember->isChecked() && !W::run_safely(this, [&] { bi::save_mapping(ctx, pv->headers, m); }))
        return;
    auto opening = std::make_shared<QVariantMap>();
    const std::shared_ptr<Context> worker = ctx.for_worker();
    const QString file = path;
    // Taken from the widget here, on the UI thread, because the job must not reach into the
    // dialog.
    const QString date = default_date->value();
    if (!in_job(this, QStringLiteral("در حال بررسی بارنامه‌های قدیمی..."), import_job::PREVIEW_DETACHED_TEXT,
                [opening, worker, file, m, date](const bi::RowControl& c) {
                    *opening = bi::preview_opening(*worker, file, m, date, c);
                }))
        return;
    // With no row ready there is nothing to confirm. The message gives the numbers of duplicates
    // and errors, and the dialog stays open for another file or mapping.
    if (opening->value(QStringLiteral("ready")).toInt() == 0) {
        W::info(this,
                QStringLiteral("ردیف قابل ثبتی نیست.\n\nتکراری: ") + n(opening->value(QStringLiteral("duplicates")).toInt())
                    + QStringLiteral(" ردیف | خطا: ") + n(opening->value(QStringLiteral("errors")).toInt())
                    + QStringLiteral(" ردیف\nبارنامه تکراری یعنی شماره‌اش قبلا در برنامه ثبت شده است."),
                QStringLiteral("بارنامه‌های قدیمی"));
        return;
    }
    {
        // The inner block destroys the preview window before the import starts. Any result other
        // than Accepted returns to the import dialog with nothing entered.
        OpeningPreviewDialog dlg(this, *opening);
        if (exec_dialog(&dlg) != QDialog::Accepted)
            return;
    }
    // The preview's findings are not handed on: the import reads the file again with the same
    // mapping and judges each row itself.
    const std::optional<QVariantMap> result = import_in_job(m, true);
    if (!result)
        return;
    W::info(this, opening_report(*result), QStringLiteral("نتیجه ورود بارنامه‌های قدیمی"));
    result_data = *result;
    accept();
}

// ---------------------------------------------------------------- opening preview

const QMap<QString, QString>& OPENING_STATUS_TEXT()
{
    // Texts for the status codes of the opening preview. The dialog shows any other code as it is,
    // so a new one stays visible until it gets a text here.
    static const QMap<QString, QString> texts = {{QStringLiteral("new"), QStringLiteral("آماده ثبت")},
                                                 {QStringLiteral("duplicate"), QStringLiteral("تکراری — رد می‌شود")},
                                                 {QStringLiteral("error"), QStringLiteral("خطا — رد می‌شود")}};
    return texts;
}

const QMap<QString, QString>& OPENING_STATUS_COLOR()
{
    // Filled from C() on the first call, so the theme must be set up by then. The keys have to
    // match those of OPENING_STATUS_TEXT().
    static const QMap<QString, QString> colors = {{QStringLiteral("new"), C()[u"success"]},
                                                  {QStringLiteral("duplicate"), C()[u"warning"]},
                                                  {QStringLiteral("error"), C()[u"danger"]}};
    return colors;
}

// Only displays the map it is given and returns the user's answer; the entering is left to
// run_opening().
OpeningPreviewDialog::OpeningPreviewDialog(QWidget* parent, const QVariantMap& pv) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("پیش‌نمایش بارنامه‌های قدیمی"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1020, 560);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 12);
    root->setSpacing(10);
    root->addWidget(new W::Banner(
        QStringLiteral("این بارنامه‌ها به‌عنوان «افتتاحیه» ثبت می‌شوند: وارد صندوق روزانه نمی‌شوند و بدهی نمی‌سازند؛ فقط "
                       "در گزارش‌های درآمد حساب می‌شوند. بارنامه تکراری (شماره‌ای که قبلا ثبت شده) رد می‌شود و روی "
                       "بارنامه موجود نوشته نمی‌شود.")));
    // Reads a count as text, with 0 for a missing one. The summary and the Save button both use
    // it, so they cannot disagree about the number of ready rows.
    const auto count = [&](const char* key) { return n(pv.value(QLatin1String(key)).toLongLong()); };
    // Closes the coloured part before it and opens the next one, so a colour and the end of the
    // tag must follow it directly.
    const QString span = QStringLiteral("</span> | <span style='color:");
    summary = rich_label(QStringLiteral("کل ردیف‌ها: <b>") + count("total") + QStringLiteral("</b> | <span style='color:")
                             + C()[u"success"] + QStringLiteral("'>آماده ثبت: ") + count("ready") + span
                             + C()[u"warning"] + QStringLiteral("'>تکراری: ") + count("duplicates") + span
                             + C()[u"danger"] + QStringLiteral("'>خطا: ") + count("errors")
                             + QStringLiteral("</span><br>جمع کرایه قابل ثبت: <b>")
                             + app::core::money::fmt_amount(pv.value(QStringLiteral("freight_total")))
                             + QStringLiteral("</b> ریال | جمع سهم راننده: <b>")
                             + app::core::money::fmt_amount(pv.value(QStringLiteral("commission_total")))
                             + QStringLiteral("</b> ریال"),
                         QStringLiteral("CardHint"), true);
    root->addWidget(summary);

    // Looks at the raw status, which stays in the row beside the label derived from it, and so
    // does not depend on the wording.
    const auto status_color = [](const W::RowMap& r) {
        return OPENING_STATUS_COLOR().value(r.value(QStringLiteral("status")).toString());
    };
    table = new W::DataTable(
        {W::Column{.key = QStringLiteral("status_label"), .title = QStringLiteral("وضعیت"), .width = 140, .color = status_color},
         W::Column{.key = QStringLiteral("bill_no"), .title = QStringLiteral("شماره بارنامه"), .width = 120},
         W::Column{.key = QStringLiteral("date"), .title = QStringLiteral("تاریخ"), .kind = QStringLiteral("date"), .width = 90},
         W::Column{.key = QStringLiteral("driver_name"), .title = QStringLiteral("نام راننده"), .width = 150},
         W::Column{.key = QStringLiteral("plate"), .title = QStringLiteral("پلاک"), .width = 140},
         W::Column{.key = QStringLiteral("freight_amount"), .title = QStringLiteral("کرایه"), .kind = QStringLiteral("money"), .width = 120},
         W::Column{.key = QStringLiteral("commission_amount"), .title = QStringLiteral("سهم راننده"), .kind = QStringLiteral("money"), .width = 120},
         W::Column{.key = QStringLiteral("note"), .title = QStringLiteral("توضیح وضعیت"), .width = 180}},
        nullptr, QStringLiteral("driver_name"));
    QList<QVariantMap> rows;
    for (const QVariant& item : pv.value(QStringLiteral("items")).toList()) {
        QVariantMap row = item.toMap();
        const QString status = row.value(QStringLiteral("status")).toString();
        // The second argument is the fallback: a status without a text is shown as its own code
        // and not as an empty cell.
        row[QStringLiteral("status_label")] = OPENING_STATUS_TEXT().value(status, status);
        rows.append(row);
    }
    table->set_rows(rows);
    root->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    // The number of rows to be entered is part of the button text, so the user confirms a definite
    // amount.
    btn_save = W::button(QStringLiteral("ثبت ") + count("ready") + QStringLiteral(" بارنامه قدیمی"), QStringLiteral("check"),
                         QStringLiteral("Success"), [this] { accept(); });
    buttons->addWidget(btn_save);
    root->addLayout(buttons);
    W::fit_dialog(this);
}

// ---------------------------------------------------------------- plate warnings

const QMap<QString, QString>& PlateWarningsDialog::TITLES()
{
    // Titles for the confidence codes that come with the warnings. COLORS() uses the same five
    // keys, and run_report() tests for "handover" by that spelling.
    static const QMap<QString, QString> titles = {{QStringLiteral("completion"), QStringLiteral("کد ایران تکمیل شد")},
                                                  {QStringLiteral("weak"), QStringLiteral("تطبیق ضعیف")},
                                                  {QStringLiteral("ambiguous"), QStringLiteral("مبهم — بررسی کنید")},
                                                  {QStringLiteral("none"), QStringLiteral("راننده جدید ساخته شد")},
                                                  {QStringLiteral("handover"), QStringLiteral("راننده ناوگان عوض شده")}};
    return titles;
}

const QMap<QString, QString>& PlateWarningsDialog::COLORS()
{
    static const QMap<QString, QString> colors = {{QStringLiteral("completion"), C()[u"info"]},
                                                  {QStringLiteral("weak"), C()[u"warning"]},
                                                  {QStringLiteral("ambiguous"), C()[u"danger"]},
                                                  {QStringLiteral("none"), C()[u"muted"]},
                                                  {QStringLiteral("handover"), C()[u"violet"]}};
    return colors;
}

PlateWarningsDialog::PlateWarningsDialog(QWidget* parent, const QVariantList& warnings) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("بررسی پلاک‌های مشابه"));
    setLayoutDirection(Qt::RightToLeft);
    resize(900, 520);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 12);
    root->setSpacing(10);
    root->addWidget(new W::Banner(
        QStringLiteral("پلاک این ردیف‌ها دقیقا با هیچ راننده‌ای یکی نبود. برنامه هیچ‌وقت پلاکی با «کد ایران متفاوت» را "
                       "یکی حساب نمی‌کند و راننده جدا می‌سازد — ولی بهتر است خودتان یک بار نگاه کنید تا مطمئن شوید "
                       "راننده درست انتخاب شده است.")));
    // An empty name means that the row was joined to no existing driver, and the cell says so
    // instead of staying blank.
    const auto matched = [](const W::RowMap& r) -> QVariant {
        const QString m = r.value(QStringLiteral("matched")).toString();
        return m.isEmpty() ? QStringLiteral("— راننده جدید —") : m;
    };
    // Only the shown text is translated. The row keeps its code, from which the colour is chosen.
    const auto confidence = [](const W::RowMap& r) -> QVariant {
        const QString code = r.value(QStringLiteral("confidence")).toString();
        return TITLES().value(code, code);
    };
    const auto color = [](const W::RowMap& r) { return COLORS().value(r.value(QStringLiteral("confidence")).toString()); };
    table = new W::DataTable(
        {W::Column{.key = QStringLiteral("row"), .title = QStringLiteral("ردیف فایل"), .kind = QStringLiteral("int"), .width = 80},
         W::Column{.key = QStringLiteral("bill_no"), .title = QStringLiteral("شماره بارنامه"), .width = 120},
         W::Column{.key = QStringLiteral("plate"), .title = QStringLiteral("پلاک بارنامه"), .width = 150},
         W::Column{.key = QStringLiteral("name"), .title = QStringLiteral("نام در فایل"), .width = 150},
         W::Column{.key = QStringLiteral("matched"), .title = QStringLiteral("به این راننده وصل شد"), .width = 150, .fmt = matched},
         W::Column{.key = QStringLiteral("confidence"), .title = QStringLiteral("وضعیت"), .width = 130, .fmt = confidence,
                   .color = color, .align = QStringLiteral("center")},
         W::Column{.key = QStringLiteral("note"), .title = QStringLiteral("توضیح"), .width = 340}},
        nullptr, QStringLiteral("note"));
    QList<QVariantMap> rows;
    // The rows go in as they came, and the columns pick their values by key.
    for (const QVariant& w : warnings)
        rows.append(w.toMap());
    table->set_rows(rows);
    root->addWidget(table, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(W::label(QStringLiteral("اگر ردیفی اشتباه وصل شده: در صفحه «بارنامه‌ها» آن بارنامه را باز و "
                                              "راننده‌اش را اصلاح کنید."),
                               QStringLiteral("CardHint"), true),
                      1);
    // The result of this dialog is not used: the import is already done, and corrections are made
    // on the bills page, as the note beside the button says.
    bottom->addWidget(W::button(QStringLiteral("بستن"), QStringLiteral("check"), QStringLiteral("Primary"), [this] { accept(); }));
    root->addLayout(bottom);
    W::fit_dialog(this);
}

// ---------------------------------------------------------------- bill details

const QList<QPair<QString, QString>>& BillDetailsDialog::LABELS()
{
    // Decides which fields of a bill are shown, under which title and in which order. The keys
    // must match those of the stored bill, and a field not listed here does not appear.
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("date"), QStringLiteral("تاریخ")},
        {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه")},
        {QStringLiteral("receiver_name"), QStringLiteral("گیرنده / مشتری")},
        {QStringLiteral("receiver_national_code"), QStringLiteral("کد ملی گیرنده")},
        {QStringLiteral("sender"), QStringLiteral("فرستنده")},
        {QStringLiteral("origin"), QStringLiteral("مبدأ")},
        {QStringLiteral("destination"), QStringLiteral("مقصد")},
        {QStringLiteral("address"), QStringLiteral("آدرس")},
        {QStringLiteral("cargo"), QStringLiteral("نوع بار")},
        {QStringLiteral("weight"), QStringLiteral("وزن")},
        {QStringLiteral("freight_amount"), QStringLiteral("کرایه کل")},
        {QStringLiteral("commission_amount"), QStringLiteral("سهم راننده")},
        {QStringLiteral("terminal_share"), QStringLiteral("حق پایانه")},
        {QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی")},
        {QStringLiteral("fixed_fees"), QStringLiteral("بیمه ثابت و مالیات")},
        {QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت (درآمد اصلی)")},
        {QStringLiteral("driver_national_code"), QStringLiteral("کد ملی راننده")},
        {QStringLiteral("card_no"), QStringLiteral("شماره کارت")},
        {QStringLiteral("account_no"), QStringLiteral("شماره حساب")},
        {QStringLiteral("sheba"), QStringLiteral("شبا")},
        {QStringLiteral("notes"), QStringLiteral("توضیحات")}};
    return labels;
}

const QStringList& BillDetailsDialog::MONEY()
{
    // These keys are formatted as amounts, and their rows are shown even when the value is zero or
    // missing. Each of them also needs an entry in LABELS() to be shown at all.
    static const QStringList keys = {QStringLiteral("freight_amount"), QStringLiteral("commission_amount"),
                                     QStringLiteral("terminal_share"), QStringLiteral("insurance_amount"),
                                     QStringLiteral("fixed_fees"),     QStringLiteral("company_share")};
    return keys;
}

namespace {

// Only the number zero counts as empty here: the text "0" is shown.
bool empty_value(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // Text is judged before the number test, because the string "0" would also convert to zero and
    // vanish.
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    if (v.typeId() == QMetaType::Bool)
        return !v.toBool();
    bool ok = false;
    // A number is empty only at zero. A value that does not convert to a number leaves ok false
    // and counts as filled, so it is shown.
    const double d = v.toDouble(&ok);
    return ok && d == 0;
}

}  // namespace

BillDetailsDialog::BillDetailsDialog(QWidget* parent, Context& context, qint64 id)
    : QDialog(parent), W::ContextHolder(&context), ctx(context), bill_id(id)
{
    // A bill that is not found gives an empty map, and the window still opens, with its id in the
    // title.
    const QVariantMap bill = app::services::bills::get(ctx, bill_id).value_or(QVariantMap());
    const QVariant driver_id = bill.value(QStringLiteral("driver_id"));
    // The id is bound as a parameter. A bill without a driver binds null, which equals no row in
    // SQL, so the name and mobile stay empty.
    const QVariantMap driver =
        ctx.db.fetchone(QStringLiteral("SELECT full_name, mobile FROM drivers WHERE id=:i"), {{QStringLiteral("i"), driver_id}})
            .value_or(QVariantMap());
    const QString bill_no = bill.value(QStringLiteral("bill_no")).toString();
    setWindowTitle(QStringLiteral("جزئیات بارنامه ") + (bill_no.isEmpty() ? QString::number(bill_id) : bill_no));
    setLayoutDirection(Qt::RightToLeft);
    resize(640, 700);
    auto* root = new QVBoxLayout(this);

    // The header is rich text, so the name, the mobile and the date further down are escaped
    // before they are joined to the tags.
    QString head = QStringLiteral("<b style='font-size:13pt'>")
                   + driver.value(QStringLiteral("full_name")).toString().toHtmlEscaped()
                   + QStringLiteral("</b>  <span style='color:") + C()[u"muted"] + QStringLiteral("'>")
                   + driver.value(QStringLiteral("mobile")).toString().toHtmlEscaped() + QStringLiteral("</span><br>");
    if (bill.value(QStringLiteral("is_debtor")).toBool())
        head += QStringLiteral("<span style='color:#DC2626'>● بدهکار</span>  ");
    if (bill.value(QStringLiteral("is_after_receipt")).toBool()) {
        // Payment after receipt has two forms: "paid" is followed by its date, and any other state
        // is shown as waiting.
        const bool paid = bill.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid");
        head += QStringLiteral("<span style='color:#7C3AED'>● پس از رسید (")
                + (paid ? QStringLiteral("پرداخت‌شده ") + bill.value(QStringLiteral("ar_paid_date")).toString().toHtmlEscaped()
                        : QStringLiteral("در انتظار"))
                + QStringLiteral(")</span>");
    }
    header = rich_label(head);
    root->addWidget(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("Transparent"));
    form = new QFormLayout(inner);
    form->setLabelAlignment(Qt::AlignRight);
    for (const auto& [key, title] : LABELS()) {
        const QVariant v = bill.value(key);
        const bool money = MONEY().contains(key);
        // An empty field is left out to keep the form short. Amounts are exempt, so a zero share
        // can be seen to be zero.
        if (!money && empty_value(v))
            continue;
        // The weight takes the same number format as an amount, after rounding. It is not in
        // MONEY(), though, so a weight of zero has already been skipped above.
        QString text;
        if (money)
            text = app::core::money::fmt_amount(v);
        else if (key == QLatin1String("weight"))
            text = app::core::money::fmt_amount(app::core::money::round_half_even(v.toDouble()));
        else
            text = v.toString();
        form->addRow(W::label(title, QStringLiteral("FieldLabel")), plain_value(text));
    }
    // The file's extra columns in their stored order, the file's own.
    const auto extra = bill.value(QStringLiteral("extra_dict")).value<app::core::json::OrderedMap>();
    // The heading appears only when the bill carries extra columns, so one without them shows no
    // empty section.
    if (!extra.isEmpty()) {
        form->addRow(W::label(QStringLiteral("اطلاعات تکمیلی فایل EBL"), QStringLiteral("SectionTitle")));
        for (const auto& [name, value] : extra.pairs) {
            // Made directly and set to plain text, because this title is a header from the
            // imported file and could contain markup.
            auto* title = new QLabel(name);
            title->setTextFormat(Qt::PlainText);
            title->setObjectName(QStringLiteral("FieldLabel"));
            form->addRow(title, plain_value(value.toString()));
        }
    }
    scroll->setWidget(inner);
    root->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(W::button(QStringLiteral("چاپ فاکتور فروش"), QStringLiteral("print"), QStringLiteral("Primary"),
                                 [this] { print_invoice(); }));
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [this] { accept(); }));
    root->addLayout(buttons);
    W::fit_dialog(this);
}

void BillDetailsDialog::print_invoice()
{
    // The report is built inside run_safely and passed out through a shared pointer. Building and
    // showing are separate, so a failure in the first means that no preview opens.
    const auto report = W::run_safely(this, [this] {
        return std::make_shared<app::reports::engine::Report>(app::reports::catalog::sales_invoice(ctx, bill_id));
    });
    if (report)
        app::reports::preview::show_report(this, &ctx, *report);
}

}  // namespace app::ui::pages::bill_import_dialog
