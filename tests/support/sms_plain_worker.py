#!/usr/bin/python3
"""The sending child at its plainest, for the runner's tests: it reads its
standard input to the end as the one batch document, then writes a "started"
and a "done" line (sent, reference "r-<key>") for every job in order, and
ends. It answers nothing and waits for nothing: a runner that leaves the
child's input open never gets a line from it."""
import json
import sys

doc = json.loads(sys.stdin.buffer.read().decode("utf-8"))
for job in doc.get("jobs") or []:
    for line in ({"key": job.get("key"), "event": "started"},
                 {"key": job.get("key"), "event": "done", "ok": True, "error": "", "hint": "",
                  "ref": "r-%s" % job.get("key")}):
        sys.stdout.write(json.dumps(line, ensure_ascii=False) + "\n")
        sys.stdout.flush()
