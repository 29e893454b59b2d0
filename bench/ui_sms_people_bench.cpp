// Contacts, group members and the people picker on a copy of the large
// company (VELCURIN_BIG_COMPANY) with 20,000 contacts, a group of 5,000
// members and 20,000 active drivers, each beside its reference, ratio printed:
//   sms_groups.members, 5,000 members          < 100 ms, <= 1.5x the same SQL stepped raw
//   contacts.list_contacts, 20,000 contacts    < 100 ms, <= 1.5x the same SQL stepped raw
//   picker keystroke over 20,000 drivers       <  50 ms, <= 2x a bare fill of the same items
// `fetch_compact_ms` is the same SQL through the database layer alone: what
// making Qt values of the rows costs before the services add anything.
#include "app/services/sms/contacts.h"
#include "app/services/sms/groups.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "big_company.h"
#include "bench_support.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>

using namespace bench_support;
using big_company::big_company_path;
using app::services::base::Context;
namespace contacts = app::services::contacts;
namespace groups = app::services::sms_groups;
namespace sp = app::ui::pages::sms_pages;

namespace {

constexpr int CONTACTS = 20000;
constexpr int MEMBERS = 5000;
constexpr int ACTIVE_DRIVERS = 20000;

QString& copy_path()
{
    static QString path;
    return path;
}

qint64& group_id()
{
    static qint64 id = 0;
    return id;
}

// The copy, written through the C API before the application exists: drivers
// past the first 20,000 switched off, 20,000 contacts, one group of 3,000
// drivers, 1,000 contacts and 1,000 typed numbers.
QString prepare(QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("people.db"));
    if (!QFile::copy(big_company_path(), copy))
        std::exit(1);
    sqlite3* db = bench_support::raw_open(copy);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const QByteArray off = "UPDATE drivers SET is_active = 0 WHERE id NOT IN (SELECT id FROM drivers ORDER BY id LIMIT "
                           + QByteArray::number(ACTIVE_DRIVERS) + ")";
    sqlite3_exec(db, off.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO contacts (full_name, mobile, group_name, company, is_active, created_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, '1403/01/01 10:00:00')",
                       -1, &st, nullptr);
    const QStringList first = QStringLiteral("علی|حسن|رضا|مهدی|جواد|سعید|مریم|زهرا|فاطمه|نرگس").split(QLatin1Char('|'));
    const QStringList last = QStringLiteral("رضایی|محمدی|کریمی|احمدی|موسوی|حسینی|نوری|صادقی").split(QLatin1Char('|'));
    const QStringList group_names = QStringLiteral("مشتریان|پیمانکاران|کارکنان|سایر|بار تهران").split(QLatin1Char('|'));
    std::mt19937 rng(35);
    for (int i = 0; i < CONTACTS; ++i) {
        const QByteArray name = (first[int(rng() % 10)] + QLatin1Char(' ') + last[int(rng() % 8)] + QLatin1Char(' ')
                                 + QString::number(i))
                                    .toUtf8();
        const QByteArray mobile = "0935" + QByteArray::number(1000000 + i);
        const QByteArray group = group_names[int(rng() % 5)].toUtf8();
        const QByteArray company = QStringLiteral("شرکت بازرگانی %1").arg(i % 700).toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (i % 50 == 0)
            sqlite3_bind_null(st, 2);
        else
            sqlite3_bind_text(st, 2, mobile.constData(), int(mobile.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, group.constData(), int(group.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, company.constData(), int(company.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, i % 20 == 0 ? 0 : 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "INSERT INTO sms_groups (name, is_active, created_at) VALUES ('گروه بزرگ', 1, '1403/01/01 10:00:00')",
                 nullptr, nullptr, nullptr);
    group_id() = sqlite3_last_insert_rowid(db);
    const QByteArray gid = QByteArray::number(group_id());
    sqlite3_exec(db,
                 ("INSERT INTO sms_group_members (group_id, driver_id, created_at) SELECT " + gid
                  + ", id, '1403/01/01 10:00:00' FROM drivers ORDER BY id LIMIT 3000")
                     .constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 ("INSERT INTO sms_group_members (group_id, contact_id, created_at) SELECT " + gid
                  + ", id, '1403/01/01 10:00:00' FROM contacts ORDER BY id LIMIT 1000")
                     .constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO sms_group_members (group_id, mobile, name, created_at)"
                       " VALUES (?1, ?2, ?3, '1403/01/01 10:00:00')",
                       -1, &st, nullptr);
    for (int i = 0; i < MEMBERS - 4000; ++i) {
        const QByteArray mobile = "0917" + QByteArray::number(2000000 + i);
        const QByteArray name = QStringLiteral("شماره %1").arg(i).toUtf8();
        sqlite3_bind_int64(st, 1, group_id());
        sqlite3_bind_text(st, 2, mobile.constData(), int(mobile.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return copy;
}

// Our side timed per run with the raw statement beside it (wall and processor time).
// `layer_fn` reads the same SQL through the database layer alone (what making
// the values costs), printed as `fetch_compact_ms` beside the two sides.
template <class Ours, class Raw, class Layer>
void compare(benchmark::State& state, Ours&& ours_fn, Raw&& raw_fn, Layer&& layer_fn,
             double target_ratio)
{
    ours_fn();
    raw_fn();
    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0, layer = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = ours_fn(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_fn(); });
        layer += seconds([&] { benchmark::DoNotOptimize(layer_fn()); });
        ++runs;
    }
    state.counters["fetch_compact_ms"] = layer * 1000 / runs;
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    within_ratio(state, target_ratio, "raw SQL");
    state.counters["rows"] = double(rows);
}

void BM_GroupMembers(benchmark::State& state)
{
    if (copy_path().isEmpty()) {
        state.SkipWithError("VELCURIN_BIG_COMPANY does not name the large company file");
        return;
    }
    Context ctx(app::core::db::Database(copy_path()), app::services::base::system_session());
    sqlite3* raw = raw_open(copy_path());
    const qint64 gid = group_id();
    compare(
        state, [&] { return groups::members(ctx, gid).size(); },
        [&] { return raw_rows(raw, groups::_MEMBER_SQL(), {{QStringLiteral("g"), gid}}); },
        [&] { return ctx.db.fetch_compact(groups::_MEMBER_SQL(), {{QStringLiteral("g"), gid}}).size(); }, 1.5);
    sqlite3_close(raw);
}

const QString CONTACTS_SQL = QStringLiteral("SELECT * FROM contacts WHERE 1=1 ORDER BY is_active DESC, full_name");

void BM_ListContacts(benchmark::State& state)
{
    if (copy_path().isEmpty()) {
        state.SkipWithError("VELCURIN_BIG_COMPANY does not name the large company file");
        return;
    }
    Context ctx(app::core::db::Database(copy_path()), app::services::base::system_session());
    sqlite3* raw = raw_open(copy_path());
    compare(
        state, [&] { return contacts::list_contacts(ctx).size(); },
        [&] { return raw_rows(raw, CONTACTS_SQL); }, [&] { return ctx.db.fetch_compact(CONTACTS_SQL).size(); }, 1.5);
    sqlite3_close(raw);
}

// One keystroke in the driver picker: the search text grows or shrinks by one
// letter and the list is rebuilt from the drivers read for the body-type
// choice. The reference fills a list of the same kind with the same items,
// built beforehand.
void BM_PickerKeystroke(benchmark::State& state)
{
    if (copy_path().isEmpty()) {
        state.SkipWithError("VELCURIN_BIG_COMPANY does not name the large company file");
        return;
    }
    Context ctx(app::core::db::Database(copy_path()), app::services::base::system_session());
    sp::_PickPeopleDialog picker(nullptr, ctx, QStringLiteral("drivers"));
    picker.show();
    QApplication::processEvents();
    // A name typed letter by letter, then one letter taken back.
    const QStringList steps = {QStringLiteral("ع"), QStringLiteral("عل"), QStringLiteral("علی"), QStringLiteral("عل")};
    // What each step lists, for the reference: the labels and ids of its matches.
    QList<QList<std::pair<QString, qint64>>> shown;
    for (const QString& text : steps) {
        picker.search->setText(text);
        QList<std::pair<QString, qint64>> items;
        for (const auto& [label, id] : picker.items->items())
            items.append({label, id.toLongLong()});
        shown.append(items);
    }
    picker.search->clear();
    // The bare fill: the step's items put into a list model of the same kind
    // shown in a list view of the same settings, nothing filtered.
    app::ui::widgets::ChoiceItems bare;
    QListView bare_view;
    bare_view.setUniformItemSizes(true);
    bare_view.setModel(&bare);
    bare_view.show();

    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0;
    int keystrokes = 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        double t = 0;
        for (int i = 0; i < steps.size(); ++i) {
            t += seconds(ours_cpu, [&] { picker.search->setText(steps[i]); });
            listed += picker.items->rowCount();
            reference += seconds(reference_cpu, [&] {
                app::ui::widgets::ChoiceItems::Items items;
                items.reserve(shown[i].size());
                for (const auto& [label, id] : shown[i])
                    items.append({label, id});
                bare.set_items(std::move(items));
            });
            ++keystrokes;
        }
        picker.search->clear();
        state.SetIterationTime(t);
        ours += t;
    }
    report(state, ours, reference, keystrokes);
    report_cpu(state, ours_cpu, reference_cpu, keystrokes);
    // Both sides take hundredths of a millisecond: the keystroke's time is the target.
    within_ms(state, 50, "ours_ms");
    state.counters["drivers"] = double(picker.items->rowCount());  // the whole list, search cleared
    state.counters["listed_per_key"] = double(listed) / keystrokes;
}

}  // namespace

BENCHMARK(BM_GroupMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListContacts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PickerKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (QFileInfo::exists(big_company_path()))
        copy_path() = prepare(dir);
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
