#include "app/core/db/schema.h"

#include "app/core/db/seeds.h"
#include "app/core/jalali.h"

#include <QHash>

namespace app::core::db {

namespace {

Column make(const QString& name, Type type, int width = 0)
{
    Column c;
    c.name = name;
    c.type = type;
    c.width = width;
    return c;
}

Column pk()
{
    Column c = make(QStringLiteral("id"), Type::Integer).not_null();
    c.primary_key = true;
    return c;
}
Column text_key()
{
    Column c = make(QStringLiteral("key"), Type::Varchar, 64).not_null();
    c.primary_key = true;
    return c;
}
Column integer(const char* name) { return make(QLatin1String(name), Type::Integer); }
Column varchar(const char* name, int width) { return make(QLatin1String(name), Type::Varchar, width); }
Column text(const char* name) { return make(QLatin1String(name), Type::Text); }
Column flag(const char* name, int fallback) { return make(QLatin1String(name), Type::Boolean).not_null().def(fallback); }
Column floating(const char* name) { return make(QLatin1String(name), Type::Float); }
Column money(const char* name) { return make(QLatin1String(name), Money); }
// An amount that is never null and 0 unless given.
Column amount(const char* name) { return money(name).not_null().def(0); }
Column date(const char* name) { return varchar(name, 10); }
Column created_by() { return integer("created_by"); }
Column code(const char* name, int width, const char* fallback)
{
    return varchar(name, width).not_null().def(QString::fromUtf8(fallback));
}

QList<Table> build_metadata()
{
    QList<Table> t;
    t.append({QStringLiteral("meta"), {text_key(), text("value")}, {}, {}});
    t.append({QStringLiteral("settings"), {text_key(), text("value")}, {}, {}});
    t.append({QStringLiteral("company"),
              {pk(), varchar("name", 200).not_null(), varchar("legal_name", 200), varchar("manager_name", 120),
               varchar("national_id", 20), varchar("economic_code", 20), varchar("reg_no", 30), varchar("phone", 60),
               varchar("mobile", 30), varchar("email", 120), varchar("website", 120), varchar("city", 60),
               text("address"), varchar("postal_code", 20), make(QStringLiteral("logo"), Type::Blob), _ts()},
              {}, {}});
    t.append({QStringLiteral("users"),
              {pk(), varchar("username", 60).not_null().unique_key(), varchar("full_name", 120).not_null(),
               varchar("password_hash", 200).not_null(), code("role", 20, "operator"), text("permissions"),
               flag("is_active", 1), flag("must_change_password", 0), integer("failed_attempts").not_null().def(0),
               varchar("last_login", 19), _ts()},
              {}, {}});
    t.append({QStringLiteral("contacts"),
              {pk(), varchar("full_name", 120).not_null(), varchar("mobile", 20).index(),
               varchar("group_name", 60).index(), varchar("company", 120), text("notes"), flag("is_active", 1), _ts()},
              {}, {}});
    t.append({QStringLiteral("sms_groups"),
              {pk(), varchar("name", 80).not_null(), varchar("color", 9), text("notes"), flag("is_active", 1), _ts()},
              {}, {}});
    t.append({QStringLiteral("sms_group_members"),
              {pk(), integer("group_id").not_null().fk(QStringLiteral("sms_groups")).index(),
               integer("driver_id").index(), integer("contact_id").index(), varchar("mobile", 20), varchar("name", 120),
               _ts()},
              {}, {}});
    t.append({QStringLiteral("sms_templates"),
              {pk(), varchar("title", 80).not_null(), text("body").not_null(), code("category", 20, "bulk"),
               integer("sort_order").not_null().def(100), flag("is_active", 1), _ts()},
              {}, {}});
    t.append({QStringLiteral("sms_log"),
              {pk(), date("date").not_null().index(), varchar("time", 5), code("kind", 20, "bulk"),
               varchar("mobile", 20).not_null(), varchar("name", 120), integer("driver_id"), integer("contact_id"),
               text("text").not_null(), varchar("template", 40), integer("parts").not_null().def(1),
               code("status", 10, "sent"), varchar("provider", 30), varchar("provider_ref", 60), text("error"),
               created_by(), _ts()},
              // The parts sent on a day (the daily cap of every send), summed from the index alone;
              // the day's failed sends with their errors, so that those whose outcome is
              // unknown are counted without reading the rows.
              {{QStringLiteral("ix_sms_log_date_status_parts"),
                {QStringLiteral("date"), QStringLiteral("status"), QStringLiteral("parts")}, false, {}},
               {QStringLiteral("ix_sms_log_failed_day"),
                {QStringLiteral("date"), QStringLiteral("status"), QStringLiteral("error"), QStringLiteral("parts")}, false,
                QStringLiteral("status = 'failed'")}},
              {}});
    t.append({QStringLiteral("sms_inbox"),
              {pk(), date("date").not_null().index(), varchar("time", 5), varchar("mobile", 20).not_null().index(),
               text("text").not_null(), integer("driver_id"), varchar("driver_name", 120), varchar("kind", 12),
               varchar("value", 40), code("status", 10, "new").index(), text("note"),
               varchar("provider_ref", 60).index(), varchar("applied_at", 19), integer("applied_by"), _ts()},
              {}, {}});
    t.append({QStringLiteral("sms_requests"),
              {pk(), date("date").not_null().index(), integer("driver_id").index(), varchar("mobile", 20).not_null(),
               code("want", 12, "all"), code("status", 10, "open"), varchar("answered_at", 19), integer("inbox_id"),
               created_by(), _ts()},
              // A stored reply closes the open requests of its sender's number.
              {{QStringLiteral("ix_sms_requests_mobile"), {QStringLiteral("mobile")}, false, {}}},
              {}});
    {
        Column ts = varchar("ts", 19).not_null();
        ts.automatic = Auto::CreatedAt;
        t.append({QStringLiteral("audit_log"),
                  {pk(), ts, integer("user_id"), varchar("username", 60), varchar("action", 30).not_null(),
                   varchar("entity", 40), integer("entity_id"), text("details")},
                  {{QStringLiteral("ix_audit_ts"), {QStringLiteral("ts")}, false, {}}},
                  {}});
    }
    t.append({QStringLiteral("drivers"),
              {pk(), varchar("full_name", 120).not_null(), varchar("national_code", 10), varchar("mobile", 20),
               varchar("mobile2", 20), varchar("plate_two", 2), varchar("plate_letter", 4), varchar("plate_three", 3),
               varchar("plate_iran", 2), varchar("plate_key", 20).index(), varchar("vehicle_type", 60),
               varchar("body_type", 60), floating("capacity_ton"), varchar("cargo_kinds", 200),
               varchar("vehicle_model", 60), varchar("smart_card_no", 30), varchar("license_no", 30),
               varchar("bank_account", 40), varchar("card_no", 20), varchar("sheba", 30), text("address"),
               text("notes"), date("plate_retired_on"), flag("is_active", 1), _uid(), _upd(), _ts()},
              // A reply's sender finds its driver files by these two (made in older files too).
              {{QStringLiteral("ix_drivers_mobile"), {QStringLiteral("mobile")}, false, {}},
               {QStringLiteral("ix_drivers_mobile2"), {QStringLiteral("mobile2")}, false, {}}},
              {}});
    // The index on driver_id serves the history of one driver file.
    t.append({QStringLiteral("plate_history"),
              {pk(), varchar("plate_key", 20).index(), varchar("plate_text", 40), integer("driver_id").index(),
               varchar("driver_name", 120), date("from_date"), date("to_date"), varchar("source", 20), text("notes"),
               created_by(), _ts()},
              {}, {}});
    t.append({QStringLiteral("plate_banks"),
              {pk(), varchar("plate_key", 20).not_null().unique_key().index(), varchar("plate_text", 40),
               varchar("card_no", 20), varchar("sheba", 30), varchar("owner_name", 120), text("notes"),
               varchar("source", 20), integer("updated_by"), _upd(), _ts()},
              {}, {}});
    t.append({QStringLiteral("address_aliases"),
              {pk(), varchar("address_key", 400).not_null().unique_key().index(), varchar("nickname", 120),
               integer("updated_by"), _upd(), _ts()},
              {}, {}});
    t.append({QStringLiteral("branches"),
              {pk(), varchar("name", 120).not_null(), varchar("code", 20), text("address"), varchar("phone", 60),
               flag("is_main", 0), flag("is_active", 1), created_by(), _ts()},
              {}, {}});
    // printed: the figures and texts of the first issue (JSON), so that reprints
    // show what was printed then; null for invoices issued before it was kept.
    // Files made before it have it last, after created_at, where the migration
    // added it.
    t.append({QStringLiteral("invoices"),
              {pk(), integer("bill_id").not_null().unique_key().index(), integer("invoice_no").not_null().unique_key(),
               date("date").not_null(), text("printed"), created_by(), _ts()},
              {}, {}});
    // driver_id is indexed for the per-driver and per-plate reads of the services.
    t.append({QStringLiteral("bills"),
              {pk(),
               date("date").not_null().index(),
               varchar("bill_no", 40),
               code("source", 10, "manual").def_in_sql(),
               integer("driver_id").fk(QStringLiteral("drivers")).index(),
               varchar("driver_name", 120),
               varchar("origin", 80),
               varchar("destination", 80).index(),
               varchar("cargo", 120),
               varchar("cargo_kind", 10),
               varchar("body_type", 40),
               varchar("sender", 120),
               floating("weight"),
               floating("delivered_weight"),
               varchar("delivery_ref", 60),
               amount("freight_amount"),
               amount("commission_amount"),
               amount("company_share"),
               amount("terminal_share"),
               amount("insurance_amount"),
               amount("fixed_fees"),
               varchar("receiver_name", 160),
               varchar("receiver_national_code", 12).index(),
               text("address"),
               integer("branch_id").index(),
               varchar("driver_national_code", 12),
               varchar("card_no", 20),
               varchar("account_no", 30),
               varchar("sheba", 30),
               flag("is_debtor", 0),
               flag("is_after_receipt", 0),
               code("ar_status", 10, "pending"),
               date("ar_paid_date"),
               varchar("ar_paid_at", 19),
               amount("ar_paid_amount"),
               amount("ar_offset_amount"),
               text("extra"),
               integer("import_batch_id"),
               text("notes"),
               created_by(),
               _uid(),
               _upd(),
               _ts()},
              // The few bills that carry bank numbers, by driver: the plate bank seed of every opening reads them;
              // and the few pending after-receipt bills among all the bills.
              {{QStringLiteral("ix_bills_bank_numbers"), {QStringLiteral("driver_id")}, false, BILL_HAS_BANK_NUMBERS},
               {QStringLiteral("ix_bills_after_receipt"),
                {QStringLiteral("is_after_receipt"), QStringLiteral("ar_status")},
                false, {}},
               // The period sums of the bills (the summary record, month by month)
               // read from the index alone, in date order.
               {QStringLiteral("ix_bills_date_sums"),
                {QStringLiteral("date"), QStringLiteral("freight_amount"), QStringLiteral("commission_amount"),
                 QStringLiteral("company_share"), QStringLiteral("terminal_share"), QStringLiteral("insurance_amount"),
                 QStringLiteral("fixed_fees"), QStringLiteral("weight"), QStringLiteral("is_after_receipt")},
                false, {}},
               // Each driver's bills by date with their destination: the SMS fleet filter's
               // latest bill, route and since tests per driver read the index alone.
               {QStringLiteral("ix_bills_driver_date_destination"),
                {QStringLiteral("driver_id"), QStringLiteral("date"), QStringLiteral("destination")},
                false, {}},
               // One customer's bills by date on the report site: the receiver's code
               // as it is matched (trimmed), then the order the list is read in.
               {QStringLiteral("ix_bills_receiver_code_date"),
                {QStringLiteral("TRIM(receiver_national_code)"), QStringLiteral("date"), QStringLiteral("id")},
                false, {}},
               // The data stamp of one customer's package on the report site (count,
               // largest id and latest change of its bills) read from the index alone.
               {QStringLiteral("ix_bills_receiver_code_stamp"),
                {QStringLiteral("TRIM(receiver_national_code)"), QStringLiteral("updated_at"),
                 QStringLiteral("created_at"), QStringLiteral("date")},
                false, {}},
               // The bills by their number as the duplicate check compares it (trimmed
               // of the blanks typed around it), with the number itself so that the
               // check counts the numbers from the index alone, in group order.
               {QStringLiteral("ix_bills_number"),
                {QStringLiteral("TRIM(bill_no, ' ' || char(9, 10, 11, 12, 13, 160))"), QStringLiteral("bill_no")},
                false, {}},
               // The report site's customers (count, weight and dates per receiver)
               // read from the index alone, already in group order.
               {QStringLiteral("ix_bills_receiver_groups"),
                {QStringLiteral("receiver_national_code"), QStringLiteral("receiver_name"), QStringLiteral("date"),
                 QStringLiteral("weight")},
                false, {}}},
              {}});
    t.append({QStringLiteral("bill_days"),
              {pk(), date("date").not_null().unique_key(), code("status", 10, "open"), integer("finalized_by"),
               varchar("finalized_at", 19), _ts()},
              {}, {}});
    t.append({QStringLiteral("import_batches"),
              {pk(), varchar("file_name", 260), integer("rows_total").not_null().def(0),
               integer("rows_added").not_null().def(0), integer("rows_updated").not_null().def(0),
               integer("rows_skipped").not_null().def(0), date("date_from"), date("date_to"), created_by(), _ts()},
              {}, {}});
    t.append({QStringLiteral("daily_sheets"),
              {pk(), date("date").not_null().unique_key(), varchar("preparer", 120),
               code("commission_source", 10, "manual"), amount("commission_total"), amount("card_total"),
               amount("cash_total"), amount("card_to_card"), amount("card_swap_prev"), amount("new_debts_total"),
               amount("prev_debts_received"), amount("discount"), amount("extra_received"), amount("shortage"),
               code("status", 10, "open"), text("notes"), created_by(), varchar("updated_at", 19), _ts()},
              {}, {}});
    t.append({QStringLiteral("debts"),
              {pk(), date("date").not_null().index(), integer("driver_id").not_null().fk(QStringLiteral("drivers")).index(),
               varchar("destination", 80).index(), amount("debit"), amount("credit"), text("description"),
               date("due_date").index(), date("settled_date"), code("status", 10, "open"), code("source", 10, "manual"),
               integer("daily_sheet_id").fk(QStringLiteral("daily_sheets")).index(), integer("bill_id").index(),
               code("category", 15, "manual"), integer("branch_id").index(), integer("import_batch_id").index(),
               // 1 on the commission debt an after-receipt payment books for a bill (null
               // otherwise): the one debt outside any sheet the day's sheet may take over.
               integer("booked_by_payment"), created_by(), _uid(), _upd(), _ts()},
              // For the category filter of the debt lists and the opening's fix of old daily debts;
              // the second covers each driver's balance without reading the debt rows.
              {{QStringLiteral("ix_debts_category_source"), {QStringLiteral("category"), QStringLiteral("source")}, false, {}},
               {QStringLiteral("ix_debts_driver_balance"),
                {QStringLiteral("driver_id"), QStringLiteral("debit"), QStringLiteral("credit")},
                false, {}},
               // The unsettled debts by date (the debts due on a day's cash sheet) without reading the settled ones.
               {QStringLiteral("ix_debts_unsettled_date"), {QStringLiteral("date")}, false,
                QStringLiteral("status <> 'settled'")},
               // Each driver's unsettled debts with every column the aging and the per-driver
               // balances read, so both are summed from the index alone, in driver order.
               {QStringLiteral("ix_debts_unsettled_driver"),
                {QStringLiteral("driver_id"), QStringLiteral("date"), QStringLiteral("due_date"), QStringLiteral("debit"),
                 QStringLiteral("credit"), QStringLiteral("status")},
                false, QStringLiteral("status <> 'settled'")},
               // The debts booked in a span and the ledger's open total up to a day,
               // summed from the index alone.
               {QStringLiteral("ix_debts_date_debit"), {QStringLiteral("date"), QStringLiteral("debit")}, false, {}},
               // Every debt up to a day with what a driver's balance as on that day reads,
               // in date order (close to id order, so the receipts are sought in order).
               {QStringLiteral("ix_debts_date_driver_balance"),
                {QStringLiteral("date"), QStringLiteral("driver_id"), QStringLiteral("debit"), QStringLiteral("due_date")},
                false, {}}},
              {}});
    {
        // The debtors list of every unsettled debt, newest first, read from the
        // index alone: date then id (the list's order), then every other column
        // of the row, so the list never looks the debt rows up one by one. A
        // column added to debts later needs this index made again under a new
        // name, or the list reads the rows once more.
        Table& debts = t.last();
        QStringList columns {QStringLiteral("date"), QStringLiteral("id")};
        for (const QString& c : debts.column_names())
            if (!columns.contains(c))
                columns << c;
        debts.named_indexes.append(
            {QStringLiteral("ix_debts_unsettled_list"), columns, false, QStringLiteral("status <> 'settled'")});
    }
    t.append({QStringLiteral("debt_payments"),
              {pk(), integer("debt_id").not_null().fk(QStringLiteral("debts")).index(), date("date").not_null().index(),
               money("amount").not_null(), code("method", 20, "cash"), flag("in_daily_cash", 1),
               integer("offset_bill_id").index(), text("notes"), created_by(), _uid(), _ts()},
              // The receipts of a span and up to a day, summed from the index alone.
              {{QStringLiteral("ix_debt_payments_date_amount"), {QStringLiteral("date"), QStringLiteral("amount")}, false, {}},
               // The receipts after a past day summed per debt from the index alone
               // (the ledger of a recent past day is read from them): found by the
               // date index, each receipt's debt and amount were a row read apiece.
               {QStringLiteral("ix_debt_payments_date_debt_amount"),
                {QStringLiteral("date"), QStringLiteral("debt_id"), QStringLiteral("amount")}, false, {}},
               // What one debt had received up to a day, summed from the index alone.
               {QStringLiteral("ix_debt_payments_debt_date_amount"),
                {QStringLiteral("debt_id"), QStringLiteral("date"), QStringLiteral("amount")}, false, {}}},
              {}});
    // driver_id is indexed for the offsets of one driver file.
    t.append({QStringLiteral("offset_ledger"),
              {pk(), date("pay_date").not_null().index(),
               integer("source_bill_id").not_null().fk(QStringLiteral("bills")).index(),
               integer("debt_id").not_null().fk(QStringLiteral("debts")).index(),
               integer("driver_id").not_null().fk(QStringLiteral("drivers")).index(),
               varchar("plate_key", 40).not_null().index(), money("amount").not_null(), amount("debt_remaining_after"),
               created_by(), _uid(), _ts()},
              {}, {}});
    t.append({QStringLiteral("expense_categories"),
              {pk(), varchar("name", 80).not_null(), varchar("code", 12).index(), flag("in_profit", 1),
               integer("parent_id").fk(QStringLiteral("expense_categories")), integer("sort").not_null().def(0),
               flag("is_active", 1)},
              {}, {}});
    t.append({QStringLiteral("expenses"),
              {pk(), date("date").not_null().index(),
               integer("category_id").not_null().fk(QStringLiteral("expense_categories")), money("amount").not_null(),
               code("payment_method", 20, "cash"), varchar("payee", 120), varchar("payee_national_code", 12),
               varchar("doc_no", 40), text("description"), created_by(), _ts()},
              // The period figures sum a range's amounts by category from this index alone.
              {{QStringLiteral("ix_expenses_date_category_amount"),
                {QStringLiteral("date"), QStringLiteral("category_id"), QStringLiteral("amount")}, false, {}}},
              {}});
    t.append({QStringLiteral("other_incomes"),
              {pk(), date("date").not_null().index(), varchar("title", 120).not_null(), money("amount").not_null(),
               code("payment_method", 20, "cash"), text("description"), created_by(), _ts()},
              {}, {}});
    t.append({QStringLiteral("employees"),
              {pk(), varchar("full_name", 120).not_null(), varchar("national_code", 10), varchar("position", 80),
               varchar("mobile", 20), date("hire_date"), amount("base_salary"), varchar("insurance_no", 30),
               varchar("bank_account", 40), flag("is_active", 1), text("notes"), _ts()},
              {}, {}});
    t.append({QStringLiteral("payroll"),
              {pk(), integer("employee_id").not_null().fk(QStringLiteral("employees")), integer("year").not_null(),
               integer("month").not_null(), amount("base_salary"), amount("overtime"), amount("bonus"),
               amount("allowances"), amount("insurance_deduction"), amount("tax_deduction"),
               amount("advance_deduction"), amount("other_deduction"), amount("gross"), amount("net"),
               date("paid_date"), varchar("payment_method", 20).def(QStringLiteral("transfer")), text("notes"), _ts()},
              {},
              {{QStringLiteral("uq_payroll_emp_month"),
                {QStringLiteral("employee_id"), QStringLiteral("year"), QStringLiteral("month")}}}});
    t.append({QStringLiteral("partners"),
              {pk(), varchar("full_name", 120).not_null(), varchar("national_code", 10), varchar("mobile", 20),
               floating("share_percent").not_null().def(0), date("join_date"), varchar("bank_account", 40),
               flag("is_active", 1), text("notes"), _ts()},
              {}, {}});
    t.append({QStringLiteral("profit_distributions"),
              {pk(), integer("year_from").not_null(), integer("month_from").not_null(), integer("year_to").not_null(),
               integer("month_to").not_null(), amount("revenue"), amount("expenses"), amount("payroll"),
               amount("net_profit"), floating("reserve_percent").not_null().def(0), amount("distributable"),
               text("notes"), created_by(), _ts()},
              {}, {}});
    t.append({QStringLiteral("profit_distribution_items"),
              {pk(), integer("distribution_id").not_null().fk(QStringLiteral("profit_distributions")),
               integer("partner_id").not_null().fk(QStringLiteral("partners")), floating("share_percent").not_null(),
               money("amount").not_null(), date("paid_date")},
              {}, {}});
    t.append({QStringLiteral("ebl_monthly"),
              {pk(), integer("year").not_null(), integer("month").not_null(), integer("bills_count").not_null().def(0),
               amount("freight_total"), amount("commission_total"), amount("company_share"), amount("terminal_share"),
               text("notes"), _ts()},
              {},
              {{QStringLiteral("uq_ebl_month"), {QStringLiteral("year"), QStringLiteral("month")}}}});
    return t;
}

QString literal(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString();
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

QString column_sql(const Column& c)
{
    QString sql = c.name + QLatin1Char(' ') + c.type_text();
    if (c.sql_default && c.fixed_default.isValid())
        sql += QStringLiteral(" DEFAULT ") + literal(c.fixed_default);
    if (!c.nullable)
        sql += QStringLiteral(" NOT NULL");
    return sql;
}

QVariant automatic_value(Auto kind)
{
    switch (kind) {
    case Auto::CreatedAt:
    case Auto::UpdatedAt:
        return jalali::now_str();
    case Auto::Uid:
        return new_uid();
    case Auto::None:
        break;
    }
    return {};
}

[[noreturn]] void unknown_column(const Table& table, const QString& name)
{
    throw DatabaseError("no column " + name.toStdString() + " in table " + table.name.toStdString());
}

}  // namespace

QString Column::type_text() const
{
    switch (type) {
    case Type::Integer:
        return QStringLiteral("INTEGER");
    case Type::BigInt:
        return QStringLiteral("BIGINT");
    case Type::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(width);
    case Type::Text:
        return QStringLiteral("TEXT");
    case Type::Boolean:
        return QStringLiteral("BOOLEAN");
    case Type::Float:
        return QStringLiteral("FLOAT");
    case Type::Blob:
        return QStringLiteral("BLOB");
    }
    return {};
}

Column _ts()
{
    Column c = make(QStringLiteral("created_at"), Type::Varchar, 19);
    c.automatic = Auto::CreatedAt;
    return c;
}

Column _uid()
{
    Column c = make(QStringLiteral("uid"), Type::Varchar, 32).index();
    c.automatic = Auto::Uid;
    return c;
}

Column _upd()
{
    Column c = make(QStringLiteral("updated_at"), Type::Varchar, 19);
    c.automatic = Auto::UpdatedAt;
    return c;
}

const Column* Table::column(const QString& column_name) const
{
    if (column_places.size() == columns.size()) {
        const auto place = column_places.constFind(column_name);
        return place == column_places.constEnd() ? nullptr : &columns[*place];
    }
    for (const Column& c : columns) {
        if (c.name == column_name)
            return &c;
    }
    return nullptr;
}

QStringList Table::column_names() const
{
    QStringList names;
    for (const Column& c : columns)
        names << c.name;
    return names;
}

QList<Index> Table::indexes() const
{
    QList<Index> all = named_indexes;
    for (const Column& c : columns) {
        if (c.indexed)
            all.append({QStringLiteral("ix_%1_%2").arg(name, c.name), {c.name}, c.unique, {}});
    }
    return all;
}

QStringList Table::create_statements() const
{
    QStringList parts;
    QStringList keys;
    for (const Column& c : columns) {
        parts << column_sql(c);
        if (c.primary_key)
            keys << c.name;
    }
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
    for (const Column& c : columns) {
        if (c.unique && !c.indexed)
            parts << QStringLiteral("UNIQUE (%1)").arg(c.name);
    }
    for (const UniqueConstraint& u : unique_constraints) {
        parts << (u.name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT %1 ").arg(u.name))
                + QStringLiteral("UNIQUE (%1)").arg(u.columns.join(QStringLiteral(", ")));
    }
    for (const Column& c : columns) {
        if (!c.references.isEmpty())
            parts << QStringLiteral("FOREIGN KEY(%1) REFERENCES %2 (id)").arg(c.name, c.references);
    }
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n\t%2\n)").arg(name, parts.join(QStringLiteral(",\n\t")));
    for (const Index& index : indexes()) {
        statements << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)%5")
                          .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), index.name, name,
                               index.columns.join(QStringLiteral(", ")),
                               index.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + index.where);
    }
    return statements;
}

