// The send dialog: the picked fixed text, each recipient's final text, ticks,
// and the hand-off to `send_rows`.
#include "app/ui/pages/sms_pages/send_dialog.h"

#include "app/services/base/base.h"
#include "app/services/sms/preview.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/send.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::sms_pages {

namespace catalog = app::services::sms_catalog;
namespace sms = app::services::sms;
namespace W = app::ui::widgets;
using app::services::base::Context;
using app::ui::theme::C;

namespace {

const QString K_SEL = QStringLiteral("_sel");
// The row's place in `rows`, so a tick in the table finds its row.
const QString K_AT = QStringLiteral("_at");

bool flag(const QVariant& v) { return !v.isNull() && v.toBool(); }

const QString DESTINATION = QStringLiteral("destination");
const QString DATE = QStringLiteral("date");

QString slot_label(const QString& slot)
{
    for (const auto& [name, label] : catalog::SLOTS())
        if (name == slot)
            return label;
    return slot;
}

// Whether the text of `key` holds the slot and a sendable recipient leaves it
// empty: one value then serves the whole send (a load's destination, the day
// the office is closed), where the builder would leave a gap or put today.
bool needs(const QString& key, const QString& slot, const QList<QVariantMap>& recipients)
{
    const std::optional<catalog::Template> entry = catalog::get(key);
    if (!entry || !entry->body.contains(QLatin1Char('{') + slot + QLatin1Char('}')))
        return false;
    for (const QVariantMap& r : recipients)
        if (flag(r.value(QStringLiteral("valid"))) && r.value(slot).toString().trimmed().isEmpty())
            return true;
    return false;
}

QString shown_mobile(const W::RowMap& row)
{
    for (const QString& key : {QStringLiteral("mobile"), QStringLiteral("raw")}) {
        const QString text = row.value(key).toString();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("— بدون شماره —");
}

}  // namespace

SendSmsDialog::SendSmsDialog(QWidget* parent, Context& context, QList<QVariantMap> recipients_, const QString& category,
                             const QString& kind_, const QString& title, const QString& audience)
    : QDialog(parent), W::ContextHolder(&context), kind(kind_), recipients(std::move(recipients_))
{
    setWindowTitle(title);
    setLayoutDirection(Qt::RightToLeft);
    resize(880, 660);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);

    const QVariantMap st = sms::status(*ctx);
    const bool ready = st.value(QStringLiteral("ready")).toBool();
    if (!ready) {
        const QString reason = st.value(QStringLiteral("enabled")).toBool()
                                   ? st.value(QStringLiteral("missing")).toStringList().join(QStringLiteral("، "))
                                   : QStringLiteral("غیرفعال است");
        lay->addWidget(new W::Banner(QStringLiteral("سامانه پیامک آماده نیست: ") + reason
                                     + QStringLiteral(" — از «پیامک ← تنظیمات» کامل کنید.")));
    }

    items = catalog::for_category(category);
    if (!audience.isEmpty()) {
        QList<catalog::Template> narrowed;
        for (const catalog::Template& t : items)
            if (t.audience == audience)
                narrowed.append(t);
        if (!narrowed.isEmpty())
            items = narrowed;
    }

    lay->addWidget(W::label(QStringLiteral("متن پیامک را انتخاب کنید"), QStringLiteral("FieldLabel")));
    picker = new QComboBox(this);
    bool one_category = true;
    for (const catalog::Template& t : items)
        one_category = one_category && t.category == items.first().category;
    for (const catalog::Template& t : items) {
        const QString text = one_category ? t.title : catalog::category_title(t.category) + QStringLiteral(" — ") + t.title;
        picker->addItem(text, t.key);
    }
    picker->setMinimumHeight(36);
    lay->addWidget(picker);

    ask_destination = new QLineEdit(this);
    ask_destination->setObjectName(QStringLiteral("ask_destination"));
    ask_destination->setMaxLength(30);
    ask_destination->setMinimumWidth(200);
    ask_destination_row =
        W::with_caption(W::label(slot_label(DESTINATION), QStringLiteral("FieldLabel")), ask_destination);
    ask_date = new W::DateEdit(QString(), this, true);
    ask_date->setObjectName(QStringLiteral("ask_date"));
    ask_date_row = W::with_caption(W::label(slot_label(DATE), QStringLiteral("FieldLabel")), ask_date);
    auto* asks = new QHBoxLayout;
    asks->setSpacing(16);
    asks->addWidget(ask_destination_row);
    asks->addWidget(ask_date_row);
    asks->addStretch(1);
    lay->addLayout(asks);

    // The text most recipients name for themselves; ties go to the first met.
    QStringList keys;
    for (const catalog::Template& t : items)
        keys << t.key;
    QHash<QString, int> counts;
    QStringList met;
    for (const QVariantMap& r : recipients) {
        const QVariant own = r.value(QStringLiteral("template"));
        const QString key = own.isNull() ? QString() : own.toString().trimmed();
        if (!keys.contains(key))
            continue;
        if (!counts.contains(key))
            met << key;
        ++counts[key];
    }
    QString best;
    for (const QString& key : met)
        if (best.isEmpty() || counts.value(key) > counts.value(best))
            best = key;
    if (!best.isEmpty())
        picker->setCurrentIndex(int(keys.indexOf(best)));

