"""The Persian text tool: its word table, its rules, and fix/check on a small tree."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import persian_text as pt  # noqa: E402

Z = "\u200c"


def run(fn, *args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        code = fn(*args)
    return code, out.getvalue()


class TableTest(unittest.TestCase):
    def test_the_table_is_sound(self):
        table = pt.Table()
        self.assertEqual(table.problems, [])
        self.assertGreater(len(table.rows), 100)
        for broken, restored in table.rows.items():
            if restored:
                self.assertEqual(restored.replace(Z, ""), broken)
                self.assertIsNone(pt.restored_problem(broken, restored), broken)

    def test_words_the_texts_state(self):
        table = pt.Table()
        cases = {
            "\u0633\u0647\u0634\u0646\u0628\u0647": "\u0633\u0647\u200c\u0634\u0646\u0628\u0647",
            "\u067e\u0646\u062c\u0634\u0646\u0628\u0647": None,
            "\u0628\u063a\u0644\u062f\u0627\u0631": "\u0628\u063a\u0644\u200c\u062f\u0627\u0631",
            "\u0644\u0628\u0647\u062f\u0627\u0631": "\u0644\u0628\u0647\u200c\u062f\u0627\u0631",
            "\u062a\u0647\u0628\u0627\u0632": "\u062a\u0647\u200c\u0628\u0627\u0632",
            "\u062f\u0647\u0686\u0631\u062e": "\u062f\u0647\u200c\u0686\u0631\u062e",
            "\u06a9\u06cc\u0633\u0647\u0627\u06cc": "\u06a9\u06cc\u0633\u0647\u200c\u0627\u06cc",
            "\u0645\u0627\u0634\u06cc\u0646\u0622\u0644\u0627\u062a": "\u0645\u0627\u0634\u06cc\u0646\u200c\u0622\u0644\u0627\u062a",
            "\u0628\u06cc\u0634\u062a\u0631": None,
            "\u0645\u06cc\u0644\u06cc\u0648\u0646": None,
            "\u0645\u06cc\u0646\u0627\u0628": None,
        }
        for broken, restored in cases.items():
            self.assertTrue(table.knows(broken), broken)
            self.assertEqual(table.restore(broken), restored, broken)

    def test_a_wrong_row_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write("بارها\tبار‌ها\n")  # after a letter that does not join // text-as-typed
                f.write("کتابها\tکتاب‌هاا\n")  # more than a half-space added // text-as-typed
                f.write("کیسهای\tکیسه‌‌ای\n")  # doubled // text-as-typed
                f.write("میز\n")  # one column
            problems = [text for _, text in pt.Table(path).problems]
        self.assertEqual(len(problems), 4, problems)


class RuleTest(unittest.TestCase):
    def test_suggestions(self):
        empty = pt.Table(os.devnull)
        s = pt.Suggester(empty, ["کیسه", "کرده", "تاریخ"])  # // text-as-typed
        cases = [
            ("میشود", "می‌شود"),  # // text-as-typed
            ("نمیتواند", "نمی‌تواند"),  # // text-as-typed
            ("میتوان", "می‌توان"),  # // text-as-typed
            ("بارنامههای", "بارنامه‌های"),  # // text-as-typed
            ("کتابها", "کتاب‌ها"),  # // text-as-typed
            ("کیسهای", "کیسه‌ای"),  # // text-as-typed
            ("کردهاید", "کرده‌اید"),  # // text-as-typed
            ("تنظیمکننده", "تنظیم‌کننده"),  # // text-as-typed
            ("پرداختنشده", "پرداخت‌نشده"),  # // text-as-typed
            ("مشاهدهگر", "مشاهده‌گر"),  # // text-as-typed
            ("تازهترین", "تازه‌ترین"),  # // text-as-typed
            ("ماشینآلات", "ماشین‌آلات"),  # // text-as-typed
            ("بیتاریخ", "بی‌تاریخ"),  # // text-as-typed
            ("بیشتر", None),
            ("میلیون", None),
            ("میناب", None),
            ("دیگر", None),
            ("تنها", None),
            ("نهایی", None),
            ("کارها", None),
            ("خریدهای", None),
            ("درآمد", None),
        ]
        for word, expected in cases:
            self.assertEqual(s.suggest(word), expected, word)

    def test_risky_shapes(self):
        self.assertEqual(pt.risky("میشود"), "prefix")  # // text-as-typed
        self.assertEqual(pt.risky("شعبهها"), "plural")  # // text-as-typed
        self.assertIsNone(pt.risky("کارها"))  # a letter that does not join needs nothing
        self.assertIsNone(pt.risky("بیشتر"))
        self.assertIsNone(pt.risky("شعبه‌ها"))


FIXTURE = {
    "src/a.cpp": [
        'auto a = QStringLiteral("بارنامهها");',  # broken form  // text-as-typed
        'auto b = QStringLiteral("میپرسد");',  # an unclassified word  // text-as-typed
        'auto c = QStringLiteral("علي");',  # Arabic yeh  // text-as-typed
        'auto d = QStringLiteral("كد");',  # Arabic kaf  // text-as-typed
        'auto e = QStringLiteral("مصطفى");',  # alef maksura  // text-as-typed
        'auto f = QStringLiteral("١٢");',  # Arabic-Indic digits  // text-as-typed
        'auto g = QStringLiteral("۱2");',  # mixed scripts  // text-as-typed
        'auto h = QStringLiteral("پلاک, نام");',  # a Latin comma  // text-as-typed
        'auto i = QStringLiteral("آیا مطمئن هستید?");',  # a Latin question mark  // text-as-typed
        'auto j = QStringLiteral("‌نام");',  # a half-space at the edge  // text-as-typed
        'auto k = QStringLiteral("شعبه‌‌ها");',  # doubled  // text-as-typed
        'auto l = QStringLiteral("بار‌ها");',  # after a letter that does not join  // text-as-typed
        'auto m = QStringLiteral("سه\\u200cشنبه");',  # an escape in src  // text-as-typed
        'auto n = QStringLiteral("بارنامهها"); // text-as-typed',  # // text-as-typed
        'auto o = QStringLiteral("بارنامه‌ها، ۱۲ نام 12,500");',  # // text-as-typed
    ],
    "tests/a_test.cpp": [
        'auto a = QStringLiteral("سه\\u200Cشنبه");',
        'auto b = QStringLiteral("میشود");',  # // text-as-typed
    ],
    "tests/data/outside.csv": ["بارنامهها,نام"],  # // text-as-typed
}


class TreeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for rel, lines in FIXTURE.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")

    def tearDown(self):
        self.dir.cleanup()

    def read(self, rel):
        with open(os.path.join(self.root, rel), encoding="utf-8") as f:
            return f.read().split("\n")

    def test_check_names_file_line_and_remedy_once_per_rule(self):
        code, out = run(pt.cmd_check, self.root)
        self.assertEqual(code, 1)
        lines = [l for l in out.split("\n") if l.startswith(("src/", "tests/"))]
        by_line = {}
        for l in lines:
            where = ":".join(l.split(":")[:2])
            by_line.setdefault(where, []).append(l)
        expect = {
            "src/a.cpp:1": "write «بارنامه‌ها»",  # // text-as-typed
            "src/a.cpp:2": "add the row: میپرسد<TAB>می‌پرسد",  # // text-as-typed
            "src/a.cpp:3": "U+064A",
            "src/a.cpp:4": "U+0643",
            "src/a.cpp:5": "U+0649",
            "src/a.cpp:6": "Arabic-Indic digits",
            "src/a.cpp:7": "mixing scripts",
            "src/a.cpp:8": "write «،»",
            "src/a.cpp:9": "write «؟»",
            "src/a.cpp:10": "at the edge",
            "src/a.cpp:11": "doubled",
            "src/a.cpp:12": "does not join",
            "src/a.cpp:13": "escape",
            "tests/a_test.cpp:2": "میشود",  # // text-as-typed
        }
        self.assertEqual(sorted(by_line), sorted(expect), out)
        for where, text in expect.items():
            self.assertEqual(len(by_line[where]), 1, by_line[where])
            self.assertIn(text, by_line[where][0])

    def test_fix_rewrites_known_words_only_and_twice_changes_nothing(self):
        code, _ = run(pt.cmd_fix, self.root)
        self.assertEqual(code, 0)
        src = self.read("src/a.cpp")
        self.assertIn("بارنامه‌ها", src[0])  # // text-as-typed
        self.assertIn("بارنامهها", src[13])  # the text-as-typed line stays  // text-as-typed
        self.assertIn("میپرسد", src[1])  # not in the table: left for review  // text-as-typed
        self.assertEqual(self.read("tests/data/outside.csv")[0], FIXTURE["tests/data/outside.csv"][0])
        before = {rel: self.read(rel) for rel in FIXTURE}
        run(pt.cmd_fix, self.root)
        self.assertEqual({rel: self.read(rel) for rel in FIXTURE}, before)

    def test_grep_ignores_half_spaces(self):
        code, out = run(pt.cmd_grep, "بارنامهها", self.root)  # // text-as-typed
        self.assertEqual(code, 0)
        self.assertIn("src/a.cpp:1:", out)
        self.assertIn("src/a.cpp:15:", out)
        code, _ = run(pt.cmd_grep, "نیست", self.root)
        self.assertEqual(code, 1)

    def test_suggest_lists_unclassified_words(self):
        _, out = run(pt.cmd_suggest, self.root)
        self.assertIn("میپرسد\tمی‌پرسد", out)  # // text-as-typed
        self.assertNotIn("بارنامهها", out)  # // text-as-typed


if __name__ == "__main__":
    unittest.main()
