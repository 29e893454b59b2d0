#include "app/ui/pages/drivers/delivery_dialog.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/delivery/delivery.h"
#include "app/ui/pages/imports/import_job.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::pages::delivery_dialog {

namespace W = app::ui::widgets;
namespace delivery = app::services::delivery;
namespace money = app::core::money;
using app::ui::theme::C;

const QStringList M_COLS {QStringLiteral("تاریخ"),        QStringLiteral("پلاک"),
                          QStringLiteral("راننده بارنامه"), QStringLiteral("شماره بارنامه"),
                          QStringLiteral("تناژ بارنامه"),   QStringLiteral("تناژ تحویلی"),
                          QStringLiteral("کرایه بارنامه"),  QStringLiteral("کرایه بر مبنای تحویل"),
                          QStringLiteral("اختلاف"),        QStringLiteral("وضعیت")};
const QStringList U_COLS {QStringLiteral("تاریخ"), QStringLiteral("پلاک"), QStringLiteral("تناژ تحویلی"),
                          QStringLiteral("حمل‌کننده"), QStringLiteral("شماره توزیع")};

namespace {

// "1,234,567" for the whole part of a number text.
QString grouped(const QString& digits)
{
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// A real number with "," groups and exactly three decimals.
QString three_decimals(double x)
{
    const QString text = QString::number(money::round_half_even(std::abs(x), 3), 'f', 3);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return (x < 0 && text != QLatin1String("0.000") ? QStringLiteral("-") : QString()) + grouped(text.left(dot)) +
           text.mid(dot);
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    return item;
}

const QString TITLE = QStringLiteral("ورود تناژ تحویلی کارخانه");

}  // namespace

QString _tons(const QVariant& kg)
{
    if (kg.isNull() || kg.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    const double value = kg.toDouble(&ok);
    if (!ok || value == 0.0)
        return {};
    QString text = three_decimals(value / 1000.0);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QTableWidget* _table(const QStringList& cols)
{
    auto* t = new QTableWidget(0, int(cols.size()));
    t->setHorizontalHeaderLabels(cols);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

// ---------------------------------------------------------------- import dialog

DeliveryImportDialog::DeliveryImportDialog(QWidget* parent, Context& ctx_, const QString& default_date_)
    : QDialog(parent), ctx(ctx_)
{
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(TITLE);
    resize(1080, 700);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(W::button(QStringLiteral("انتخاب فایل"), QStringLiteral("folder"),
                                           QStringLiteral("Primary"), [this] { pick(); }),
                        0);
    file_edit = new QLineEdit;
    file_edit->setReadOnly(true);
    W::show_latin(file_edit);
    file_edit->setPlaceholderText(QStringLiteral("فایل گزارش تحویل کارخانه (xlsx، xls، csv)"));
    file_row->addWidget(file_edit, 1);
    lay->addLayout(file_row);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignTrailing);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("تاریخ پیش‌فرض (اگر فایل تاریخ نداشت):")));
    default_date = new W::DateEdit(default_date_.isEmpty() ? app::core::jalali::today() : default_date_);
    options->addWidget(default_date);
    options->addSpacing(16);
    options->addWidget(new QLabel(QStringLiteral("اختلاف مجاز تاریخ بارنامه و حواله:")));
    window_days = new QSpinBox;
    window_days->setRange(0, 5);
    window_days->setValue(1);
    window_days->setSuffix(QStringLiteral(" روز"));
    options->addWidget(window_days);
    options->addStretch();
    form->addRow(options);
    lay->addLayout(form);

    info = W::label(QString(), QStringLiteral("CardHint"), true);
    info->setTextFormat(Qt::RichText);
    lay->addWidget(info);

    auto* matched = new W::Card(QStringLiteral("تطبیق‌شده"), QStringLiteral("تناژ تحویلی روی این بارنامه‌ها ثبت می‌شود"));
    m_table = matched->add(_table(M_COLS));
    lay->addWidget(matched, 3);
    auto* unmatched = new W::Card(QStringLiteral("بدون بارنامه"),
                                  QStringLiteral("برای این ردیف‌ها بارنامه‌ای با همان تاریخ و پلاک پیدا نشد"));
    u_table = unmatched->add(_table(U_COLS));
    u_table->setMinimumHeight(160);
    lay->addWidget(unmatched, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    btn_run = W::button(QStringLiteral("ثبت تناژ تحویلی"), QStringLiteral("check"), QStringLiteral("Success"),
                                 [this] { run(); });
    btn_run->setEnabled(false);
    buttons->addWidget(btn_run);
    lay->addLayout(buttons);

    connect(window_days, &QSpinBox::valueChanged, this, [this](int) { reload(); });
    connect(default_date, &W::DateEdit::changed, this, [this](const QString&) { reload(); });
    W::fit_dialog(this);
}

void DeliveryImportDialog::pick()
{
    const QString chosen = W::open_file_name(
        this, QStringLiteral("انتخاب فایل تحویل کارخانه"), {},
        QStringLiteral("فایل‌های اکسل و CSV (*.xlsx *.xlsm *.xls *.csv *.htm *.html);;همه فایل‌ها (*)"));
    if (chosen.isEmpty())
        return;
    open_file(chosen);
}

void DeliveryImportDialog::open_file(const QString& file)
{
    // A new file never shows or records the rows of the one before it.
    path = file;
    file_edit->setText(W::isolate_whole(file));  // a path reads left to right in the right-to-left window
    _raw.clear();
    _read = false;
    items.clear();
    res.reset();
    m_table->setRowCount(0);
    u_table->setRowCount(0);
    info->clear();
    btn_run->setEnabled(false);
    reload();
}

namespace {

// Read in place of the default date, so that the rows whose date cell was empty
// can take whatever date the box holds later without reading the file again.
const QString NO_DATE_CELL = QStringLiteral("\x01");

QVariantList with_default_date(const QVariantList& raw, const QString& date)
{
    QVariantList out;
    out.reserve(raw.size());
    for (const QVariant& v : raw) {
        QVariantMap row = v.toMap();
        if (row.value(QStringLiteral("date")).toString() == NO_DATE_CELL)
            row.insert(QStringLiteral("date"), date.isEmpty() ? QVariant() : QVariant(date));
        out.append(row);
    }
    return out;
}

}  // namespace

void DeliveryImportDialog::reload()
{
    if (path.isEmpty())
        return;
    const QString file = path;
    const bool read = !_read;
    const QVariantList raw = _raw;
    const QString date = default_date->value();
    const int window = window_days->value();
    const std::shared_ptr<Context> worker = ctx.for_worker();
    // The file is read once; a change of date or window matches the rows in memory again.
    const auto got = import_job::run(
        this, ctx, read ? QStringLiteral("در حال خواندن و تطبیق فایل کارخانه ...") : QStringLiteral("در حال تطبیق ..."),
        import_job::PREVIEW_DETACHED_TEXT,
        [worker, file, read, raw, date, window](const auto&) -> QVariant {
            const QVariantList rows = read ? delivery::read_items(file, {}, NO_DATE_CELL) : raw;
            const QVariantList dated = with_default_date(rows, date);
            return QVariantMap {{QStringLiteral("raw"), rows},
                                {QStringLiteral("items"), dated},
                                {QStringLiteral("res"), delivery::match(*worker, dated, window)}};
        });
    if (!got || got->typeId() != QMetaType::QVariantMap)
        return;
    _raw = got->toMap().value(QStringLiteral("raw")).toList();
    _read = true;
    items = got->toMap().value(QStringLiteral("items")).toList();
    res = got->toMap().value(QStringLiteral("res")).toMap();
    fill();
}

std::pair<qint64, QString> DeliveryImportDialog::_round_cfg()
{
    const QVariantMap s = delivery::settings(ctx);
    return {s.value(QStringLiteral("step")).toLongLong(), s.value(QStringLiteral("marker")).toString()};
}

void DeliveryImportDialog::fill()
{
    if (!res)
        return;
    const QVariantList matched = res->value(QStringLiteral("matched")).toList();
    const QVariantList unmatched = res->value(QStringLiteral("unmatched")).toList();
    const auto [step, marker] = _round_cfg();
    m_table->setRowCount(int(matched.size()));
    int merged = 0;
    int fillable = 0;
    int conflicts = 0;
    for (int r = 0; r < matched.size(); ++r) {
        const QVariantMap e = matched[r].toMap();
        const QVariantMap bill {{QStringLiteral("freight_amount"), e.value(QStringLiteral("freight_amount"))},
                                {QStringLiteral("weight"), e.value(QStringLiteral("bill_weight"))},
                                {QStringLiteral("delivered_weight"), e.value(QStringLiteral("new_delivered"))}};
        const qint64 amount = delivery::payable_freight(bill, QStringLiteral("delivery"), step, marker)
                                  .value(QStringLiteral("amount"))
                                  .toLongLong();
        const qint64 diff = amount - money::parse_amount(e.value(QStringLiteral("freight_amount")));
        const QVariant old = e.value(QStringLiteral("old_delivered"));
        const bool complete = !old.isNull() && old.toDouble() != 0.0;
        const bool conflict = !complete && e.value(QStringLiteral("conflict")).toBool();
        if (e.value(QStringLiteral("rows"), 1).toInt() > 1)
            ++merged;
        if (!complete && !conflict)
            ++fillable;
        if (conflict)
            ++conflicts;
        const QStringList texts {e.value(QStringLiteral("bill_date")).toString(),
                                 e.value(QStringLiteral("plate")).toString(),
                                 e.value(QStringLiteral("bill_driver")).toString(),
                                 e.value(QStringLiteral("bill_no")).toString(),
                                 _tons(e.value(QStringLiteral("bill_weight"))),
                                 _tons(e.value(QStringLiteral("new_delivered"))),
                                 money::fmt_amount(e.value(QStringLiteral("freight_amount"))),
                                 money::fmt_amount(amount),
                                 W::isolate_ltr(money::fmt_amount(diff)),
                                 complete   ? QStringLiteral("قبلاً تکمیل شده")
                                 : conflict ? QStringLiteral("دو حواله به این بارنامه رسید — ثبت نمی‌شود")
                                            : QStringLiteral("تکمیل می‌شود")};
        for (int c = 0; c < texts.size(); ++c)
            m_table->setItem(r, c, cell(texts[c]));
        m_table->item(r, 8)->setForeground(diff < 0 ? QColor(Qt::red) : QColor(Qt::darkGreen));
        m_table->item(r, 9)->setForeground(QColor(C()[complete ? u"muted" : conflict ? u"danger" : u"success"]));
    }
    u_table->setRowCount(int(unmatched.size()));
    for (int r = 0; r < unmatched.size(); ++r) {
        const QVariantMap g = unmatched[r].toMap();
        const QStringList texts {g.value(QStringLiteral("date")).toString(), g.value(QStringLiteral("plate")).toString(),
                                 _tons(g.value(QStringLiteral("delivered"))),
                                 g.value(QStringLiteral("driver_name")).toString(),
                                 g.value(QStringLiteral("refs")).toStringList().join(QStringLiteral("، "))};
        for (int c = 0; c < texts.size(); ++c)
            u_table->setItem(r, c, cell(texts[c]));
    }
    const int complete = int(matched.size()) - fillable - conflicts;
    QString text = QStringLiteral("<b>") + W::isolate_whole(QFileInfo(path).fileName()).toHtmlEscaped() + QStringLiteral("</b> — ") +
                   QString::number(res->value(QStringLiteral("rows")).toInt()) + QStringLiteral(" ردیف فایل، ") +
                   QString::number(res->value(QStringLiteral("groups")).toInt()) +
                   QStringLiteral(" حواله (پلاک/تاریخ) | تطبیق‌شده: <b style='color:") + C()[u"success"] +
                   QStringLiteral("'>") + QString::number(matched.size()) +
                   QStringLiteral("</b> | بدون بارنامه: <b style='color:") + C()[u"danger"] + QStringLiteral("'>") +
                   QString::number(unmatched.size()) + QStringLiteral("</b>");
    if (fillable > 0)
        text += QStringLiteral(" | قابل تکمیل: <b>") + QString::number(fillable) + QStringLiteral("</b>");
    if (complete > 0)
        text += QStringLiteral(" | قبلاً تکمیل شده: <b>") + QString::number(complete) + QStringLiteral("</b>");
    if (conflicts > 0)
        text += QStringLiteral(" | دوبار رسیده: <b>") + QString::number(conflicts) + QStringLiteral("</b>");
    if (merged > 0)
        text += QStringLiteral(" | ") + QString::number(merged) +
                QStringLiteral(" مورد چند ردیف حواله داشت که تناژ آن‌ها با هم جمع شد.");
    info->setText(text);
    btn_run->setEnabled(fillable > 0);
}

void DeliveryImportDialog::run()
{
    if (!res)
        return;
    const QVariantList matched = res->value(QStringLiteral("matched")).toList();
    const std::shared_ptr<Context> worker = ctx.for_worker();
    const auto got = import_job::run(this, ctx, QStringLiteral("در حال ثبت تناژ تحویلی ..."), import_job::RUN_DETACHED_TEXT,
                                     [worker, matched](const auto&) -> QVariant {
                                         return delivery::apply(*worker, matched);
                                     });
    if (!got || got->typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap r = got->toMap();
    applied = r.value(QStringLiteral("updated")).toInt();
    QStringList lines {QStringLiteral("تناژ تحویلی روی ") + QString::number(applied) + QStringLiteral(" بارنامه ثبت شد.")};
    if (const int had = r.value(QStringLiteral("already_had")).toInt(); had > 0)
        lines << QString::number(had) + QStringLiteral(" بارنامه قبلاً تناژ تحویلی داشت و دست نخورد.");
    if (const int twice = r.value(QStringLiteral("conflicts")).toInt(); twice > 0)
        lines << QString::number(twice) + QStringLiteral(" بارنامه از دو حواله تناژ گرفته بود و ثبت نشد.");
    if (const int locked = r.value(QStringLiteral("locked")).toInt(); locked > 0)
        lines << QString::number(locked) + QStringLiteral(" بارنامه در روز بسته یا ثبت نهایی‌شده بود و ثبت نشد.");
    lines << QStringLiteral("ردیف‌های بدون بارنامه: ") +
                 QString::number(res->value(QStringLiteral("unmatched")).toList().size());
    W::info(this, lines.join(QLatin1Char('\n')), QStringLiteral("نتیجه ورود تناژ تحویلی"));
    accept();
}

// ---------------------------------------------------------------- quick tonnage

QuickTonnageDialog::QuickTonnageDialog(QWidget* parent, Context& ctx_, const QList<QVariantMap>& given)
    : QDialog(parent), ctx(ctx_)
{
    for (const QVariantMap& r : given)
        if (r.value(QStringLiteral("id")).toLongLong() != 0)
            rows << r;
    QList<qint64> ids;
    for (const QVariantMap& r : rows)
        ids << r.value(QStringLiteral("id")).toLongLong();
    if (const auto found = W::run_safely(this, [&] { return app::services::delivery::locked_bills(ctx, ids); }))
        locked = *found;

    setWindowTitle(TITLE);
    setLayoutDirection(Qt::RightToLeft);
    resize(900, 620);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(W::label(QString::number(rows.size()) +
                                QStringLiteral(" بارنامه. تناژ هر ردیف را بنویسید و Enter بزنید تا به ردیف بعد برود. "
                                               "هم «۲۴/۹۲۰» قبول است، هم «۲۴.۹۲» و هم «۲۴۹۲۰»."),
                            QStringLiteral("CardHint"), true));

    table = new QTableWidget(int(rows.size()), 6);
    table->setHorizontalHeaderLabels({QStringLiteral("تاریخ"), QStringLiteral("شماره بارنامه"), QStringLiteral("راننده"),
                                      QStringLiteral("پلاک"), QStringLiteral("تناژ بارنامه"), QStringLiteral("تناژ تحویلی")});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < 5; ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Fixed);
    table->setColumnWidth(5, 150);
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap& r = rows[i];
        const QString bill_no = r.value(QStringLiteral("bill_no")).toString();
        const QString weight = _tons(r.value(QStringLiteral("weight")));
        const QStringList texts {r.value(QStringLiteral("date")).toString(),
                                 bill_no.isEmpty() ? QStringLiteral("—") : bill_no,
                                 r.value(QStringLiteral("driver_name")).toString(),
                                 r.value(QStringLiteral("plate")).toString(),
                                 weight.isEmpty() ? QStringLiteral("—") : weight};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = cell(texts[c]);
            item->setFlags(Qt::ItemIsEnabled);
            table->setItem(i, c, item);
        }
        auto* box = new QLineEdit(_tons(r.value(QStringLiteral("delivered_weight"))));
        box->setLayoutDirection(Qt::LeftToRight);
        box->setAlignment(Qt::AlignCenter);
        box->setPlaceholderText(QStringLiteral("—"));
        if (locked.contains(r.value(QStringLiteral("id")).toLongLong())) {
            box->setReadOnly(true);
            box->setToolTip(QStringLiteral("صندوق یا بارنامه‌های این روز بسته شده است؛ تناژ آن اینجا تغییر نمی‌کند."));
        }
        connect(box, &QLineEdit::textChanged, this, [this] { update_summary(); });
        table->setCellWidget(i, 5, box);
        edits << box;
        _initial << box->text();
    }
    lay->addWidget(table, 1);

