// The opening's data fix that brings the texts the program seeded in older
// files to their form with half-spaces. Persian texts are spelled with escapes:
// "\u200C" is the half-space, and a text without it is the older file's form.
#include "app/core/db/db.h"
#include "app/core/db/constants.h"
#include "app/core/db/schema.h"
#include "app/core/db/seeds.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

using namespace app::core::db;
using namespace Qt::StringLiterals;
using testing_support::TempEnv;

namespace {

const QString kBaghalDar = u"\u0628\u063A\u0644\u200C\u062F\u0627\u0631"_qs;            // side-walled body
const QString kBaghalDarOld = u"\u0628\u063A\u0644\u062F\u0627\u0631"_qs;
const QString kKafi = u"\u06A9\u0641\u06CC"_qs;                                           // flatbed
const QString kKhavar = u"\u062E\u0627\u0648\u0631"_qs;                                   // a user's own item
const QString kKiseiOld = u"\u06A9\u06CC\u0633\u0647\u0627\u06CC"_qs;                     // bagged
const QString kKisei = u"\u06A9\u06CC\u0633\u0647\u200C\u0627\u06CC"_qs;
const QString kDahCharkhOld = u"\u062F\u0647\u0686\u0631\u062E"_qs;                       // ten-wheeler
const QString kDahCharkh = u"\u062F\u0647\u200C\u0686\u0631\u062E"_qs;
const QString kSignerOld = u"\u062A\u0646\u0638\u06CC\u0645\u06A9\u0646\u0646\u062F\u0647"_qs;  // prepared by
const QString kSigner = u"\u062A\u0646\u0638\u06CC\u0645\u200C\u06A9\u0646\u0646\u062F\u0647"_qs;
// "transport costs" (group 3) as seeded, and group 7 as a user renamed it (a space for the half-space).
const QString kTransportOld = u"\u0647\u0632\u06CC\u0646\u0647\u0647\u0627\u06CC \u062D\u0645\u0644 \u0648 \u0646\u0642\u0644"_qs;
const QString kTransport = u"\u0647\u0632\u06CC\u0646\u0647\u200C\u0647\u0627\u06CC \u062D\u0645\u0644 \u0648 \u0646\u0642\u0644"_qs;
const QString kMiscRenamed = u"\u0647\u0632\u06CC\u0646\u0647 \u0647\u0627\u06CC \u0645\u062A\u0641\u0631\u0642\u0647"_qs;

QString setting(Database& db, const QString& key)
{
    return db.scalar(u"SELECT value FROM settings WHERE key=:k"_qs, {{u"k"_qs, key}}).toString();
}

QString category(Database& db, const QString& code)
{
    return db.scalar(u"SELECT name FROM expense_categories WHERE code=:c"_qs, {{u"c"_qs, code}}).toString();
}

QString dump_texts(Database& db)
{
    QStringList out;
    for (const QString& sql : {u"SELECT key || '=' || value FROM settings ORDER BY key"_qs,
                               u"SELECT code || '=' || name FROM expense_categories ORDER BY id"_qs,
                               u"SELECT plate_key || '=' || COALESCE(notes, '') FROM plate_banks ORDER BY id"_qs,
                               u"SELECT full_name || '=' || body_type FROM drivers ORDER BY id"_qs})
        for (const Row& r : db.fetchall(sql))
            out << r.first().toString();
    return out.join(u'\n');
}

class HalfSpaceFix : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.initialize();
        // What an older program left: its seeded texts without half-spaces, beside the user's own.
        db.write([&](Connection& c) {
            auto set = [&](const QString& key, const QString& value) {
                c.execute(u"UPDATE settings SET value=:v WHERE key=:k"_qs, {{u"k"_qs, key}, {u"v"_qs, value}});
            };
            set(u"body_types"_qs, QStringList{kKafi, kBaghalDarOld, kKhavar, kBaghalDar}.join(u'|'));
            set(u"cargo_kinds"_qs, QStringList{kKiseiOld, u" "_qs + kKiseiOld + u" "_qs, kKhavar}.join(u'|'));
            set(u"vehicle_types"_qs, kDahCharkhOld);
            set(u"report_signatures"_qs, kSignerOld + u"|"_qs + kKhavar);
            c.execute(u"UPDATE expense_categories SET name=:n WHERE code='3'"_qs, {{u"n"_qs, kTransportOld}});
            c.execute(u"UPDATE expense_categories SET name=:n WHERE code='7'"_qs, {{u"n"_qs, kMiscRenamed}});
            const QString old_note = QString(PLATE_BANK_FROM_BILLS_NOTE).remove(QChar(0x200C));
            table(u"plate_banks"_qs).insert(c, {{u"plate_key"_qs, u"K1"_qs}, {u"notes"_qs, old_note}, {u"source"_qs, u"migrate"_qs}});
            table(u"plate_banks"_qs).insert(c, {{u"plate_key"_qs, u"K2"_qs}, {u"notes"_qs, kKhavar}, {u"source"_qs, u"manual"_qs}});
            table(u"drivers"_qs).insert(c, {{u"full_name"_qs, u"d"_qs}, {u"body_type"_qs, kBaghalDarOld}});
            table(u"audit_log"_qs).insert(c, {{u"action"_qs, u"update"_qs}, {u"entity"_qs, u"setting"_qs}, {u"details"_qs, kBaghalDarOld}});
        });
    }

    TempEnv env;
    Database db {env.root() + u"/c.db"_qs};
};

