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
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <future>
#include <tuple>
#include <utility>

namespace app::ui::pages::sms_pages {

namespace catalog = app::services::sms_catalog;
namespace sms = app::services::sms;
namespace W = app::ui::widgets;
using app::services::base::Context;
using app::ui::theme::C;

namespace {

// The tick is stored twice, in `rows` and in the table's own copy of each row; code that changes
// one has to write the other as well, since the summary and the send read `rows` while the user
// sees the table.
const QString K_SEL = QStringLiteral("_sel");
// The row's place in `rows`, so a tick in the table finds its row.
const QString K_AT = QStringLiteral("_at");

// A key the map lacks gives a null value and so reads as false; rows need not carry every flag.
bool flag(const QVariant& v) { return !v.isNull() && v.toBool(); }

// Each of these names serves three ways: between braces in a template's body, as the key of a
// recipient's own value, and as the key of the value asked for in the dialog.
const QString DESTINATION = QStringLiteral("destination");
const QString DATE = QStringLiteral("date");

// A slot the catalog does not list comes back as its own name, so a caption or an error never
// shows a blank.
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
    // The braces belong to the search: for `destination` the body must hold "{destination}", so
    // the bare word in the text does not count.
    const std::optional<catalog::Template> entry = catalog::get(key);
    if (!entry || !entry->body.contains(QLatin1Char('{') + slot + QLatin1Char('}')))
        return false;
    // Recipients without the `valid` flag are passed over, since an empty value on a row that gets
    // no message is no reason to ask. A value of spaces alone counts as empty.
    for (const QVariantMap& r : recipients)
        if (flag(r.value(QStringLiteral("valid"))) && r.value(slot).toString().trimmed().isEmpty())
            return true;
    return false;
}

QString shown_mobile(const W::RowMap& row)
{
    // The cleaned number comes first and the raw entry second, so a number that was not accepted
    // can still be seen in the table.
    for (const QString& key : {QStringLiteral("mobile"), QStringLiteral("raw")}) {
        const QString text = row.value(key).toString();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("— بدون شماره —");
}

// The names the summary gives of the recipients under review.
constexpr int REVIEW_NAMES = 5;
// Rows replaced by a rebuild are freed on a worker from this many.
constexpr qsizetype RELEASE_ASIDE_FROM = 2000;

}  // namespace

// What the summary counts of the rows.
struct _SendCounts {
    // Ticked and valid; a tick on a row that cannot be sent to is not counted here, nor are its
    // parts.
    int selected = 0;
    // Every row that can be sent to, ticked or not: the "of" figure in the summary.
    int valid = 0;
    // Rows that are not valid and neither under review nor blocked. Blocked rows have no counter
    // here; their number comes from the preview's totals.
    int invalid = 0;
    int under_review = 0;
    qint64 parts = 0;
    QStringList review_names;  // the first REVIEW_NAMES, "name (mobile)"
};

namespace {

using Counts = _SendCounts;

// Each row falls into the first class that fits: valid, under review, blocked, then invalid. A row
// both under review and blocked therefore counts as under review.
Counts count_rows(const QList<QVariantMap>& rows)
{
    Counts n;
    for (const QVariantMap& r : rows) {
        const bool ok = flag(r.value(QStringLiteral("valid")));
        if (ok) {
            ++n.valid;
        } else if (flag(r.value(QStringLiteral("under_review")))) {
            // The counter goes up before the comparison, so it runs on past the names: with 7 rows
            // under review it ends at 7 while `review_names` holds the first 5.
            if (++n.under_review <= REVIEW_NAMES) {
                const QString name = r.value(QStringLiteral("name")).toString().trimmed();
                const QString mobile = r.value(QStringLiteral("mobile")).toString();
                n.review_names << (name.isEmpty() ? mobile : name + QStringLiteral(" (") + mobile + QLatin1Char(')'));
            }
        } else if (!flag(r.value(QStringLiteral("blocked")))) {
            ++n.invalid;
        }
        if (ok && flag(r.value(K_SEL))) {
            ++n.selected;
            n.parts += r.value(QStringLiteral("parts")).toLongLong();
        }
    }
    return n;
}

// The preview's rows with their ticks: a typed value rebuilds the texts of
// the same rows (`same`), and the ticks stay as the user left them in `before`.
void tick_rows(QList<QVariantMap>& rows, const QList<QVariantMap>& before, bool same)
{
    // Old and new rows are matched by position alone, so `same` may be true only when `before` has
    // as many rows in the same order; otherwise `before[i]` could be another person's or out of
    // range.
    for (int i = 0; i < rows.size(); ++i) {
        const bool valid = flag(rows[i].value(QStringLiteral("valid")));
        // With `same`, a valid row the user had unticked stays unticked; without it, every valid
        // row starts ticked. A row that is not valid is never ticked.
        rows[i].insert(K_SEL, same ? valid && flag(before[i].value(K_SEL)) : valid);
        rows[i].insert(K_AT, i);
    }
}

}  // namespace

// Everything a rebuild changes on screen, made whole on a worker so that the user-interface thread
// only has to swap it in. `rows`, `shown` and `counts` describe the same ticks and must be renewed
// together.
struct _BuiltPreview {
    QString key;
    QList<QVariantMap> rows;  // with their ticks
    W::Rows shown;            // the same rows as the table takes them
    QVariantMap totals;       // the preview's valid, invalid, blocked, under_review, parts, sample
    _SendCounts counts;
    bool same = false;        // the rows of the text shown before, texts rebuilt
};

namespace {

// One preview of `key` for `recipients`, ticked after `before` (the rows shown
// for `shown_key`); touches no widget, so it runs on a worker.
_BuiltPreview build_preview(Context& ctx, const QString& key, const QList<QVariantMap>& recipients,
                            const QVariantMap& asked, const QString& shown_key, const QList<QVariantMap>& before)
{
    // These two keys alone ask the preview for texts per recipient. The `template` values of the
    // rows may then differ, which `send` looks at when it words its question.
    const bool per_recipient =
        key == QLatin1String("payment_done") || key == QLatin1String("payment_done_with_offset");
    const sms::Preview pv = sms::preview(ctx, key, recipients, asked, per_recipient);
    _BuiltPreview built;
    built.key = key;
    built.totals = QVariantMap{{QStringLiteral("valid"), pv.valid},     {QStringLiteral("invalid"), pv.invalid},
                               {QStringLiteral("blocked"), pv.blocked}, {QStringLiteral("under_review"), pv.under_review},
                               {QStringLiteral("parts"), pv.parts},     {QStringLiteral("sample"), pv.sample}};
    built.rows = pv.rows;
    // A different key means a different text, so the ticks start afresh. The size check also keeps
    // `before[i]` in range in `tick_rows`.
    built.same = key == shown_key && pv.rows.size() == before.size();
    // Ticks come before the two lines below: the table rows are converted from `built.rows` and
    // the counts read the ticks from it.
    tick_rows(built.rows, before, built.same);
    built.shown = app::core::db::from_maps(built.rows);
    built.counts = count_rows(built.rows);
    return built;
}

}  // namespace

QString under_review_text(int count, const QStringList& names)
{
    // The count is filled in before the names are joined on, so a name that happens to contain
    // "%1" is left as it is.
    QString text = QStringLiteral("%1 نفر پاسخی داده‌اند که شاید درخواست لغو باشد و تا بررسی آن در «پاسخ راننده‌ها» "
                                  "پیامک نمی‌گیرند: ")
                       .arg(count)
                   + names.join(QStringLiteral("، "));
    // `names` may be shorter than `count`: 7 people with 5 names end in "and 2 others", while 5
    // with 5 names add nothing.
    if (count > names.size())
        text += QStringLiteral(" و %1 نفر دیگر").arg(count - names.size());
    return text;
}

namespace {

// The line under the text: the ticked and sendable recipients, those without
// a usable number, blocked or under review, and the parts of the ticked ones.
QString summary_text(const Counts& n, int blocked)
{
    // The label shows rich text, so anything typed by people has to be escaped before it goes in;
    // the other parts are numbers and theme colours. Classes with a count of zero are left out.
    QString text = QStringLiteral("گیرندگان: <b>%1</b> نفر از %2 نفر").arg(n.selected).arg(n.valid);
    if (n.invalid != 0)
        text += QStringLiteral(" | <span style='color:%1'>%2 نفر بدون موبایل معتبر</span>").arg(C()[u"danger"]).arg(n.invalid);
    if (blocked != 0)
        text += QStringLiteral(" | <span style='color:%1'>%2 نفر درخواست لغو داده‌اند</span>").arg(C()[u"warning"]).arg(blocked);
    // Both values go in through one `arg` call, which replaces the places in a single pass; with
    // two chained calls, a "%2" inside a name could be taken for a place to fill.
    if (n.under_review != 0)
        text += QStringLiteral(" | <span style='color:%1'>%2</span>")
                    .arg(C()[u"warning"], under_review_text(n.under_review, n.review_names).toHtmlEscaped());
    text += QStringLiteral(" | تعداد پیامک: <b>%1</b>").arg(n.parts);
    return text;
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

    // A service that is not ready does not keep the dialog from opening: the texts can still be
    // read, with a banner giving the reason and the send button disabled.
    const QVariantMap st = sms::status(*ctx);
    const bool ready = st.value(QStringLiteral("ready")).toBool();
    if (!ready) {
        // When the service is enabled, the banner lists what is missing; otherwise it says only
        // that the service is switched off.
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
        // An audience that matches no text is ignored and the whole category stays, rather than
        // leaving the picker empty.
        if (!narrowed.isEmpty())
            items = narrowed;
    }

    lay->addWidget(W::label(QStringLiteral("متن پیامک را انتخاب کنید"), QStringLiteral("FieldLabel")));
    picker = new QComboBox(this);
    // Titles get their category in front only when the list mixes categories. With no items the
    // loop does not run, so `items.first()` is never called on an empty list.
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
    // Caption and box are kept as one widget, so that showing or hiding the question for a text
    // moves both together.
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
    // Recipients that name no text, or one the picker does not offer, have no vote.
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
    // Only a strictly higher count replaces the leader. For recipients naming A, B, B, A, `met` is
    // A, B with 2 votes each, and A stays.
    for (const QString& key : met)
        if (best.isEmpty() || counts.value(key) > counts.value(best))
            best = key;
    // Done before the picker's signal is connected, so this choice starts no preview of its own.
    // Without any vote the picker stays on its first text.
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

    // The tick handler passes on the `_at` value, not the table's row number, so it finds the
    // right entry of `rows` even where the table shows them in another order.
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
    bottom->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    btn_send = W::button(QStringLiteral("ارسال"), QStringLiteral("share"), QStringLiteral("Success"), [this] { send(); });
    btn_send->setEnabled(ready);
    bottom->addWidget(btn_send);
    lay->addLayout(bottom);

    // Each letter would rebuild every recipient's text: the texts follow once typing pauses.
    dest_pause = new QTimer(this);
    dest_pause->setSingleShot(true);
    dest_pause->setInterval(DEST_PAUSE_MS);
    // The timer only follows typing in the destination box. A new text or date rebuilds at once,
    // and that rebuild stops a waiting timer because it already reads the box.
    connect(dest_pause, &QTimer::timeout, this, [this] { refresh_preview(); });
    connect(picker, &QComboBox::currentIndexChanged, this, [this] { refresh_preview(); });
    // `start` on a running timer begins the interval again, so the rebuild comes DEST_PAUSE_MS
    // after the last letter, not after the first.
    connect(ask_destination, &QLineEdit::textChanged, dest_pause, [this](const QString&) { dest_pause->start(); });
    connect(ask_date, &W::DateEdit::changed, this, [this] { refresh_preview(); });
    // The dialog opens with its texts built.
    settle_preview();
    W::fit_dialog(this, 880, 660);
}

// Workers hold a reference to the context, so builds still running are waited for before the
// dialog goes. The counter itself is shared with them and outlives the dialog if need be.
SendSmsDialog::~SendSmsDialog()
{
    if (_running->load() > 0)
        W::wait_veiled(10000);
}

// Empty when the picker has no items; callers then find no catalog entry and build nothing.
QString SendSmsDialog::current_key() const
{
    if (picker->currentIndex() < 0)
        return {};
    return picker->currentData().toString();
}

// An empty key, or one the picker does not offer, leaves the present choice alone. A real change
// goes through the picker's signal and so starts a rebuild.
void SendSmsDialog::choose_text(const QString& key)
{
    const int at = key.isEmpty() ? -1 : picker->findData(key);
    if (at >= 0)
        picker->setCurrentIndex(at);
}

// The answer scans all recipients, so it is kept for each key. That holds only while `recipients`
// stays unchanged: code that alters the list must clear `_asked` too. The pair is destination
// first, then date.
std::pair<bool, bool> SendSmsDialog::_asks(const QString& key) const
{
    auto it = _asked.constFind(key);
    if (it == _asked.cend())
        it = _asked.insert(key, {needs(key, DESTINATION, recipients), needs(key, DATE, recipients)});
    return *it;
}

// Returns the values for the slots the present text asks for. `missing`, if given, must come in
// empty and receives the label of the first unfilled slot; with both empty, that is the
// destination.
QVariantMap SendSmsDialog::asked_values(QString* missing) const
{
    QVariantMap values;
    const QString key = current_key();
    const auto [destination, date] = _asks(key);
    const QList<std::tuple<QString, QString, bool>> asked{{DESTINATION, ask_destination->text().trimmed(), destination},
                                                          {DATE, ask_date->value(), date}};
    // A box that is hidden for this text may still hold a value from an earlier one; it is skipped
    // so that it does not reach the preview.
    for (const auto& [slot, value, asked_for] : asked) {
        if (!asked_for)
            continue;
        if (!value.isEmpty())
            values.insert(slot, value);
        else if (missing && missing->isEmpty())
            *missing = slot_label(slot);
    }
    return values;
}

// Builds in the background: the questions and the fixed text change at once, while the table and
// summary keep the old rows until the result lands. A later call makes this one's result stale.
void SendSmsDialog::refresh_preview()
{
    dest_pause->stop();
    const QString key = current_key();
    const auto [destination, date] = _asks(key);
    ask_destination_row->setVisible(destination);
    ask_date_row->setVisible(date);
    const std::optional<catalog::Template> entry = catalog::get(key);
    if (!entry)
        return;
    body->setText(entry->preview().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    note->setText(entry->note);
    note->setVisible(!entry->note.isEmpty());
    // The ticket tells whether this build is still the newest when it ends; the tick count tells
    // whether the user changed ticks meanwhile.
    const quint64 ticket = _previews.start();
    const quint64 moves = _tick_moves;
    // The copies of the lists are let go on the worker, so the last of them is
    // never freed on this thread.
    ++*_running;
    // The lists are captured as copies because this thread may change `rows` while the worker
    // reads. The context is captured by reference, which is why the destructor waits.
    auto work = [&context = *ctx, key, people = recipients, asked = asked_values(), shown = _shown_key,
                 before = rows, running = _running]() mutable {
        // Lowers the counter on every way out, an exception included. Being declared before the
        // two lists, it is destroyed after them, so the counter drops only once this build has let
        // go of its copies.
        struct Counted {
            std::shared_ptr<std::atomic_int> n;
            ~Counted() { --*n; }
        } counted{running};
        const QList<QVariantMap> everyone = std::exchange(people, {});
        const QList<QVariantMap> shown_rows = std::exchange(before, {});
        return build_preview(context, key, everyone, asked, shown, shown_rows);
    };
    auto done = [this, ticket, moves](std::optional<_BuiltPreview> built) {
        // A newer build has started since, so this result may belong to another text or another
        // value and is dropped; the newer one brings its own.
        if (!_previews.current(ticket))
            return;
        _previews.landed(ticket);
        // Without a result the previous rows stay on show.
        if (built)
            _show(std::move(*built), moves);
    };
    W::run_unveiled(table, std::move(work), std::move(done));
}

// The waiting counterpart of `refresh_preview`, for when the rows must be right on return. Its new
// ticket also makes builds still under way in the background stale, so they cannot overwrite what
// is shown here.
void SendSmsDialog::settle_preview()
{
    dest_pause->stop();
    const quint64 ticket = _previews.start();
    const QString key = current_key();
    const auto [destination, date] = _asks(key);
    ask_destination_row->setVisible(destination);
    ask_date_row->setVisible(date);
    const std::optional<catalog::Template> entry = catalog::get(key);
    if (!entry) {
        // Nothing will be built for this ticket, so it is closed here; left open, it would keep
        // `preview_pending` true.
        _previews.landed(ticket);
        return;
    }
    body->setText(entry->preview().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    note->setText(entry->note);
    note->setVisible(!entry->note.isEmpty());
    // Built on a thread of its own even here, waited for: the rows' memory is
    // then never this thread's, which a later rebuild would pay to tidy away.
    const auto built = W::run_safely(this, [&] {
        // Passing references is sound because `get` blocks until the build ends, so this thread
        // cannot change the members meanwhile. `get` also rethrows what the build threw, inside
        // `run_safely`.
        return std::async(std::launch::async, build_preview, std::ref(*ctx), key, std::cref(recipients),
                          asked_values(), std::cref(_shown_key), std::cref(rows))
            .get();
    });
    // Closed whether or not the build succeeded, since no other result will come for this ticket.
    _previews.landed(ticket);
    if (built)
        _show(*built, _tick_moves);
}

// True from the first letter typed: first the timer is waiting, then a build is under way. Testing
// the builds alone would miss the pause between them.
bool SendSmsDialog::preview_pending() const { return dest_pause->isActive() || _previews.pending(); }

void SendSmsDialog::_show(_BuiltPreview built, quint64 tick_moves)
{
    // The worker ticked its rows after a copy taken at the start. If the count has moved, say from
    // 3 to 4, the ticks are taken again from the present `rows`, and the table rows and counts
    // made from the old ticks are made anew.
    if (tick_moves != _tick_moves) {
        // Ticks given by hand while the texts were built: they stand.
        tick_rows(built.rows, rows, built.same && rows.size() == built.rows.size());
        built.shown = app::core::db::from_maps(built.rows);
        built.counts = count_rows(built.rows);
    }
    // Kept for the blocked count, which later summaries need and `count_rows` does not supply.
    _pv = built.totals;
    // `rows` must still be the old list up to here, as the ticks above are read from it.
    QList<QVariantMap> old = std::exchange(rows, std::move(built.rows));
    // Tens of thousands of maps take longer to free than to show: they go on a worker.
    if (old.size() >= RELEASE_ASIDE_FROM)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old = {}; });
    // Changes together with `rows`: the next build compares its key with this one to decide
    // whether the ticks carry over.
    _shown_key = built.key;
    table->set_rows(std::move(built.shown));
    summary->setText(summary_text(built.counts, _pv->value(QStringLiteral("blocked")).toInt()));
}

void SendSmsDialog::_update_summary()
{
    // Recounts after a tick without a new preview; the blocked number does not depend on ticks and
    // is reused, or is 0 before any preview was shown.
    summary->setText(summary_text(count_rows(rows), _pv ? _pv->value(QStringLiteral("blocked")).toInt() : 0));
}

// `row` is a place in `rows`. The move is counted first, so a build already under way will notice
// on landing that its ticks are out of date.
void SendSmsDialog::toggle_select(int row, bool value)
{
    ++_tick_moves;
    if (row >= 0 && row < rows.size()) {
        rows[row].insert(K_SEL, value);
        // The table may hold its rows in another order, so the copy to change is searched for by
        // its `_at` value.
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
    ++_tick_moves;
    // Selecting all still leaves out rows that are not valid; clearing unticks every row.
    for (QVariantMap& r : rows)
        r.insert(K_SEL, value && flag(r.value(QStringLiteral("valid"))));
    // The ticks are then copied from `rows` rather than worked out again, so the table cannot
    // disagree with what will be sent.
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

// Order matters: settle the texts, check the asked values, gather the ticked rows, ask, and only
// then hand over. Every refusal returns with the dialog still open.
void SendSmsDialog::send()
{
    // What is sent is what the box and the picker say now.
    if (preview_pending())
        settle_preview();
    QString missing;
    // Only `missing` is of use here; the values themselves are already in the texts of `rows`.
    asked_values(&missing);
    if (!missing.isEmpty()) {
        W::error(this, QStringLiteral("برای این متن «%1» را وارد کنید.").arg(missing));
        return;
    }
    QList<QVariantMap> chosen;
    QStringList templates;
    for (const QVariantMap& r : rows) {
        // Validity is tested again beside the tick, so a tick alone never sends a row out.
        if (!flag(r.value(K_SEL)) || !flag(r.value(QStringLiteral("valid"))))
            continue;
        // Works on a copy, as `rows` needs its `_at` for further ticking if the send does not go
        // ahead.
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
    // The distinct `template` values of the chosen rows decide the wording: with two or more,
    // naming the picker's one text would mislead, so the question says that each driver gets their
    // own.
    const QString question =
        templates.size() > 1
            ? QStringLiteral("%1 پیامک ارسال شود؟ هر راننده متن مخصوص خودش را می‌گیرد (با ریز کسر بدهی یا کوتاه).")
                  .arg(chosen.size())
            : QStringLiteral("%1 پیامک با متن «%2» ارسال شود؟").arg(chosen.size()).arg(picker->currentText());
    if (!W::confirm(this, question))
        return;
    last_result = send_rows(this, *ctx, chosen, kind, run_options);
    // No result means no batch ran, and the dialog stays open for another try. Any batch that ran
    // closes it, even one stopped or with failures; `last_result` holds the details.
    if (last_result)
        accept();
}

}  // namespace app::ui::pages::sms_pages
