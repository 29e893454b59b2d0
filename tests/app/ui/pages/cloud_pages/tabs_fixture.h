#pragma once
// A sharing-page tab over a fresh company, for a user of a given role or with
// exactly a set of permissions, shown right to left; buttons pressed from the
// keyboard as a user tabbing to them does.
#include "app/services/base/base.h"
#include "app/ui/jobs.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/stop_presser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace cloud_testing {

using app::services::base::Context;
using testing_support::StopPresser;
using testing_support::TestCompany;

class CloudTabTest : public ::testing::Test {
protected:
    // A context of the admin, or of a user holding exactly `perms`.
    Context& context(const std::optional<QSet<QString>>& perms = std::nullopt)
    {
        ctx = std::make_unique<Context>(
            company.db, perms ? TestCompany::session(QStringLiteral("custom"), 7, QStringLiteral("sara"), *perms)
                              : TestCompany::session(QStringLiteral("admin"), 7, QStringLiteral("sara")));
        return *ctx;
    }
    template <class Tab>
    Tab& show(std::unique_ptr<Tab>& tab)
    {
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1200, 900);
        tab->refresh();
        tab->show();
        QApplication::setActiveWindow(tab.get());
        QCoreApplication::processEvents();
        return *tab;
    }
    static void click(QAbstractButton* button)
    {
        button->setFocus();
        testing_support::press(button, Qt::Key_Space);
        QCoreApplication::processEvents();
    }
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        testing_support::press(edit, Qt::Key_A, Qt::ControlModifier);
        testing_support::press(edit, Qt::Key_Delete);
        testing_support::type_text(edit, text);
    }
    QString stored(const QString& key) { return company.db.get_setting(key).toString(); }

    TestCompany company;
    std::unique_ptr<Context> ctx;
};

}  // namespace cloud_testing
