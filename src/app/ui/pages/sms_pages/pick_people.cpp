/*
 * Lets the user tick people in a searchable list and hands back their ids in `picked`. In driver
 * mode `_fetch_drivers` reads the drivers for one choice of body types, and later searches run in
 * memory through `_matches`; in contact mode each `reload` asks the contacts service. Either way
 * `reload` builds the rows in `_build` and `_build_ok`, passes them to `PeopleItems` and updates
 * the count line. `PeopleItems` holds the ticks per row, so they last only as long as the current
 * list: a new search or body type clears them.
 */
#include "app/ui/pages/sms_pages/pick_people.h"

#include "app/services/drivers/drivers.h"
#include "app/services/sms/contacts.h"
#include "app/services/sms/recipients.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/table_model.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace sms = app::services::sms;
namespace contacts = app::services::contacts;
using app::services::base::text_of;
using app::ui::theme::C;

// ---- the tickable list

void PeopleItems::set_people(Items items, std::vector<char> ok)
{
    // `_ok` and `_ticks` run parallel to the items by row. A short `ok` is padded with 0, so a row
    // without a flag counts as having no usable number, and surplus flags are cut off.
    ok.resize(std::size_t(items.size()), 0);
    _ok = std::move(ok);
    _ticks.assign(_ok.size(), 0);
    // Remembered before the reset so that the signal goes out only when ticks were really lost,
    // and only after the new items are in place, when a listener can already read the new row
    // count. A caller that replaces an unticked list gets no signal and has to refresh its own
    // count.
    const bool had_ticks = _ticked != 0;
    _ticked = 0;
    set_items(std::move(items));
    if (had_ticks)
        emit ticks_changed(0);
}

void PeopleItems::set_all(bool state)
{
    // With no rows the range below would end at row -1.
    if (_ticks.empty())
        return;
    // Rows flagged as not ok are ticked as well; the flag affects only their colour.
    std::fill(_ticks.begin(), _ticks.end(), char(state));
    _ticked = state ? int(_ticks.size()) : 0;
    emit dataChanged(index(0), index(int(_ticks.size()) - 1), {Qt::CheckStateRole});
    emit ticks_changed(_ticked);
}

QList<qint64> PeopleItems::ticked_ids() const
{
    // Ids come out in list order, not in the order of ticking.
    QList<qint64> ids;
    ids.reserve(_ticked);
    for (int row = 0; row < int(_ticks.size()); ++row) {
        if (_ticks[std::size_t(row)])
            ids.append(items().at(row).second.toLongLong());
    }
    return ids;
}

Qt::ItemFlags PeopleItems::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are tickable but not selectable, which matches the view's `NoSelection`. Rows without a
    // usable number get the same flags and can be ticked.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

QVariant PeopleItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_ticks.size()))
        return ChoiceItems::data(index, role);
    if (role == Qt::CheckStateRole)
        return _ticks[std::size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ForegroundRole && !_ok[std::size_t(index.row())])
        return QBrush(QColor(C()[u"danger"]));
    return ChoiceItems::data(index, role);
}

bool PeopleItems::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= int(_ticks.size()))
        return false;
    // Anything other than `Qt::Checked`, a partial check included, counts as unticked.
    const char state = value.toInt() == Qt::Checked ? 1 : 0;
    char& tick = _ticks[std::size_t(index.row())];
    // An unchanged state is accepted without signals. Going on would move `_ticked` a second time
    // for the same row and break its match with the number of set entries in `_ticks`.
    if (tick == state)
        return true;
    tick = state;
    _ticked += state ? 1 : -1;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ticks_changed(_ticked);
    return true;
}

// ---- the dialog

namespace {

void add_part(QStringList& parts, const QVariant& value)
{
    // Empty values are skipped so that the joined label has no doubled separators.
    const QString text = text_of(value);
    if (!text.isEmpty())
        parts.append(text);
}

}  // namespace

QString _PickPeopleDialog::driver_label(const QVariant& name, const QVariant& plate, const QVariant& mobile,
                                        const QVariant& body_type)
{
    QStringList parts;
    add_part(parts, name);
    add_part(parts, plate);
    // The mobile keeps its place even when empty: a driver with a name and body type but no plate
    // or mobile reads name, `NO_MOBILE`, body type.
    parts.append(text_of(mobile).isEmpty() ? NO_MOBILE : text_of(mobile));
    add_part(parts, body_type);
    return parts.join(SEPARATOR);
}

QString _PickPeopleDialog::contact_label(const QVariant& name, const QVariant& mobile, const QVariant& group)
{
    QStringList parts;
    add_part(parts, name);
    parts.append(text_of(mobile).isEmpty() ? NO_MOBILE : text_of(mobile));
    add_part(parts, group);
    return parts.join(SEPARATOR);
}

