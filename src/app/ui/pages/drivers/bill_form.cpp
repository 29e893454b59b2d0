// The bills page's form: the split worked out live as amounts are typed, the
// save with its check of the split, and the keyboard's way through the fields.

#include "app/core/money.h"
#include "app/services/bills/bills.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::drivers {

namespace W = app::ui::widgets;
namespace bills = app::services::bills;
using app::core::money::fmt_amount;
using app::ui::theme::C;

namespace {

const QStringList AMOUNT_KEYS{QStringLiteral("freight_amount"), QStringLiteral("commission_amount"),
                              QStringLiteral("company_share"),  QStringLiteral("terminal_share"),
                              QStringLiteral("insurance_amount"), QStringLiteral("fixed_fees")};

// A typed amount as the service's estimate reads it: 0 becomes null.
QVariant zero_null(qint64 v) { return v == 0 ? QVariant() : QVariant(v); }

}  // namespace

void BillsPage::extra_form(QVBoxLayout* lay)
{
    calc = new QLabel;
    calc->setWordWrap(true);
    calc->setTextFormat(Qt::RichText);
    calc->setStyleSheet(QStringLiteral("padding:10px;border-radius:10px;background:") + C()[u"primary_soft"]
                        + QStringLiteral(";color:") + C()[u"text"] + QStringLiteral(";border:1px solid #C7D5FA;"));
    lay->addWidget(calc);
    for (const char* key : {"freight_amount", "commission_amount", "company_share", "terminal_share", "insurance_amount"}) {
        auto* money = qobject_cast<W::MoneyEdit*>(w(QLatin1String(key)));
        connect(money, &W::MoneyEdit::valueChanged, this, [this] {
            if (!_loading)
                _amounts_edited = true;
            update_calc();
        });
    }
    auto* ar = qobject_cast<QCheckBox*>(w(QStringLiteral("is_after_receipt")));
    connect(ar, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !_loading)
            qobject_cast<QCheckBox*>(w(QStringLiteral("is_debtor")))->setChecked(true);
    });
    _dest_completer = new QCompleter(QStringList(), this);
    _dest_completer->setFilterMode(Qt::MatchContains);
    _dest_completer->setCaseSensitivity(Qt::CaseInsensitive);
    qobject_cast<QLineEdit*>(w(QStringLiteral("destination")))->setCompleter(_dest_completer);
    connect(this, &CrudPage::list_loaded, this, [this] {
        // The selection keeps only listed bills; each row's mark follows it.
        if (!_selected)
            _selected.emplace();
        QSet<qint64> listed;
        for (int i = 0; i < table->model_->rowCount(); ++i) {
            W::RowMap& row = table->model_->row_ref(i);
            const qint64 id = row.value(QStringLiteral("id")).toLongLong();
            listed.insert(id);
            row.insert(QStringLiteral("_sel"), _selected->contains(id));
        }
        _selected->intersect(listed);
        table->model_->invalidate_keys();
        table->viewport()->update();
        update_banner();
        _update_sel();
        _refresh_flags();
    });
}

void BillsPage::refresh_options()
{
    // Branches, body types and cargo kinds are short lists read at every
    // refresh; the drivers (the whole list of files) and the destinations only
    // when a topic said they may have changed, and on a worker thread: on a
    // company of many years they take longer than a click may hold the window.
    const bool reread = _choices_stale;
    _choices_stale = false;
    const bool was_loading = _loading;
    _loading = true;
    for (Field& f : fields)
        if (f.widget && (f.kind == QStringLiteral("combo") || f.kind == QStringLiteral("search") || f.kind == QStringLiteral("tags"))
            && f.key != QStringLiteral("driver_id"))
            app::ui::crud::fill_options(f);
    _loading = was_loading;
    _fill_branch_filter();
    // The percentages may have changed on the settings page meanwhile.
    _show_share_captions();
    if (!reread)
        return;
    const quint64 ticket = _choices_load.start();
    W::run_veiled(
        this, QStringLiteral("در حال بارگذاری..."),
        [&c = ctx] { return std::make_pair(driver_options(c), bills::destinations(c)); },
        [this, ticket](std::optional<std::pair<app::ui::crud::Choices, QStringList>> read) {
            if (!_choices_load.current(ticket))
                return;
            _choices_load.landed(ticket);
            if (!read) {
                _choices_stale = true;  // read again at the next refresh
                return;
            }
            const bool was_loading = _loading;
            _loading = true;
            for (Field& f : fields)
                if (f.widget && f.key == QStringLiteral("driver_id"))
                    app::ui::crud::fill_options(f, read->first);
            _loading = was_loading;
            if (auto* model = qobject_cast<QStringListModel*>(_dest_completer->model()))
                model->setStringList(read->second);
            else
                _dest_completer->setModel(new QStringListModel(read->second, _dest_completer));
        });
}