namespace {

// The INSERT text of a table for one set of given columns (`given[i]` is 1 when
// column i has a value). An import writes thousands of rows of the same shape,
// so each thread keeps the texts it has made rather than writing one a row. A
// table is known by its name: a copy of its definition is the same table.
QString insert_sql(const Table& table, const QByteArray& given)
{
    constexpr qsizetype MOST_KEPT = 64;  // shapes of one table
    thread_local QHash<QString, QHash<QByteArray, QString>> texts;
    QHash<QByteArray, QString>& of_table = texts[table.name];
    const auto found = of_table.constFind(given);
    if (found != of_table.constEnd())
        return *found;
    QStringList names;
    QStringList placeholders;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (!given[i])
            continue;
        placeholders << QStringLiteral(":p%1").arg(names.size());
        names << table.columns[i].name;
    }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table.name, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    if (of_table.size() >= MOST_KEPT)
        of_table.clear();
    of_table.insert(given, sql);
    return sql;
}

}  // namespace

qint64 Table::insert(Connection& c, const Row& values) const
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!has_column(it.key()))
            unknown_column(*this, it.key());
    }
    QByteArray given(columns.size(), 0);
    QList<QVariant> bound;
    bound.reserve(columns.size());
    // One moment for the row's creation and update stamps.
    QVariant now;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        const auto value = values.constFind(column.name);
        if (value != values.constEnd()) {
            bound.append(*value);
        } else if (column.fixed_default.isValid()) {
            bound.append(column.fixed_default);
        } else if (column.automatic == Auto::CreatedAt || column.automatic == Auto::UpdatedAt) {
            if (!now.isValid())
                now = automatic_value(column.automatic);
            bound.append(now);
        } else if (column.automatic != Auto::None) {
            bound.append(automatic_value(column.automatic));
        } else {
            continue;
        }
        given[i] = 1;
    }
    c.execute_in_order(insert_sql(*this, given), bound);
    return c.last_insert_id();
}