    body = W::label({}, QStringLiteral("CardHint"), true);
    body->setTextFormat(Qt::RichText);
    body->setStyleSheet(QStringLiteral("background:") + C()[u"surface2"] + QStringLiteral(";border:1px solid ")
                        + C()[u"border"] + QStringLiteral(";border-radius:10px;padding:12px;"));
    lay->addWidget(body);
    note = W::label({}, QStringLiteral("CardHint"), true);
    lay->addWidget(note);
    summary = W::label({}, QStringLiteral("CardHint"), true);
    summary->setTextFormat(Qt::RichText);
    lay->addWidget(summary);

    W::Columns columns{
        W::Column{.key = K_SEL, .title = QStringLiteral("انتخاب"), .kind = QStringLiteral("check"), .width = 52,
                  .on_toggle = [this](W::RowMap& r, bool v) { toggle_select(r.value(K_AT).toInt(), v); },
                  .check_color = C()[u"primary"]},
        W::Column{.key = QStringLiteral("name"), .title = QStringLiteral("گیرنده"), .width = 150},
        W::Column{.key = QStringLiteral("mobile"), .title = QStringLiteral("موبایل"), .width = 115,
                  .fmt = [](const W::RowMap& r) -> QVariant { return shown_mobile(r); },
                  .color = [](const W::RowMap& r) {
                      return flag(r.value(QStringLiteral("valid"))) ? QString() : C()[u"danger"];
                  },
                  .align = QStringLiteral("center"), .latin = true},
        W::Column{.key = QStringLiteral("plate"), .title = QStringLiteral("پلاک"), .width = 115},
        W::Column{.key = QStringLiteral("debt"), .title = QStringLiteral("مانده بدهی"), .kind = QStringLiteral("money"),
                  .width = 105},
        W::Column{.key = QStringLiteral("text"), .title = QStringLiteral("متن نهایی"), .width = 330},
        W::Column{.key = QStringLiteral("parts"), .title = QStringLiteral("تعداد پیامک"), .width = 85,
                  .align = QStringLiteral("center")},
    };
    table = new W::DataTable(columns, this, QStringLiteral("text"));
    lay->addWidget(table, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(W::label(QStringLiteral("متن‌ها ثابت‌اند و قابل تغییر نیستند."), QStringLiteral("CardHint")));
    bottom->addWidget(W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                                [this] { _set_all(true); }));
    bottom->addWidget(W::button(QStringLiteral("لغو انتخاب"), QStringLiteral("close"), QStringLiteral("Ghost"),
                                [this] { _set_all(false); }));
    bottom->addStretch(1);
    QPushButton* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    bottom->addWidget(cancel);
    btn_send = W::button(QStringLiteral("ارسال"), QStringLiteral("share"), QStringLiteral("Success"), [this] { send(); });
    btn_send->setEnabled(ready);
    bottom->addWidget(btn_send);
    lay->addLayout(bottom);
    // Return never sends: sending always goes through the button and its question.
    W::make_default(btn_send, {cancel});
    btn_send->setAutoDefault(false);
    btn_send->setDefault(false);

    connect(picker, &QComboBox::currentIndexChanged, this, [this] { refresh_preview(); });
    connect(ask_destination, &QLineEdit::textChanged, this, [this] { refresh_preview(); });
    connect(ask_date, &W::DateEdit::changed, this, [this] { refresh_preview(); });
    refresh_preview();
    W::fit_dialog(this, 880, 660);
}

QString SendSmsDialog::current_key() const
{
    if (picker->currentIndex() < 0)
        return {};
    return picker->currentData().toString();
}

void SendSmsDialog::choose_text(const QString& key)
{
    const int at = key.isEmpty() ? -1 : picker->findData(key);
    if (at >= 0)
        picker->setCurrentIndex(at);
}

QVariantMap SendSmsDialog::asked_values(QString* missing) const
{
    QVariantMap values;
    const QString key = current_key();
    const QList<std::pair<QString, QString>> asked{{DESTINATION, ask_destination->text().trimmed()},
                                                   {DATE, ask_date->value()}};
    for (const auto& [slot, value] : asked) {
        if (!needs(key, slot, recipients))
            continue;
        if (!value.isEmpty())
            values.insert(slot, value);
        else if (missing && missing->isEmpty())
            *missing = slot_label(slot);
    }
    return values;
}

