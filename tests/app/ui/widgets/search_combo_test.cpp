#include "app/ui/widgets/search_combo.h"

#include "app/ui/widgets/choice_items.h"

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "support/keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

using app::core::clock::FixedClock;
using app::ui::widgets::month_combo;
using app::ui::widgets::SearchCombo;
using app::ui::widgets::year_combo;
using testing_support::type_text;
using namespace Qt::StringLiterals;

namespace {

using Items = QList<QPair<QString, QVariant>>;

Items drivers()
{
    return {{QStringLiteral("رضا احمدی - 101"), 7}, {QStringLiteral("Ali Karimi - 205"), 9},
            {QStringLiteral("حسن رضایی"), QStringLiteral("h-key")}};
}

class DigitFolding : public ::testing::TestWithParam<QString> {};

// Digits of any script typed into the search become Latin and open the matches.
TEST_P(DigitFolding, OffersTheEntry)
{
    SearchCombo combo;
    combo.set_items(drivers());
    combo.show();
    type_text(combo.lineEdit(), GetParam());
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("101"));
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 3);
    QCompleter* c = combo.completer();
    EXPECT_TRUE(c->popup()->isVisible());
    ASSERT_EQ(c->completionCount(), 1);
    EXPECT_EQ(c->currentCompletion(), QStringLiteral("رضا احمدی - 101"));
    c->popup()->hide();
}

INSTANTIATE_TEST_SUITE_P(Scripts, DigitFolding,
                         ::testing::Values(QStringLiteral("۱۰۱"), QStringLiteral("١٠١"), QStringLiteral("101")),  // text-as-typed
                         [](const auto& info) { return std::string(info.index == 0 ? "Persian" : info.index == 1 ? "ArabicIndic" : "Latin"); });

// A fragment from the middle matches, Latin letters in either case.
TEST(SearchCombo, ContainsAnyCase)
{
    SearchCombo combo;
    combo.set_items(drivers());
    combo.show();
    type_text(combo.lineEdit(), QStringLiteral("karim"));
    EXPECT_EQ(combo.completer()->completionCount(), 1);
    EXPECT_EQ(combo.completer()->currentCompletion(), QStringLiteral("Ali Karimi - 205"));
    combo.completer()->popup()->hide();
}

// Half-spaces, Arabic letters and digits typed otherwise still find the entry.
TEST(SearchCombo, FoldsTheTypedText)
{
    SearchCombo combo;
    combo.set_items({{u"\u0633\u06CC\u0645\u0627\u0646 \u06A9\u06CC\u0633\u0647\u200C\u0627\u06CC"_qs, 1},
                     {u"\u0633\u06CC\u0645\u0627\u0646 \u0641\u0644\u0647"_qs, 2}});
    combo.show();
    type_text(combo.lineEdit(), u"\u0643\u064A\u0633\u0647\u0627\u064A"_qs);
    ASSERT_EQ(combo.completer()->completionCount(), 1);
    EXPECT_EQ(combo.completer()->currentCompletion(), u"\u0633\u06CC\u0645\u0627\u0646 \u06A9\u06CC\u0633\u0647\u200C\u0627\u06CC"_qs);
    combo.completer()->popup()->hide();
}

// The choice is the entry the line names; free or partial text is no choice.
TEST(SearchCombo, ChoiceFollowsTheLine)
{
    SearchCombo combo;
    combo.set_items(drivers());
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.current_data().isNull());
    combo.set_data(9);
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("Ali Karimi - 205"));
    EXPECT_EQ(combo.current_data(), QVariant(9));
    combo.lineEdit()->setText(QStringLiteral("Ali"));
    EXPECT_TRUE(combo.current_data().isNull());
    combo.set_data(QStringLiteral("missing"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.lineEdit()->text(), QString());
    combo.set_data(7);
    combo.set_data(QVariant());
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.lineEdit()->text(), QString());
}

// Two entries with one text: the one picked gives its own data.
TEST(SearchCombo, SameTextGivesThePickedEntry)
{
    SearchCombo combo;
    combo.set_items({{QStringLiteral("محمد کریمی"), 1}, {QStringLiteral("محمد کریمی"), 2}});
    combo.set_data(2);
    EXPECT_EQ(combo.current_data(), QVariant(2));
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.current_data(), QVariant(2));
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.current_data(), QVariant(1));
}

// Picking the second same-text entry in the search pop-up gives the second's data.
TEST(SearchCombo, SameTextPickedFromPopup)
{
    SearchCombo combo;
    combo.set_items({{QStringLiteral("محمد کریمی"), 1}, {QStringLiteral("محمد کریمی"), 2}});
    combo.show();
    type_text(combo.lineEdit(), QStringLiteral("کریمی"));
    QAbstractItemView* popup = combo.completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("محمد کریمی"));
    EXPECT_EQ(combo.current_data(), QVariant(2));
}

