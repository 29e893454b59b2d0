"""The end-of-run check: a file or folder left in a test's temporary folder is
named with the test that left it (a self-test's folder fails the run); the
program's and Qt's empty shared folders and the run's own home folder are not
leftovers, and a clean run is tidied away."""

import contextlib
import io
import os
import tempfile
import unittest

import leftovers_check


class LeftoversTest(unittest.TestCase):
    def run_check(self, make):
        tmp = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "tmp")
        leftovers_check.setup(tmp, ["core_tests_0", "desktop_tests_1366x768"])
        make(tmp)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = leftovers_check.check(tmp, "VELCURIN_TEST_RUN=nobody-%d" % os.getpid())
        return status, out.getvalue(), sorted(os.listdir(tmp))

    def test_what_is_left_is_named_with_its_test(self):
        def empty_file(tmp):
            fd, _ = tempfile.mkstemp(prefix="tmp.", dir=os.path.join(tmp, "desktop_tests_1366x768"))
            os.close(fd)

        def probe_folder(tmp):
            os.makedirs(os.path.join(tmp, "core_tests_0", "velcurin-probe-x1", "data"))

        def stray_file(tmp):
            open(os.path.join(tmp, "stray.txt"), "w").close()

        # A self-test's folder fails the run; any other leftover is named.
        for make, named, status in [(empty_file, "desktop_tests_1366x768 left file tmp.", 0),
                                    (probe_folder, "core_tests_0 left directory velcurin-probe-x1", 1),
                                    (stray_file, "left outside any test's folder: stray.txt", 0)]:
            with self.subTest(named):
                got, out, left = self.run_check(make)
                self.assertEqual(got, status, out)
                self.assertIn(named, out)
                self.assertNotEqual(left, [])

    def test_clean_run_passes_and_is_removed(self):
        def shared_and_home(tmp):
            os.makedirs(os.path.join(tmp, "core_tests_0", "velcurin-0"))
            os.makedirs(os.path.join(tmp, "home", ".cache", "dconf"))
            open(os.path.join(tmp, "home", ".cache", "dconf", "user"), "w").close()

        status, out, left = self.run_check(shared_and_home)
        self.assertEqual(status, 0, out)
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main()
