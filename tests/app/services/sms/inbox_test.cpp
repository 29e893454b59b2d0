// The replies inbox against a real company file and the loopback panel: bank
// numbers read out of replies, the store rules, duplicates, a failing write
// that keeps the read going, overlapping reads, the account-number requests
// and the background poller.
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/bills/fixture.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/services/sms/inbox.h"
#include "app/services/sms/inbox_poll.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/preview.h"
#include "support/sms_panel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace sms = app::services::sms;
namespace gw = app::core::sms_gateway;
namespace policy = app::services::sms_policy;
namespace poll = app::services::inbox_poll;
using namespace bills_testing;
using testing_support::SmsPanel;

namespace {

// A card number: the first 15 digits with the Luhn check digit added.
QString inbox_card(const QString& first15)
{
    // For any 15 digits exactly one last digit satisfies Luhn, so trying all ten finds it. The
    // application's own checker decides, which keeps the test data in step with it.
    for (int d = 0; d <= 9; ++d) {
        const QString card = first15 + QString::number(d);
        if (app::services::drivers::valid_card_no(card))
            return card;
    }
    // Reached when the checker turns down all ten candidates; the first extraction test asserts
    // that this did not happen.
    return {};
}

// An IBAN of "IR", its two check digits and the 22 digits given.
QString inbox_sheba(const QString& bban22)
{
    // The IBAN rule moves the country letters and check digits to the end, letters written as
    // numbers and the unknown check digits as 00.
    const QString moved = bban22 + QStringLiteral("1827") + QStringLiteral("00");  // I=18, R=27
    // The moved text has 22 + 4 + 2 = 28 digits, too many for a 64-bit integer, so the remainder
    // is carried digit by digit and the working value stays below 980.
    int rest = 0;
    for (const QChar ch : moved)
        rest = (rest * 10 + ch.digitValue()) % 97;
    // The remainder lies between 0 and 96, so the check value lies between 2 and 98 and is padded
    // to two digits: a remainder of 95 gives "03".
    return QStringLiteral("IR") + QStringLiteral("%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + bban22;
}

// Works on its own copy, so the caller's text keeps its ASCII digits. Letters and separators pass
// through unchanged.
QString persian_digits(QString text)
{
    // The Persian digits stand in a row from U+06F0, so "7" becomes U+06F7.
    for (QChar& ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            ch = QChar(0x06F0 + ch.digitValue());
    return text;
}

// Cuts from the left into fours, as cards are printed: 16 digits give four groups and 24 give six.
// A leftover shorter than four becomes the last group.
QString spaced(const QString& digits, const QString& sep = QStringLiteral(" "))
{
    QStringList groups;
    for (int i = 0; i < digits.size(); i += 4)
        groups << digits.mid(i, 4);
    return groups.join(sep);
}

// These values are built once when the program starts. The two cards differ, so a test can tell
// which of them was written or quoted in a conflict note.
const QString CARD_A = inbox_card(QStringLiteral("603799123456789"));
const QString CARD_B = inbox_card(QStringLiteral("610433987654321"));
// Made from 22 digits, so the result is "IR" and 24 digits, the length the bare-number cases rely
// on.
const QString SHEBA_A = inbox_sheba(QStringLiteral("0170000000123456789012"));

// Builds one message in the panel's JSON shape. Without a reference the key is left out
// altogether, which sends the message to the duplicate rule by sender and text.
QJsonObject inbox_message(const QString& from, const QString& text, const QString& ref = {})
{
    QJsonObject m{{QStringLiteral("from"), from}, {QStringLiteral("message"), text}};
    if (!ref.isEmpty())
        m.insert(QStringLiteral("messageid"), ref);
    return m;
}

// Ties three things together for each test: a new company file, the loopback panel and the
// module-wide settings for clock, log, gateway and poller. SetUp puts the module-wide ones in
// place and TearDown takes them back, so nothing leaks into the next test.
class SmsInboxTest : public CompanyTest {
protected:
    // The panel starts once for the suite and is shared, so its request log grows from test to
    // test. Tests therefore compare with a count taken earlier or use a phone number of their own.
    static void SetUpTestSuite() { panel_ = std::make_unique<SmsPanel>(); }
    static void TearDownTestSuite() { panel_.reset(); }

    void SetUp() override
    {
        // The base goes first because the log path lies inside the company's folder, which has to
        // exist by then.
        CompanyTest::SetUp();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so its
        // steps must also work after a half-finished SetUp.
        ASSERT_TRUE(panel_->running()) << "the loopback panel did not start";
        gw::_set_ca_file(panel_->ca_file());
        // Fixed at 1 August 2024, 1403/05/11 in the Persian calendar. Messages stamped two days
        // earlier then show whether a reply keeps its own time or takes the time of reading.
        app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
        // The log goes into the company's own folder, so a test that searches it finds the lines
        // of its own run.
        app::core::log::setup_file(log_path());
    }
    void TearDown() override
    {
        // The poller goes first: its thread may still use the database, the log and the clock,
        // which are taken away further down.
        poll::stop_background();
        poll::wait(5000);
        // The timing is not part of the fixture object; left as a test set it, it would apply to
        // the next test as well.
        poll::reset_timing();
        app::core::log::shutdown();
        app::core::clock::reset();
        gw::_set_ca_file({});
        // Last, because the company has to outlive what was still using it above.
        CompanyTest::TearDown();
    }

    QString log_path() const { return company.env.root() + QStringLiteral("/app.log"); }
    // Reads the file anew at each call, so lines written since the last check are included.
    QString log_text() const { return QString::fromUtf8(testing_support::read_bytes(log_path())); }

    // Turns on sending and reading against the loopback panel. The path picks the panel's
    // behaviour, such as a named message list, an empty inbox, a reply that is not JSON or one
    // that hangs. Automatic reading is a separate switch that this leaves alone, so the poller
    // tests set it themselves.
    void configure_inbox(const QString& path)
    {
        db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom"));
        // The {to} and {text} marks stay in the stored address as they are; they are places for
        // the gateway to fill at each send.
        db.set_setting(QStringLiteral("sms_url"), panel_->url(QStringLiteral("/send?to={to}&text={text}")));
        db.set_setting(QStringLiteral("sms_inbox_url"), panel_->url(path));
        db.set_setting(QStringLiteral("sms_inbox_method"), QStringLiteral("GET"));
    }

    // Inserts the row directly, past the driver service, which makes files possible that the
    // service's own checks would refuse. The plate key joins the three digits, 45, the letter and
    // 12, so the default plate is "51345ع12", the form the plate lookups use.
    qint64 driver(const QString& name, const QString& mobile, const QString& three = QStringLiteral("513"),
                  const QVariantMap& extra = {})
    {
        QVariantMap values{{QStringLiteral("full_name"), name},
                           {QStringLiteral("mobile"), mobile},
                           {QStringLiteral("plate_two"), QStringLiteral("12")},
                           {QStringLiteral("plate_letter"), QStringLiteral("ع")},
                           {QStringLiteral("plate_three"), three},
                           {QStringLiteral("plate_iran"), QStringLiteral("45")},
                           {QStringLiteral("plate_key"), three + QStringLiteral("45ع12")}};
        // Inserted after the defaults, so a key given in the extra values replaces the default of
        // the same name.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            values.insert(it.key(), it.value());
        return insert(QStringLiteral("drivers"), values);
    }
    // Takes the row without checking that there is one, so the id must come from a store that
    // succeeded.
    QVariantMap inbox_row(qint64 id)
    {
        return *db.fetchone(QStringLiteral("SELECT * FROM sms_inbox WHERE id=:i"), {{QStringLiteral("i"), id}});
    }
    // The column name is put into the SQL text because a name can't be a bound value; call it with
    // fixed column names. A null reads as an empty text.
    QString file_value(qint64 driver_id, const QString& column)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM drivers WHERE id=:i").arg(column),
                         {{QStringLiteral("i"), driver_id}})
            .toString();
    }
    // A plate without a bank record gives an empty map, so its fields read as empty texts and
    // compare equal to "no card".
    QVariantMap plate_record(const QString& key)
    {
        return db.fetchone(QStringLiteral("SELECT * FROM plate_banks WHERE plate_key=:k"), {{QStringLiteral("k"), key}})
            .value_or(QVariantMap{});
    }
    // Writes the request straight into the table, so a test can have one waiting without sending a
    // text. Driver id 0 leaves the mobile as the one link to a reply.
    qint64 open_request(qint64 driver_id, const QString& mobile)
    {
        return insert(QStringLiteral("sms_requests"), {{QStringLiteral("date"), QStringLiteral("1403/05/01")},
                                                       {QStringLiteral("driver_id"), driver_id},
                                                       {QStringLiteral("mobile"), mobile},
                                                       {QStringLiteral("status"), QStringLiteral("open")}});
    }
    QString request_status(qint64 id)
    {
        return db.scalar(QStringLiteral("SELECT status FROM sms_requests WHERE id=:i"), {{QStringLiteral("i"), id}})
            .toString();
    }

    // Static because it belongs to the suite and not to one test's object; the two suite functions
    // above create and release it.
    static std::unique_ptr<SmsPanel> panel_;
};

std::unique_ptr<SmsPanel> SmsInboxTest::panel_;

// ---- bank numbers in replies

TEST(SmsInboxExtract, FindsOneValidNumberInFreeText)
{
    // With an empty card the cases below would compare nothing with nothing, so the test ends here
    // if the maker failed.
    ASSERT_FALSE(CARD_A.isEmpty());
    ASSERT_TRUE(app::services::drivers::valid_sheba(SHEBA_A));
    QString wrong_luhn = CARD_A;
    // Moves the check digit on by one, with 9 going to 0. Luhn accepts one last digit only, so the
    // result is certain to be wrong.
    wrong_luhn[15] = QChar('0' + (CARD_A.at(15).digitValue() + 1) % 10);
    const QString bare24 = SHEBA_A.mid(2);
    struct Case {
        const char* name;
        QVariant text;
        QString kind;
        QString value;
    };
    // The cases fix the order of choice. A valid IBAN wins even when a card stands before it; of
    // two cards the first one typed wins; and 24 digits that fail the IBAN check are searched
    // again for a card, here 16 card digits with 8 more behind them. An 11-digit phone number is
    // neither.
    const QList<Case> cases{
        {"null", QVariant(), "unknown", ""},
        {"empty", QString(), "unknown", ""},
        {"no digits", QStringLiteral("سلام آقا"), "unknown", ""},
        {"persian digits in groups", QStringLiteral("کارت ") + persian_digits(spaced(CARD_A)), "card", CARD_A},
        {"hyphenated groups", spaced(CARD_A, QStringLiteral("-")), "card", CARD_A},
        {"wrong check digit", QStringLiteral("کارت ") + wrong_luhn, "unknown", ""},
        {"lower-case ir with blanks", QStringLiteral("شبا ir") + spaced(SHEBA_A.mid(2)), "sheba", SHEBA_A},
        {"bare 24 digits", QStringLiteral("شبا ") + bare24, "sheba", SHEBA_A},
        {"card first, iban later", CARD_A + QStringLiteral(" و شبا ") + SHEBA_A, "sheba", SHEBA_A},
        {"only a phone number", QStringLiteral("زنگ بزنید 09121234567"), "unknown", ""},
        {"card then phone", spaced(CARD_A) + QStringLiteral(" 09121234567"), "card", CARD_A},
        {"two cards", CARD_B + QStringLiteral(" یا ") + CARD_A, "card", CARD_B},
        {"24 digits failing the iban, card inside", CARD_A + QStringLiteral("12345678"), "card", CARD_A},
    };
    for (const Case& c : cases) {
        // Kind and value come back as a pair; "unknown" goes with an empty value.
        const auto [kind, value] = sms::extract_bank(c.text);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// A phone keyboard or a copy from a banking app parts the groups with a
// no-break, narrow no-break or thin space: the number is found all the same.
TEST(SmsInboxExtract, GroupsPartedByUnicodeSpacesAreFound)
{
    struct Case {
        const char* name;
        QString text;
        QString kind;
        QString value;
    };
    QList<Case> cases;
    // Each of the three space characters goes through the same six texts, giving 18 cases.
    for (const auto& [name, space] : {std::pair{"no-break", QChar(0x00A0)}, std::pair{"narrow no-break", QChar(0x202F)},
                                      std::pair{"thin", QChar(0x2009)}}) {
        const QString gap(space);
        // The phone directly after the card checks that the extra 11 digits, parted by the same
        // kind of space, do not spoil the card before them.
        const QString phone = QStringLiteral("09121234567");
        cases << Case{name, QStringLiteral("کارت") + gap + spaced(CARD_A, gap), "card", CARD_A}
              << Case{name, QStringLiteral("کارت ") + persian_digits(spaced(CARD_A, gap)) + gap + phone, "card", CARD_A}
              << Case{name, QStringLiteral("شبا") + gap + QStringLiteral("IR") + spaced(SHEBA_A.mid(2), gap), "sheba",
                      SHEBA_A}
              << Case{name, QStringLiteral("شبا ir") + gap + spaced(SHEBA_A.mid(2), gap), "sheba", SHEBA_A}
              << Case{name, QStringLiteral("شبا") + gap + spaced(SHEBA_A.mid(2), gap), "sheba", SHEBA_A}
              // Digits before the letters would join a bare run of other length.
              << Case{name, QStringLiteral("ردیف 12") + gap + QStringLiteral("IR") + gap + spaced(SHEBA_A.mid(2), gap),
                      "sheba", SHEBA_A};
    }
    // The text is added to the failure message because six cases share one name.
    for (const Case& c : cases) {
        const auto [kind, value] = sms::extract_bank(c.text);
        EXPECT_EQ(kind, c.kind) << c.name << " " << c.text.toStdString();
        EXPECT_EQ(value, c.value) << c.name << " " << c.text.toStdString();
        // Each group is a group of its own: nothing was cut out of a longer one.
        if (c.kind == QLatin1String("card")) {
            EXPECT_FALSE(sms::card_cut_from_longer_group(c.text, value)) << c.name;
        }
    }
}

// Extraction and the cut check are separate steps: the card is found in all five texts, and the
// second call tells whether its digits stood alone. The store uses that to hold such a card for a
// person instead of writing it.
TEST(SmsInboxExtract, CardCutFromALongerTypedGroupIsFlagged)
{
    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    // Card and phone glued together make one run of 27 digits, so where the card ends is a guess
    // and the flag is set. With a space between them the card is a group of its own.
    const QList<Case> cases{
        {"typed alone", CARD_A, false},
        {"in groups then a phone", spaced(CARD_A) + QStringLiteral(" 09121234567"), false},
        {"glued to a phone", CARD_A + QStringLiteral("09121234567"), true},
        {"glued after other digits", QStringLiteral("12") + CARD_A, true},
        {"a group of its own after others", QStringLiteral("12 ") + CARD_A, false},
    };
    for (const Case& c : cases) {
        const auto [kind, value] = sms::extract_bank(c.text);
        ASSERT_EQ(value, CARD_A) << c.name;
        EXPECT_EQ(sms::card_cut_from_longer_group(c.text, value), c.cut) << c.name;
    }
}

TEST_F(SmsInboxTest, DriverMatchBySenderNumber)
{
    // Both files hold the same number, one as first mobile and one as second, and the second file
    // is switched off. Both count as holders.
    const qint64 active = driver(QStringLiteral("فعال"), QStringLiteral("09121110000"));
    const qint64 inactive = driver(QStringLiteral("غیرفعال"), QStringLiteral("09350000000"), QStringLiteral("514"),
                                   {{QStringLiteral("mobile2"), QStringLiteral("09121110000")},
                                    {QStringLiteral("is_active"), 0}});
    // The sender's number arrives with country code and blanks, so it must be brought to the
    // stored form before the comparison. The active file is expected first.
    const auto rows = sms::_match_driver_by_mobile(*ctx, QStringLiteral("+98 912 111 0000"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toLongLong(), active);
    EXPECT_EQ(rows[1].value("id").toLongLong(), inactive);
    // A short service number matches no driver and must give an empty list, not an error.
    EXPECT_TRUE(sms::_match_driver_by_mobile(*ctx, QStringLiteral("30001234")).isEmpty());
}

// ---- the store rules

TEST_F(SmsInboxTest, StoreRules)
{
    // One reply with the state it meets and the state it must leave behind. The flag at the end
    // decides whether the test looks for a completed write or for untouched records.
    struct Case {
        const char* name;
        QString text;
        int files;               // drivers holding the sender's number
        QString file_card;       // the card in the one file
        QString plate_card;      // the card on its plate's bank record
        bool autofill;
        QString status;
        QString note_start;
        bool written;            // the reply's card reached file and plate
    };
    // The notes quote the card already on record. Just the beginning is compared, so the rest of
    // the sentence is free to change.
    const QString quoted_file = QStringLiteral("در پرونده شماره کارت دیگری ثبت است (") + CARD_B;
    const QString quoted_plate = QStringLiteral("در حساب بانکی پلاک شماره کارت دیگری ثبت است (") + CARD_B;
    // The cases show which rule wins: a stop word comes before any card rule, and a missing or
    // doubled driver sends even a valid card to review. A differing card on the file or on its
    // plate blocks the write, while the same card with blanks around it is no conflict and ends up
    // stored without them.
    const QList<Case> cases{
        {"stop", QStringLiteral("لغو"), 1, "", "", true, "done", sms::STOP_NOTE, false},
        {"no driver", CARD_A, 0, "", "", true, "review", sms::NO_DRIVER_NOTE, false},
        {"two drivers", CARD_A, 2, "", "", true, "review", QStringLiteral("2 ") + sms::MANY_DRIVERS_NOTE, false},
        {"no valid number", QStringLiteral("سلام"), 1, "", "", true, "review", sms::NO_NUMBER_NOTE, false},
        {"conflict in the file", CARD_A, 1, CARD_B, "", true, "review", quoted_file, false},
        {"conflict only on the plate", CARD_A, 1, "", CARD_B, true, "review", quoted_plate, false},
        {"autofill off", CARD_A, 1, "", "", false, "review", sms::AUTOFILL_OFF_NOTE, false},
        {"cut card", CARD_A + QStringLiteral("0912"), 1, "", "", true, "review", sms::CUT_CARD_NOTE, false},
        {"same card already stored", CARD_A, 1, QStringLiteral(" ") + CARD_A + " ", CARD_A, true, "applied", "", true},
        {"both empty", QStringLiteral("کارتم ") + spaced(CARD_A), 1, "", "", true, "applied", "", true},
        {"groups parted by no-break spaces", QStringLiteral("کارتم ") + spaced(CARD_A, QString(QChar(0x00A0))), 1, "",
         "", true, "applied", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own phone and plate, so all can share one company: case 1 uses
        // 09121000001 and plate 601. With 11 cases the 600 and 700 ranges can't meet.
        ++n;
        const QString mobile = QStringLiteral("0912%1").arg(1000000 + n, 7, 10, QLatin1Char('0'));
        const QString three = QString::number(600 + n);
        const QString key = three + QStringLiteral("45ع12");
        // Written in every round, so the case with autofill off does not switch it off for those
        // after it.
        db.set_setting(QStringLiteral("sms_inbox_autofill"), c.autofill);
        // Keeps the id of the last file made. It serves as "the" driver just where the case has
        // exactly one.
        qint64 file = 0;
        for (int i = 0; i < c.files; ++i)
            file = driver(QStringLiteral("راننده %1").arg(n), mobile, i ? QString::number(700 + n) : three,
                          {{QStringLiteral("card_no"), c.file_card.isEmpty() ? QVariant() : QVariant(c.file_card)}});
        if (!c.plate_card.isEmpty())
            insert(QStringLiteral("plate_banks"), {{QStringLiteral("plate_key"), key}, {QStringLiteral("card_no"), c.plate_card}});
        // With no driver or with two, the request carries driver id 0, so the reply can be tied to
        // it by the phone number alone and must still answer it.
        const qint64 request = open_request(c.files == 1 ? file : 0, mobile);
        // Emptied right before the store, so the topic check at the end sees what this reply
        // announced and not what the set-up did.
        topics.clear();

        // A typed-in reply takes the same store rules as one read from the panel, so no panel is
        // needed here.
        const qint64 id = sms::add_inbound_manually(*ctx, mobile, c.text);
        const QVariantMap row = inbox_row(id);
        EXPECT_EQ(row.value("status").toString(), c.status) << c.name;
        if (c.note_start.isEmpty()) {
            // With nothing to tell a person the note stays null, not an empty text.
            EXPECT_TRUE(row.value("note").isNull()) << c.name;
        } else {
            EXPECT_TRUE(row.value("note").toString().startsWith(c.note_start))
                << c.name << row.value("note").toString().toStdString();
        }
        if (c.files == 1 && c.status != "done") {
            // A reply held for review still names its one driver, so the person deciding knows
            // whose file it is about.
            EXPECT_EQ(row.value("driver_id").toLongLong(), file) << c.name;
        }
        if (c.written) {
            // An applied card must be in both places, the driver's file and the bank record of the
            // plate, with the source and the moment of writing noted.
            EXPECT_EQ(file_value(file, "card_no"), CARD_A) << c.name;
            EXPECT_EQ(plate_record(key).value("card_no").toString(), CARD_A) << c.name;
            EXPECT_EQ(plate_record(key).value("source").toString(), QStringLiteral("sms")) << c.name;
            EXPECT_FALSE(row.value("applied_at").isNull()) << c.name;
        } else if (c.files == 1) {
            // Without a write both records must be just as the set-up left them, including the
            // other card that caused a conflict.
            EXPECT_EQ(file_value(file, "card_no"), c.file_card.isEmpty() ? QString() : c.file_card) << c.name;
            EXPECT_EQ(plate_record(key).value("card_no").toString(), c.plate_card) << c.name;
        }
        // A stop reply answers nothing and blocks the number; any other reply answers.
        EXPECT_EQ(request_status(request), c.status == "done" ? "open" : "answered") << c.name;
        // The stop case is the one that blocks the sender; a reply that merely waits for review
        // must not.
        EXPECT_EQ(policy::is_blocked(*ctx, mobile), c.status == "done") << c.name;
        EXPECT_TRUE(topics.contains(QStringLiteral("sms"))) << c.name;
    }
}

TEST_F(SmsInboxTest, TypedInReplyIsChecked)
{
    // The three refusals cover a number that is no mobile, a text of blanks and a user who may
    // only read. The empty table at the end shows that the checks come before the insert.
    EXPECT_THROW(sms::add_inbound_manually(*ctx, QStringLiteral("12345"), QStringLiteral("x")), app::services::base::ServiceError);
    EXPECT_THROW(sms::add_inbound_manually(*ctx, QStringLiteral("09121234567"), QStringLiteral("  ")),
                 app::services::base::ServiceError);
    const auto viewer = with_permissions({QStringLiteral("sms.view")});
    EXPECT_THROW(sms::add_inbound_manually(*viewer, QStringLiteral("09121234567"), QStringLiteral("x")),
                 app::services::base::ServiceError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 0);
}

TEST_F(SmsInboxTest, ApplyIgnoreListAndPending)
{
    const qint64 file = driver(QStringLiteral("علی"), QStringLiteral("09121112222"));
    // A greeting brings no number, so the reply waits for review with kind "unknown" and gives the
    // manual apply below something to work on.
    const qint64 id = sms::add_inbound_manually(*ctx, QStringLiteral("09121112222"), QStringLiteral("سلام"));
    EXPECT_EQ(inbox_row(id).value("kind").toString(), QStringLiteral("unknown"));
    try {
        sms::apply_inbound(*ctx, id);
        // Reached when no exception came, which would mean that a reply without a number had been
        // applied.
        ADD_FAILURE() << "applied a reply without a number";
    } catch (const app::services::base::ServiceError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("شماره کارت / شبا / حساب معتبری برای ثبت وجود ندارد."));
    }
    // A number typed by a person goes through the same validity check as one found in a reply.
    EXPECT_THROW(sms::apply_inbound(*ctx, id, {}, QStringLiteral("card"), QStringLiteral("1234")), app::services::base::ServiceError);
    const QString typed = spaced(CARD_A);
    // No driver is named, so the file is taken from the reply itself. The inbox row keeps the
    // number as it was typed, with blanks, while the driver's file gets the bare digits.
    const QVariantMap result = sms::apply_inbound(*ctx, id, {}, QStringLiteral("card"), typed);
    EXPECT_EQ(result.value("driver_id").toLongLong(), file);
    EXPECT_EQ(inbox_row(id).value("value").toString(), typed);
    EXPECT_EQ(inbox_row(id).value("status").toString(), QStringLiteral("applied"));
    EXPECT_EQ(file_value(file, "card_no"), CARD_A);

    // Four Persian digits are no bank number and the sender has no file, so this reply stays open.
    // The first one is applied by now, which makes the pending count 1.
    const qint64 other = sms::add_inbound_manually(*ctx, QStringLiteral("09351234567"), QStringLiteral("۰۹۱۲ تماس"));
    EXPECT_EQ(sms::inbox_pending(*ctx), 1);
    // Rejecting keeps the row and gives it a note; it just stops counting as pending.
    sms::ignore_inbound(*ctx, other);
    EXPECT_EQ(inbox_row(other).value("note").toString(), sms::IGNORED_NOTE);
    EXPECT_EQ(sms::inbox_pending(*ctx), 0);
    sms::add_inbound_manually(*ctx, QStringLiteral("09351234567"), QStringLiteral("لغو"));

    EXPECT_EQ(sms::inbox(*ctx, QStringLiteral("all")).size(), 3);
    // Without a filter the list is the same as with "all".
    EXPECT_EQ(sms::inbox(*ctx).size(), 3);
    // The search text is in Persian digits and the stored numbers are in ASCII, so it must be
    // converted first. The newest reply comes first: the stop request, then the rejected one. A
    // stop has no bank number and shows a dash as its kind.
    const auto found = sms::inbox(*ctx, {}, QStringLiteral("۰۹۳۵۱"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].value("kind_title").toString(), QStringLiteral("—"));
    EXPECT_EQ(found[0].value("status_title").toString(), QStringLiteral("انجام شد"));
    EXPECT_EQ(found[1].value("status_title").toString(), QStringLiteral("رد شد"));
    EXPECT_EQ(sms::inbox(*ctx, QStringLiteral("applied")).size(), 1);
}

// ---- reading the panel

TEST_F(SmsInboxTest, DuplicatesByReferenceAndBySenderAndText)
{
    // The second and third messages have the same text and no reference but come from different
    // senders, so neither is a duplicate.
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("dups"),
                                  {inbox_message(QStringLiteral("09121230001"), QStringLiteral("یک"), QStringLiteral("r1")),
                                   inbox_message(QStringLiteral("09121230001"), QStringLiteral("دو")),
                                   inbox_message(QStringLiteral("09121230002"), QStringLiteral("دو"))}));
    configure_inbox(QStringLiteral("/inbox/file/dups"));
    topics.clear();
    QVariantMap first = sms::fetch_inbox(*ctx);
    // Read counts what the panel handed over, added what was stored, and review what waits for a
    // person. None of the senders has a driver file, so all three wait.
    EXPECT_EQ(first.value("read").toInt(), 3);
    EXPECT_EQ(first.value("added").toInt(), 3);
    EXPECT_EQ(first.value("review").toInt(), 3);
    EXPECT_EQ(topics, (QStringList{QStringLiteral("sms"), QStringLiteral("drivers")}));
    const QString last = db.get_setting(QStringLiteral("sms_inbox_last")).toString();
    EXPECT_FALSE(last.isEmpty());

    // Same reference with another text, same sender and text in the country-code form: both seen.
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("dups"),
                                  {inbox_message(QStringLiteral("09121230001"), QStringLiteral("متن دیگر"), QStringLiteral("r1")),
                                   inbox_message(QStringLiteral("+989121230001"), QStringLiteral("دو")),
                                   inbox_message(QStringLiteral("09121230001"), QStringLiteral("یک"), QStringLiteral("r2"))}));
    topics.clear();
    const QVariantMap second = sms::fetch_inbox(*ctx);
    EXPECT_EQ(second.value("read").toInt(), 3);
    // "r1" is known by its reference in spite of the new text, and the +98 form is the same sender
    // with the same text. Only "r2" is new, which takes the table from 3 rows to 4.
    EXPECT_EQ(second.value("added").toInt(), 1) << "a new reference is stored even with a known text";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 4);

    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("dups"), {}));
    topics.clear();
    const QVariantMap empty = sms::fetch_inbox(*ctx);
    EXPECT_EQ(empty.value("added").toInt(), 0);
    // A read that stores nothing announces nothing, so open pages are not made to reload.
    EXPECT_TRUE(topics.isEmpty());
}