int Table::update(Connection& c, qint64 id, const Row& values) const
{
    QStringList sets;
    Params params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!has_column(it.key()))
            unknown_column(*this, it.key());
        const QString param = QStringLiteral("p%1").arg(sets.size());
        sets << QStringLiteral("%1=:%2").arg(it.key(), param);
        params.insert(param, it.value());
    }
    for (const Column& column : columns) {
        if (column.automatic == Auto::UpdatedAt && !values.contains(column.name)) {
            const QString param = QStringLiteral("p%1").arg(sets.size());
            sets << QStringLiteral("%1=:%2").arg(column.name, param);
            params.insert(param, automatic_value(Auto::UpdatedAt));
        }
    }
    if (sets.isEmpty())
        return 0;
    params.insert(QStringLiteral("row_id"), id);
    return c.execute(QStringLiteral("UPDATE %1 SET %2 WHERE id=:row_id").arg(name, sets.join(QStringLiteral(", "))),
                     params);
}

const QList<Table>& metadata()
{
    static const QList<Table> tables = [] {
        QList<Table> built = build_metadata();
        for (Table& t : built)
            for (qsizetype i = 0; i < t.columns.size(); ++i)
                t.column_places.insert(t.columns[i].name, i);
        return built;
    }();
    return tables;
}

const Table& table(const QString& name)
{
    static const QHash<QString, const Table*> by_name = [] {
        QHash<QString, const Table*> map;
        for (const Table& t : metadata())
            map.insert(t.name, &t);
        return map;
    }();
    const Table* found = by_name.value(name);
    if (!found)
        throw DatabaseError("no table " + name.toStdString());
    return *found;
}

}  // namespace app::core::db
