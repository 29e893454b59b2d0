// The bulk-sending tab driven by keys: the sources and their filter boxes, the
// lists of each source, counts that follow the ticks and the typed numbers,
// the approved-text preview with its estimate, and the hand-off of the chosen
// rows to the send dialog.
#include "app/core/jalali.h"
#include "app/services/bills/fixture.h"
#include "app/services/sms/recipients.h"
#include "app/services/sms/sms.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/catalog.h"
#include "app/services/sms/groups.h"
#include "app/ui/pages/sms_pages/bulk_tab.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/sms_pages/send_dialog_watch.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/multi_select.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using app::ui::pages::sms_pages::BulkTab;
using app::ui::widgets::DialogSeam;
using namespace bills_testing;
namespace bulk_ns = app::ui::pages::sms_pages;
using sms_send_testing::watch_send_dialog;

namespace {

const QString MOBILE_A = QStringLiteral("09121110001");
const QString MOBILE_B = QStringLiteral("09121110002");
const QString MOBILE_C = QStringLiteral("09121110003");

class BulkTabTest : public CompanyTest {
protected:
    qint64 driver(const QString& name, const QVariantMap& fields = {})
    {
        QVariantMap values{{QStringLiteral("full_name"), name}};
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            values.insert(it.key(), it.value());
        return insert(QStringLiteral("drivers"), values);
    }
    void debt(qint64 driver_id, qint64 debit)
    {
        insert(QStringLiteral("debts"),
               {{"date", DAY}, {"driver_id", driver_id}, {"debit", debit}, {"credit", 0}, {"status", "open"}});
    }
    qint64 contact(const QString& name, const QVariant& mobile, const QString& group)
    {
        return insert(QStringLiteral("contacts"), {{"full_name", name}, {"mobile", mobile}, {"group_name", group}});
    }
    void set(const QString& key, const QString& value) { db.set_setting(key, value); }

    // Builds and shows the tab, then refreshes it as its page does when shown.
    BulkTab& open()
    {
        tab = std::make_unique<BulkTab>(*ctx);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1280, 900);
        tab->show();
        QApplication::setActiveWindow(tab.get());
        QCoreApplication::processEvents();
        refresh();
        return *tab;
    }
    // Turns the event loop until the tab's reads have landed.
    void settle() { EXPECT_TRUE(testing_support::settle(*tab)); }
    void refresh()
    {
        tab->refresh();
        settle();
    }
    // Moves a combo box to entry `index` with the arrow keys.
    static void pick(QComboBox* combo, int index)
    {
        combo->setFocus();
        while (combo->currentIndex() < index)
            testing_support::press(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            testing_support::press(combo, Qt::Key_Up);
    }
    static int source_index(const QString& key)
    {
        for (int i = 0; i < BulkTab::SOURCES().size(); ++i)
            if (BulkTab::SOURCES().at(i).second == key)
                return i;
        return -1;
    }
    void source(const QString& key)
    {
        pick(tab->mode, source_index(key));
        settle();
    }
    static void press_button(QPushButton* button)
    {
        button->setFocus();
        testing_support::press(button, Qt::Key_Space);
    }
    // Moves to list row `row` with the arrow keys and toggles its tick with Space.
    static void toggle_row(QListWidget* list, int row)
    {
        list->setFocus();
        if (!list->currentIndex().isValid())
            testing_support::press(list, Qt::Key_Home);
        while (list->currentRow() < row)
            testing_support::press(list, Qt::Key_Down);
        while (list->currentRow() > row)
            testing_support::press(list, Qt::Key_Up);
        testing_support::press(list, Qt::Key_Space);
    }
    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < tab->list->count(); ++i)
            out << tab->list->item(i)->text();
        return out;
    }
    QList<bool> ticks() const
    {
        QList<bool> out;
        for (int i = 0; i < tab->list->count(); ++i)
            out << (tab->list->item(i)->checkState() == Qt::Checked);
        return out;
    }
    static QString count_line(int valid, int invalid = 0)
    {
        QString line = QStringLiteral("انتخاب‌شده: <b>%1</b> گیرنده معتبر").arg(valid);
        if (invalid)
            line += QStringLiteral(" | %1 بدون موبایل").arg(invalid);
        return line;
    }
    static QStringList mobiles(const QList<QVariantMap>& rows)
    {
        QStringList out;
        for (const QVariantMap& row : rows)
            out << row.value(QStringLiteral("mobile")).toString();
        return out;
    }

    std::unique_ptr<BulkTab> tab;
};