// A stop reply names its driver like any reply and reads "انجام شد" in the
// list; a reply keeps the moment the panel says it was sent, not the moment
// it was read.
TEST_F(SmsInboxTest, StopReplyShowsItsDriverStatusAndOwnTime)
{
    const qint64 ali = driver(QStringLiteral("علی رضایی"), QStringLiteral("09121230005"));
    QJsonObject stop = inbox_message(QStringLiteral("09121230005"), QStringLiteral("لغو"), QStringLiteral("s1"));
    // One message is stamped in the Persian calendar and the other in the Gregorian one with
    // seconds. 30 July 2024 is 1403/05/09, so both must end up on the same day, with the time cut
    // to hours and minutes.
    stop.insert(QStringLiteral("date"), QStringLiteral("1403/05/09 08:15"));
    QJsonObject greg = inbox_message(QStringLiteral("09121230006"), QStringLiteral("سلام"), QStringLiteral("s2"));
    greg.insert(QStringLiteral("date"), QStringLiteral("2024-07-30 21:40:05"));
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("stamped"), {stop, greg}));
    configure_inbox(QStringLiteral("/inbox/file/stamped"));
    EXPECT_EQ(sms::fetch_inbox(*ctx).value("added").toInt(), 2);

    // Looked up by text, so the test does not depend on how the list sorts the two rows.
    QHash<QString, QVariantMap> by_text;
    for (const QVariantMap& row : sms::inbox(*ctx, QStringLiteral("all")))
        by_text.insert(row.value("text").toString(), row);
    const QVariantMap s = by_text.value(QStringLiteral("لغو"));
    EXPECT_EQ(s.value("driver_id").toLongLong(), ali);
    EXPECT_EQ(s.value("driver_name").toString(), QStringLiteral("علی رضایی"));
    EXPECT_EQ(s.value("status_title").toString(), QStringLiteral("انجام شد"));
    EXPECT_EQ(s.value("date").toString(), QStringLiteral("1403/05/09"));
    EXPECT_EQ(s.value("time").toString(), QStringLiteral("08:15"));
    const QVariantMap g = by_text.value(QStringLiteral("سلام"));
    EXPECT_EQ(g.value("date").toString(), QStringLiteral("1403/05/09"));
    EXPECT_EQ(g.value("time").toString(), QStringLiteral("21:40"));
}

