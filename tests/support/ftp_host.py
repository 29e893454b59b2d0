#!/usr/bin/python3
"""A scripted web host on 127.0.0.1 for the host client tests and benchmark.

    ftp_host.py ROOT CERT KEY USER PASS [--plain] [--web SUBDIR] [--web-tls]

Serves FTP with explicit TLS required on the control and the data channel
(plain FTP with --plain) over ROOT, and beside it a web server (HTTPS with
--web-tls) whose document root is ROOT/SUBDIR. Prints "ftp N web M" once both
listen.

Faults are read from ROOT/../faults.json before every command, so a test can
change them while the host runs:
  {"greeting_421": true}            every new connection is refused with 421
  {"refuse": {"DELE": ["/a/b"], "RNTO": ["*"]}}  550 for those paths ("*": all)
  {"refuse_code": 502}              the code those refusals answer with (550)
  {"refuse_rename_existing": true}  RNTO onto an existing file answers 550
  {"mlsd_flood": N}                 every MLSD answer is N bytes of made-up names
  {"no_mlsd": true}                 MLSD answers 500
  {"silent": ["STOR"]}              those commands are logged and never answered
  {"nlst_extra": ["/etc/passwd"]}   names added to every NLST answer
  {"cut": {"match": "f2.html", "after": 1000}}  a STOR whose path holds "match" loses
                                    its data connection after that many bytes
  {"web": "404"} or {"web": "catchall"}  every web answer is 404 / the same page
  {"web_delay": 0.5}                every web answer waits that many seconds
  {"hold": {"at": N, "done": false}}  the N-th command received since the faults
                                    last changed is never answered: with "done"
                                    false it is not carried out, with true it is
                                    carried out and its reply withheld; either way
                                    the session answers nothing more, and
                                    ROOT/../held.txt gets the command line
  {"hold": {"match": "RNTO /a/", ...}}  the same at the first command whose
                                    line begins so, instead of the N-th;
                                    with "nth": K at the K-th such command
  {"drop": {"at": N, "done": false}}  the same, but the control connection is
                                    closed there instead
  {"impostor_auths": [3]}           the AUTH commands of those numbers (counted
                                    in commands.log, so from its last clearing)
                                    get CERT's folder's impostor.pem/impostor.key
                                    (self-signed, for the same names), as one in
                                    the middle would present
Every command line (the password hidden) is appended to ROOT/../commands.log
as "<session> <line>", and the path of every web request to ROOT/../web.log.
"""

import json
import logging
import os
import ssl
import sys
import threading
import time
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler, TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer

ROOT, CERT, KEY, USER, PASSWORD = sys.argv[1:6]
options = sys.argv[6:]
PLAIN = "--plain" in options
WEB_TLS = "--web-tls" in options
WEB_SUB = options[options.index("--web") + 1] if "--web" in options else ""
WORK = os.path.dirname(os.path.abspath(ROOT))
FAULTS = os.path.join(WORK, "faults.json")
LOG = os.path.join(WORK, "commands.log")
WEB_LOG = os.path.join(WORK, "web.log")
log_lock = threading.Lock()
sessions = [0]


def faults():
    return read_faults()[1]