// Built once on the debtors of at least 1,000,000 rials, largest first; a
// debtor without a usable number is listed, unticked, red and marked.
TEST_F(BulkTabTest, BuildsOnTheDebtorsOfTheDefaultMinimum)
{
    const qint64 big = driver(QStringLiteral("بهرام"), {{"mobile", MOBILE_A}, {"body_type", "کفی"}, {"capacity_ton", 24.0}});
    const qint64 none = driver(QStringLiteral("جواد"), {{"mobile", "123"}});
    const qint64 small = driver(QStringLiteral("کاوه"), {{"mobile", MOBILE_B}});
    debt(big, 3000000);
    debt(none, 2000000);
    debt(small, 500000);
    open();

    EXPECT_EQ(tab->mode->currentData().toString(), QStringLiteral("debtors"));
    EXPECT_EQ(tab->min_debt->value(), 1000000);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("بهرام  |  کفی / 24 تن  |  3,000,000 ریال"),
                                    QStringLiteral("جواد  |  2,000,000 ریال  |  بدون موبایل")}));
    EXPECT_EQ(ticks(), (QList<bool>{true, false}));
    EXPECT_EQ(tab->list->item(1)->foreground().color(), QColor(Qt::red));
    EXPECT_NE(tab->list->item(0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(tab->count->text(), count_line(1));
    // The debtors list ignores the mobile-only box, which it hides.
    EXPECT_TRUE(tab->only_mobile->isChecked());
    EXPECT_FALSE(tab->only_mobile->isVisible());
}

// Each source shows exactly its own filter box; hiding keeps every value.
TEST_F(BulkTabTest, SourceSwitchingShowsItsOwnFilters)
{
    open();
    struct Seen {
        const char* key;
        bool debt, fleet, route, only, manual, list;
    };
    const QList<Seen> table{
        {"fleet", false, true, false, true, false, true},    {"route", false, false, true, true, false, true},
        {"groups", false, false, false, false, false, true}, {"contacts", false, false, false, false, false, true},
        {"manual", false, false, false, false, true, false}, {"debtors", true, false, false, false, false, true},
    };
    for (const Seen& s : table) {
        source(QString::fromLatin1(s.key));
        ASSERT_EQ(tab->mode->currentData().toString(), QString::fromLatin1(s.key));
        EXPECT_EQ(tab->box_debt->isVisible(), s.debt) << s.key;
        EXPECT_EQ(tab->box_fleet->isVisible(), s.fleet) << s.key;
        EXPECT_EQ(tab->box_route->isVisible(), s.route) << s.key;
        EXPECT_EQ(tab->only_mobile->isVisible(), s.only) << s.key;
        EXPECT_EQ(tab->manual->isVisible(), s.manual) << s.key;
        EXPECT_EQ(tab->list->isVisible(), s.list) << s.key;
        EXPECT_TRUE(tab->count->isVisible()) << s.key;
        EXPECT_TRUE(tab->btn_all->isVisible() && tab->btn_none->isVisible()) << s.key;
    }

    // Unticked under "fleet", still unticked after a visit to "debtors".
    source(QStringLiteral("fleet"));
    tab->only_mobile->setFocus();
    testing_support::press(tab->only_mobile, Qt::Key_Space);
    EXPECT_FALSE(tab->only_mobile->isChecked());
    source(QStringLiteral("debtors"));
    source(QStringLiteral("fleet"));
    EXPECT_FALSE(tab->only_mobile->isChecked());

    // However wide the tab, the recipients column stays within 340 to 476 pixels.
    auto* column = tab->findChild<QScrollArea*>();
    ASSERT_NE(column, nullptr);
    for (const int width : {900, 2400}) {
        tab->resize(width, 900);
        QCoreApplication::processEvents();
        EXPECT_GE(column->width(), 340) << width;
        EXPECT_LE(column->width(), 476) << width;
    }
}

// The minimum debt reloads when editing ends, not at each keystroke.
TEST_F(BulkTabTest, MinimumDebtReloadsWhenEditingEnds)
{
    const qint64 big = driver(QStringLiteral("بهرام"), {{"mobile", MOBILE_A}});
    const qint64 small = driver(QStringLiteral("کاوه"), {{"mobile", MOBILE_B}});
    debt(big, 3000000);
    debt(small, 500000);
    open();
    ASSERT_EQ(tab->list->count(), 1);

    tab->min_debt->setFocus();
    testing_support::press(tab->min_debt, Qt::Key_A, Qt::ControlModifier);
    testing_support::press(tab->min_debt, Qt::Key_Delete);
    EXPECT_EQ(tab->list->count(), 1);
    settle();
    EXPECT_EQ(tab->list->count(), 1);
    // Emptied: every driver with an open debt.
    testing_support::press(tab->min_debt, Qt::Key_Return);
    settle();
    EXPECT_EQ(tab->list->count(), 2);
    testing_support::type_text(tab->min_debt, QStringLiteral("۲۰۰۰۰۰۰"));
    settle();
    EXPECT_EQ(tab->list->count(), 2);
    testing_support::press(tab->min_debt, Qt::Key_Return);
    settle();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("بهرام  |  3,000,000 ریال")});
}