TEST_F(SmsInboxTest, ReadRefusals)
{
    configure_inbox(QStringLiteral("/inbox/notjson"));
    // The address is set but texting is switched off; that alone must refuse the read.
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("0"));
    EXPECT_THROW(sms::fetch_inbox(*ctx), app::services::base::ServiceError);
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    try {
        sms::fetch_inbox(*ctx);
        ADD_FAILURE() << "a reply that is not JSON was read";
    } catch (const app::services::base::ServiceError& e) {
        // The blank line parts the message into two paragraphs; the check is on that layout and
        // not on the wording.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\n\n")));
    }
    // A failed read must not be recorded as the last successful one.
    EXPECT_TRUE(db.get_setting(QStringLiteral("sms_inbox_last")).toString().isEmpty());
}

// A write into driver file 3 fails (the file breaks its own rules): that reply
// stays "new", is logged, its request is still answered, and the other five
// are stored and written; a second read stores nothing again.
TEST_F(SmsInboxTest, FailingWriteOnMessageThreeOfSixKeepsAllSix)
{
    // The test needs a code that the driver rules refuse. Should they ever accept it, the third
    // write would succeed and the checks below would mean nothing.
    ASSERT_FALSE(app::services::drivers::valid_national_code(QStringLiteral("0000000001")));
    // The same steps run against two of the panel's inbox paths, so the outcome must not depend on
    // how the panel serves the list.
    for (const QString& script : {QStringLiteral("file"), QStringLiteral("once")}) {
        SCOPED_TRACE(script.toStdString());
        // Both rounds share one company, so the tables are emptied by hand, those holding driver
        // ids before the drivers themselves.
        exec(QStringLiteral("DELETE FROM sms_inbox"));
        exec(QStringLiteral("DELETE FROM sms_requests"));
        exec(QStringLiteral("DELETE FROM plate_banks"));
        exec(QStringLiteral("DELETE FROM drivers"));
        QList<QJsonObject> messages;
        QList<qint64> files;
        QList<qint64> requests;
        for (int i = 1; i <= 6; ++i) {
            const QString mobile = QStringLiteral("0912555000%1").arg(i);
            QVariantMap extra;
            // Goes in through the plain insert of the helper, so the file exists with a code that
            // makes a later write into it fail.
            if (i == 3)
                extra[QStringLiteral("national_code")] = QStringLiteral("0000000001");
            files << driver(QStringLiteral("راننده %1").arg(i), mobile, QString::number(520 + i), extra);
            requests << open_request(files.last(), mobile);
            // The 14 digits and the message's number make 15, and the check digit completes the
            // card, so each driver gets a card of his own.
            const QString card = inbox_card(QStringLiteral("60379912345600") + QString::number(i));
            // The reference begins with the round's name, so the messages of the second round
            // can't pass for those of the first.
            messages << inbox_message(mobile, QStringLiteral("کارت ") + card, script + QStringLiteral("-m%1").arg(i));
        }
        const QString name = QStringLiteral("six") + script;
        ASSERT_TRUE(panel_->set_inbox(name, messages));
        configure_inbox(QStringLiteral("/inbox/%1/%2").arg(script, name));
        // Cleared so that the check further down proves this round's read set it.
        db.set_setting(QStringLiteral("sms_inbox_last"), QString());

        const QVariantMap result = sms::fetch_inbox(*ctx);
        EXPECT_EQ(result.value("added").toInt(), 6);
        EXPECT_EQ(result.value("applied").toInt(), 5);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 6);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox WHERE status='new'")), 1);
        // The list counts from 0, so index 2 is the third driver. The unwritten reply still names
        // its driver, which lets a person finish it later.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT driver_id FROM sms_inbox WHERE status='new'")).toLongLong(), files[2]);
        EXPECT_TRUE(file_value(files[2], "card_no").isEmpty());
        // The sixth message comes after the failing one, so its card in the file shows that the
        // read went on.
        EXPECT_FALSE(file_value(files[5], "card_no").isEmpty());
        for (const qint64 r : requests)
            EXPECT_EQ(request_status(r), QStringLiteral("answered"));
        EXPECT_FALSE(db.get_setting(QStringLiteral("sms_inbox_last")).toString().isEmpty());
        EXPECT_TRUE(log_text().contains(QStringLiteral("not written into driver file %1").arg(files[2])));
        // A reply left at "new" counts as pending, so it shows up as work for a person.
        EXPECT_EQ(sms::inbox_pending(*ctx), 1);

        const QVariantMap again = sms::fetch_inbox(*ctx);
        EXPECT_EQ(again.value("added").toInt(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 6);
    }
}

