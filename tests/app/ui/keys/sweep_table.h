#pragma once
// One table of the windows a clerk reaches from the pages: each is opened over
// a small company and Return is pressed once in each of its boxes (see
// support/return_sweep.h). A table per section instantiates `ReturnSweep`.

#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/return_sweep.h"

#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testing_support {

class SweepFixture;

struct SweptWindow {
    const char* name;
    // Builds the window over the fixture's company (not yet shown, or shown as
    // its page shows it); the window and whatever owns it (a page) are kept
    // in the fixture's `keep`.
    std::function<QWidget*(SweepFixture&)> open;
    // The boxes whose Return the window gives a button or an action of its
    // own, tested in the window's own tests.
    std::function<QSet<QWidget*>(QWidget*)> named = {};
};

inline std::ostream& operator<<(std::ostream& out, const SweptWindow& w) { return out << w.name; }

class SweepFixture : public ::testing::TestWithParam<SweptWindow> {
public:
    TestCompany company;
    app::services::base::Context ctx{company.db, TestCompany::session(QStringLiteral("admin"))};
    app::ui::widgets::DialogSeam seam;
    // Parents and helpers a window needs, released after it.
    std::vector<std::shared_ptr<void>> keep;

    template <class T>
    T* kept(std::shared_ptr<T> thing)
    {
        keep.push_back(thing);
        return thing.get();
    }
};

using ReturnSweep = SweepFixture;

// A row written straight into the company file.
inline qint64 put_row(SweepFixture& f, const QString& table, const QVariantMap& values)
{
    return f.company.db.write(
        [&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
}

// A driver on a plate, with a mobile, and an after-receipt bill of his
// waiting for its freight; the plate has no bank numbers.
inline QVariantMap pending_bill(SweepFixture& f)
{
    const QString key = QStringLiteral("51345ع12");
    const qint64 driver = put_row(f, QStringLiteral("drivers"),
                                  {{"full_name", "رضا کریمی"}, {"mobile", "09121234567"}, {"plate_two", "12"},
                                   {"plate_letter", "ع"}, {"plate_three", "513"}, {"plate_iran", "45"},
                                   {"plate_key", key}});
    const qint64 bill = put_row(f, QStringLiteral("bills"),
                                {{"driver_id", driver}, {"date", "1403/05/10"}, {"bill_no", "B1"},
                                 {"freight_amount", 10000000}, {"commission_amount", 0}, {"is_debtor", 0},
                                 {"is_after_receipt", 1}, {"ar_status", "pending"}});
    return {{"id", bill},           {"driver_id", driver},    {"driver_name", "رضا کریمی"}, {"plate", "12 ع 513 - 45"},
            {"plate_key", key},     {"plate_two", "12"},      {"plate_letter", "ع"},        {"plate_three", "513"},
            {"plate_iran", "45"},   {"ar_status", "pending"}, {"date", "1403/05/10"},      {"bill_no", "B1"},
            {"freight_amount", 10000000}, {"commission_amount", 0}};
}

// A window with no parent of its own, kept by the fixture.
template <class D, class... Args>
QWidget* kept_window(SweepFixture& f, Args&&... args)
{
    return f.kept(std::make_shared<D>(std::forward<Args>(args)...));
}

// A dialog over a plain parent window, both kept by the fixture.
template <class D, class... Args>
QWidget* over_parent(SweepFixture& f, Args&&... args)
{
    auto parent = std::make_shared<QWidget>();
    parent->setLayoutDirection(Qt::RightToLeft);
    // The dialog is kept before its parent and so released first.
    QWidget* dialog = f.kept(std::make_shared<D>(parent.get(), std::forward<Args>(args)...));
    f.kept(parent);
    return dialog;
}

}  // namespace testing_support