// Seeded items are restored in place; the user's items stay, and a restored item that one of
// them already lists goes.
TEST_F(HalfSpaceFix, RestoresSeededTextsOnly)
{
    db.initialize();
    EXPECT_EQ(setting(db, u"body_types"_qs), QStringList({kKafi, kKhavar, kBaghalDar}).join(u'|'));
    EXPECT_EQ(setting(db, u"cargo_kinds"_qs), QStringList({kKisei, kKhavar}).join(u'|'));
    EXPECT_EQ(setting(db, u"vehicle_types"_qs), kDahCharkh);
    EXPECT_EQ(setting(db, u"report_signatures"_qs), kSigner + u"|"_qs + kKhavar);
    EXPECT_EQ(category(db, u"3"_qs), kTransport);
    EXPECT_EQ(category(db, u"7"_qs), kMiscRenamed);
    EXPECT_EQ(db.scalar(u"SELECT notes FROM plate_banks WHERE plate_key='K1'"_qs).toString(), PLATE_BANK_FROM_BILLS_NOTE);
    EXPECT_EQ(db.scalar(u"SELECT notes FROM plate_banks WHERE plate_key='K2'"_qs).toString(), kKhavar);
    EXPECT_EQ(db.scalar(u"SELECT body_type FROM drivers"_qs).toString(), kBaghalDarOld);
    EXPECT_EQ(db.scalar(u"SELECT details FROM audit_log WHERE entity='setting'"_qs).toString(), kBaghalDarOld);
}

// A second opening finds nothing left to change.
TEST_F(HalfSpaceFix, SecondRunChangesNothing)
{
    db.initialize();
    const QString once = dump_texts(db);
    db.initialize();
    EXPECT_EQ(dump_texts(db), once);
}

// A new file is seeded with the written forms.
TEST(HalfSpaceDefaults, NewFileHasTheRestoredForms)
{
    TempEnv env;
    Database db {env.root() + u"/n.db"_qs};
    db.initialize();
    EXPECT_TRUE(setting(db, u"body_types"_qs).split(u'|').contains(kBaghalDar));
    EXPECT_TRUE(setting(db, u"cargo_kinds"_qs).split(u'|').contains(kKisei));
    EXPECT_EQ(category(db, u"3"_qs), kTransport);
}

}  // namespace
