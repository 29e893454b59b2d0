// Hostile text, over-long values and two windows saving at once.
#include "app/services/admin/admin.h"
#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "support/company.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace base = app::services::base;
namespace branches = app::services::branches;
using base::Context;
using base::ServiceError;
using testing_support::TestCompany;

namespace {

struct CleanCase {
    const char* name;
    QString input;
    bool multiline;
    QString expected;
};

class CleanTextTest : public ::testing::TestWithParam<CleanCase> {};

// Control characters and the bidi override and isolate characters never reach
// the file; tab stays, newline only in multi-line fields; joiners and
// Persian letters are untouched.
TEST_P(CleanTextTest, RemovesHiddenCharacters)
{
    EXPECT_EQ(base::clean_text(GetParam().input, GetParam().multiline), GetParam().expected);
}

const CleanCase kCleanCases[] = {
    {"Nul", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), false, QStringLiteral("abcd")},
    {"EscBelDel", QStringLiteral("\x1b[31mA\x07\x7f"), false, QStringLiteral("[31mA")},
    {"RightToLeftOverride", QChar(0x202E) + QStringLiteral("1B"), false, QStringLiteral("1B")},
    {"EmbeddingsAndIsolates",
     QChar(0x202A) + QStringLiteral("x") + QChar(0x202B) + QChar(0x202C) + QChar(0x202D) + QChar(0x2066) + QChar(0x2067)
         + QChar(0x2068) + QStringLiteral("y") + QChar(0x2069),
     false, QStringLiteral("xy")},
    {"TabKept", QStringLiteral("a\tb"), false, QStringLiteral("a\tb")},
    {"NewlineOutOfSingleLine", QStringLiteral("a\r\nb"), false, QStringLiteral("ab")},
    {"NewlineKeptInMultiLine", QStringLiteral("a\r\nb"), true, QStringLiteral("a\nb")},
    {"JoinersStay", QStringLiteral("می‌شود") + QChar(0x200D), false, QStringLiteral("می‌شود") + QChar(0x200D)},
};

INSTANTIATE_TEST_SUITE_P(Cases, CleanTextTest, ::testing::ValuesIn(kCleanCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HostileTextTest : public ::testing::Test {
protected:
    TestCompany company;
    Context ctx{company.db, TestCompany::session(QStringLiteral("admin"))};
};

// The shared row cleaning stores no hidden character: a name with NUL and an
// override is stored clean, an address (multi-line) keeps its line break.
TEST_F(HostileTextTest, RowsAreStoredClean)
{
    const qint64 id = branches::save(ctx, {{"name", QStringLiteral("شعبه") + QChar(0) + QChar(0x202E) + QStringLiteral(" شرق\x1b")},
                                           {"address", QStringLiteral("خیابان یک\nپلاک ۲\x07")}});
    const auto row = branches::get(ctx, id);
    EXPECT_EQ(row->value("name").toString(), QStringLiteral("شعبه شرق"));
    EXPECT_EQ(row->value("address").toString(), QStringLiteral("خیابان یک\nپلاک ۲"));
}

// Uniqueness compares the cleaned text: a code that only looks different
// through an override or a control character is the same code.
TEST_F(HostileTextTest, UniquenessComparesCleanedText)
{
    branches::save(ctx, {{"name", "شعبه یک"}, {"code", "B1"}});
    for (const QString& lookalike : {QChar(0x202E) + QStringLiteral("B1"), QStringLiteral("B") + QChar(0) + QStringLiteral("1"),
                                     QChar(0x2066) + QStringLiteral("B1") + QChar(0x2069)}) {
        try {
            branches::save(ctx, {{"name", "شعبه دو"}, {"code", lookalike}});
            ADD_FAILURE() << "a look-alike code was stored";
        } catch (const ServiceError& refusal) {
            EXPECT_TRUE(refusal.message().contains(QStringLiteral("«B1»"))) << refusal.message().toStdString();
        }
    }
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches WHERE code='B1'")).toInt(), 1);
}

// A value longer than its column is refused with a sentence naming the field;
// nothing is cut silently or stored.
TEST_F(HostileTextTest, OverLongValueIsRefusedNamingTheField)
{
    const qint64 before = company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches")).toLongLong();
    try {
        branches::save(ctx, {{"name", QString(100000, QChar(u'ب'))}});
        ADD_FAILURE() << "an over-long name was stored";
    } catch (const ServiceError& refusal) {
        EXPECT_EQ(refusal.message(),
                  QStringLiteral("«نام» حداکثر 120 نویسه می‌تواند داشته باشد؛ متن واردشده 100000 نویسه است."));
    }
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches")).toLongLong(), before);
    // Exactly the column's length is fine, also on update.
    const qint64 id = branches::save(ctx, {{"name", QString(120, QChar(u'ب'))}});
    EXPECT_THROW(branches::save(ctx, {{"name", "کوتاه"}, {"phone", QString(61, QLatin1Char('1'))}}, id), ServiceError);
}

// Two windows saving the same branch code at nearly the same moment: the
// second waits for the first one's write and is then refused; the code is
// stored once. (The check ran outside the write, so both passed it.)
TEST_F(HostileTextTest, SimultaneousSavesStoreACodeOnce)
{
    Context second(app::core::db::Database(company.path), TestCompany::session(QStringLiteral("admin"), 8, "other"));
    std::atomic<bool> refused {false};
    std::thread other;
    // The scenario proper: the first save holds the write while the second starts.
    app::core::db::Transaction first = company.db.begin();
    base::insert_row(ctx, QStringLiteral("branches"), {{"name", "شعبه ب"}, {"code", "D9"}}, QStringLiteral("branch"),
                     &first.conn());
    other = std::thread([&] {
        try {
            branches::save(second, {{"name", "شعبه ج"}, {"code", "D9"}});
        } catch (const ServiceError&) {
            refused = true;
        }
    });
    QThread::msleep(300);
    first.commit();
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches WHERE code='D9'")).toInt(), 1);
    second.db.dispose();
}

// The same for user names: the check runs inside the write.
TEST_F(HostileTextTest, SimultaneousUserNamesStoreOnce)
{
    Context second(app::core::db::Database(company.path), TestCompany::session(QStringLiteral("admin"), 8, "other"));
    std::atomic<bool> refused {false};
    app::core::db::Transaction first = company.db.begin();
    base::insert_row(ctx, QStringLiteral("users"),
                     {{"username", "sara"}, {"full_name", "سارا"}, {"password_hash", "x"}, {"role", "operator"}},
                     QStringLiteral("user"), &first.conn());
    std::thread other([&] {
        try {
            app::services::admin::save_user(second, {{"username", "sara"}, {"full_name", "سارا دو"}, {"role", "operator"},
                                                     {"password", "Secret-77"}}, 0);
        } catch (const ServiceError&) {
            refused = true;
        }
    });
    QThread::msleep(300);
    first.commit();
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE username='sara'")).toInt(), 1);
    second.db.dispose();
}

}  // namespace