void SendSmsDialog::refresh_preview()
{
    const QString key = current_key();
    ask_destination_row->setVisible(needs(key, DESTINATION, recipients));
    ask_date_row->setVisible(needs(key, DATE, recipients));
    const std::optional<catalog::Template> entry = catalog::get(key);
    if (!entry)
        return;
    body->setText(entry->preview().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    note->setText(entry->note);
    note->setVisible(!entry->note.isEmpty());
    const bool per_recipient =
        key == QLatin1String("payment_done") || key == QLatin1String("payment_done_with_offset");
    const sms::Preview pv = sms::preview(*ctx, key, recipients, asked_values(), per_recipient);
    _pv = QVariantMap{{QStringLiteral("valid"), pv.valid},
                      {QStringLiteral("invalid"), pv.invalid},
                      {QStringLiteral("blocked"), pv.blocked},
                      {QStringLiteral("parts"), pv.parts},
                      {QStringLiteral("sample"), pv.sample}};
    // A typed value rebuilds the texts of the same rows: the ticks stay as the user left them.
    const bool same_rows = key == _shown_key && pv.rows.size() == rows.size();
    const QList<QVariantMap> before = rows;
    rows = pv.rows;
    for (int i = 0; i < rows.size(); ++i) {
        const bool valid = flag(rows[i].value(QStringLiteral("valid")));
        rows[i].insert(K_SEL, same_rows ? valid && flag(before[i].value(K_SEL)) : valid);
        rows[i].insert(K_AT, i);
    }
    _shown_key = key;
    table->set_rows(rows);
    _update_summary();
}

void SendSmsDialog::_update_summary()
{
    int selected = 0;
    int valid = 0;
    int invalid = 0;
    qint64 parts = 0;
    for (const QVariantMap& r : rows) {
        const bool ok = flag(r.value(QStringLiteral("valid")));
        if (ok)
            ++valid;
        else if (!flag(r.value(QStringLiteral("blocked"))))
            ++invalid;
        if (ok && flag(r.value(K_SEL))) {
            ++selected;
            parts += r.value(QStringLiteral("parts")).toLongLong();
        }
    }
    const int blocked = _pv ? _pv->value(QStringLiteral("blocked")).toInt() : 0;
    QString text = QStringLiteral("گیرندگان: <b>%1</b> نفر از %2 نفر").arg(selected).arg(valid);
    if (invalid != 0)
        text += QStringLiteral(" | <span style='color:%1'>%2 نفر بدون موبایل معتبر</span>").arg(C()[u"danger"]).arg(invalid);
    if (blocked != 0)
        text += QStringLiteral(" | <span style='color:%1'>%2 نفر درخواست لغو داده‌اند</span>").arg(C()[u"warning"]).arg(blocked);
    text += QStringLiteral(" | تعداد پیامک: <b>%1</b>").arg(parts);
    summary->setText(text);
}

void SendSmsDialog::toggle_select(int row, bool value)
{
    if (row >= 0 && row < rows.size()) {
        rows[row].insert(K_SEL, value);
        for (int i = 0; i < table->model_->rows().size(); ++i) {
            W::RowMap& shown = table->model_->row_ref(i);
            if (shown.value(K_AT).toInt() == row)
                shown.insert(K_SEL, value);
        }
        table->model_->invalidate_keys();
    }
    table->viewport()->update();
    _update_summary();
}

void SendSmsDialog::_set_all(bool value)
{
    for (QVariantMap& r : rows)
        r.insert(K_SEL, value && flag(r.value(QStringLiteral("valid"))));
    for (int i = 0; i < table->model_->rows().size(); ++i) {
        W::RowMap& shown = table->model_->row_ref(i);
        const int at = shown.value(K_AT).toInt();
        if (at >= 0 && at < rows.size())
            shown.insert(K_SEL, rows[at].value(K_SEL));
    }
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_summary();
}

void SendSmsDialog::send()
{
    QString missing;
    asked_values(&missing);
    if (!missing.isEmpty()) {
        W::error(this, QStringLiteral("برای این متن «%1» را وارد کنید.").arg(missing));
        return;
    }
    QList<QVariantMap> chosen;
    QStringList templates;
    for (const QVariantMap& r : rows) {
        if (!flag(r.value(K_SEL)) || !flag(r.value(QStringLiteral("valid"))))
            continue;
        QVariantMap out = r;
        out.remove(K_AT);
        chosen << out;
        const QString t = r.value(QStringLiteral("template")).toString();
        if (!templates.contains(t))
            templates << t;
    }
    if (chosen.isEmpty()) {
        W::error(this, QStringLiteral("هیچ گیرنده‌ای با شماره معتبر در فهرست نیست."));
        return;
    }
    const QString question =
        templates.size() > 1
            ? QStringLiteral("%1 پیامک ارسال شود؟ هر راننده متن مخصوص خودش را می‌گیرد (با ریز کسر بدهی یا کوتاه).")
                  .arg(chosen.size())
            : QStringLiteral("%1 پیامک با متن «%2» ارسال شود؟").arg(chosen.size()).arg(picker->currentText());
    if (!W::confirm(this, question))
        return;
    last_result = send_rows(this, *ctx, chosen, kind, run_options);
    if (last_result)
        accept();
}

}  // namespace app::ui::pages::sms_pages
