// The update schedule and the ready record: when a silent check is due, which
// downloaded file may still be offered, the switch and its right, the status map.

#include "app/config.h"
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/autoupdate/autoupdate.h"
#include "support/company.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <climits>

namespace au = app::services::autoupdate;
using app::services::base::Context;
using testing_support::TestCompany;

namespace {

// The fixed clock and every stamp in the table are set from this one instant, so an age such as
// 14399 seconds is exact and no case depends on how long the test takes to run.
const QDateTime SCHEDULE_NOW(QDate(2024, 5, 20), QTime(15, 30, 0));
// A value no row could mean as an age: zero and negative ages stay usable, and "stamp_in_future"
// does pass -100.
constexpr qint64 NO_STAMP = LLONG_MIN;

// The lambda captures the address by value, because the Backend outlives this call and a captured
// reference would dangle.
au::Backend with_address(const QString& url = QStringLiteral("https://update.example/manifest.json"))
{
    au::Backend fake;
    fake.manifest_url = [url] { return url; };
    return fake;
}

// The rows below fill this by position, so a field added or moved here must be added or moved in
// each row too.
struct DueCase {
    const char* name;
    const char* on;          // nullptr: no row
    // Seconds before SCHEDULE_NOW; a negative number puts the stamp after it.
    qint64 success_ago;      // NO_STAMP: no stamp
    const char* last_check;  // "today", "yesterday" or a literal text
    const char* count;
    qint64 attempt_ago;
    bool address;
    bool due;
};

class AutoupdateDue : public ::testing::TestWithParam<DueCase> {};

// The table holds words, not dates, so the day is worked out inside the running test, after its
// fixed clock is in place.
QString day_text(const char* which)
{
    const QString text = QString::fromUtf8(which);
    // The blanks around this text are deliberate: "no_stamp_checked_today" expects the check not
    // to be due, so the day must be recognised despite them.
    if (text == QLatin1String("today"))
        return QStringLiteral("  ") + app::core::jalali::today() + QStringLiteral(" 09:00:00 ");
    if (text == QLatin1String("yesterday"))
        return app::core::jalali::fmt(app::core::jalali::JalaliDate::today().add_days(-1)) + QStringLiteral(" 09:00:00");
    return text;
}

}  // namespace

// Every rule of `due`, its order and its strict edges.
TEST_P(AutoupdateDue, Table)
{
    const DueCase& c = GetParam();
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    // Set before any row is written, since day_text asks for today's date further down, and kept
    // in scope until `due` has been called.
    app::core::clock::FixedClock clock(SCHEDULE_NOW);
    au::BackendOverride fake(with_address(c.address ? QStringLiteral("https://update.example/manifest.json") : QString()));
    const qint64 now = SCHEDULE_NOW.toSecsSinceEpoch();
    // An absent row and an empty one are different cases: without a row the check is on, while an
    // empty text counts as switched off.
    if (c.on)
        co.db.set_setting(au::ON, QString::fromUtf8(c.on));
    // Without a stamp no row is written at all, whereas the day and the failure count below are
    // written even when empty.
    if (c.success_ago != NO_STAMP)
        co.db.set_setting(au::LAST_CHECK_TS, QString::number(now - c.success_ago));
    co.db.set_setting(au::LAST_CHECK, day_text(c.last_check));
    co.db.set_setting(au::FAIL_COUNT, QString::fromUtf8(c.count));
    if (c.attempt_ago != NO_STAMP)
        co.db.set_setting(au::LAST_ATTEMPT, QString::number(now - c.attempt_ago));
    EXPECT_EQ(au::due(ctx), c.due) << c.name;
}

// The edges are inclusive. After a success the wait is 14400 seconds: 14399 is too early, 14400 is
// due. The failure rows put the success 20000 seconds back, past that wait, so only the last
// attempt decides: two failures wait 300 seconds, three wait 3600. A count of "abc" or "3.5" gets
// the short wait, so "3.5" is not read as three. In "stamp_wins_over_day" the stamp is 18000
// seconds old and the check is due although the day says today. The case names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, AutoupdateDue,
    ::testing::Values(DueCase{"fresh_company", nullptr, NO_STAMP, "", "", NO_STAMP, true, true},
                      DueCase{"no_address", nullptr, NO_STAMP, "", "", NO_STAMP, false, false},
                      DueCase{"switched_off", "0", NO_STAMP, "", "", NO_STAMP, true, false},
                      DueCase{"empty_switch_row", "", NO_STAMP, "", "", NO_STAMP, true, false},
                      DueCase{"success_14399_ago", "1", 14399, "", "", NO_STAMP, true, false},
                      DueCase{"success_14400_ago", "1", 14400, "", "", NO_STAMP, true, true},
                      DueCase{"stamp_wins_over_day", "1", 5 * 3600, "today", "", NO_STAMP, true, true},
                      DueCase{"no_stamp_checked_today", "1", NO_STAMP, "today", "", NO_STAMP, true, false},
                      DueCase{"no_stamp_checked_yesterday", "1", NO_STAMP, "yesterday", "", NO_STAMP, true, true},
                      DueCase{"bad_stamp_reads_day", "1", NO_STAMP, "today", "", NO_STAMP, true, false},
                      DueCase{"stamp_in_future", "1", -100, "", "", NO_STAMP, true, false},
                      DueCase{"two_failures_299", "1", 20000, "", "2", 299, true, false},
                      DueCase{"two_failures_300", "1", 20000, "", "2", 300, true, true},
                      DueCase{"three_failures_3599", "1", 20000, "", "3", 3599, true, false},
                      DueCase{"three_failures_3600", "1", 20000, "", "3", 3600, true, true},
                      DueCase{"letters_count_300", "1", 20000, "", "abc", 300, true, true},
                      DueCase{"fraction_count_299", "1", 20000, "", "3.5", 299, true, false},
                      DueCase{"fraction_count_300", "1", 20000, "", "3.5", 300, true, true}),
    [](const ::testing::TestParamInfo<DueCase>& info) { return std::string(info.param.name); });