// The count line follows single ticks given by hand, and the two buttons.
TEST_F(BulkTabTest, CountFollowsTheTicks)
{
    const qint64 a = driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}});
    const qint64 b = driver(QStringLiteral("ب"), {{"mobile", MOBILE_B}});
    const qint64 c = driver(QStringLiteral("پ"), {{"mobile", "0"}});
    debt(a, 7000000);
    debt(b, 6000000);
    debt(c, 5000000);
    open();
    ASSERT_EQ(tab->list->count(), 3);
    EXPECT_EQ(tab->count->text(), count_line(2));

    toggle_row(tab->list, 0);
    EXPECT_EQ(tab->count->text(), count_line(1));
    // A red line ticked by hand counts among those without a mobile.
    toggle_row(tab->list, 2);
    EXPECT_EQ(tab->count->text(), count_line(1, 1));

    press_button(tab->btn_none);
    EXPECT_EQ(ticks(), (QList<bool>{false, false, false}));
    EXPECT_EQ(tab->count->text(), count_line(0));
    press_button(tab->btn_all);
    EXPECT_EQ(ticks(), (QList<bool>{true, true, true}));
    EXPECT_EQ(tab->count->text(), count_line(2, 1));
}

// Typed numbers: counted as typed, each once; a piece that is no mobile counts
// as without a mobile; the count follows the typing.
TEST_F(BulkTabTest, ManualNumbersCountAsTyped)
{
    open();
    source(QStringLiteral("manual"));
    EXPECT_EQ(tab->list->count(), 0);
    EXPECT_TRUE(tab->_checked_data().isEmpty());
    EXPECT_EQ(tab->count->text(), count_line(0));

    tab->manual->setFocus();
    testing_support::type_text(tab->manual, QStringLiteral("0912 111 0001، 09121110001; 12345"));
    testing_support::press(tab->manual, Qt::Key_Return);
    testing_support::type_text(tab->manual, QStringLiteral("۰۹۱۲۱۱۱۰۰۰۲"));
    EXPECT_EQ(tab->count->text(), count_line(2, 1));
    EXPECT_EQ(mobiles(tab->recipients()), (QStringList{MOBILE_A, QString(), MOBILE_B}));
}