TEST_F(SmsInboxTest, TwoReadsAtOnceStoreEachMessageOnce)
{
    QList<QJsonObject> messages;
    // Odd messages carry a reference and even ones do not, so both duplicate rules are put under
    // the race, 25 messages each.
    for (int i = 0; i < 50; ++i)
        messages << inbox_message(QStringLiteral("0912777%1").arg(i, 4, 10, QLatin1Char('0')),
                                  QStringLiteral("پاسخ %1").arg(i),
                                  i % 2 ? QStringLiteral("p-%1").arg(i) : QString());
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("fifty"), messages));
    configure_inbox(QStringLiteral("/inbox/file/fifty"));
    // Each thread works with a context of its own; the two meet in the database alone.
    auto other = make_context(ADMIN_ROLE);
    std::atomic<int> added{0};
    std::atomic<int> failures{0};
    const auto read = [&](Context* c) {
        try {
            added += sms::fetch_inbox(*c).value(QStringLiteral("added")).toInt();
        } catch (...) {
            ++failures;
        }
    };
    std::thread a(read, ctx.get());
    std::thread b(read, other.get());
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // How the 50 split between the threads is left to chance; the sum must be 50, since a message
    // counted by both would make it larger.
    EXPECT_EQ(added.load(), 50);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 50);
    // Fifty rows could still hide one message stored twice and another lost; fifty different
    // senders rule that out.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT mobile) FROM sms_inbox")), 50);
}