std::optional<Record> BillsPage::get_record(const Record& row)
{
    auto rec = bills::get(ctx, row.value(QStringLiteral("id")).toLongLong());
    if (!rec)
        return std::nullopt;
    // The names of the list row caption stored choices that the form no longer offers.
    for (const char* key : {"branch_name", "plate", "driver_name"})
        if (!rec->contains(QLatin1String(key)) || rec->value(QLatin1String(key)).toString().isEmpty())
            rec->insert(QLatin1String(key), row.value(QLatin1String(key)));
    _stored = *rec;
    return rec;
}

void BillsPage::after_fill(const std::optional<Record>& rec)
{
    // A clerk knows a bill by its number, never by the record's inner id.
    if (rec && current_id) {
        const QString number = rec->value(QStringLiteral("bill_no")).toString().trimmed();
        _set_chip(number.isEmpty() ? QStringLiteral("ویرایش بارنامه بی‌شماره")
                                   : QStringLiteral("ویرایش بارنامه ") + W::isolate_ltr(number),
                  QStringLiteral("ChipWarn"));
    }
    _stored = rec ? *rec : Record();
    _amounts_edited = false;
    update_calc();
}

QVariantMap BillsPage::save_amounts() const
{
    QVariantMap out;
    if (current_id && !_amounts_edited && !_stored.isEmpty()) {
        for (const QString& k : AMOUNT_KEYS)
            out.insert(k, _stored.value(k));
        return out;
    }
    auto value = [this](const char* key) {
        return qobject_cast<W::MoneyEdit*>(const_cast<BillsPage*>(this)->w(QLatin1String(key)))->value();
    };
    out.insert(QStringLiteral("freight_amount"), value("freight_amount"));
    for (const char* key : {"commission_amount", "company_share", "terminal_share", "insurance_amount"})
        out.insert(QLatin1String(key), zero_null(value(key)));
    out.insert(QStringLiteral("fixed_fees"), QVariant());
    return out;
}

namespace {

QVariantMap shares_of(Context& ctx, const QVariantMap& a)
{
    return bills::compute_shares(ctx.db, a.value(QStringLiteral("freight_amount")), a.value(QStringLiteral("commission_amount")),
                                 a.value(QStringLiteral("terminal_share")), a.value(QStringLiteral("insurance_amount")),
                                 a.value(QStringLiteral("company_share")), a.value(QStringLiteral("fixed_fees")));
}

bool over_share(const QVariantMap& s)
{
    const qint64 parts = s.value(QStringLiteral("company_share")).toLongLong()
                         + s.value(QStringLiteral("terminal_share")).toLongLong()
                         + s.value(QStringLiteral("insurance_amount")).toLongLong()
                         + s.value(QStringLiteral("fixed_fees")).toLongLong();
    return parts > s.value(QStringLiteral("commission_amount")).toLongLong();
}

}  // namespace

void BillsPage::update_calc()
{
    if (!calc)
        return;
    const QVariantMap a = save_amounts();
    if (a.value(QStringLiteral("freight_amount")).toLongLong() == 0 && a.value(QStringLiteral("commission_amount")).isNull()) {
        calc->setText(QStringLiteral("مبالغ را وارد کنید؛ تفکیک کمیسیون شرکت و وجوه انتقالی خودکار محاسبه می‌شود."));
        return;
    }
    QVariantMap s;
    try {
        s = shares_of(ctx, a);
    } catch (const std::exception& e) {
        calc->setText(QString::fromUtf8(e.what()).toHtmlEscaped());
        return;
    }
    auto f = [&s](const char* key) { return W::isolate_ltr(fmt_amount(s.value(QLatin1String(key)))).toHtmlEscaped(); };
    QString text = QStringLiteral("کرایه پایه: <b>") + f("base_freight") + QStringLiteral("</b> | سهم راننده: <b>")
                   + f("commission_amount") + QStringLiteral("</b><br>پایانه: <b>") + f("terminal_share")
                   + QStringLiteral("</b> | بیمه تکمیلی: <b>") + f("insurance_amount")
                   + QStringLiteral("</b> | بیمه ثابت و مالیات: <b>") + f("fixed_fees")
                   + QStringLiteral("</b><br>درآمد اصلی شرکت (کمیسیون): <b style='color:") + C()[u"success"]
                   + QStringLiteral("'>") + f("company_share") + QStringLiteral("</b> ریال");
    if (over_share(s))
        text += QStringLiteral("<br><b style='color:") + C()[u"danger"] + QStringLiteral("'>") + OVER_SHARE
                + QStringLiteral("</b>");
    calc->setText(text);
}

