#!/usr/bin/python3
"""The last step of a test run: nothing of the run is left behind.

    leftovers_check.py setup TMP
        Empties TMP, the temporary folder every test of the run is given.
    leftovers_check.py check TMP MARK
        Fails when TMP holds a self-test's "velcurin-probe-*" folder or a
        process still carries MARK in its environment (every process a
        test starts inherits it), after giving processes that are ending a
        few seconds; any other file left in TMP is listed (the program's
        and Qt's own empty folders aside).
"""

import os
import re
import shutil
import sys
import time


def setup(tmp):
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)


def marked_processes(mark):
    own = {os.getpid(), os.getppid()}
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in own:
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % name, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
        except OSError:
            continue
        if mark.encode() in environ:
            found.append("%s %s" % (name, command[:200]))
    return found


# Empty folders the program and Qt make in the temporary folder and use again
# (the user's private folder, Qt's runtime folder): not left by a test.
SHARED = re.compile(r"^(velcurin-\d+|runtime-[^/]+)$")


def leftovers(tmp):
    found = []
    for folder, dirs, files in os.walk(tmp):
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            if folder == tmp and SHARED.match(name) and os.path.isdir(path) and not os.listdir(path):
                continue
            kind = "probe folder" if name.startswith("velcurin-probe-") else "left"
            found.append("%s: %s" % (kind, os.path.relpath(path, tmp)))
        dirs[:] = [d for d in dirs if not d.startswith("velcurin-probe-")]
        if len(found) > 200:
            break
    return found


def check(tmp, mark):
    processes = marked_processes(mark)
    for _ in range(50):
        if not processes:
            break
        time.sleep(0.1)
        processes = marked_processes(mark)
    files = leftovers(tmp)
    probes = [line for line in files if line.startswith("probe folder")]
    for line in processes:
        print("process still running: " + line)
    for line in files[:200]:
        print(line)
    if processes or probes:
        print("%d processes and %d self-test folders left by the test run" % (len(processes), len(probes)))
        return 1
    if files:
        # Named, so the test that made them can be found; not yet a failure.
        print("note: %d other files left in the run's temporary folder" % len(files))
    print("no process and no self-test folder left behind")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "setup":
        setup(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    print(__doc__)
    sys.exit(2)