// Fleet: ticking options narrows the list at once; the mobile-only box drops
// drivers without a number.
TEST_F(BulkTabTest, FleetFiltersFollowTheOptions)
{
    set(QStringLiteral("body_types"), QStringLiteral("کفی|یخچال"));
    set(QStringLiteral("capacity_tons"), QStringLiteral("10|7.5|10"));
    driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}, {"body_type", "کفی"}, {"capacity_ton", 10.0}});
    driver(QStringLiteral("ب"), {{"mobile", MOBILE_B}, {"body_type", "یخچال"}, {"capacity_ton", 7.5}});
    driver(QStringLiteral("پ"), {{"body_type", "کفی"}});
    open();
    refresh();
    source(QStringLiteral("fleet"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("الف  |  کفی / 10 تن"), QStringLiteral("ب  |  یخچال / 7.5 تن")}));

    // The capacity options, distinct and ascending.
    const QList<QAction*> caps = tab->f_cap->menu()->actions();
    ASSERT_GE(caps.size(), 2);
    EXPECT_EQ(caps.at(0)->text(), QStringLiteral("7.5"));
    EXPECT_EQ(caps.at(1)->text(), QStringLiteral("10"));
    caps.at(0)->trigger();
    settle();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("ب  |  یخچال / 7.5 تن")});
    caps.at(0)->trigger();

    tab->only_mobile->setFocus();
    testing_support::press(tab->only_mobile, Qt::Key_Space);
    settle();
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(lines().last(), QStringLiteral("پ  |  کفی  |  بدون موبایل"));
    EXPECT_EQ(ticks(), (QList<bool>{true, true, false}));
}

// The list is read beside the choices it filters by, not after them; a tick
// whose choice went away meanwhile filters no longer, and the list is read
// again once the choices have landed.
TEST_F(BulkTabTest, ListIsReadBesideTheOptions)
{
    set(QStringLiteral("capacity_tons"), QStringLiteral("10|7.5"));
    driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}, {"capacity_ton", 10.0}});
    driver(QStringLiteral("ب"), {{"mobile", MOBILE_B}, {"capacity_ton", 7.5}});
    open();
    source(QStringLiteral("fleet"));
    const auto list_veiled = [this] {
        const auto veils = tab->list->findChildren<app::ui::widgets::Busy*>();
        return std::any_of(veils.cbegin(), veils.cend(), [](const QWidget* veil) { return veil->isVisible(); });
    };
    {
        testing_support::VeiledDelay hold(50);
        tab->refresh();
        EXPECT_TRUE(list_veiled());
    }
    settle();
    EXPECT_EQ(lines().size(), 2);

    tab->f_cap->menu()->actions().at(0)->trigger();  // 7.5 تن
    settle();
    ASSERT_EQ(lines(), QStringList{QStringLiteral("ب  |  7.5 تن")});
    set(QStringLiteral("capacity_tons"), QStringLiteral("10"));
    refresh();
    EXPECT_TRUE(tab->f_cap->values().isEmpty());
    EXPECT_EQ(lines().size(), 2);
}