_PickPeopleDialog::_PickPeopleDialog(QWidget* parent, app::services::base::Context& context, const QString& kind_)
    : QDialog(parent), ctx(context), kind(kind_)
{
    setWindowTitle(driver_mode() ? QStringLiteral("افزودن راننده") : QStringLiteral("افزودن مخاطب"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    resize(620, 620);

    auto* lay = new QVBoxLayout(this);
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("جستجو بر اساس نام، پلاک یا موبایل..."));
    search->setClearButtonEnabled(true);
    lay->addWidget(search);

    // `body` is created in driver mode only, so later uses outside the driver read test it for
    // null.
    if (driver_mode()) {
        auto* row = new QHBoxLayout;
        row->addWidget(W::label(QStringLiteral("نوع بارگیر"), QStringLiteral("FieldLabel")));
        // The options arrive with the first driver read.
        body = new W::MultiSelect(QStringList(), QStringLiteral("همه نوع بارگیر"));
        row->addWidget(body, 1);
        lay->addLayout(row);
    }

    items = new PeopleItems(this);
    list = new QListView;
    list->setModel(items);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setUniformItemSizes(true);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(200);
    lay->addWidget(list, 1);

    count_line = W::label(QString(), QStringLiteral("Muted"));
    lay->addWidget(count_line);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                                 [this] { _all(true); }));
    buttons->addWidget(W::button(QStringLiteral("هیچ‌کدام"), QStringLiteral("close"), QStringLiteral("Ghost"),
                                 [this] { _all(false); }));
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    auto* add = W::button(QStringLiteral("افزودن"), QStringLiteral("plus"), QStringLiteral("Primary"),
                          [this] { accept_picked(); });
    buttons->addWidget(add);
    lay->addLayout(buttons);

    // Connected before the first `reload`, which needs the search box, the model and the count
    // line to exist already.
    connect(items, &PeopleItems::ticks_changed, this, [this] { _show_count(); });
    connect(search, &QLineEdit::textChanged, this, [this] { reload(); });
    if (body)
        connect(body, &W::MultiSelect::changed, this, [this] { reload(); });

    reload();
    W::fit_dialog(this);
    search->setFocus();
}

namespace {

// What one driver read of the picker brings back.
template <class Person>
struct DriverRead {
    // Stays false when the options were not asked for or their read threw; `_options_read` then
    // remains unset and the next driver read tries again.
    bool with_options = false;
    QStringList options;
    std::vector<Person> people;
    // The labels one after another, each closed by a line break, so one scan searches them all.
    QString haystack;
    // The offset in `haystack` where each label begins, plus one closing entry for its end, so it
    // is one longer than `people`.
    std::vector<int> starts;
};

}  // namespace

void _PickPeopleDialog::_fetch_drivers(const QStringList& chosen)
{
    using Read = DriverRead<Person>;
    // The ticket marks this read as the latest; an answer carrying an older ticket is dropped when
    // it lands.
    const quint64 ticket = _reads.start();
    // Lets `reload` see that a read for this choice is already under way.
    _reading_body = chosen;
    // The work gets copies of the choice and the flag and touches no dialog member; only the
    // context is shared by reference, so it must outlive the read.
    auto work = [&context = ctx, chosen, with_options = !_options_read] {
        Read got;
        if (with_options) {
            try {
                got.options = app::services::drivers::body_types(context);
                got.with_options = true;
            } catch (const std::exception&) {
                got.options.clear();  // the driver read below reports what is wrong
            }
        }
        sms::FleetFilter filter;
        for (const QString& name : chosen)
            filter.body.append(name);
        const sms::DriverRows rows = sms::filter_drivers(context, filter);
        got.people.reserve(std::size_t(rows.size()));
        for (const auto& row : rows) {
            got.people.push_back({driver_label(row.value(QStringLiteral("name")), row.value(QStringLiteral("plate")),
                                               row.value(QStringLiteral("mobile")),
                                               row.value(QStringLiteral("body_type"))),
                                  row.value(QStringLiteral("id")).toLongLong(),
                                  W::is_set(row.value(QStringLiteral("valid")))});
        }
        got.starts.reserve(got.people.size() + 1);
        // Labels "AB" and "CDE" give the haystack "AB\nCDE\n" and, with the closing entry, the
        // starts 0, 3 and 7.
        for (const Person& person : got.people) {
            got.starts.push_back(int(got.haystack.size()));
            got.haystack += person.label;
            got.haystack += QLatin1Char('\n');
        }
        got.starts.push_back(int(got.haystack.size()));
        return got;
    };
    W::run_veiled(list, QStringLiteral("در حال بارگذاری..."), std::move(work),
                  [this, ticket, chosen](std::optional<Read> got) {
                      if (!_reads.current(ticket))
                          return;
                      _reads.landed(ticket);
                      if (!got) {
                          // The error was shown; nothing is listed.
                          failed = true;
                          items->set_people({}, {});
                          _show_count();
                          // Closes the dialog only if it is already on screen.
                          if (isVisible())
                              reject();
                          return;
                      }
                      if (got->with_options) {
                          // Without the blocker, a change signal from filling the options would
                          // call `reload` before the new drivers are stored.
                          const QSignalBlocker quiet(body);
                          body->set_options(got->options);
                          _options_read = true;
                      }
                      _drivers = std::move(got->people);
                      _haystack = std::move(got->haystack);
                      _starts = std::move(got->starts);
                      // The remembered matches are indexes into the old `_drivers` and mean
                      // nothing for the new list.
                      _last_valid = false;
                      _drivers_body = chosen;
                      _drivers_read = true;
                      // Applies the search text as it stands now, which may have been typed while
                      // the read was running.
                      reload();
                  });
}