// Two replies with different cards for a driver whose card is empty, stored
// at the same moment from two threads: one is written, the other waits for a
// person, and the audit shows one write only. Run 30 times.
TEST_F(SmsInboxTest, TwoCardRepliesAtOnceReplaceNothing)
{
    auto other = make_context(ADMIN_ROLE);
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        // A new phone and plate in each run give an empty card every time, without clearing
        // anything in between.
        const QString mobile = QStringLiteral("0912666%1").arg(run, 4, 10, QLatin1Char('0'));
        const qint64 file = driver(QStringLiteral("راننده %1").arg(run), mobile, QString::number(300 + run));
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        const auto store = [&](Context* c, const QString& card) {
            // Each thread reports in and spins until the other has too, so the two stores begin as
            // close together as possible. Without this the first could be done before the second
            // starts, and nothing would be tested.
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            try {
                // Calls the store step directly, without a panel read around it, so the race is
                // about checking for an empty card and then writing one.
                sms::_store_inbound(*c, mobile, QStringLiteral("کارت ") + card);
            } catch (...) {
                ++failures;
            }
        };
        std::thread a(store, ctx.get(), CARD_A);
        std::thread b(store, other.get(), CARD_B);
        a.join();
        b.join();
        EXPECT_EQ(failures.load(), 0);
        const app::core::db::Rows rows = db.fetchall(QStringLiteral("SELECT status, value FROM sms_inbox WHERE mobile=:m"),
                                           {{QStringLiteral("m"), mobile}});
        ASSERT_EQ(rows.size(), 2);
        int applied = 0;
        QString written;
        for (const auto& row : rows)
            if (row.value(QStringLiteral("status")).toString() == QStringLiteral("applied")) {
                // Either thread may win, so the test remembers the winner's card and does not
                // expect a certain one.
                ++applied;
                written = row.value(QStringLiteral("value")).toString();
            } else {
                EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("review"));
            }
        EXPECT_EQ(applied, 1);
        // The file must hold the card of the reply marked as applied. With the other card in it,
        // the second write would have replaced the first.
        EXPECT_EQ(file_value(file, QStringLiteral("card_no")), written);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action='sms_inbox' AND entity_id=%1").arg(file)),
                  1);
    }
}

// Stop requests with Persian endings block by themselves; a stop word inside
// a reply that also brings a new card waits for a person, and a person's yes
// blocks the number while the card stays for review, unwritten.
TEST_F(SmsInboxTest, StopWithEndingsBlocksAndAMixedReplyWaits)
{
    // This sender has no driver file; blocking works on the number and needs no driver.
    const QString plain = QStringLiteral("09127770001");
    const qint64 plain_id = sms::add_inbound_manually(*ctx, plain, QStringLiteral("حذفم کنید"));
    EXPECT_EQ(inbox_row(plain_id).value("status").toString(), QStringLiteral("done"));
    EXPECT_TRUE(policy::is_blocked(*ctx, plain));

    const QString mobile = QStringLiteral("09127770002");
    // The card is left empty, so only the stop word in the reply stands in the way of writing the
    // new one.
    const qint64 file = driver(QStringLiteral("راننده کارت نو"), mobile, QStringLiteral("388"));
    const qint64 id = sms::add_inbound_manually(
        *ctx, mobile, QStringLiteral("کارت قبلی‌ام قطع شده. کارت جدید: ") + spaced(CARD_A));
    QVariantMap row = inbox_row(id);
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("review"));
    // The card found is kept on the waiting row, so the person deciding does not have to search
    // the text for it.
    EXPECT_EQ(row.value("value").toString(), CARD_A);
    EXPECT_FALSE(policy::is_blocked(*ctx, mobile));
    EXPECT_TRUE(file_value(file, QStringLiteral("card_no")).isEmpty());

    // Confirms the stop part of the reply only. The number is blocked, and the row stays in review
    // with kind "card", because the bank number in it is still undecided.
    sms::apply_stop(*ctx, id);
    EXPECT_TRUE(policy::is_blocked(*ctx, mobile));
    row = inbox_row(id);
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("review"));
    EXPECT_EQ(row.value("kind").toString(), QStringLiteral("card"));
    EXPECT_EQ(row.value("value").toString(), CARD_A);
    EXPECT_TRUE(file_value(file, QStringLiteral("card_no")).isEmpty());
}

