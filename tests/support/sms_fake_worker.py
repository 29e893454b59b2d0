#!/usr/bin/python3
"""A stand-in for the program's SMS sending child in the runner's tests. It
speaks the same protocol and acts per job by the job's text:

ok, fail, hang (started, then nothing), uncertain (failed after the request
went out), unanswered (the gateway's own time-out), unread (sent, reply not
understood), silent (nothing at all), crash (started,
then exits), crash-once (crash the first time the job is seen, ok after),
garbage (noise lines, then ok), other-key (a line of another key, then ok),
flood (started, then noise for 5 s, then ok), restart (started twice, 0.25 s
apart, then ok after 0.25 s), linger (ok, then stays 30 s), bare (done without
ok, hint or ref), echo (ok with the text received as ref), weird (unknown event
then ok), slow:<s> (ok after s seconds).

With `parts_left` in the document, every job counts as one part: a job with
no part left gets a "held" line with the reason "cap" and the child ends; ok
and uncertain outcomes use up their part.

`config.mode` "die" ends every child before any line. Every "started" appends
"<key> <text>" to `config.log` when given. Input with a byte outside ASCII ends
the child with status 3.

After three unanswered jobs in a row (`misses` in the document counts those
before this child) the child ends, beginning nothing more. Without "ask" the
document is the whole input, to its end. A first line that is a whole
document with "ask" makes each job write "ready" and wait for the runner's
answer line: "go" sends it, "skip" passes it over, the end of input ends the
child."""
import json
import sys
import time

raw = sys.stdin.buffer.readline()
try:
    asking = json.loads(raw.decode("ascii")).get("ask") is True
except (ValueError, AttributeError):
    asking = False
if not asking:
    raw += sys.stdin.buffer.read()
if any(b > 0x7F for b in raw):
    sys.exit(3)
doc = json.loads(raw.decode("ascii"))
config = doc.get("config") or {}
if config.get("mode") == "die":
    sys.exit(0)
log_path = config.get("log")
parts_left = doc.get("parts_left")


def line(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def started(job):
    if log_path:
        with open(log_path, "a", encoding="utf-8") as f:
            f.write("%s %s\n" % (job["key"], job["text"]))
    line({"key": job["key"], "event": "started"})


def seen(job):
    if not log_path:
        return 0
    with open(log_path, encoding="utf-8") as f:
        return sum(1 for l in f if l.split(" ", 1)[0] == str(job["key"]))


def done(job, ok=True, error="", hint="", ref="", **extra):
    global parts_left
    if parts_left is not None and (ok or extra.get("uncertain")):
        parts_left -= 1
    fields = {"key": job["key"], "event": "done", "ok": ok, "error": error, "hint": hint, "ref": ref}
    fields.update(extra)
    line(fields)


misses = doc.get("misses") or 0
for job in doc.get("jobs") or []:
    if misses >= 3:
        sys.exit(0)
    key, text = job["key"], job["text"]
    if parts_left is not None and parts_left < 1:
        line({"key": key, "event": "held", "reason": "cap"})
        sys.exit(0)
    if text == "silent":
        time.sleep(60)
        sys.exit(0)
    if asking:
        line({"key": key, "event": "ready"})
        answer = sys.stdin.buffer.readline()
        if not answer:
            sys.exit(0)
        if json.loads(answer).get("answer") != "go":
            continue
    if text == "garbage":
        sys.stdout.write("not json at all\n\xff{\"key\": \n[1, 2]\n")
        sys.stdout.flush()
    if text == "other-key":
        line({"key": "someone-else", "event": "done", "ok": True})
    if text == "weird":
        line({"key": key, "event": "progress"})
    started(job)
    misses = misses + 1 if text == "unanswered" else 0
    if text == "hang":
        time.sleep(60)
    elif text == "crash" or (text == "crash-once" and seen(job) == 1):
        sys.exit(1)
    elif text == "flood":
        end = time.monotonic() + 5
        while time.monotonic() < end:
            sys.stdout.write("noise\n")
            sys.stdout.flush()
            time.sleep(0.01)
        done(job)
    elif text == "restart":
        time.sleep(0.25)
        started(job)
        time.sleep(0.25)
        done(job)
    elif text == "fail":
        done(job, ok=False, error="refused", hint="check the line")
    elif text == "uncertain":
        done(job, ok=False, error="ConnectionError: Empty reply from server", uncertain=True)
    elif text == "unanswered":
        done(job, ok=False, error="Timeout: Operation timed out", uncertain=True, unanswered=True)
    elif text == "unread":
        done(job, ref="", unread=True)
    elif text == "bare":
        line({"key": key, "event": "done"})
    elif text.startswith("slow:"):
        time.sleep(float(text[5:]))
        done(job)
    else:
        done(job, ref=text if text.startswith("echo") or not text.isascii() else "r-" + str(key))
    if text == "linger":
        time.sleep(30)
