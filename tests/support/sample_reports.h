#pragma once
// Sample reports with every block kind, shared by the golden-page tests, the
// screenshots and the report benchmarks. Their letterhead date comes from the
// clock: fix it for stable pages.

#include "app/reports/engine/engine.h"

#include <QByteArray>

#include <memory>

namespace testing_support {

// A 400 x 100 PNG logo drawn in code.
QByteArray sample_logo_png(int width = 400, int height = 100);
// A company profile with every letterhead field and the sample logo.
QVariantMap sample_company();
// Every block kind over a few pages, portrait or landscape.
std::unique_ptr<app::reports::engine::Report> sample_all_blocks(bool landscape);
// A list report of `rows` rows of 10 columns, as a list page would print it.
std::unique_ptr<app::reports::engine::Report> sample_list(int rows, int columns = 10);
// Table rows of the list sample: 10 columns, amounts in columns 3 and 6.
QList<QVariantList> sample_rows(int rows, int columns = 10);

}  // namespace testing_support