namespace {

// What is put on disk for the path that the record names.
enum class Place { Updates, Elsewhere, Folder, Link, Missing };

struct ReadyCase {
    const char* name;
    const char* version;
    Place place;
    bool with_digest;
    bool offered;
    // The opposite of `offered` in every row here; the state that is neither offered nor cleared
    // has its own test, VersionWithoutFileIsLeft.
    bool cleared;
};

class AutoupdateReady : public ::testing::TestWithParam<ReadyCase> {};

}  // namespace

// Only our own regular file in the updates folder, of a newer version, with its
// digest, is offered; any other record is cleared (an empty file key is left).
TEST_P(AutoupdateReady, Table)
{
    const ReadyCase& c = GetParam();
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QString updates = au::updates_dir();
    // The name says 99.0 even in the rows that store an older version, so those are refused for
    // the stored version and not for the file name.
    QString file = updates + QStringLiteral("/velcurin_99.0.deb");
    switch (c.place) {
    case Place::Updates:
        testing_support::write_text(file, "deb");
        break;
    // Same name and content as a good file, and the record points to it; only the folder is wrong.
    case Place::Elsewhere:
        file = co.env.root() + QStringLiteral("/velcurin_99.0.deb");
        testing_support::write_text(file, "deb");
        break;
    case Place::Folder:
        QDir().mkpath(file);
        break;
    // The link has the right folder and name and leads to a regular file, so a check that merely
    // follows links would accept it. The assertion matters: if the link could not be made, the
    // case would pass as a missing file.
    case Place::Link: {
        const QString target = co.env.root() + QStringLiteral("/planted.deb");
        testing_support::write_text(target, "deb");
        ASSERT_TRUE(QFile::link(target, file));
        break;
    }
    case Place::Missing:
        break;
    }
    co.db.set_setting(au::READY_VERSION, QString::fromUtf8(c.version));
    // The path is stored with blanks around it and expected back without them, while the notes
    // must come back with theirs.
    co.db.set_setting(au::READY_FILE, QStringLiteral(" ") + file + QStringLiteral(" "));
    co.db.set_setting(au::READY_NOTES, QStringLiteral("  notes kept as stored "));
    co.db.set_setting(au::READY_AT, QStringLiteral("1403/02/31 10:00:00"));
    if (c.with_digest)
        co.db.set_setting(au::READY_SHA256, QStringLiteral("ab12"));
    const QVariantMap record = au::ready(ctx);
    // A refused record still has all four keys, with empty values. The list is alphabetical
    // because QVariantMap sorts its keys, and the digest is not among them.
    EXPECT_EQ(record.keys(), (QStringList{"at", "file", "notes", "version"}));
    if (c.offered) {
        EXPECT_EQ(record.value(QStringLiteral("version")).toString(), QString::fromUtf8(c.version).trimmed());
        EXPECT_EQ(record.value(QStringLiteral("file")).toString(), file);
        EXPECT_EQ(record.value(QStringLiteral("notes")).toString(), QStringLiteral("  notes kept as stored "));
    } else {
        EXPECT_EQ(record.value(QStringLiteral("version")).toString(), QString());
        EXPECT_EQ(record.value(QStringLiteral("file")).toString(), QString());
    }
    // Read after the call to `ready`, because the clearing is a side effect of that read. An
    // absent row and an empty one both count as cleared here.
    EXPECT_EQ(co.db.get_setting(au::READY_VERSION).toString().isEmpty(), c.cleared) << c.name;
    EXPECT_EQ(co.db.get_setting(au::READY_NOTES).toString().isEmpty(), c.cleared) << c.name;
}