    summary = W::label(QString(), QStringLiteral("CardHint"), true);
    summary->setTextFormat(Qt::RichText);
    lay->addWidget(summary);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(W::button(QStringLiteral("ورود از فایل کارخانه"), QStringLiteral("import"), {},
                                          [this] { from_file(); },
                                          QStringLiteral("اگر گزارش تحویل مقداری کارخانه را دارید، سریع‌تر است")));
    buttons->addWidget(W::button(QStringLiteral("کپی تناژ بارنامه در خالی‌ها"), QStringLiteral("copy"), {},
                                          [this] { fill_from_bill(); },
                                          QStringLiteral("برای ردیف‌هایی که تناژ تحویلی‌شان با بارنامه فرقی ندارد")));
    buttons->addStretch();
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    buttons->addWidget(W::button(QStringLiteral("ذخیره همه"), QStringLiteral("save"), QStringLiteral("Primary"),
                                          [this] { save_all(); }));
    lay->addLayout(buttons);

    update_summary();
    for (QLineEdit* e : edits)
        if (!e->isReadOnly()) {
            e->setFocus();
            break;
        }
    W::fit_dialog(this);
    // Return in a tonnage box goes to the next row's box, and from the last saves all.
    W::ReturnKeys& keys = W::return_keys(this);
    for (int i = 0; i < edits.size(); ++i)
        keys.on(edits[i], [this, i] { focus_next(i); });
}

