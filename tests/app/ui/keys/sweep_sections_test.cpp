// Return in the boxes of the dialogs the section pages open: debts, drivers'
// tonnage and handover, imports, expense categories and the report site.
#include "app/ui/keys/sweep_table.h"

#include "app/ui/pages/cloud_pages/account_dialog.h"
#include "app/ui/pages/cloud_pages/portal_settings_dialog.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/delivery_dialog.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/pages/imports/bill_import_dialog.h"

#include <QLineEdit>

using testing_support::ReturnSweep;

namespace {

using testing_support::SweepFixture;
using testing_support::SweptWindow;
namespace pages = app::ui::pages;

// A debt as the debtors service's `get` gives it; the dialog only reads it.
const QVariantMap SWEPT_DEBT{{"id", 1},           {"driver_name", "رضا کریمی"}, {"plate", "345 ع 12"},
                             {"date", "1403/05/10"}, {"debit", 1000},            {"remaining", 1000}};

// A bill of lading as the bills list gives it.
QVariantMap swept_bill(qint64 id, const QString& no)
{
    // The row is only a map: nothing in this table writes a bill with this `id` into the company
    // file. `delivered_weight` is there as a key but holds an empty QVariant, so the bill has a
    // loaded weight of 25000 and no delivered one.
    return {{"id", id},          {"bill_no", no},       {"date", "1403/05/10"}, {"driver_name", "رضا کریمی"},
            {"plate", "345 ع 12"}, {"weight", 25000}, {"delivered_weight", QVariant()}, {"freight_amount", 50000000}};
}

// `Dialog` has to be named at the call, while the other arguments are deduced. It must derive from
// QWidget and take its parent first. With no parent to delete the window, the fixture's `keep` is
// its one owner.
template <class Dialog, class... Args>
QWidget* dialog(SweepFixture& f, Args&&... args)
{
    return f.kept(std::make_shared<Dialog>(nullptr, std::forward<Args>(args)...));
}

SweptWindow debt_receipt{"debt receipt", [](SweepFixture& f) {
                             return dialog<pages::debts::PaymentDialog>(f, f.ctx, SWEPT_DEBT, QString(), false);
                         }};

SweptWindow expense_category{"expense category", [](SweepFixture& f) {
                                 return dialog<pages::finance_pages::CategoryDialog>(
                                     f, QStringLiteral("زیرگروه جدید"), QString(), QString(), true,
                                     QStringLiteral("قبوض"));
                             }};

SweptWindow site_account{"report site account", [](SweepFixture& f) {
                             // The map's type is written out because a bare braced list cannot be
                             // deduced through the `Args&&` of `dialog`.
                             return dialog<pages::cloud_pages::AccountDialog>(
                                 f, f.ctx, QVariantMap{{"code", "0012345678"}, {"name", "Abc"}});
                         }};

SweptWindow site_settings{"report site settings", [](SweepFixture& f) {
                              return dialog<pages::cloud_pages::PortalSettingsDialog>(f, f.ctx);
                          }};

// No `named` set is given, so the test takes it as empty and a Return that presses a button in
// whichever box is a fault.
SweptWindow tonnage_edit{"bill tonnage", [](SweepFixture& f) {
                             return dialog<pages::delivery_dialog::TonnageEditDialog>(f, f.ctx, swept_bill(1, "A"));
                         }};

// Return in the last tonnage box saves all (its own test); in the others it
// moves to the next row and presses nothing.
SweptWindow quick_tonnage{"quick tonnage",
                          [](SweepFixture& f) {
                              // Two bills leave a row to move to before the last one. Were the
                              // last tonnage box the dialog's only box, naming it would leave
                              // nothing to sweep and the test's ASSERT_GT on `swept_boxes` would
                              // fail.
                              return dialog<pages::delivery_dialog::QuickTonnageDialog>(
                                  f, f.ctx, QList<QVariantMap>{swept_bill(1, "A"), swept_bill(2, "B")});
                          },
                          [](QWidget* w) {
                              // The cast is unchecked and holds because `w` is the window the
                              // function above returned. `last()` needs a list that is not empty,
                              // which the two bills are there to give.
                              return QSet<QWidget*>{
                                  static_cast<pages::delivery_dialog::QuickTonnageDialog*>(w)->edits.last()};
                          }};

SweptWindow delivery_import{"factory tonnage import", [](SweepFixture& f) {
                                return dialog<pages::delivery_dialog::DeliveryImportDialog>(
                                    f, f.ctx, QStringLiteral("1403/05/10"));
                            }};

// The plate goes in as its four separate parts, not as the one joined text that `swept_bill`
// carries.
SweptWindow handover{"fleet handover", [](SweepFixture& f) {
                         return dialog<pages::drivers::HandoverDialog>(
                             f, f.ctx,
                             QVariantMap{{"id", 1},
                                         {"full_name", "رسول"},
                                         {"plate_two", "12"},
                                         {"plate_letter", "ع"},
                                         {"plate_three", "513"},
                                         {"plate_iran", "44"}});
                     }};

SweptWindow bill_import{"bill import", [](SweepFixture& f) {
                            return dialog<pages::bill_import_dialog::BillImportDialog>(f, f.ctx, QString());
                        }};

}  // namespace

// The test body is in return_sweep_test.cpp, so both files must be linked into one program. With
// no name generator the tests are numbered by place, `quick_tonnage` being /5; a window put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Sections, ReturnSweep,
                         testing::Values(debt_receipt, expense_category, site_account, site_settings, tonnage_edit,
                                         quick_tonnage, delivery_import, handover, bill_import));