// A rebuild keeps the choice by data, with its new text and one index change.
TEST(SearchCombo, RebuildKeepsChoiceByData)
{
    SearchCombo combo;
    combo.set_items(drivers());
    combo.set_data(9);
    QSignalSpy spy(&combo, &QComboBox::currentIndexChanged);
    combo.set_items({{QStringLiteral("x"), 1}, {QStringLiteral("Ali Karimi (new) - 205"), 9}});
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("Ali Karimi (new) - 205"));
    EXPECT_EQ(combo.current_data(), QVariant(9));
    EXPECT_EQ(spy.count(), 1);
}

// Without keep, or with free text in the line, the rebuilt box is empty and silent.
TEST(SearchCombo, RebuildDropsChoice)
{
    SearchCombo combo;
    combo.set_items(drivers());
    combo.set_data(9);
    QSignalSpy spy(&combo, &QComboBox::currentIndexChanged);
    combo.set_items(drivers(), false);
    EXPECT_EQ(combo.lineEdit()->text(), QString());
    EXPECT_EQ(spy.count(), 0);
    combo.set_data(9);
    combo.lineEdit()->setText(QStringLiteral("free text"));
    combo.set_items(drivers());
    EXPECT_EQ(combo.lineEdit()->text(), QString());
    EXPECT_TRUE(combo.current_data().isNull());
}

// The pop-up is as wide as the longest entry, within 300 to 560 px.
TEST(SearchCombo, PopupWidth)
{
    SearchCombo combo;
    EXPECT_EQ(combo.completer()->popup()->minimumWidth(), 360);
    combo.set_items({});
    EXPECT_EQ(combo.completer()->popup()->minimumWidth(), 300);
    combo.set_items({{QString(200, QLatin1Char('W')), 1}});
    EXPECT_EQ(combo.completer()->popup()->minimumWidth(), 560);
}

// Month chooser: calendar order, data 1 to 12, 0 for the current month.
TEST(MonthYearCombos, Months)
{
    FixedClock clock(QDateTime(app::core::jalali::to_gregorian(QStringLiteral("1404/07/15")), QTime(9, 0)));
    std::unique_ptr<QComboBox> now(month_combo());
    EXPECT_EQ(now->count(), 12);
    EXPECT_EQ(now->currentText(), QStringLiteral("مهر"));
    EXPECT_EQ(now->itemData(0), QVariant(1));
    EXPECT_EQ(now->itemText(0), QStringLiteral("فروردین"));
    EXPECT_EQ(std::unique_ptr<QComboBox>(month_combo(12))->currentText(), QStringLiteral("اسفند"));
    EXPECT_EQ(std::unique_ptr<QComboBox>(month_combo(13))->currentIndex(), -1);
}

// Year chooser: next year down to span - 1 years back, the current one chosen.
TEST(MonthYearCombos, Years)
{
    FixedClock clock(QDateTime(app::core::jalali::to_gregorian(QStringLiteral("1404/07/15")), QTime(9, 0)));
    std::unique_ptr<QComboBox> years(year_combo());
    QStringList texts;
    for (int i = 0; i < years->count(); ++i)
        texts << years->itemText(i);
    EXPECT_EQ(texts, (QStringList{"1405", "1404", "1403", "1402", "1401", "1400", "1399"}));
    EXPECT_EQ(years->currentData(), QVariant(1404));
    EXPECT_EQ(std::unique_ptr<QComboBox>(year_combo(1399))->currentIndex(), 6);
    EXPECT_EQ(std::unique_ptr<QComboBox>(year_combo(1390))->currentIndex(), -1);
    std::unique_ptr<QComboBox> none(year_combo(0, 0));
    EXPECT_EQ(none->count(), 1);
    EXPECT_EQ(none->currentIndex(), -1);
}

}  // namespace

// A long list goes in whole, in order, with its data, and the popup is wide
// enough for its widest entry.
TEST(SearchCombo, LongListInOrderAndPopupFitsTheWidest)
{
    Items items;
    for (int i = 0; i < 3000; ++i)
        items.append({QStringLiteral("راننده %1").arg(i), i});
    const QString widest = QStringLiteral("محمدعلی شاهمرادی‌نژاد فیروزآبادی - ۱۲ ع ۳۴۵ ایران ۶۷");
    items.insert(1500, {widest, -1});
    SearchCombo combo;
    combo.set_items(items);
    ASSERT_EQ(combo.count(), 3001);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("راننده 0"));
    EXPECT_EQ(combo.itemText(1500), widest);
    EXPECT_EQ(combo.itemData(1500), QVariant(-1));
    EXPECT_EQ(combo.itemData(3000), QVariant(2999));
    EXPECT_EQ(combo.currentIndex(), -1);
    const int needed = qBound(300, QFontMetrics(combo.font()).horizontalAdvance(widest) + 56, 560);
    EXPECT_EQ(combo.completer()->popup()->minimumWidth(), needed);
    combo.set_data(2999);
    combo.set_items(items);  // keeps the choice
    EXPECT_EQ(combo.current_data(), QVariant(2999));
}