void QuickTonnageDialog::focus_next(int i)
{
    for (int j = i + 1; j < edits.size(); ++j) {
        if (edits[j]->isReadOnly())
            continue;
        edits[j]->setFocus();
        edits[j]->selectAll();
        table->scrollToItem(table->item(j, 0));
        return;
    }
    save_all();
}

QList<QuickTonnageDialog::Reading> QuickTonnageDialog::values() const
{
    QList<Reading> out;
    for (int i = 0; i < rows.size(); ++i) {
        const QString text = edits[i]->text().trimmed();
        if (text.isEmpty()) {
            out.append({rows[i], std::nullopt, true});
            continue;
        }
        const std::optional<double> kg = app::services::delivery::parse_tonnage(text);
        out.append({rows[i], kg, kg.has_value()});
    }
    return out;
}

void QuickTonnageDialog::update_summary()
{
    const QList<Reading> read = values();
    int filled = 0;
    int unreadable = 0;
    double total = 0.0;
    for (const Reading& r : read) {
        if (!r.valid)
            ++unreadable;
        else if (r.kg && *r.kg != 0.0) {
            ++filled;
            total += *r.kg;
        }
    }
    const QString danger = C()[u"danger"];
    QString text = QStringLiteral("<b>") + QString::number(filled) + QStringLiteral("</b> ردیف پر شده — جمع تناژ تحویلی: <b>") +
                   three_decimals(total / 1000.0) + QStringLiteral("</b> تن");
    if (unreadable > 0)
        text += QStringLiteral(" | <span style='color:") + danger + QStringLiteral("'><b>") + QString::number(unreadable) +
                QStringLiteral("</b> ردیف عدد نامفهوم دارد و ذخیره نمی‌شود</span>");
    summary->setText(text);
    for (int i = 0; i < read.size(); ++i)
        edits[i]->setStyleSheet(read[i].valid ? QString() : QStringLiteral("border:1px solid ") + danger + QLatin1Char(';'));
}