// An inbox id longer than the column is stored by its digest (and known again
// on the next read); a message that still cannot be stored is logged and
// skipped; the card reply and the stop request after them are both kept.
TEST_F(SmsInboxTest, LongInboxIdNeitherStopsTheReadNorRepeats)
{
    const QString card_sender = QStringLiteral("09128880001");
    const QString stop_sender = QStringLiteral("09128880002");
    const qint64 file = driver(QStringLiteral("راننده شناسه بلند"), card_sender, QStringLiteral("391"));
    // Four characters over the limit of 60 that is checked below.
    const QString long_id = QString(64, QLatin1Char('a'));
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("longid"),
                                  {inbox_message(QStringLiteral("09128880003"), QStringLiteral("سلام"), long_id),
                                   inbox_message(QStringLiteral("09128880004"), QStringLiteral("پیام ناجور"), QStringLiteral("bad-1")),
                                   inbox_message(card_sender, QStringLiteral("کارت ") + CARD_A, QStringLiteral("c-1")),
                                   inbox_message(stop_sender, QStringLiteral("لغو"), QStringLiteral("s-1"))}));
    configure_inbox(QStringLiteral("/inbox/file/longid"));
    // A trigger makes the database itself refuse one text. That stands for a failure the store
    // rules can't foresee, in the middle of the list.
    exec(QStringLiteral("CREATE TRIGGER refuse_odd BEFORE INSERT ON sms_inbox WHEN NEW.text = 'پیام ناجور' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    const QVariantMap first = sms::fetch_inbox(*ctx);
    // Four messages less the refused one.
    EXPECT_EQ(first.value("added").toInt(), 3);
    // The card and the stop request come after the refused message, so their effects show that the
    // read did not end there.
    EXPECT_EQ(file_value(file, QStringLiteral("card_no")), CARD_A);
    EXPECT_TRUE(policy::is_blocked(*ctx, stop_sender));
    const QString stored = db.scalar(QStringLiteral("SELECT provider_ref FROM sms_inbox WHERE mobile='09128880003'")).toString();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_LE(stored.size(), 60);
    // The log names the sender, so a message that could not be stored can be traced.
    EXPECT_TRUE(log_text().contains(QStringLiteral("09128880004"))) << log_text().toStdString();

    const QVariantMap again = sms::fetch_inbox(*ctx);
    // The same long id must give the same digest, or the first message would be stored again at
    // each read. The refused message fails again and adds nothing.
    EXPECT_EQ(again.value("added").toInt(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 3);
}

// ---- account-number requests

TEST_F(SmsInboxTest, RequestsRecordedOncePerDriverAndClosedByReplies)
{
    // Three states of the phone fields: a good mobile, a landline with a good second mobile, and
    // an empty mobile with a good second one.
    const qint64 a = driver(QStringLiteral("الف"), QStringLiteral("09121000001"), QStringLiteral("531"));
    const qint64 b = driver(QStringLiteral("ب"), QStringLiteral("02188776655"), QStringLiteral("532"),
                            {{QStringLiteral("mobile2"), QStringLiteral("09121000002")}});
    const qint64 c = driver(QStringLiteral("ج"), QStringLiteral(""), QStringLiteral("533"),
                            {{QStringLiteral("mobile2"), QStringLiteral("09121000003")}});
    const auto rows = sms::plate_bank_request_rows(
        *ctx, {QStringLiteral("53145ع12"), QStringLiteral("nothing"), QStringLiteral("53245ع12"),
               QStringLiteral("53145ع12"), QStringLiteral("53345ع12")});
    // Five keys go in; the unknown one and the repeated one drop out, and the rest keep the order
    // they were asked in.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("id").toLongLong(), a);
    EXPECT_TRUE(rows[0].value("text").toString().contains(QStringLiteral("الف")));
    EXPECT_FALSE(rows[1].value("valid").toBool()) << "a landline in mobile is not replaced by mobile2";
    // The second mobile steps in when the first is empty, but not when the first holds an unusable
    // number.
    EXPECT_EQ(rows[2].value("mobile").toString(), QStringLiteral("09121000003"));

    topics.clear();
    // Of the five ids two are recorded: the landline driver can't be texted, the first driver is
    // named twice, and 999 does not exist.
    EXPECT_EQ(sms::mark_requested(*ctx, {a, b, c, a, 999}), 2);
    // A driver whose request is still open gets no second one.
    EXPECT_EQ(sms::mark_requested(*ctx, {a}), 0);
    EXPECT_TRUE(topics.contains(QStringLiteral("sms")));
    auto open = sms::open_requests(*ctx);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].value("driver_name").toString(), QStringLiteral("الف"));
    EXPECT_EQ(open[0].value("want_title").toString(), QStringLiteral("شماره شبا یا کارت"));

    // A reply from c's number by a stop closes nothing; a reply from a's second number closes a's.
    sms::add_inbound_manually(*ctx, QStringLiteral("09121000003"), QStringLiteral("لغو"));
    EXPECT_EQ(sms::open_requests(*ctx).size(), 2);
    // Any ordinary reply counts as an answer, even one without a number, since a person will look
    // at it; the stop before it did not.
    sms::add_inbound_manually(*ctx, QStringLiteral("09121000003"), QStringLiteral("سلام"));
    open = sms::open_requests(*ctx);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].value("driver_id").toLongLong(), a);
}

// Requests are recorded only for the drivers the text went out to: the panel
// refuses numbers ending in 02, and a driver without a mobile gets no send.
TEST_F(SmsInboxTest, AskBankRecordsOnlyTheSentRequests)
{
    // The inbox path plays no part here; the call is needed for the sending address and the switch
    // it sets.
    configure_inbox(QStringLiteral("/inbox/empty"));
    const qint64 sent = driver(QStringLiteral("الف"), QStringLiteral("09120000001"), QStringLiteral("541"));
    const qint64 refused = driver(QStringLiteral("ب"), QStringLiteral("09120000002"), QStringLiteral("542"));
    const qint64 none = driver(QStringLiteral("ج"), QString(), QStringLiteral("543"));
    const QVariantMap summary = sms::ask_bank(*ctx, {sent, refused, none});
    // The driver without a mobile shows up in neither figure, because nothing was tried for him.
    EXPECT_EQ(summary.value("sent").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 1);
    const auto open = sms::open_requests(*ctx);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].value("driver_id").toLongLong(), sent);
    // The refused send is logged like the successful one, so the log holds tries while the
    // requests hold successes.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE kind='ask_bank'")), 2);
}

// ---- stop requests on the road to a send

// The numbers of `prepared`'s targets.
QStringList target_numbers(const sms::Prepared& prepared)
{
    // Takes the numbers as they are written in the rows, without bringing them to one form; the
    // expected lists therefore repeat the writing that went in.
    QStringList out;
    for (const QVariantMap& row : prepared.targets)
        out << row.value(QStringLiteral("mobile")).toString();
    return out;
}

// A row marked as valid from the start, so when it is dropped the reason is a block, a hold or a
// repeat and not the number's shape.
QVariantMap send_target(const QString& mobile)
{
    return {{QStringLiteral("kind"), QStringLiteral("manual")},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("valid"), true},
            {QStringLiteral("text"), QStringLiteral("سلام")}};
}