namespace {

// Entries that contain "رضا": one as a surname, listed first, and two that begin with it.
Items reza_entries()
{
    return {{QStringLiteral("حسن رضایی"), 1}, {QStringLiteral("رضا کریمی"), 2}, {QStringLiteral("رضا احمدی"), 3},
            {QStringLiteral("سعید نادری"), 4}};
}

}  // namespace

// The entries that begin with the typed text are offered first, each group in
// the list's order; a text that begins none offers them all as listed.
TEST(SearchCombo, BeginningMatchesComeFirst)
{
    SearchCombo combo;
    combo.set_items(reza_entries());
    combo.show();
    type_text(combo.lineEdit(), QStringLiteral("رضا"));
    QCompleter* c = combo.completer();
    ASSERT_TRUE(c->popup()->isVisible());
    QStringList offered;
    for (int row = 0; row < c->completionModel()->rowCount(); ++row)
        offered << c->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("رضا کریمی"), QStringLiteral("رضا احمدی"), QStringLiteral("حسن رضایی")}));
    c->popup()->hide();
    combo.lineEdit()->clear();
    type_text(combo.lineEdit(), QStringLiteral("ی"));
    offered.clear();
    for (int row = 0; row < c->completionModel()->rowCount(); ++row)
        offered << c->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("حسن رضایی"), QStringLiteral("رضا کریمی"), QStringLiteral("رضا احمدی"),
                                    QStringLiteral("سعید نادری")}));
    c->popup()->hide();
}

namespace {

// A shared entry list that counts the reads of its texts.
class CountedChoices : public app::ui::widgets::ChoiceItems {
public:
    using ChoiceItems::ChoiceItems;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            ++text_reads;
        return ChoiceItems::data(index, role);
    }
    mutable int text_reads = 0;
};

QStringList offered(QCompleter* c)
{
    QStringList out;
    for (int row = 0; row < c->completionModel()->rowCount(); ++row)
        out << c->completionModel()->index(row, 0).data().toString();
    return out;
}

// With "رضا" typed into an emptied line, those that begin with it come first.
void expect_reza_first(SearchCombo& combo)
{
    combo.lineEdit()->clear();
    type_text(combo.lineEdit(), QStringLiteral("رضا"));
    EXPECT_EQ(offered(combo.completer()),
              (QStringList{QStringLiteral("رضا کریمی"), QStringLiteral("رضا احمدی"), QStringLiteral("حسن رضایی")}));
    combo.completer()->popup()->hide();
}

Items reza_and_many()
{
    Items items = reza_entries();
    for (int i = 0; i < 2000; ++i)
        items.append({QStringLiteral("راننده %1").arg(i), 100 + i});
    return items;
}

}  // namespace

// Only a typed text orders the offered entries: a new list under a box that
// shows a choice, and a choice the page sets, read no entry's text again (the
// box chooses its first entry as the list comes, and sorting the whole list
// for that choice held the window); the next typed text is offered as before.
TEST(SearchCombo, OnlyATypedTextOrdersTheEntries)
{
    CountedChoices entries;
    const Items items = reza_and_many();
    entries.set_items(items);
    SearchCombo combo;
    combo.share_items(&entries);
    combo.show();
    type_text(combo.lineEdit(), QStringLiteral("رضا"));
    combo.completer()->popup()->hide();
    combo.set_data(3);
    ASSERT_EQ(combo.lineEdit()->text(), QStringLiteral("رضا احمدی"));
    entries.text_reads = 0;
    entries.set_items(items);
    combo.set_data(2);
    QApplication::processEvents();
    EXPECT_LT(entries.text_reads, 200);
    expect_reza_first(combo);
}

// A list filled again after a search goes in without being sorted for the
// text typed before, the choice kept, and a typed text orders it again.
TEST(SearchCombo, RefilledListGoesInUnsorted)
{
    struct CountedItems : QStandardItemModel {
        QVariant data(const QModelIndex& index, int role) const override
        {
            if (role == Qt::DisplayRole)
                ++text_reads;
            return QStandardItemModel::data(index, role);
        }
        mutable int text_reads = 0;
    } entries;
    SearchCombo combo;
    combo.share_items(&entries);
    combo.set_items(reza_and_many());
    combo.show();
    type_text(combo.lineEdit(), QStringLiteral("رضا"));
    combo.completer()->popup()->hide();
    combo.set_data(2);
    entries.text_reads = 0;
    combo.set_items(reza_and_many());
    EXPECT_LT(entries.text_reads, 200);
    EXPECT_EQ(combo.current_data(), QVariant(2));
    EXPECT_EQ(combo.count(), 2004);
    expect_reza_first(combo);
}

