#pragma once
// Connects the services that call each other across layers: the bills service
// and the debts ledger reach the daily cash sheet, and the EBL reconciliation
// reads the month's financial summary and the days without a cash sheet. It also
// adds the services' own SQL functions to the database layer (`sms_parts`).
// Called once when the program starts (and by the test programs); calling it
// again connects the same functions again.

namespace app::services::neighbours {

void connect_all();

}  // namespace app::services::neighbours