def read_faults():
    try:
        with open(FAULTS, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return "", {}
    try:
        return text, json.loads(text)
    except ValueError:
        return text, {}


# Commands counted since the faults file last changed, for "hold" and "drop",
# and whether one of them has stopped a session yet.
step = {"text": None, "count": 0, "matched": 0, "stopped": False}


def next_step(text):
    if text != step["text"]:
        step["text"], step["count"], step["matched"], step["stopped"] = text, 0, 0, False
    step["count"] += 1
    return step["count"]


def stops_here(spec, n, line):
    if not spec or step["stopped"]:
        return False
    if "match" in spec:
        if not line.startswith(spec["match"]):
            return False
        step["matched"] += 1
        return step["matched"] >= int(spec.get("nth", 1))
    return int(spec.get("at", 0)) == n


def impostor_context():
    from OpenSSL import SSL
    folder = os.path.dirname(os.path.abspath(CERT))
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(os.path.join(folder, "impostor.pem"))
    context.use_privatekey_file(os.path.join(folder, "impostor.key"))
    return context


def auth_count():
    with log_lock:
        try:
            with open(LOG, encoding="utf-8") as f:
                return sum(1 for line in f if line.split(" ", 2)[1:2] == ["AUTH"])
        except OSError:
            return 0


def log_line(session, line):
    with log_lock:
        with open(LOG, "a", encoding="utf-8") as f:
            f.write("%d %s\n" % (session, line))


def cutting(base):
    class Cutting(base):
        # libcurl sends its TLS ClientHello as soon as the data connection is
        # open; pyftpdlib would close a channel that turns readable before the
        # transfer command, so it stays readable while the handshake is pending.
        def readable(self):
            if getattr(self, "_ssl_accepting", False):
                return True
            return super().readable()

        # pyftpdlib binds handle_read_event to the plain DTPHandler.handle_read,
        # so the additions hook in here.
        def handle_read_event(self):
            super().handle_read_event()
            cut = getattr(self.cmd_channel, "pending_cut", None)
            if cut is not None and not self._closed and self.receive and self.tot_bytes_received >= cut:
                self.transfer_finished = False
                self._resp = ("426 Connection cut by the test host.", lambda *a: None)
                self.close()

    return Cutting


def scripted(base):
    class Scripted(base):
        def handle(self):
            sessions[0] += 1
            self.session = sessions[0]
            if faults().get("greeting_421"):
                self.respond("421 Too many connections. Service temporarily unavailable.")
                self.close_when_done()
                return
            super().handle()

        def respond(self, resp, *args, **kwargs):
            if getattr(self, "muted", False):
                return
            return super().respond(resp, *args, **kwargs)

        def pre_process_command(self, line, cmd, arg):
            shown = line if cmd != "PASS" else "PASS ******"
            log_line(self.session, shown)
            text, f = read_faults()
            n = next_step(text)
            if getattr(self, "muted", False):
                return
            for mode in ("hold", "drop"):
                spec = f.get(mode)
                if stops_here(spec, n, line):
                    # The session answers nothing from this command on.
                    step["stopped"] = True
                    self.muted = True
                    try:
                        if spec.get("done"):
                            self.carry_out(line, cmd, arg, f)
                    finally:
                        self.stopped_at(mode, shown)
                    return
            return self.carry_out(line, cmd, arg, f)

        def stopped_at(self, mode, shown):
            with open(os.path.join(WORK, "held.txt"), "w", encoding="utf-8") as out:
                out.write(shown + "\n")
            if mode == "drop":
                self.close()

        def carry_out(self, line, cmd, arg, f):
            if cmd in f.get("silent", []):
                return
            refused = f.get("refuse", {}).get(cmd)
            if refused is not None and ("*" in refused or (arg or "") in refused):
                self.respond("%d Refused by the test host." % int(f.get("refuse_code", 550)))
                return
            if cmd == "RNTO" and f.get("refuse_rename_existing"):
                try:
                    target = self.fs.ftp2fs(self.fs.ftpnorm(arg or ""))
                except Exception:
                    target = ""
                if target and os.path.exists(target):
                    self.respond("550 Target exists.")
                    return
            if cmd == "MLSD" and f.get("no_mlsd"):
                self.respond('500 Command "MLSD" not understood.')
                return
            if cmd == "STOR":
                cut = f.get("cut")
                self.pending_cut = cut["after"] if cut and cut.get("match", "") in (arg or "") else None
            return super().pre_process_command(line, cmd, arg)

        def ftp_AUTH(self, line):
            if auth_count() in faults().get("impostor_auths", []):
                self.ssl_context = impostor_context()
            return super().ftp_AUTH(line)

        def ftp_MLSD(self, path):
            flood = faults().get("mlsd_flood")
            if not flood:
                return super().ftp_MLSD(path)
            line = b"type=file;size=1; " + b"x" * 80
            count = max(1, int(flood) // (len(line) + 2))

            class Flood:
                # Made up while it is sent, never held whole.
                def __init__(self):
                    self.left = count

                def more(self):
                    if self.left <= 0:
                        return b""
                    n = min(self.left, 2000)
                    self.left -= n
                    return b"".join(line + b"%09d\r\n" % (self.left + i) for i in range(n))

            self.push_dtp_data(Flood(), isproducer=True, cmd="MLSD")
            return path

        def ftp_NLST(self, path):
            extra = faults().get("nlst_extra")
            if not extra:
                return super().ftp_NLST(path)
            try:
                names = self.run_as_current_user(self.fs.listdir, path) if self.fs.isdir(path) else []
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return
            data = "".join(n + "\r\n" for n in list(names) + list(extra))
            self.push_dtp_data(data.encode("utf-8"), cmd="NLST")
            return path

    return Scripted


logging.basicConfig(level=logging.WARNING)


def make_handler():
    control = FTPHandler if PLAIN else TLS_FTPHandler
    data = cutting(DTPHandler if PLAIN else TLS_DTPHandler)
    handler = scripted(control)
    handler.dtp_handler = data
    if not PLAIN:
        handler.certfile, handler.keyfile = CERT, KEY
        handler.tls_control_required = True
        handler.tls_data_required = True
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, ROOT, perm="elradfmwMT")
    handler.authorizer = authorizer
    handler.banner = "test host ready"
    handler.use_encoding = "utf8"
    return handler


class Web(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_head(self):
        with log_lock:
            with open(WEB_LOG, "a", encoding="utf-8") as f:
                f.write("%s %s\n" % (self.command, self.path))
        delay = faults().get("web_delay", 0)
        if delay:
            time.sleep(delay)
        mode = faults().get("web")
        if mode == "404":
            self.send_error(404)
            return None
        if mode == "catchall":
            body = b"<html>welcome</html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            import io
            return io.BytesIO(body)
        return super().send_head()


class WebServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up on a slow answer ("web_delay") is no fault.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    os.makedirs(ROOT, exist_ok=True)
    web_root = os.path.join(ROOT, WEB_SUB.strip("/")) if WEB_SUB else ROOT
    os.makedirs(web_root, exist_ok=True)
    server = FTPServer(("127.0.0.1", 0), make_handler())
    web = WebServer(("127.0.0.1", 0), partial(Web, directory=web_root))
    if WEB_TLS:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(CERT, KEY)
        web.socket = context.wrap_socket(web.socket, server_side=True)
    threading.Thread(target=web.serve_forever, daemon=True).start()
    print("ftp %d web %d" % (server.address[1], web.server_address[1]), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