std::vector<int> _PickPeopleDialog::_matches(const QString& query)
{
    // Returns ascending indexes into `_drivers`. The query must not be empty; `reload` handles
    // that case itself by listing everyone.
    std::vector<int> out;
    // A label containing the new query also contains any part of it, so going from "12" to "123"
    // only filters the last matches. Going from "12" to "2" can bring in new labels and scans
    // everything again.
    if (_last_valid && query.contains(_last_query)) {
        // Typing on narrows the last result.
        out.reserve(_last_matches.size());
        for (const int i : _last_matches) {
            if (_drivers[std::size_t(i)].label.contains(query))
                out.push_back(i);
        }
    } else {
        // A label holds no line break, so a match never spans two labels.
        const QStringView all(_haystack);
        qsizetype from = 0;
        while (true) {
            const qsizetype at = all.indexOf(query, from);
            if (at < 0)
                break;
            // Finds the first start beyond the match; the label before it holds the match. With
            // starts 0, 3 and 7, a hit at 4 finds 7 at position 2, which gives label 1. The
            // closing entry guarantees that a hit in the last label finds one too.
            const auto next = std::upper_bound(_starts.begin(), _starts.end(), int(at));
            out.push_back(int(next - _starts.begin()) - 1);
            // Jumping to the next label lists a person once, however often the query occurs in the
            // label.
            from = *next;
        }
    }
    _last_query = query;
    _last_matches = out;
    _last_valid = true;
    return out;
}

void _PickPeopleDialog::reload()
{
    const QString query = search->text().trimmed();
    _build.clear();
    _build_ok.clear();
    failed = false;
    try {
        if (driver_mode()) {
            const QStringList chosen = body ? body->values() : QStringList();
            // Stored drivers serve only the body types they were read for. While a read is
            // pending, nothing is added here and the list is shown empty; typing in the search
            // meanwhile does not start a second read for the same choice.
            if (!_drivers_read || _drivers_body != chosen) {
                // The list is filled when the read lands; one read per choice.
                if (!_reads.pending() || _reading_body != chosen)
                    _fetch_drivers(chosen);
            } else if (query.isEmpty()) {
                _build.reserve(qsizetype(_drivers.size()));
                _build_ok.reserve(_drivers.size());
                for (const Person& person : _drivers)
                    _add(person.label, person.id, person.ok);
            } else {
                const std::vector<int> found = _matches(query);
                _build.reserve(qsizetype(found.size()));
                _build_ok.reserve(found.size());
                for (const int i : found) {
                    const Person& person = _drivers[std::size_t(i)];
                    _add(person.label, person.id, person.ok);
                }
            }
        } else {
            // The search is left to the service here, and a contact counts as ok as soon as it has
            // a mobile at all.
            for (const auto& row : contacts::list_contacts(ctx, query)) {
                const QVariant mobile = row.value(QStringLiteral("mobile"));
                _add(contact_label(row.value(QStringLiteral("full_name")), mobile, row.value(QStringLiteral("group_name"))),
                     row.value(QStringLiteral("id")).toLongLong(), !text_of(mobile).isEmpty());
            }
        }
    } catch (const app::services::base::ServiceError& failure) {
        // Drops rows added before the failure, so a partial list is not shown.
        _build.clear();
        _build_ok.clear();
        failed = true;
        W::_show_service_error(this, failure);
    } catch (const std::exception& failure) {
        _build.clear();
        _build_ok.clear();
        failed = true;
        W::_show_unexpected(this, failure);
    }
    items->set_people(std::move(_build), std::move(_build_ok));
    // Both members were moved from; this puts them back into a known empty state.
    _build = {};
    _build_ok = {};
    // Needed even after `set_people`, which signals only when ticks were lost.
    _show_count();
}

void _PickPeopleDialog::_add(const QString& text, qint64 rid, bool ok)
{
    // The suffix goes on the displayed text only. The stored driver labels lack it, so a driver
    // search does not match it.
    _build.append({ok ? text : text + NO_NUMBER_SUFFIX, rid});
    _build_ok.push_back(ok ? 1 : 0);
}

// Reaches only the rows now listed, so during a search it ticks just the matches.
void _PickPeopleDialog::_all(bool state) { items->set_all(state); }

void _PickPeopleDialog::accept_picked()
{
    // With nothing ticked the dialog stays open. Ticked rows without a usable number are included
    // in the ids.
    picked = items->ticked_ids();
    if (picked.isEmpty()) {
        W::error(this, NOBODY_TEXT);
        return;
    }
    accept();
}

void _PickPeopleDialog::_show_count()
{
    count_line->setText(QString::number(items->rowCount()) + QStringLiteral(" نفر در فهرست، ")
                        + QString::number(items->ticked_count()) + QStringLiteral(" نفر انتخاب شده"));
}

}  // namespace app::ui::pages::sms_pages
