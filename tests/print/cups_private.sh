#!/bin/bash
# usage: cups_private.sh WORKDIR PORT -> prints the PID of a private cupsd on 127.0.0.1:PORT
# with a default raw queue "velcurin-test" whose backend copies every job to
# WORKDIR/out/job-<ID>.pdf (and its options to job-<ID>.info). Nothing of the
# system's print service is read, started or changed. Stop it with
# cups_private_stop.sh WORKDIR. Runs as root (cupsd then drops to User lp).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 WORKDIR PORT" >&2; exit 2; }
mkdir -p "$1"
W=$(cd "$1" && pwd -P); PORT=$2; Q=velcurin-test; S=127.0.0.1:$PORT

PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH

if [ -f "$W/cupsd.pid" ] && tr '\0' ' ' 2>/dev/null <"/proc/$(cat "$W/cupsd.pid")/cmdline" | grep -qF -- "$W/conf/cupsd.conf"; then
  echo "a private cupsd is already running for $W (PID $(cat "$W/cupsd.pid")); stop it with cups_private_stop.sh $W" >&2; exit 1
fi

# --- directories ---
mkdir -p "$W"/{conf,conf/ssl,spool,spool/tmp,cache,log,state,out} "$W/serverbin/backend"
chmod 755 "$W" "$W/out"
# private ServerBin: link the system programs (cups-exec is mandatory), then add our backend
for d in daemon filter notifier monitor driver cgi-bin; do
  [ -e "/usr/lib/cups/$d" ] && ln -sfn "/usr/lib/cups/$d" "$W/serverbin/$d"
done
for b in /usr/lib/cups/backend/*; do [ -e "$b" ] && ln -sf "$b" "$W/serverbin/backend/"; done
chown root:root "$W/serverbin" "$W/serverbin/backend"; chmod 755 "$W/serverbin" "$W/serverbin/backend"

cat >"$W/serverbin/backend/velcurin" <<BACKEND
#!/bin/sh
# CUPS backend: argv = job-id user title copies options [file]; job data on stdin if no file.
OUT='$W/out'
if [ \$# -eq 0 ]; then echo 'direct velcurin "Unknown" "Velcurin test capture"'; exit 0; fi
if [ \$# -lt 5 ]; then echo "Usage: velcurin job-id user title copies options [file]" >&2; exit 1; fi
id=\$1; tmp="\$OUT/.job-\$id.part"
if [ \$# -ge 6 ]; then cat -- "\$6" >"\$tmp" || exit 1; else cat >"\$tmp" || exit 1; fi
{ printf 'job_id=%s\nuser=%s\ntitle=%s\ncopies=%s\noptions=%s\n' "\$1" "\$2" "\$3" "\$4" "\$5"
  printf 'content_type=%s\nprinter=%s\ndevice_uri=%s\nbytes=%s\n' "\$CONTENT_TYPE" "\$PRINTER" "\$DEVICE_URI" "\$(wc -c <"\$tmp")"
} >"\$OUT/job-\$id.info"
chmod 644 "\$tmp" "\$OUT/job-\$id.info"
mv -f "\$tmp" "\$OUT/job-\$id.pdf"
echo "INFO: velcurin: job \$id -> \$OUT/job-\$id.pdf" >&2
exit 0
BACKEND
chown root:root "$W/serverbin/backend/velcurin"
chmod 0700 "$W/serverbin/backend/velcurin"     # 0700 => cupsd runs it as root

# --- configuration ---
cat >"$W/conf/cups-files.conf" <<CONF
ServerRoot $W/conf
StateDir $W/state
CacheDir $W/cache
RequestRoot $W/spool
TempDir $W/spool/tmp
ServerBin $W/serverbin
ServerKeychain $W/conf/ssl
CreateSelfSignedCerts no
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $W/log/access_log
ErrorLog $W/log/error_log
PageLog $W/log/page_log
Printcap $W/conf/printcap
LogFileGroup lp
LogFilePerm 0644
User lp
Group lp
SystemGroup root
FileDevice No
FatalErrors config listen log
CONF
cat >"$W/conf/cupsd.conf" <<CONF
LogLevel warn
MaxLogSize 0
Listen 127.0.0.1:$PORT
ServerName 127.0.0.1
ServerAlias *
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
HostNameLookups Off
DefaultAuthType None
DefaultEncryption Never
PreserveJobHistory Yes
PreserveJobFiles No
JobRetryLimit 0
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
chmod 644 "$W/conf/cupsd.conf" "$W/conf/cups-files.conf"

# --- start ---
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "127.0.0.1:$PORT is already in use; pick another PORT" >&2; exit 1
fi
cupsd -t -c "$W/conf/cupsd.conf" -s "$W/conf/cups-files.conf" >"$W/log/cupsd-t.out" 2>&1 \
  || { echo "cupsd -t rejected the config:" >&2; cat "$W/log/cupsd-t.out" >&2; exit 1; }
cupsd -f -c "$W/conf/cupsd.conf" -s "$W/conf/cups-files.conf" </dev/null >"$W/log/cupsd.out" 2>&1 &
PID=$!
echo "$PID" >"$W/cupsd.pid"
echo "$PID"
end=$(( $(date +%s) + 20 ))
until (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do
  if ! kill -0 "$PID" 2>/dev/null || [ "$(date +%s)" -ge "$end" ]; then
    echo "private cupsd did not come up on $S" >&2
    cat "$W/log/cupsd.out" "$W/log/error_log" 2>/dev/null | tail -20 >&2
    exit 1
  fi
  sleep 0.05
done

# --- queue ---
lpadmin -h "$S" -p "$Q" -v "velcurin:$W/out" -D "Velcurin test capture" -L "$W/out" \
  -o printer-error-policy=abort-job >"$W/log/lpadmin.out" 2>&1 \
  || { cat "$W/log/lpadmin.out" >&2; exit 1; }
lpadmin -h "$S" -d "$Q" >>"$W/log/lpadmin.out" 2>&1 || { cat "$W/log/lpadmin.out" >&2; exit 1; }
cupsenable -h "$S" "$Q" >&2
cupsaccept -h "$S" "$Q" >&2
CUPS_SERVER=$S lpstat -p "$Q" >/dev/null || { echo "queue $Q not listed by $S" >&2; exit 1; }
