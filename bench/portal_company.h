#pragma once
// The large company as the report site publishes it: a private copy of the
// indexed file (the generated one is never written), its own data folder, and
// site accounts for the customers with the most bills plus one manager.

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <cstdio>
#include <memory>

namespace bench_portal {

namespace portal = app::services::portal;
namespace site = app::services::portal_site;
using app::core::db::Database;
namespace base = app::services::base;

// The large company with the current bills indexes, the receiver indexes of
// the report site among them (an indexed copy is made once beside the
// generated file when it lacks them).
inline QString indexed_company_file()
{
    static const QString path = bench_support::big_file_with_bills_index(QStringLiteral("ix_bills_receiver_code_stamp"),
                                                                         QStringLiteral(".portal-groups.db"));
    return path;
}

inline const QString CUSTOMER_PASSWORD = QStringLiteral("k7m2p9x4q8r3t6v5w");
inline const QString MANAGER_USER = QStringLiteral("manager");

// A writable copy of the indexed company in a folder of its own, which is
// also the program's data folder (VELCURIN_DATA) while it lives.
class Company {
public:
    explicit Company(int customers)
    {
        if (!dir_.isValid())
            return;
        qputenv("VELCURIN_DATA", dir_.path().toLocal8Bit());
        const QString path = dir_.path() + QStringLiteral("/company.db");
        if (!QFile::copy(indexed_company_file(), path)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(indexed_company_file()));
            return;
        }
        db_ = std::make_unique<Database>(path);
        // Opened as the program opens a company: the migration makes what this
        // program keeps beside the data (the change stamp of the reports).
        db_->initialize();
        ctx_ = std::make_unique<base::Context>(*db_, base::system_session());
        db_->set_setting(portal::RANGE_KEY, QStringLiteral("all"));
        // The customers with a national code and the most bills, each with an
        // account, as an office gives them out.
        int made = 0;
        for (const QVariantMap& c : portal::customers(*ctx_)) {
            if (made == customers)
                break;
            if (!c.value(QStringLiteral("has_code")).toBool())
                continue;
            const QString code = c.value(QStringLiteral("code")).toString();
            site::save_account(*ctx_, QStringLiteral("c%1").arg(code), CUSTOMER_PASSWORD, site::KIND_CUSTOMER, code,
                               c.value(QStringLiteral("name")).toString());
            codes_ << code;
            ++made;
        }
        site::save_account(*ctx_, MANAGER_USER, CUSTOMER_PASSWORD, site::KIND_MANAGER);
    }
    ~Company()
    {
        ctx_.reset();
        if (db_)
            db_->dispose();
        qunsetenv("VELCURIN_DATA");
    }
    Company(const Company&) = delete;
    Company& operator=(const Company&) = delete;

    bool ready() const { return ctx_ != nullptr; }
    Database& db() { return *db_; }
    base::Context& ctx() { return *ctx_; }
    QString folder() const { return dir_.path(); }
    QString file() const { return dir_.path() + QStringLiteral("/company.db"); }
    // The national codes given an account, most bills first.
    const QStringList& codes() const { return codes_; }

private:
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/velcurin-portal-bench-XXXXXX")};
    std::unique_ptr<Database> db_;
    std::unique_ptr<base::Context> ctx_;
    QStringList codes_;
};

}  // namespace bench_portal