// Polite stop requests read from the panel block their numbers by themselves;
// a reply held for review as a possible stop request keeps its number out of
// the next send, the preview naming it, until a person decides; replies that
// only look like stop requests hold nothing.
TEST_F(SmsInboxTest, PoliteStopRepliesBlockAndHeldRepliesStayOutOfSends)
{
    // The requests come wrapped in greetings and thanks, in English, and with verb endings, so a
    // comparison of whole texts with a list of stop words would miss them.
    const QStringList polite{
        QStringLiteral("سلام، لطفا دیگه برای من پیامک نفرستید، ممنون"),
        QStringLiteral("سلام وقت بخیر. لطفا دیگه پیامک نفرستید"),
        QStringLiteral("Stop sending me messages"),
        QStringLiteral("خواهش میکنم دیگه به این شماره اس ام اس ندید لغو"),  // text-as-typed
        QStringLiteral("حذفمون کنید"),
        QStringLiteral("دیگه نفرستی"),
    };
    // These share their letters with stop words but are different words, so looking for a stop
    // word anywhere inside a word would block these people wrongly.
    const QStringList lookalikes{QStringLiteral("دفتر office"), QStringLiteral("قطعه یدکی"), QStringLiteral("حذفیات"),
                                 QStringLiteral("نفرستادید هنوز؟")};
    QList<QJsonObject> messages;
    QStringList polite_numbers;
    QStringList lookalike_numbers;
    for (int i = 0; i < polite.size(); ++i) {
        // Polite senders run from 09125551030 and lookalikes from 09125551130, so the groups can't
        // overlap and each outcome can be traced to its text.
        polite_numbers << QStringLiteral("0912555%1").arg(1030 + i, 4, 10, QLatin1Char('0'));
        messages << inbox_message(polite_numbers.last(), polite[i], QStringLiteral("polite-%1").arg(i));
    }
    for (int i = 0; i < lookalikes.size(); ++i) {
        lookalike_numbers << QStringLiteral("0912555%1").arg(1130 + i, 4, 10, QLatin1Char('0'));
        messages << inbox_message(lookalike_numbers.last(), lookalikes[i], QStringLiteral("look-%1").arg(i));
    }
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("polite"), messages));
    configure_inbox(QStringLiteral("/inbox/file/polite"));
    EXPECT_EQ(sms::fetch_inbox(*ctx).value("added").toInt(), int(messages.size()));
    for (const QString& number : polite_numbers) {
        EXPECT_TRUE(policy::is_blocked(*ctx, number)) << number.toStdString();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM sms_inbox WHERE mobile=:m"), {{"m", number}}).toString(),
                  QStringLiteral("done"));
    }
    for (const QString& number : lookalike_numbers) {
        EXPECT_FALSE(policy::is_blocked(*ctx, number)) << number.toStdString();
        // Not being blocked is not enough: a lookalike under review would also be left out of the
        // next send.
        EXPECT_FALSE(policy::is_under_review(*ctx, number)) << number.toStdString();
    }

    // A new card beside a stop word: a person decides, and until then the number is held.
    const QString card_sender = QStringLiteral("09125551230");
    const qint64 file = driver(QStringLiteral("راننده کارت تازه"), card_sender, QStringLiteral("611"));
    const qint64 card_reply = sms::add_inbound_manually(
        *ctx, card_sender, QStringLiteral("کارت قبلی‌ام قطع شده. کارت جدید: ") + spaced(CARD_A));
    const QString asked_sender = QStringLiteral("09125551231");
    // A question about a cancelled load has a stop word in it but is no clear request, so it must
    // wait like the card reply.
    const qint64 asked_reply =
        sms::add_inbound_manually(*ctx, asked_sender, QStringLiteral("بار امروز لغو شد، فردا بارگیری داریم؟"));
    for (const qint64 id : {card_reply, asked_reply}) {
        EXPECT_EQ(inbox_row(id).value("status").toString(), QStringLiteral("review"));
        EXPECT_EQ(inbox_row(id).value("kind").toString(), QStringLiteral("stop"));
    }
    EXPECT_FALSE(policy::is_blocked(*ctx, card_sender));
    // The hold is kept per phone number in the 09 form, which is what the differently written
    // number below is compared with.
    EXPECT_EQ(policy::under_review(*ctx), (QSet<QString>{card_sender, asked_sender}));

    // Twelve rows go in: six blocked numbers, four lookalikes and two held ones.
    QList<QVariantMap> rows;
    for (const QStringList* numbers : {&polite_numbers, &lookalike_numbers})
        for (const QString& number : *numbers)
            rows << send_target(number);
    // One held number is written with country code and blanks, so comparing plain texts would let
    // it through.
    rows << send_target(QStringLiteral("+98 912 555 1230")) << send_target(asked_sender);
    sms::Prepared prepared = sms::prepare_targets(*ctx, rows);
    // Blocked 6 and held 2 make 8 skipped, which leaves the four lookalikes in their order.
    EXPECT_EQ(target_numbers(prepared), lookalike_numbers);
    EXPECT_EQ(prepared.blocked, int(polite_numbers.size()));
    EXPECT_EQ(prepared.under_review, 2);
    EXPECT_EQ(prepared.skipped, int(polite_numbers.size()) + 2);
    // Sending to a single number has no list to drop it from, so the hold comes back as a refusal
    // with its own text.
    EXPECT_EQ(refusal([&] { sms::send_one(*ctx, card_sender, QStringLiteral("سلام")); }), sms::UNDER_REVIEW_TEXT);

    // The preview names them.
    QList<QVariantMap> people = rows;
    // The card sender is the last but one of the rows; he gets a name here, as a page would supply
    // it.
    people[people.size() - 2].insert(QStringLiteral("name"), QStringLiteral("راننده کارت تازه"));
    const sms::Preview pv = sms::preview(*ctx, QStringLiteral("visit_office"), people);
    EXPECT_EQ(pv.under_review, 2);
    EXPECT_EQ(pv.blocked, int(polite_numbers.size()));
    EXPECT_EQ(pv.valid, int(lookalike_numbers.size()));
    // The preview keeps the dropped rows in their places, so the same index finds the same person.
    // His row went in as valid and must come back marked as held and not valid.
    const QVariantMap held_row = pv.rows[pv.rows.size() - 2];
    EXPECT_TRUE(held_row.value("under_review").toBool());
    EXPECT_FALSE(held_row.value("valid").toBool());

    // The person's answers end the hold: the card written into the file, the
    // other reply rejected; both numbers are sent to again.
    sms::apply_inbound(*ctx, card_reply, file, QStringLiteral("card"), CARD_A);
    EXPECT_EQ(file_value(file, QStringLiteral("card_no")), CARD_A);
    sms::ignore_inbound(*ctx, asked_reply);
    // Applying the one reply and rejecting the other both end the hold, and neither blocks the
    // number.
    EXPECT_TRUE(policy::under_review(*ctx).isEmpty());
    prepared = sms::prepare_targets(*ctx, rows);
    // The same rows now pass, with the held numbers at the end in the writing they came in.
    EXPECT_EQ(target_numbers(prepared), (lookalike_numbers + QStringList{QStringLiteral("+98 912 555 1230"), asked_sender}));
    EXPECT_EQ(prepared.under_review, 0);
}

// A held reply a person counts as a stop blocks its number for good.
TEST_F(SmsInboxTest, HeldReplyCountedAsStopBlocks)
{
    configure_inbox(QStringLiteral("/inbox/empty"));
    const QString sender = QStringLiteral("09125551240");
    // A stop word with one more word is not clear enough to block by itself, so the number is held
    // first.
    const qint64 id = sms::add_inbound_manually(*ctx, sender, QStringLiteral("لغو بار"));
    EXPECT_TRUE(policy::is_under_review(*ctx, sender));
    EXPECT_TRUE(sms::prepare_targets(*ctx, {send_target(sender)}).targets.isEmpty());
    // This reply carries no bank number, so confirming the stop settles it: the hold ends and the
    // block takes its place. Between the two there is no state in which a send would go through.
    sms::apply_stop(*ctx, id);
    EXPECT_FALSE(policy::is_under_review(*ctx, sender));
    EXPECT_TRUE(policy::is_blocked(*ctx, sender));
    const sms::Prepared prepared = sms::prepare_targets(*ctx, {send_target(sender)});
    EXPECT_TRUE(prepared.targets.isEmpty());
    EXPECT_EQ(prepared.blocked, 1);
}

