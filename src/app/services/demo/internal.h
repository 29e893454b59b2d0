#pragma once
// The working state of one demo build, shared by its stages.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/demo/demo.h"

#include <QList>
#include <QString>

#include <set>

namespace app::services::demo {

struct Build {
    Build(base::Context& context, quint64 seed, const Hooks& build_hooks)
        : ctx(context), random(seed), hooks(build_hooks)
    {
    }

    base::Context& ctx;
    Random random;
    const Hooks& hooks;
    QList<qint64> drivers;
    std::set<QString> plates;
    std::set<qint64> bill_numbers;
    app::core::jalali::YearMonth current{0, 0};
    app::core::jalali::YearMonth first{0, 0};
    QString day;
    QString end;

    void stage(int number) const;
    void check_stop() const;
};

// The company profile and its manager, the first partner.
QVariantMap company_record();
QString cashier_name();

// Stages 5 and 7 (with the cash-sheet step of each day).
void make_fleet(Build& b);
void walk_days(Build& b);
void close_day(Build& b);
// Stages 8 to 12.
void book_costs(Build& b);
void hire_staff(Build& b);
void pay_staff(Build& b);
void add_partners(Build& b);
void pay_freight(Build& b);

}  // namespace app::services::demo