// Each refused row differs from the accepted one in a single respect. The version rows depend on
// APP_VERSION: "3.9.5" is refused only while the program is not older than that, and 99.0 must
// stay above it.
INSTANTIATE_TEST_SUITE_P(
    Records, AutoupdateReady,
    ::testing::Values(ReadyCase{"newer_in_updates", " 99.0 ", Place::Updates, true, true, false},
                      ReadyCase{"same_version", "3.9.5", Place::Updates, true, false, true},
                      ReadyCase{"older_version", "3.9", Place::Updates, true, false, true},
                      ReadyCase{"file_missing", "99.0", Place::Missing, true, false, true},
                      ReadyCase{"path_is_folder", "99.0", Place::Folder, true, false, true},
                      ReadyCase{"file_elsewhere", "99.0", Place::Elsewhere, true, false, true},
                      ReadyCase{"symlink_in_updates", "99.0", Place::Link, true, false, true},
                      ReadyCase{"no_digest", "99.0", Place::Updates, false, false, true}),
    [](const ::testing::TestParamInfo<ReadyCase>& info) { return std::string(info.param.name); });

// A version without a file is no record, and nothing is cleared.
TEST(AutoupdateReadyState, VersionWithoutFileIsLeft)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    // Only the version is stored; the file row is never written, unlike in the table above, where
    // a path is always present.
    co.db.set_setting(au::READY_VERSION, QStringLiteral("99.0"));
    EXPECT_TRUE(au::ready(ctx).value(QStringLiteral("version")).toString().isEmpty());
    EXPECT_EQ(co.db.get_setting(au::READY_VERSION).toString(), QStringLiteral("99.0"));
}

// The switch needs "settings.edit", is audited, and switching off forgets the
// ready record in the same write (the file stays).
TEST(AutoupdateSwitch, RightAuditAndClear)
{
    TestCompany co;
    const QString file = au::updates_dir() + QStringLiteral("/v.deb");
    testing_support::write_text(file, "x");
    Context admin(co.db, TestCompany::session(QStringLiteral("admin")));
    // The digest goes in as "AB" and is read back as "ab", so it is stored in lower case.
    au::store_ready(admin, QStringLiteral("99.0"), file, QStringLiteral("n"), QStringLiteral("AB"));
    EXPECT_EQ(co.db.get_setting(au::READY_SHA256).toString(), QStringLiteral("ab"));

    Context clerk(co.db, TestCompany::session(QStringLiteral("operator")));
    EXPECT_THROW(au::set_enabled(clerk, false), app::services::base::ServiceError);
    // Still no row after the refusal, so the right is checked before anything is written.
    EXPECT_TRUE(co.db.get_setting(au::ON).isNull());

    // Counted after store_ready and the refused call, so the difference at the end covers the two
    // switches alone: one entry for on, one for off, and none extra for clearing the record.
    const qint64 audits = co.audit_count();
    au::set_enabled(admin, true);
    EXPECT_EQ(co.db.get_setting(au::ON).toString(), QStringLiteral("1"));
    // Switching on leaves the ready record alone; only switching off forgets it.
    EXPECT_EQ(co.db.get_setting(au::READY_VERSION).toString(), QStringLiteral("99.0"));
    au::set_enabled(admin, false);
    EXPECT_EQ(co.db.get_setting(au::ON).toString(), QStringLiteral("0"));
    EXPECT_FALSE(au::enabled(admin));
    for (const QString& key : {au::READY_VERSION, au::READY_FILE, au::READY_NOTES, au::READY_AT, au::READY_SHA256})
        EXPECT_EQ(co.db.get_setting(key).toString(), QString()) << key.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(co.audit_count(), audits + 2);
    EXPECT_EQ(co.audit_rows().last().value(QStringLiteral("action")).toString(), QStringLiteral("settings"));
}

// The status map of a fresh company, and of one whose stored record is stale.
TEST(AutoupdateStatus, FreshAndStale)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    au::BackendOverride fake(with_address());
    QVariantMap s = au::status(ctx);
    EXPECT_EQ(s.keys(), (QStringList{"channel", "current", "error", "last_check", "on", "ready_at", "ready_notes",
                                     "ready_version", "url"}));
    EXPECT_TRUE(s.value(QStringLiteral("on")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("current")).toString(), app::config::APP_VERSION);
    EXPECT_EQ(s.value(QStringLiteral("url")).toString(), QStringLiteral("https://update.example/manifest.json"));
    for (const char* key : {"last_check", "error", "ready_version", "ready_notes", "ready_at"})
        EXPECT_EQ(s.value(QString::fromLatin1(key)).toString(), QString()) << key;

    // This record has no digest and its path lies outside the updates folder, so it cannot be
    // offered.
    co.db.set_setting(au::READY_VERSION, QStringLiteral("99.0"));
    co.db.set_setting(au::READY_FILE, QStringLiteral("/tmp/gone.deb"));
    co.db.set_setting(au::READY_NOTES, QStringLiteral("old"));
    // The map is a snapshot and has to be fetched again. This second call also empties the stored
    // notes, so asking for the status can write to the settings.
    s = au::status(ctx);
    EXPECT_EQ(s.value(QStringLiteral("ready_version")).toString(), QString());
    EXPECT_EQ(s.value(QStringLiteral("ready_notes")).toString(), QString());
    EXPECT_EQ(co.db.get_setting(au::READY_NOTES).toString(), QString());
}