// One owner, two trucks, one phone: the bank-account request goes out once,
// by the plate rows and by the send itself, and the owner's reply answers it.
TEST_F(SmsInboxTest, OneBankRequestPerPhoneSharedByTwoFiles)
{
    configure_inbox(QStringLiteral("/inbox/empty"));
    // Used by this test alone, because the shared panel counts sends per number over the whole
    // suite.
    const QString phone = QStringLiteral("09127773331");
    const qint64 first = driver(QStringLiteral("مالک کامیون اول"), phone, QStringLiteral("701"));
    // The second file has the same phone in another writing, so the match has to be on the number
    // and not on the text.
    const qint64 second = driver(QStringLiteral("مالک کامیون دوم"), QStringLiteral("+98 912 777 3331"), QStringLiteral("702"));
    const qint64 other = driver(QStringLiteral("راننده دیگر"), QStringLiteral("09127773332"), QStringLiteral("703"));
    const auto rows = sms::plate_bank_request_rows(
        *ctx, {QStringLiteral("70145ع12"), QStringLiteral("70245ع12"), QStringLiteral("70345ع12")});
    // Three plates give two rows; the file of the plate asked for first stands for the shared
    // phone.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toLongLong(), first);
    EXPECT_EQ(rows[1].value("id").toLongLong(), other);

    // Rows of one number in two writings, as a page may hand them over: one target.
    const sms::Prepared prepared = sms::prepare_targets(*ctx, sms::bank_request_rows(*ctx, {first, second, other}));
    // The repeat is dropped in favour of the first writing. It is counted on its own and also
    // among the skipped.
    EXPECT_EQ(target_numbers(prepared), (QStringList{phone, QStringLiteral("09127773332")}));
    EXPECT_EQ(prepared.repeated, 1);
    EXPECT_EQ(prepared.skipped, 1);

    const QVariantMap summary = sms::ask_bank(*ctx, {first, second, other});
    EXPECT_EQ(summary.value("sent").toInt(), 2);
    // Counted at the panel, so this is what really went out and not just what the summary says.
    EXPECT_EQ(panel_->count(phone), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE mobile='%1'").arg(phone)), 1);
    auto open = sms::open_requests(*ctx);
    ASSERT_EQ(open.size(), 2);
    // The request is recorded under the first file; the second file of the same phone gets none of
    // its own.
    EXPECT_EQ(open[0].value("driver_id").toLongLong(), first);

    // The owner's answer, stored through the inbox, answers the request of that phone.
    sms::add_inbound_manually(*ctx, phone, QStringLiteral("شبا ") + SHEBA_A);
    open = sms::open_requests(*ctx);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].value("driver_id").toLongLong(), other);
    // Still 1: storing the owner's answer sends nothing back to him.
    EXPECT_EQ(panel_->count(phone), 1);
}

// ---- the background poller

TEST_F(SmsInboxTest, PollIntervalAndSwitch)
{
    // A stored setting and the interval it must give; a null stands for a setting that is not
    // there.
    struct Case {
        QVariant stored;
        int minutes;
    };
    // Missing, empty and unreadable values give 10. The fraction is cut off before the limits
    // apply: 0.5 becomes 0 and switches reading off, while 1 is raised to the smallest interval of
    // 2. A negative value also counts as off.
    const QList<Case> cases{{QVariant(), 10}, {QString(), 10}, {QStringLiteral("abc"), 10}, {QStringLiteral("0"), 0},
                            {QStringLiteral("0.5"), 0}, {QStringLiteral("1"), 2}, {QStringLiteral("2.9"), 2},
                            {QStringLiteral("-3"), 0}};
    for (const Case& c : cases) {
        // The row is deleted because a missing setting and one stored as empty are two different
        // cases.
        if (c.stored.isNull())
            exec(QStringLiteral("DELETE FROM settings WHERE key='sms_inbox_minutes'"));
        else
            db.set_setting(QStringLiteral("sms_inbox_minutes"), c.stored);
        EXPECT_EQ(poll::minutes(*ctx), c.minutes) << c.stored.toString().toStdString();
    }
    // With the interval in order, the steps below show that the poller needs two more things: a
    // configured panel and the switch for automatic reading.
    db.set_setting(QStringLiteral("sms_inbox_minutes"), QStringLiteral("10"));
    EXPECT_FALSE(poll::enabled(*ctx));
    configure_inbox(QStringLiteral("/inbox/empty"));
    EXPECT_FALSE(poll::enabled(*ctx)) << "automatic reading is off";
    db.set_setting(QStringLiteral("sms_inbox_enabled"), QStringLiteral("1"));
    EXPECT_TRUE(poll::enabled(*ctx));
}

TEST_F(SmsInboxTest, PollerReadsHandsOverTopicsAndStopsMidReadAtOnce)
{
    ASSERT_TRUE(panel_->set_inbox(QStringLiteral("poll"),
                                  {inbox_message(QStringLiteral("09128880001"), QStringLiteral("سلام"), QStringLiteral("q1"))}));
    configure_inbox(QStringLiteral("/inbox/file/poll"));
    db.set_setting(QStringLiteral("sms_inbox_enabled"), QStringLiteral("1"));
    // Short timing, so the first read falls well within the ten seconds the loops below allow.
    poll::set_timing(0, 20);
    // Atomic because the test reads it while the poller is running and may be adding to it.
    std::atomic<int> handed{0};
    // The poller's context, like the window's: its topics wait for the main thread.
    auto poller_ctx = make_context(ADMIN_ROLE);
    // The first callback adds 1 and the second would add 100, so the total tells which of them is
    // in use.
    poll::start_background(*poller_ctx, [&handed] { ++handed; });
    poll::start_background(*poller_ctx, [&handed] { handed += 100; });  // a second start changes nothing
    QElapsedTimer waited;
    waited.start();
    // Waits for the result and not for a fixed time, which keeps the test quick; the limit stops
    // it from hanging if the poller does nothing.
    while (count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")) == 0 && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_inbox")), 1);
    // The callback may come a little after the row is stored, so it gets a wait of its own. The
    // clock is not restarted, so both loops share the ten seconds.
    while (handed.load() == 0 && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_GE(handed.load(), 1);
    EXPECT_LT(handed.load(), 100) << "the second start replaced the running poller";
    // The topics stay on the poller's context until someone collects them; the callback is just
    // the sign that some are there.
    EXPECT_TRUE(poller_ctx->pending_topics().contains(QStringLiteral("sms")));
    EXPECT_TRUE(poll::busy());

    // A read that hangs: the stop aborts the transfer and the thread ends within a second.
    poll::stop_background();
    // The first thread must have ended before the address changes, or the next start could meet it
    // still running.
    ASSERT_TRUE(poll::wait(5000));
    db.set_setting(QStringLiteral("sms_inbox_url"), panel_->url(QStringLiteral("/inbox/slow")));
    // The shared panel already holds requests from earlier reads, so a new one shows as growth
    // over this number.
    const int before = int(panel_->requests().size());
    poll::start_background(*poller_ctx);
    waited.restart();
    // Once the panel has the request, the poller is inside a transfer, which is the moment the
    // stop has to be tried.
    while (int(panel_->requests().size()) == before && waited.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_GT(int(panel_->requests().size()), before) << "the poller never asked the panel";
    QThread::msleep(100);
    EXPECT_TRUE(poll::alive());
    poll::stop_background();
    // Busy turns false with the stop itself, while the thread may still need a moment to end; the
    // wait below covers that part.
    EXPECT_FALSE(poll::busy());
    EXPECT_TRUE(poll::wait(1000)) << "the poller did not end within a second of its stop";
    // The aborted read leaves a line in the log and does not vanish without a trace.
    EXPECT_TRUE(log_text().contains(QStringLiteral("inbox poll skipped")));

    // A start right after a stop waits for the old thread and leaves one poller running.
    poll::set_timing(60000, 20);
    poll::start_background(*poller_ctx);
    // Stop and start follow with no wait between them, so the second start meets a thread that may
    // not have ended yet. It must not be lost, which the busy check confirms.
    poll::stop_background();
    poll::start_background(*poller_ctx);
    EXPECT_TRUE(poll::busy());
    poll::stop_background();
    // One stop must be enough to end everything; a second poller left over from the quick restart
    // would keep this from finishing in time.
    EXPECT_TRUE(poll::wait(2000));
}

}  // namespace
