"""The floor check: an include from a higher floor is found, one from the same
or a lower floor is not, and the reports' QtGui-free parts keep off the renderer."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_floors  # noqa: E402


class FloorsTest(unittest.TestCase):
    def tree(self, files):
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        for name, text in files.items():
            path = root / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return root / "src"

    def test_includes_by_floor(self):
        cases = [
            ("app/core/db/db.cpp", "app/services/base/base.h", True),
            ("app/services/daily/save.cpp", "app/reports/engine/engine.h", True),
            ("app/services/daily/save.cpp", "app/ui/theme/theme.h", True),
            ("app/reports/render/blocks.cpp", "app/ui/charts/charts.h", True),
            ("app/ui/preview.cpp", "entry/entry.h", True),
            ("app/reports/catalog/bills.cpp", "app/reports/render/renderer.h", True),
            ("app/config.cpp", "app/core/platform.h", False),
            ("app/services/bills/save.cpp", "app/core/db/db.h", False),
            ("app/reports/render/blocks.cpp", "app/reports/engine/engine.h", False),
            ("app/ui/preview.cpp", "app/reports/render/renderer.h", False),
            ("entry/entry.cpp", "app/ui/main_window/main_window.h", False),
            ("app/core/log.cpp", "QString", False),
        ]
        for source, target, fault in cases:
            with self.subTest(source=source, target=target):
                src = self.tree({source: f'#include "{target}"\n'})
                self.assertEqual(bool(check_floors.faults(src)), fault)


if __name__ == "__main__":
    unittest.main()
