#!/usr/bin/python3
"""The last step of a test run: nothing of the run is left behind.

    leftovers_check.py setup TMP TEST...
        Empties TMP and gives every TEST of the run a temporary folder of its
        own in it (TMP/TEST, its TMPDIR), and the run a home folder and a
        runtime folder (TMP/home, TMP/runtime) in place of the user's own.
    leftovers_check.py check TMP MARK
        Fails when a process still carries MARK in its environment (every
        process a test starts inherits it), after giving processes that are
        ending a few seconds, or when a self-test's "velcurin-probe-*" folder
        is left; lists every other file or folder left in a test's folder
        (the program's and Qt's own empty folders aside) under the test that
        left it. When nothing is left, removes the run's folders.
"""

import os
import re
import shutil
import sys
import time


# The run's own folders beside the tests' ones: removed by the check, never
# listed (a browser's or a library's caches are not a test's leftovers).
RUN_FOLDERS = ("home", "runtime")


def setup(tmp, tests):
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    for name in RUN_FOLDERS:
        os.makedirs(os.path.join(tmp, name), mode=0o700)
    for test in tests:
        os.makedirs(os.path.join(tmp, test))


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
    """Every file or folder left, as "TEST: path" (a path outside any test's
    folder is named by itself)."""
    found = []
    for top in sorted(os.listdir(tmp)):
        if top in RUN_FOLDERS:
            continue
        folder = os.path.join(tmp, top)
        if not os.path.isdir(folder):
            found.append("left outside any test's folder: %s" % top)
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if SHARED.match(name) and os.path.isdir(path) and not os.listdir(path):
                continue
            kind = "directory" if os.path.isdir(path) else "file"
            found.append("%s left %s %s" % (top, kind, describe(path, folder)))
        if len(found) > 200:
            break
    return found


def describe(path, folder):
    """The path with what can tell its maker: size, mode and time, and the
    first names inside a folder."""
    info = os.lstat(path)
    text = "%s (%d bytes, mode %o, %s)" % (os.path.relpath(path, folder), info.st_size, info.st_mode & 0o7777,
                                           time.strftime("%H:%M:%S", time.localtime(info.st_mtime)))
    if os.path.isdir(path) and not os.path.islink(path):
        inside = sorted(os.listdir(path))[:5]
        text += ": " + (", ".join(inside) if inside else "empty")
    return text


def check(tmp, mark):
    processes = marked_processes(mark)
    for _ in range(50):
        if not processes:
            break
        time.sleep(0.1)
        processes = marked_processes(mark)
    files = leftovers(tmp)
    probes = [line for line in files if " velcurin-probe-" in line]
    for line in processes:
        print("process still running: " + line)
    for line in files[:200]:
        print(line)
    if processes or probes:
        print("%d processes and %d self-test folders left by the test run" % (len(processes), len(probes)))
        return 1
    if files:
        # Named with the test that left them, so that it can be mended; kept
        # for a look until the next run empties the folder.
        print("note: %d other files or folders left in the tests' temporary folders" % len(files))
        return 0
    for name in os.listdir(tmp):
        shutil.rmtree(os.path.join(tmp, name), ignore_errors=True)
    print("nothing left behind")
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "setup":
        setup(sys.argv[2], sys.argv[3:])
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    print(__doc__)
    sys.exit(2)