void QuickTonnageDialog::fill_from_bill()
{
    int n = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (edits[i]->isReadOnly() || !edits[i]->text().trimmed().isEmpty())
            continue;
        const QString weight = _tons(rows[i].value(QStringLiteral("weight")));
        if (weight.isEmpty())
            continue;
        edits[i]->setText(weight);
        ++n;
    }
    W::toast(this, n > 0 ? QString::number(n) + QStringLiteral(" ردیف از تناژ بارنامه پر شد.")
                         : QStringLiteral("ردیف خالی‌ای نبود."));
}

void QuickTonnageDialog::from_file()
{
    const QString first_date = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("date")).toString();
    DeliveryImportDialog dlg(this, ctx, first_date);
    if (dlg.exec() == QDialog::Accepted && dlg.applied != 0) {
        saved += dlg.applied;
        QDialog::accept();
    }
}

int QuickTonnageDialog::_save()
{
    QMap<qint64, std::optional<double>> changed;
    for (const Reading& r : values()) {
        const qint64 id = r.row.value(QStringLiteral("id")).toLongLong();
        if (!r.valid || locked.contains(id))
            continue;
        const QVariant stored = r.row.value(QStringLiteral("delivered_weight"));
        const std::optional<double> before =
            stored.isNull() || stored.toDouble() == 0.0 ? std::nullopt : std::optional<double>(stored.toDouble());
        const std::optional<double> now = r.kg && *r.kg != 0.0 ? r.kg : std::nullopt;
        if (before == now)
            continue;
        changed.insert(id, now);
    }
    const int n = app::services::delivery::set_delivered_weights(ctx, changed);
    if (changed.isEmpty())
        ctx.notify(QStringLiteral("bills"));
    saved = n;
    return n;
}

