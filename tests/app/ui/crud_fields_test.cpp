// Form fields: which editor each kind gets, and record values written into the
// editor and read back out of it.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/ui/crud.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "support/company.h"
#include "support/pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace crud = app::ui::crud;
namespace W = app::ui::widgets;

namespace {

const crud::Choices kCities{{QStringLiteral("تهران"), 1}, {QStringLiteral("قم"), 2}, {QStringLiteral("یزد"), 3}};
const crud::Choices kPacking{{QStringLiteral("فله"), {}}, {QStringLiteral("پالت"), {}}, {QStringLiteral("پاکت"), {}}};

// A field with its editor, freed with the test.
struct Made {
    crud::Field f;
    std::unique_ptr<QWidget> editor;
    explicit Made(crud::Field field) : f(std::move(field))
    {
        editor.reset(crud::make_widget(f));
        crud::fill_options(f);
    }
};

QVariantMap plate(const QVariant& two, const QString& letter, const QVariant& three, const QVariant& iran)
{
    return {{"plate_two", two}, {"plate_letter", letter}, {"plate_three", three}, {"plate_iran", iran}};
}

struct EditorCase {
    const char* name;
    QString kind;
    const char* class_name;
};

class EditorKinds : public ::testing::TestWithParam<EditorCase> {};

// Each kind gets the input widget made for it; an unknown kind a line edit.
TEST_P(EditorKinds, KindGetsItsEditor)
{
    Made m(crud::Field{.key = "k", .label = "L", .kind = GetParam().kind});
    EXPECT_STREQ(m.editor->metaObject()->className(), GetParam().class_name);
    EXPECT_EQ(m.f.widget, m.editor.get());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EditorKinds,
    ::testing::Values(EditorCase{"money", "money", "app::ui::widgets::MoneyEdit"},
                      EditorCase{"date", "date", "app::ui::widgets::DateEdit"},
                      EditorCase{"date_opt", "date_opt", "app::ui::widgets::DateEdit"},
                      EditorCase{"plate", "plate", "app::ui::widgets::PlateEdit"},
                      EditorCase{"card", "card", "app::ui::widgets::DigitBoxes"},
                      EditorCase{"sheba", "sheba", "app::ui::widgets::DigitBoxes"},
                      EditorCase{"search", "search", "app::ui::widgets::SearchCombo"},
                      EditorCase{"tags", "tags", "app::ui::widgets::MultiSelect"},
                      EditorCase{"combo", "combo", "QComboBox"}, EditorCase{"text", "text", "QLineEdit"},
                      EditorCase{"unknown", "colour", "QLineEdit"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TripCase {
    const char* name;
    QString kind;
    QVariant in;
    QVariant out;
};

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

// What set_value writes, get_value reads back as the record value.
TEST_P(RoundTrip, SetThenGet)
{
    Made m(crud::Field{.key = "k", .label = "L", .kind = GetParam().kind,
                       .options = GetParam().kind == "tags" ? kPacking : kCities});
    crud::set_value(m.f, GetParam().in);
    const QVariant got = crud::get_value(m.f);
    EXPECT_EQ(got, GetParam().out) << got.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RoundTrip,
    ::testing::Values(
        TripCase{"money", "money", qint64(1250000), qint64(1250000)},
        TripCase{"money_null_is_zero", "money", QVariant(), qint64(0)},
        TripCase{"date", "date", "1403/1/5", "1403/01/05"},
        TripCase{"date_opt_null_stays_empty", "date_opt", QVariant(), QVariant()},
        TripCase{"plate", "plate", plate("12", "ب", "345", "67"), plate("12", "ب", "345", "67")},
        TripCase{"plate_null_is_empty_plate", "plate", QVariant(), plate({}, "ع", {}, {})},
        TripCase{"card", "card", "6037-9975-9999-9999", "6037997599999999"},
        TripCase{"card_null", "card", QVariant(), QVariant()},
        TripCase{"sheba", "sheba", "IR820540102680020817909002", "IR820540102680020817909002"},
        TripCase{"sheba_digits_only", "sheba", "820540102680020817909002", "IR820540102680020817909002"},
        TripCase{"search", "search", 2, 2},
        // A stored value no choice offers joins the choices and is read back unchanged.
        TripCase{"search_unknown_kept", "search", 9, 9},
        TripCase{"combo", "combo", 2, 2},
        TripCase{"combo_unknown_kept", "combo", 9, 9},
        TripCase{"combo_retired_text_kept", "combo", "کمپرسی", "کمپرسی"},
        TripCase{"tags_unknown_kept", "tags", "فله|یخچالی", "فله|یخچالی"},
        TripCase{"tags", "tags", "فله|پاکت", "فله|پاکت"},
        TripCase{"tags_null", "tags", QVariant(), QVariant()},
        TripCase{"text_zero", "text", 0, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty "date" field shows today's date; a typed date in Persian digits is
// standardised; a text that is no date comes back as typed.
TEST(Fields, DateFieldValues)
{
    Made m(crud::Field{.key = "d", .label = "L", .kind = "date"});
    crud::set_value(m.f, QVariant());
    EXPECT_EQ(crud::get_value(m.f).toString(), app::core::jalali::today());
    auto* box = qobject_cast<W::DateEdit*>(m.f.widget);
    box->edit->setText(QStringLiteral("۱۴۰۳/۱/۵"));
    EXPECT_EQ(crud::get_value(m.f).toString(), "1403/01/05");
    box->edit->setText(QStringLiteral("1403/13/40"));
    EXPECT_EQ(crud::get_value(m.f).toString(), "1403/13/40");
}

// A search field keeps its choice over a reload of the choices; "tags" given
// pairs receive their texts.
TEST(Fields, ChoicesReloadKeepsTheChoice)
{
    Made search(crud::Field{.key = "s", .label = "L", .kind = "search", .options = kCities});
    crud::set_value(search.f, 3);
    search.f.options.append({QStringLiteral("شیراز"), 4});
    crud::fill_options(search.f);
    EXPECT_EQ(crud::get_value(search.f), QVariant(3));
    EXPECT_EQ(qobject_cast<QComboBox*>(search.f.widget)->count(), 4);

    int calls = 0;
    Made tags(crud::Field{.key = "t", .label = "L", .kind = "tags", .options_fn = [&] {
                              ++calls;
                              return kPacking;
                          }});
    crud::fill_options(tags.f);
    EXPECT_EQ(calls, 2);
    crud::set_value(tags.f, QStringLiteral("پالت"));
    EXPECT_EQ(qobject_cast<W::MultiSelect*>(tags.f.widget)->values(), QStringList{QStringLiteral("پالت")});
}

struct ReadonlyCase {
    const char* name;
    QString kind;
    bool disabled;  // else read-only with the value visible
};

class Readonly : public ::testing::TestWithParam<ReadonlyCase> {};

// A read-only field uses the editor's read-only mode where it has one, else disables it.
TEST_P(Readonly, ReadOnlyOrDisabled)
{
    Made m(crud::Field{.key = "k", .label = "L", .kind = GetParam().kind, .readonly = true});
    EXPECT_EQ(!m.editor->isEnabled(), GetParam().disabled);
    if (auto* e = qobject_cast<QLineEdit*>(m.editor.get())) {
        EXPECT_TRUE(e->isReadOnly());
    }
    if (auto* e = qobject_cast<W::DateEdit*>(m.editor.get())) {
        EXPECT_TRUE(e->edit->isReadOnly());
        EXPECT_FALSE(e->btn->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, Readonly,
                         ::testing::Values(ReadonlyCase{"money", "money", false}, ReadonlyCase{"date", "date", false},
                                           ReadonlyCase{"plate", "plate", true}, ReadonlyCase{"card", "card", true},
                                           ReadonlyCase{"sheba", "sheba", true}, ReadonlyCase{"search", "search", true},
                                           ReadonlyCase{"tags", "tags", true}, ReadonlyCase{"text", "text", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A money field with words gets its words label, which follows the amount.
TEST(Fields, MoneyWordsLabel)
{
    Made with(crud::Field{.key = "m", .label = "L", .kind = "money", .words = true});
    std::unique_ptr<QLabel> words(with.f.words_label);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->objectName(), "Words");
    crud::set_value(with.f, 2000);
    EXPECT_FALSE(words->text().isEmpty());
    Made without(crud::Field{.key = "m", .label = "L", .kind = "money"});
    EXPECT_EQ(without.f.words_label, nullptr);
}

// A page whose form holds a plate, an amount and a card.
class VehiclePage : public crud::CrudPage {
public:
    using CrudPage::CrudPage;
    QList<crud::Field> build_fields() override
    {
        return {crud::Field{.key = "name", .label = "نام"}, crud::Field{.key = "plate", .label = "پلاک", .kind = "plate"},
                crud::Field{.key = "fare", .label = "کرایه", .kind = "money"},
                crud::Field{.key = "card", .label = "کارت", .kind = "card"}};
    }
    Loader list_loader(const QVariantMap&) override
    {
        return [rows = rows] { return rows; };
    }
    QList<crud::Record> rows;
};

const app::ui::widgets::Columns kVehicleColumns{W::Column{.key = "name", .title = "نام"}};

// The plate's parts enter the record under their own keys, come back out of a
// stored record, and typing into the plate counts as an unsaved edit that a
// reload keeps.
TEST(Fields, PlateOnThePage)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db);
    W::DialogSeam seam;
    VehiclePage page(ctx);
    page.columns = kVehicleColumns;
    const crud::Record stored{{"id", 5}, {"name", "کامیون"}, {"plate_two", "12"}, {"plate_letter", "ق"},
                              {"plate_three", "345"}, {"plate_iran", "67"}, {"fare", qint64(9000000)},
                              {"card", "6037997599999999"}};
    page.rows = {stored};
    page.setup();
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    page.table->select_id(5);
    ASSERT_EQ(page.current_id, 5);
    const crud::Record data = page.collect();
    EXPECT_FALSE(data.contains("plate"));
    for (const char* key : {"name", "plate_two", "plate_letter", "plate_three", "plate_iran", "fare", "card"})
        EXPECT_EQ(data.value(key), stored.value(key)) << key;

    auto* plate_box = qobject_cast<W::PlateEdit*>(page.w("plate"));
    plate_box->iran->setText(QStringLiteral("11"));
    EXPECT_TRUE(page.is_dirty());
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(page.collect().value("plate_iran"), "11");
}

}  // namespace

namespace {

// A page whose search field reads its choices in the background, counting the reads.
class ChoicesPage : public crud::CrudPage {
public:
    using CrudPage::CrudPage;
    QList<crud::Field> build_fields() override
    {
        return {crud::Field{.key = "driver_id", .label = "راننده", .kind = "search",
                            .options_fn = [reads = reads, listed = listed] {
                                ++*reads;
                                return *listed;
                            },
                            .options_in_background = true}};
    }
    std::shared_ptr<std::atomic_int> reads = std::make_shared<std::atomic_int>(0);
    // What the read gives; changed by a test only while no read runs.
    std::shared_ptr<crud::Choices> listed = std::make_shared<crud::Choices>(
        crud::Choices{{QStringLiteral("رضا"), 1}, {QStringLiteral("سعید"), 2}});
};

// The window refreshes a page right after building it: the choices its setup
// started reading are not read a second time beside them. A later refresh
// (after an edit elsewhere) reads them again.
TEST(Fields, FirstRefreshReadsTheBackgroundChoicesOnce)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db);
    W::DialogSeam seam;
    ChoicesPage page(ctx);
    page.columns = kVehicleColumns;
    {
        testing_support::VeiledDelay hold(50);
        page.setup();
        page.refresh();
        ASSERT_TRUE(testing_support::settle(page));
    }
    EXPECT_EQ(page.reads->load(), 1);
    auto* box = qobject_cast<W::SearchCombo*>(page.w("driver_id"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->count(), 2);
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(page.reads->load(), 2);
}

// The background read builds the search box's entries on its worker and the
// box takes them in one move: the driver of the record in the form stays
// chosen, and one the new list lacks stays as an extra entry that saving keeps.
TEST(Fields, BackgroundChoicesKeepTheRecordsDriver)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db);
    W::DialogSeam seam;
    ChoicesPage page(ctx);
    page.columns = kVehicleColumns;
    page.setup();
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    page.fill_form({{"id", 9}, {"driver_id", 2}});
    auto* box = qobject_cast<W::SearchCombo*>(page.w("driver_id"));
    ASSERT_TRUE(box);
    ASSERT_EQ(box->current_data(), 2);

    *page.listed = {{QStringLiteral("رضا"), 1}, {QStringLiteral("سعید"), 2}, {QStringLiteral("مجید"), 3}};
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->current_data(), 2);

    *page.listed = {{QStringLiteral("رضا"), 1}};
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->current_data(), 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("سعید"));
    EXPECT_EQ(page.collect().value("driver_id"), 2);
    EXPECT_FALSE(page.is_dirty());
}

}  // namespace
