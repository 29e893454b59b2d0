#pragma once
// One table of the windows a clerk reaches from the pages: each is opened over
// a small company and Return is pressed once in each of its boxes (see
// support/return_sweep.h). A table per section instantiates `ReturnSweep`.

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

}  // namespace testing_support