// Route: the destination reloads at every change of its text; 0 months drops the date condition.
TEST_F(BulkTabTest, RouteFollowsTheDestinationAndMonths)
{
    const qint64 a = driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}});
    const qint64 b = driver(QStringLiteral("ب"), {{"mobile", MOBILE_B}});
    add_bill({{"driver_id", a}, {"date", app::core::jalali::today()}, {"destination", "بندرعباس"}});
    add_bill({{"driver_id", b}, {"date", "1390/01/01"}, {"destination", "بندر امام"}});
    open();
    refresh();
    source(QStringLiteral("route"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("الف")});

    tab->f_months->setFocus();
    testing_support::press(tab->f_months, Qt::Key_A, Qt::ControlModifier);
    testing_support::type_text(tab->f_months, QStringLiteral("0"));
    EXPECT_EQ(tab->f_months->value(), 0);
    settle();
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("الف"), QStringLiteral("ب")}));

    // The list follows the destination once typing pauses, not at each key.
    tab->f_dest->setFocus();
    testing_support::type_text(tab->f_dest, QStringLiteral("بندر ا"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("الف"), QStringLiteral("ب")}));
    EXPECT_TRUE(testing_support::until([&] { return lines() == QStringList{QStringLiteral("ب")}; }, 3000));

    // A refresh keeps a typed destination and does not reload for it.
    testing_support::press(tab->f_dest, Qt::Key_A, Qt::ControlModifier);
    testing_support::type_text(tab->f_dest, QStringLiteral("جایی که باری نرفته"));
    EXPECT_TRUE(testing_support::until([&] { return lines().isEmpty(); }, 3000));
    refresh();
    EXPECT_EQ(tab->f_dest->currentText(), QStringLiteral("جایی که باری نرفته"));
    EXPECT_TRUE(lines().isEmpty());
}

// Contact groups: the ticked groups' members, each number once; none ticked
// gives nobody, never every contact.
TEST_F(BulkTabTest, ContactGroupsHandTheirMembersOnce)
{
    contact(QStringLiteral("مشتری یک"), MOBILE_A, QStringLiteral("مشتریان"));
    contact(QStringLiteral("مشتری دو"), MOBILE_B, QStringLiteral("مشتریان"));
    contact(QStringLiteral("پیمانکار"), MOBILE_A, QStringLiteral("همکاران"));
    open();
    source(QStringLiteral("contacts"));
    const QStringList shown = lines();
    const int customers = int(shown.indexOf(QStringLiteral("مشتریان  (2 نفر)")));
    const int partners = int(shown.indexOf(QStringLiteral("همکاران  (1 نفر)")));
    ASSERT_GE(customers, 0) << shown.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(partners, 0);
    EXPECT_TRUE(tab->recipients().isEmpty());
    EXPECT_EQ(tab->count->text(), count_line(0));

    toggle_row(tab->list, partners);
    toggle_row(tab->list, customers);
    EXPECT_EQ(tab->count->text(), count_line(2));
    // The contacts of the ticked groups by name; the number shared by two
    // contacts comes once, as the first row.
    QStringList names;
    for (const QVariantMap& row : tab->recipients())
        names << row.value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("مشتری دو"), QStringLiteral("مشتری یک")}));
}

