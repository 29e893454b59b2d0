#pragma once
// The daily status packet to the maker: a small JSON document of counts and
// technical state (never an amount, a name, a number of a bill, a plate or a
// telephone, never a file), what it holds, and its sending over HTTPS once a
// Jalali day per company unless the user switched it off.
//
// The address is the build's STATUS_URL alone: no setting can send the packet
// elsewhere. The bookkeeping lives in the company's settings; switching and a
// manual send need "settings.edit" and are audited.

#include "app/core/json.h"
#include "app/services/base/base.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace app::services::vendor_ping {

using app::services::base::Context;

// Seconds allowed for connecting and for each wait for data.
inline constexpr int TIMEOUT = 12;
// Most bytes of the reply body read.
inline constexpr int MAX_REPLY = 8192;

// The built-in address of the maker's status endpoint (the build setting STATUS_URL).
QString DEFAULT_URL();

extern const QStringList WHAT_IS_SENT;
extern const QStringList WHAT_IS_NOT_SENT;

inline const QString OFF_TEXT = QStringLiteral("ارسال وضعیت به سازنده خاموش است. اول در همین صفحه آن را روشن کنید.");
inline const QString NO_ADDRESS_TEXT = QStringLiteral("آدرس گیرنده وضعیت تنظیم نشده است.");
inline const QString BUSY_TEXT = QStringLiteral("ارسال قبلی وضعیت هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنید.");

// ---- contents

// The identifier of this installation (its data folder) the packet sends as its
// "uid": 32 random lowercase hexadecimal digits kept in INSTALLATION_ID_FILE
// of the data folder, made once at the first use; never the company's own
// identifier, which the names of its backup files show.
inline const QString INSTALLATION_ID_FILE = QStringLiteral("installation_id.txt");
QString installation_id();

// The packet: v, uid, app, os, sent, health, backup, counts, last_run, host_share.
// Maps are ordered (json::OrderedMap, nested the same way).
app::core::json::OrderedMap payload(Context& ctx);
// The packet as indented JSON, the keys in the packet's order.
QString preview(Context& ctx);
// The packet map as JSON text: one line (", " and ": " between items) or
// indented by two spaces per level; non-ASCII characters as themselves.
QString _to_json(const app::core::json::OrderedMap& packet, bool indented);
app::core::json::OrderedMap _health_part(Context& ctx);
app::core::json::OrderedMap _backup_part(Context& ctx);
app::core::json::OrderedMap _counts(Context& ctx);

// ---- sending

// The switch is on ("1", or no row) and there is an address.
bool enabled(Context& ctx);
// The address the packet goes to: DEFAULT_URL without surrounding blanks.
QString endpoint(Context& ctx);
// Stores the switch: needs "settings.edit", audited, announces "settings".
void set_enabled(Context& ctx, bool on);
// Whether a packet should go out today.
bool due(Context& ctx);
// Sends one packet and records the outcome: {ok, error, latest, notice, skipped}.
// A forced send needs "settings.edit" and is audited; with the switch off it
// raises ServiceError OFF_TEXT. One send at a time in the process, so that an
// older outcome never lands over a newer one: while one runs (one the user
// stopped too late included), a forced send raises ServiceError BUSY_TEXT and
// another is skipped. Otherwise never raises.
QVariantMap send(Context& ctx, bool force = false);
// Starts a send on the "vendor-ping" thread when one is due; returns at once.
void send_in_background(Context& ctx);
// {on, url, last, at, error, notice, latest, due}.
QVariantMap status(Context& ctx);

// ---- test seams

// Replaces the built-in address (tests); a null text restores it.
void _set_default_url(const QString& url);
// Replaces TIMEOUT (tests); 0 restores it.
void _set_timeout(int seconds);
// Waits up to `ms` for background sends to end; true when none is running.
bool _wait_background(int ms);

}  // namespace app::services::vendor_ping