bool BillsPage::confirm_save(const Record&)
{
    const QVariantMap a = save_amounts();
    if (a.value(QStringLiteral("freight_amount")).toLongLong() == 0 && a.value(QStringLiteral("commission_amount")).isNull())
        return true;  // the service refuses with its own message
    QVariantMap s;
    try {
        s = shares_of(ctx, a);
    } catch (const std::exception&) {
        return true;  // the save reports it
    }
    return !over_share(s) || W::confirm(this, OVER_SHARE + QStringLiteral(" ذخیره شود؟"));
}

std::optional<qint64> BillsPage::save_record(const Record& data, std::optional<qint64> rid)
{
    Record d;
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')))
            d.insert(it.key(), it.value());
    const QVariantMap amounts = save_amounts();
    for (auto it = amounts.begin(); it != amounts.end(); ++it)
        d.insert(it.key(), it.value());
    return bills::save(ctx, d, rid.value_or(0));
}

QString BillsPage::delete_record(qint64 rid)
{
    bills::remove(ctx, rid);
    return QStringLiteral("deleted");
}

// ---------------------------------------------------------------- keyboard

void BillsPage::_wire_keys()
{
    _key_order.clear();
    for (const Field& f : fields)
        if (f.widget)
            _key_order << app::ui::crud::focus_widget(f);
    QWidget* previous = nullptr;
    for (QWidget* w : _key_order) {
        w->installEventFilter(this);
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (previous)
        QWidget::setTabOrder(previous, btn_save);
    // Return moves through the fields (below); the form's window keeps it
    // from every button (`CrudPage`'s keeper).
    if (auto* driver = qobject_cast<W::SearchCombo*>(w(QStringLiteral("driver_id"))))
        if (driver->completer() && driver->completer()->popup())
            driver->completer()->popup()->installEventFilter(this);
}

void BillsPage::_move_on(int from)
{
    for (int i = from + 1; i < _key_order.size(); ++i) {
        QWidget* next = _key_order[i];
        if (next->isEnabled() && next->focusPolicy() != Qt::NoFocus) {
            next->setFocus(Qt::TabFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(next))
                line->selectAll();
            return;
        }
    }
    on_save();
}

bool BillsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return CrudPage::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return CrudPage::eventFilter(watched, event);
    auto* driver = qobject_cast<W::SearchCombo*>(w(QStringLiteral("driver_id")));
    QWidget* driver_line = driver;
    // Return in the driver's completion list takes the highlighted entry: the
    // one the clerk moved to, else the first offered (drawn highlighted, and
    // among those that begin with the typed text), then moves on.
    if (driver && driver->completer() && watched == driver->completer()->popup()) {
        QCompleter* c = driver->completer();
        QAbstractItemView* offered = c->popup();
        if (!offered->currentIndex().isValid()) {
            // A name typed in full is a choice too, though longer names contain it.
            if (c->completionCount() > 0 && driver->current_data().isNull())
                offered->setCurrentIndex(c->completionModel()->index(0, 0));
            else if (driver->current_data().isNull())
                return true;
        }
        const int at = int(_key_order.indexOf(driver_line));
        QTimer::singleShot(0, this, [this, at] { _move_on(at); });
        return false;
    }
    const int at = int(_key_order.indexOf(qobject_cast<QWidget*>(watched)));
    if (at < 0)
        return CrudPage::eventFilter(watched, event);
    if (qobject_cast<QPlainTextEdit*>(watched) && (key->modifiers() & Qt::ShiftModifier))
        return false;  // Shift+Return breaks a line in the address and notes
    if (watched == driver_line && driver->current_data().isNull()) {
        // A typed piece of a name takes the driver it matches when it matches
        // one alone; a piece several drivers share opens their list instead.
        QCompleter* c = driver->completer();
        if (c && !driver->lineEdit()->text().isEmpty()) {
            c->setCompletionPrefix(driver->lineEdit()->text());
            if (c->completionCount() > 1) {
                c->complete();
                return true;
            }
            if (c->completionCount() == 1) {
                const QString picked = c->completionModel()->index(0, 0).data(Qt::DisplayRole).toString();
                const int i = driver->findText(picked, Qt::MatchExactly);
                if (i >= 0)
                    driver->setCurrentIndex(i);
                driver->lineEdit()->setText(picked);
            }
            if (c->popup())
                c->popup()->hide();
        }
    }
    _move_on(at);
    return true;
}

}  // namespace app::ui::pages::drivers