// What the send dialog opened from the tab received before it was cancelled.
// The hand-off: nobody chosen shows the box and opens nothing; otherwise every
// chosen row goes to the send dialog, valid or not, once per number, with
// every approved text on offer.
TEST_F(BulkTabTest, HandsTheChosenRowsToTheSendDialog)
{
    const qint64 a = driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}});
    const qint64 b = driver(QStringLiteral("ب"), {{"mobile2", MOBILE_A}});
    const qint64 c = driver(QStringLiteral("پ"));
    debt(a, 9000000);
    debt(b, 8000000);
    debt(c, 7000000);
    open();
    DialogSeam seam;
    press_button(tab->btn_none);
    QPointer<QTimer> watch;
    auto none = watch_send_dialog(&watch);
    press_button(tab->btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("هیچ گیرنده‌ای انتخاب نشده است."));
    EXPECT_EQ(seam.boxes().first().title, QStringLiteral("خطا"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(none->has_value());
    delete watch.data();

    press_button(tab->btn_all);
    auto seen = watch_send_dialog();
    press_button(tab->btn_send);
    ASSERT_TRUE(seen->has_value());
    EXPECT_EQ((*seen)->title, QStringLiteral("ارسال گروهی پیامک"));
    EXPECT_EQ((*seen)->kind, QStringLiteral("bulk"));
    EXPECT_EQ((*seen)->texts, int(app::services::sms_catalog::listed().size()));
    QStringList names;
    for (const QVariantMap& row : (*seen)->recipients)
        names << row.value(QStringLiteral("name")).toString();
    // "ب" shares the number of "الف" and is left out; "پ" has none and goes.
    EXPECT_EQ(names, (QStringList{QStringLiteral("الف"), QStringLiteral("پ")}));
    EXPECT_EQ((*seen)->recipients.first().value(QStringLiteral("kind")).toString(), QStringLiteral("driver"));
    // The tab is left as it was.
    EXPECT_EQ(ticks(), (QList<bool>{true, true, true}));
}

// The text chosen in the tab is the text the send dialog opens on; with none
// chosen the dialog keeps its own first choice.
TEST_F(BulkTabTest, SendDialogOpensOnTheChosenText)
{
    debt(driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}}), 9000000);
    open();
    refresh();
    int at = -1;
    for (int i = 0; i < tab->tpl->count(); ++i)
        if (tab->tpl->itemData(i).toString() == QLatin1String("load_available"))
            at = i;
    ASSERT_GT(at, 0);
    pick(tab->tpl, at);
    auto seen = watch_send_dialog();
    press_button(tab->btn_send);
    ASSERT_TRUE(seen->has_value());
    EXPECT_EQ((*seen)->key, QStringLiteral("load_available"));

    pick(tab->tpl, 0);
    auto plain = watch_send_dialog();
    press_button(tab->btn_send);
    ASSERT_TRUE(plain->has_value());
    EXPECT_EQ(plain->value().key, app::services::sms_catalog::listed().first().key);
}

// Custom groups: the active ones with their member counts; the members of the
// ticked groups, a number in two groups once; nothing ticked, nobody.
TEST_F(BulkTabTest, CustomGroupsHandTheirMembers)
{
    namespace groups = app::services::sms_groups;
    const qint64 ali = driver(QStringLiteral("علی"), {{"mobile", MOBILE_A}});
    const qint64 first = groups::save(*ctx, {{"name", "بار شمال"}});
    const qint64 second = groups::save(*ctx, {{"name", "الف مشتریان"}});
    const qint64 empty = groups::save(*ctx, {{"name", "خالی"}});
    groups::save(*ctx, {{"name", "کنار گذاشته"}, {"is_active", false}});
    groups::add_members(*ctx, first, {ali}, {}, {{{"mobile", MOBILE_B}, {"name", ""}}});
    const qint64 no_number = driver(QStringLiteral("بی‌شماره"));
    groups::add_members(*ctx, second, {no_number}, {}, {{{"mobile", MOBILE_A}, {"name", ""}}});
    open();
    source(QStringLiteral("groups"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("الف مشتریان  (2 عضو)"), QStringLiteral("بار شمال  (2 عضو)"),
                                    QStringLiteral("خالی  (0 عضو)")}));
    EXPECT_EQ(ticks(), (QList<bool>{false, false, false}));
    EXPECT_TRUE(tab->recipients().isEmpty());
    Q_UNUSED(empty);

    toggle_row(tab->list, 2);
    EXPECT_EQ(tab->count->text(), count_line(0));
    toggle_row(tab->list, 1);
    EXPECT_EQ(tab->count->text(), count_line(2));
    toggle_row(tab->list, 0);
    // A driver without a number counts apart; the number in both groups comes once.
    EXPECT_EQ(tab->count->text(), count_line(2, 1));
    const QStringList got = mobiles(tab->recipients());
    EXPECT_EQ(got.size(), 3);
    EXPECT_EQ(got.count(MOBILE_A), 1);
    EXPECT_EQ(got.count(MOBILE_B), 1);
}