// A box given shared lists again and again keeps one search order over the
// list it shows, not one for every list it was ever given.
TEST(SearchCombo, SharingAnotherListReplacesTheOldOrder)
{
    QStandardItemModel first, second, third;
    SearchCombo combo;
    for (QStandardItemModel* items : {&first, &second, &third, &first})
        combo.share_items(items);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(combo.findChildren<QSortFilterProxyModel*>().size(), 1);
    EXPECT_EQ(combo.completer()->model(), combo.findChild<QSortFilterProxyModel*>());
}

// Return takes the only match of the typed text, or the first offered entry,
// drawn highlighted; in the open list and, once it is closed, in the box; and
// so in a box over a list it shares with others (the cash page's driver boxes,
// the report centre's), whose completer was given that list afresh.
TEST(SearchCombo, ReturnTakesTheOnlyOrHighlightedMatch)
{
    struct Case {
        const char* typed;
        bool close_list_first;
        QVariant taken;
    };
    const Case cases[] = {
        {"کریمی", false, 2},
        {"کریمی", true, 2},
        {"رضا", false, 2},
        {"نادر", true, 4},
    };
    app::ui::widgets::ChoiceItems shared;
    shared.set_items(reza_entries());
    for (const bool shares : {false, true}) {
        for (const Case& one : cases) {
            SCOPED_TRACE(std::string(one.typed) + (one.close_list_first ? " (list closed)" : "")
                         + (shares ? " (shared list)" : ""));
            SearchCombo combo;
            if (shares)
                combo.share_items(&shared);
            else
                combo.set_items(reza_entries());
            combo.show();
            combo.activateWindow();
            combo.lineEdit()->setFocus();
            type_text(combo.lineEdit(), QString::fromUtf8(one.typed));
            QAbstractItemView* popup = combo.completer()->popup();
            ASSERT_TRUE(popup->isVisible());
            if (one.close_list_first) {
                QTest::keyClick(popup, Qt::Key_Escape);
                ASSERT_FALSE(popup->isVisible());
                QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
            } else {
                QTest::keyClick(popup, Qt::Key_Return);
            }
            QApplication::processEvents();
            EXPECT_EQ(combo.current_data(), one.taken) << combo.lineEdit()->text().toStdString();
            EXPECT_FALSE(popup->isVisible());
        }
    }
}



// With the list closed, Return on a piece that several entries share opens
// the list instead of choosing, and the next Return takes the first offered.
TEST(SearchCombo, ReturnOnASharedPieceOpensTheList)
{
    SearchCombo combo;
    combo.set_items(reza_entries());
    combo.show();
    combo.lineEdit()->setFocus();
    type_text(combo.lineEdit(), QStringLiteral("رضا"));
    QAbstractItemView* popup = combo.completer()->popup();
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(combo.current_data().isNull());
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(combo.current_data(), QVariant(2));
}

// Return with the list closed takes the only match (or opens the list of
// several) while the box itself holds the keyboard, as after Tab or a click:
// the box hands its keys to the line past the line's filter, so the box was
// left with its raw text and the Return went on to the dialog's default button.
TEST(SearchCombo, ReturnWithTheListClosedWhereTheKeyboardIs)
{
    struct Case {
        const char* typed;
        QVariant taken;
        bool list_opens;
    };
    const Case cases[] = {{"کریمی", 2, false}, {"نادر", 4, false}, {"رضا", QVariant(), true}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.typed);
        QDialog dialog;
        auto* before = new QLineEdit(&dialog);
        auto* combo = new SearchCombo(&dialog);
        combo->set_items(reza_entries());
        auto* ok = new QPushButton(QStringLiteral("تأیید"), &dialog);
        ok->setDefault(true);
        QSignalSpy pressed(ok, &QPushButton::clicked);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(before);
        layout->addWidget(combo);
        layout->addWidget(ok);
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        before->setFocus();
        testing_support::press_here(Qt::Key_Tab);
        ASSERT_TRUE(combo->hasFocus() || combo->isAncestorOf(QApplication::focusWidget()));
        testing_support::type_here(QString::fromUtf8(one.typed));
        QAbstractItemView* popup = combo->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        testing_support::press_here(Qt::Key_Escape);
        ASSERT_FALSE(popup->isVisible());
        testing_support::press_here(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(combo->current_data(), one.taken) << combo->lineEdit()->text().toStdString();
        EXPECT_EQ(popup->isVisible(), one.list_opens);
        EXPECT_EQ(pressed.count(), 0) << "Return pressed the dialog's default button";
        EXPECT_TRUE(dialog.isVisible());
    }
}