void QuickTonnageDialog::save_all()
{
    int unreadable = 0;
    for (const Reading& r : values())
        unreadable += r.valid ? 0 : 1;
    if (unreadable > 0 &&
        !W::confirm(this, QString::number(unreadable) +
                              QStringLiteral(" ردیف عدد نامفهوم دارد و ذخیره نمی‌شود. بقیه ذخیره شوند؟")))
        return;
    const auto n = W::run_safely(this, [this] { return _save(); });
    if (!n)
        return;
    W::toast(parentWidget() ? parentWidget() : this,
             *n > 0 ? QStringLiteral("تناژ ") + QString::number(*n) + QStringLiteral(" بارنامه ثبت شد.")
                    : QStringLiteral("تغییری برای ذخیره نبود."),
             2600, QStringLiteral("success"));
    QDialog::accept();
}

bool QuickTonnageDialog::_changed() const
{
    for (int i = 0; i < edits.size(); ++i)
        if (edits[i]->text() != _initial[i])
            return true;
    return false;
}

void QuickTonnageDialog::reject()
{
    if (_changed()) {
        switch (W::ask_unsaved(this, QStringLiteral("تناژهای نوشته‌شده هنوز ذخیره نشده‌اند. ذخیره شوند؟"))) {
        case W::Unsaved::Save:
            save_all();
            return;
        case W::Unsaved::Stay:
            return;
        case W::Unsaved::Discard:
            break;
        }
    }
    QDialog::reject();
}