// The text chooser: headings per category, the preview of the chosen text,
// the estimate from its parts, and the readiness of the panel.
TEST_F(BulkTabTest, ChosenTextShowsItsPreviewAndEstimate)
{
    for (const QString& m : {MOBILE_A, MOBILE_B, MOBILE_C})
        debt(driver(m, {{"mobile", m}}), 2000000);
    open();
    refresh();
    ASSERT_GT(tab->tpl->count(), 3);
    EXPECT_EQ(tab->tpl->currentIndex(), 0);
    EXPECT_EQ(tab->tpl->itemText(0), QStringLiteral("— انتخاب الگو —"));
    const QList<QVariantMap> texts = app::services::sms::templates(*ctx);
    EXPECT_EQ(tab->tpl->itemText(1), QStringLiteral("— %1 —").arg(texts.first().value("category_title").toString()));
    EXPECT_TRUE(tab->tpl->itemData(1).toString().isEmpty());
    EXPECT_EQ(tab->tpl->itemText(2), QStringLiteral("   ") + texts.first().value("title").toString());
    EXPECT_TRUE(tab->info->text().contains(QStringLiteral("سامانه پیامک آماده نیست: غیرفعال است")));
    EXPECT_TRUE(tab->info->text().endsWith(
        QStringLiteral("هر پیامک <b>0</b> قطعه | این ارسال حدود <b>0</b> قطعه مصرف می‌کند")));

    pick(tab->tpl, 2);
    const QString preview = texts.first().value("preview").toString();
    const int parts = app::services::sms_policy::parts(preview);
    EXPECT_EQ(tab->text->text(), preview.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    EXPECT_TRUE(tab->info->text().endsWith(QStringLiteral("هر پیامک <b>%1</b> قطعه | این ارسال حدود <b>%2</b> قطعه مصرف می‌کند")
                                               .arg(parts)
                                               .arg(parts * 3)));

    // A heading works as the placeholder.
    pick(tab->tpl, 1);
    EXPECT_EQ(tab->text->text(), QStringLiteral("یک متن از فهرست بالا انتخاب کنید."));

    // A refresh keeps the chosen text and its preview.
    pick(tab->tpl, 2);
    refresh();
    EXPECT_EQ(tab->tpl->currentIndex(), 2);

    // Switched on with the panel settings missing: their names.
    set(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    tab->update_info();
    const QStringList missing = app::services::sms::status(*ctx).value("missing").toStringList();
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_TRUE(tab->info->text().contains(missing.join(QStringLiteral("، ")))) << tab->info->text().toStdString();
}

// The fleet line: a count per body type, a warning for drivers without a
// number; a body type is shown as text, never read as markup.
TEST_F(BulkTabTest, FleetLineShowsBodyTypesAsText)
{
    open();
    refresh();
    EXPECT_EQ(tab->fleet_box->text(), QStringLiteral("هنوز راننده‌ای ثبت نشده است."));
    driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}, {"body_type", "کفی"}});
    driver(QStringLiteral("ب"), {{"body_type", "<img src=x>%1"}});
    refresh();
    const QString line = tab->fleet_box->text();
    EXPECT_TRUE(line.contains(QStringLiteral("کفی: <b>1</b>"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("&lt;img src=x&gt;%1: <b>1</b> <span style="))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("(1 بدون موبایل)</span>")));
    EXPECT_FALSE(line.contains(QStringLiteral("<img")));
}

// Without the right to see drivers the fleet list says so and stays empty.
TEST_F(BulkTabTest, FleetWithoutDriversViewShowsTheRefusal)
{
    ctx = with_permissions({QStringLiteral("sms.view"), QStringLiteral("debts.view")});
    driver(QStringLiteral("الف"), {{"mobile", MOBILE_A}});
    open();
    DialogSeam seam;
    source(QStringLiteral("fleet"));
    EXPECT_EQ(tab->list->count(), 0);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, DENIED);
    EXPECT_EQ(tab->count->text(), count_line(0));
}

