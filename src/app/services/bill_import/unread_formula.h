#pragma once
// A row of a legacy .xls workbook whose mapped cell holds a formula the reader
// could not give: its value is unknown, neither 0 nor empty. The import run
// refuses such a row and the opening preview marks it an error, both with the
// same message.

#include "app/services/bill_import/bill_import.h"

#include <algorithm>

namespace app::services::bill_import {

inline QString unread_formula_message()
{
    return QStringLiteral("خانهٔ فرمول‌دار این ردیف از فایل xls خوانده نمی‌شود");
}

inline bool has_unread_formula(const Row& row, const ColumnMapping& mapping)
{
    return std::any_of(mapping.begin(), mapping.end(), [&](const ColumnMapping::Entry& e) {
        return e.second >= 0 && e.second < row.size() && _is_unread_formula(row[e.second]);
    });
}

}  // namespace app::services::bill_import