// ---------------------------------------------------------------- one bill

TonnageEditDialog::TonnageEditDialog(QWidget* parent, Context& ctx_, const QVariantMap& row_)
    : QDialog(parent), ctx(ctx_), row(row_)
{
    setWindowTitle(QStringLiteral("تناژ تحویلی بارنامه"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    auto* lay = new QVBoxLayout(this);
    const QString bill_no = row.value(QStringLiteral("bill_no")).toString();
    const QString weight = _tons(row.value(QStringLiteral("weight")));
    auto esc = [](const QString& s) { return W::isolate_ltr(s).toHtmlEscaped(); };
    auto* head = new QLabel(QStringLiteral("<b>") + row.value(QStringLiteral("driver_name")).toString().toHtmlEscaped() +
                            QStringLiteral("</b> — ") + esc(row.value(QStringLiteral("plate")).toString()) +
                            QStringLiteral("<br>بارنامه ") +
                            esc(bill_no.isEmpty() ? row.value(QStringLiteral("id")).toString() : bill_no) +
                            QStringLiteral(" | تاریخ ") + esc(row.value(QStringLiteral("date")).toString()) +
                            QStringLiteral("<br>تناژ بارنامه: <b>") + (weight.isEmpty() ? QStringLiteral("—") : weight) +
                            QStringLiteral("</b> تن | کرایه: <b>") +
                            money::fmt_amount(row.value(QStringLiteral("freight_amount"))) + QStringLiteral("</b>"));
    head->setTextFormat(Qt::RichText);
    lay->addWidget(head);

    auto* grid = new W::FieldGrid(1);
    tons = grid->add(QStringLiteral("تناژ تحویلی"), new QLineEdit(_tons(row.value(QStringLiteral("delivered_weight")))));
    tons->setPlaceholderText(QStringLiteral("مثلا 24/920 یا 24.92 یا 24920"));
    tons->setLayoutDirection(Qt::LeftToRight);
    connect(tons, &QLineEdit::textChanged, this, [this] { update_preview(); });
    lay->addLayout(grid);

    preview = W::label(QString(), QStringLiteral("CardHint"), true);
    preview->setTextFormat(Qt::RichText);
    lay->addWidget(preview);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(W::button(QStringLiteral("حذف تناژ"), QStringLiteral("trash"), QStringLiteral("Danger"),
                                          [this] { clear(); }));
    buttons->addStretch();
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    auto* save_button =
        W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [this] { save(); });
    buttons->addWidget(save_button);
    lay->addLayout(buttons);

    update_preview();
    W::fit_dialog(this);
    W::return_keys(this).keep_default(save_button);
}

std::optional<double> TonnageEditDialog::value() const
{
    return app::services::delivery::parse_tonnage(tons->text());
}

void TonnageEditDialog::update_preview()
{
    const std::optional<double> kg = value();
    if (!kg || *kg == 0.0) {
        preview->setText(QStringLiteral("عدد تناژ را وارد کنید (تن یا کیلوگرم)."));
        return;
    }
    const QVariantMap s = app::services::delivery::settings(ctx);
    QVariantMap bill = row;
    bill.insert(QStringLiteral("delivered_weight"), *kg);
    const QVariantMap r = app::services::delivery::payable_freight(
        bill, QStringLiteral("delivery"), s.value(QStringLiteral("step")).toLongLong(),
        s.value(QStringLiteral("marker")).toString());
    preview->setText(money::fmt_amount(money::round_half_even(*kg)) +
                     QStringLiteral(" کیلوگرم | کرایه بر مبنای تحویل: <b>") + money::fmt_amount(r.value(QStringLiteral("amount"))) +
                     QStringLiteral("</b> ریال (اختلاف ") + W::isolate_ltr(money::fmt_amount(r.value(QStringLiteral("diff")))) +
                     QStringLiteral(")"));
}

void TonnageEditDialog::_save(std::optional<double> kg)
{
    app::services::delivery::set_delivered_weights(ctx, {{row.value(QStringLiteral("id")).toLongLong(), kg}});
    accept();
}

void TonnageEditDialog::save()
{
    const std::optional<double> kg = value();
    if (!kg || *kg == 0.0) {
        W::error(this, QStringLiteral("تناژ تحویلی معتبر نیست."));
        return;
    }
    W::run_safely(this, [this, kg] { _save(kg); });
}

void TonnageEditDialog::clear()
{
    if (!W::confirm(this, QStringLiteral("تناژ تحویلی این بارنامه حذف شود؟")))
        return;
    W::run_safely(this, [this] { _save(std::nullopt); });
}

}  // namespace app::ui::pages::delivery_dialog