struct MonthsCase {
    const char* today;
    int n;
    const char* expected;
};

TEST(BulkTabHelpers, MonthsAgo)
{
    const QList<MonthsCase> cases{
        {"1403/02/10", 6, "1402/08/01"}, {"1403/07/20", 6, "1403/01/01"}, {"1403/01/15", 1, "1402/12/01"},
        {"1403/01/15", 0, "1402/12/01"}, {"1403/04/05", 60, "1398/04/01"}, {"1403/05/31", 12, "1402/05/01"},
        {"0001/01/01", 1, "0000/12/01"},
    };
    for (const MonthsCase& c : cases)
        EXPECT_EQ(bulk_ns::_months_before(QString::fromLatin1(c.today), c.n), QString::fromLatin1(c.expected))
            << c.today << " " << c.n;
    EXPECT_EQ(bulk_ns::_months_ago(0), bulk_ns::_months_ago(1));
}

TEST(BulkTabHelpers, RowLine)
{
    struct Case {
        QVariantMap row;
        QString line;
    };
    const QList<Case> cases{
        {{{"name", "علی"}, {"valid", true}}, "علی"},
        {{{"name", "علی"}, {"capacity_ton", 24.0}, {"valid", true}}, "علی  |  24 تن"},
        {{{"name", "علی"}, {"body_type", "کفی"}, {"capacity_ton", 0.0}, {"valid", true}}, "علی  |  کفی"},
        {{{"name", "علی"}, {"plate", "12ع345-67"}, {"body_type", "کفی"}, {"capacity_ton", 10.5}, {"debt", 1000000},
          {"valid", false}},
         "علی  |  12ع345-67  |  کفی / 10.5 تن  |  1,000,000 ریال  |  بدون موبایل"},
        {{{"name", "علی"}}, "علی  |  بدون موبایل"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bulk_ns::_row_line(c.row), c.line);
}

}  // namespace

// A driver list keeps its rows once: every item views its row of one block
// (no map per row), and the ticked rows become recipient rows, the same as the
// service's, only when they are asked for; a number two drivers share counts once.
TEST_F(BulkTabTest, DriverRowsAreViewsOfOneBlock)
{
    namespace db = app::core::db;
    namespace sms = app::services::sms;
    const qint64 a = driver(QStringLiteral("بهرام"), {{"mobile", MOBILE_A}, {"body_type", "کفی"}, {"capacity_ton", 24.0}});
    const qint64 b = driver(QStringLiteral("جواد"), {{"mobile", "123"}});
    const qint64 c = driver(QStringLiteral("کاوه"), {{"mobile", MOBILE_A}, {"plate_two", "12"}, {"plate_letter", "ب"},
                                                 {"plate_three", "345"}, {"plate_iran", "67"}});
    debt(a, 3000000);
    debt(b, 2000000);
    debt(c, 1500000);
    open();

    ASSERT_EQ(tab->list->count(), 3);
    const db::ResultBlock* block = nullptr;
    for (int i = 0; i < tab->list->count(); ++i) {
        const QVariant data = tab->list->item(i)->data(Qt::UserRole);
        ASSERT_STREQ(data.metaType().name(), QMetaType::fromType<db::CompactRow>().name()) << i;
        const auto row = data.value<db::CompactRow>();
        ASSERT_NE(row.block(), nullptr) << i;
        if (i == 0)
            block = row.block();
        EXPECT_EQ(row.block(), block) << i;
    }
    EXPECT_EQ(tab->count->text(), count_line(1));
    const QList<QVariantMap> expected = sms::dedupe(db::to_maps(sms::debtors(*ctx, 1000000)));
    toggle_row(tab->list, 1);
    EXPECT_EQ(tab->count->text(), count_line(1, 1));
    EXPECT_EQ(tab->recipients(), expected);
}
