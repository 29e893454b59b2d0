#!/usr/bin/python3
"""Persian texts of the tree: half-spaces (U+200C) by a reviewed word table.

    persian_text.py fix [ROOT]        rewrite broken words to their table form
    persian_text.py check [ROOT]      report what is wrong, with the remedy; exit 1 when anything is
    persian_text.py grep TEXT [ROOT]  find a text as it is written without half-spaces
    persian_text.py suggest [ROOT]    print table rows proposed for the words the table lacks

The table is scripts/text/half-space.tsv: one word a line, "broken<TAB>restored"
or "broken<TAB>keep" (a trailing "<TAB># note" is allowed). Lines ending with
"// text-as-typed" are inputs written so on purpose and are left alone.
"""

import os
import re
import sys
import unicodedata
from collections import Counter, defaultdict

ZWNJ = "\u200c"
HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.environ.get("PERSIAN_TEXT_TABLE") or os.path.join(HERE, "text", "half-space.tsv")
MARK = "// text-as-typed"

# Where the program's own texts live (relative to the root); outside files'
# texts (tests/data, fuzz corpora) are not ours to rewrite.
SCAN_DIRS = ["src", "tests", "bench", "screenshots", "packaging", "docs"]
SCAN_FILES = ["README.md", "CMakeLists.txt"]
SKIP_DIRS = {os.path.join("tests", "data")}
EXTENSIONS = {".cpp", ".h", ".hpp", ".md", ".desktop", ".txt", ".qrc", ".html", ".json", ".in", ".sh", ".cmake", ".py"}

# Letters of the Arabic script (not its digits or punctuation), with the tatweel and the marks.
LETTER = "\u0621-\u063a\u0640-\u0655\u0670-\u06d3\u06d5"
WORD_RE = re.compile("[" + LETTER + ZWNJ + "]+")
LETTER_RE = re.compile("[" + LETTER + "]")
# Letters that never join the next one: a half-space after them changes nothing.
NON_JOINING = set("ءآأؤإادذرزژوۀة")
PERSIAN_DIGITS = "۰۱۲۳۴۵۶۷۸۹"
ARABIC_DIGITS = "٠١٢٣٤٥٦٧٨٩"

# Words of the risky shapes that are whole words of their own, never split.
LOOKALIKES = {
    "میلیون", "میلیونی", "میلیونها", "میلیارد", "میلیاردی", "میناب", "میز", "میزان", "میدان", "میان", "میانه",
    "میانگین", "میهمان", "میوه", "میل", "میله", "میراث", "میخ", "میش", "مینا", "میهن", "میلاد", "میثاق",
    "میرزا", "میر", "میگو", "میسر", "میزبان", "میلی", "میلیمتر", "میکروفن", "میکس", "میانبر", "میانی",
    "میمون", "مینی", "میعاد", "میقات", "میترا", "میکائیل", "میبد", "میرزایی", "میلگرد", "میاندوآب",
    "مینودشت", "میرجاوه", "میانرود", "میامی", "سهام", "پیشنهاد", "پیشنهادی", "پیشرفت", "پیشرفته", "پیشخوان",
    "بیمه", "بیمار", "بیست", "بیشتر", "بیشترین", "بیرون", "بینی",
    "تنها", "تنهایی", "نهایی", "نهای", "رها", "رهایی", "بها", "بهای", "بهایی", "سها", "مها", "تها", "شها",
    "نها", "کها", "چها", "اینها", "آنها", "انها", "همها",
    "دیگر", "دیگری", "اگر", "مگر", "جگر", "نگر",
}
# Endings that make a verb of a word after the prefix می/نمی.
VERB_END = ("توان", "د", "ند", "م", "یم", "ید", "ی", "ست", "یست", "ستم", "ستند", "ستید", "ستی", "ستیم")
PLURAL = ("هایتان", "هایشان", "هایمان", "هاییم", "هایی", "هایش", "هایم", "هایت", "هاست", "های", "ها")
AFTER_HE = ("ایم", "اید", "اند", "ام", "ای", "ایی", "است")
COMPOUND = ("کنندگان", "کنندهها", "کنندههای", "کننده", "نشدهاند", "نشده", "شدهاند", "شدهها", "شدههای",
            "شدهی", "شده", "گران", "گری", "گر")
COMPARE = ("ترین", "تری", "تر")
SEPARABLE = ("پیش", "بی", "به")


def joins(ch):
    return bool(LETTER_RE.fullmatch(ch)) and ch not in NON_JOINING and ch != "\u0640"


# ---------------------------------------------------------------- the table

class Table:
    def __init__(self, path=None):
        self.path = path = path or TABLE
        self.rows = {}          # broken -> restored, or None for keep
        self.problems = []      # (line number, text)
        if os.path.exists(path):
            self._load()

    def _load(self):
        with open(self.path, encoding="utf-8") as f:
            for n, raw in enumerate(f, 1):
                line = raw.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                parts = line.split("\t")
                if len(parts) < 2:
                    self.problems.append((n, "a row needs two columns: broken<TAB>restored or broken<TAB>keep"))
                    continue
                broken, restored = parts[0], parts[1]
                if broken in self.rows:
                    self.problems.append((n, "«%s» is listed twice" % broken))
                if ZWNJ in broken or not WORD_RE.fullmatch(broken):
                    self.problems.append((n, "«%s»: the first column is one word without half-spaces" % broken))
                if restored == "keep":
                    self.rows[broken] = None
                    continue
                problem = restored_problem(broken, restored)
                if problem:
                    self.problems.append((n, "«%s» → «%s»: %s" % (broken, restored, problem)))
                self.rows[broken] = restored

    def restore(self, word):
        return self.rows.get(word)

    def knows(self, word):
        return word in self.rows


def restored_problem(broken, restored):
    """Why a restored form is wrong, or None: it must be the broken word plus half-spaces only."""
    if restored.replace(ZWNJ, "") != broken:
        return "the restored form must be the broken one plus U+200C only"
    if ZWNJ not in restored:
        return "the restored form has no U+200C (write keep instead)"
    if restored.startswith(ZWNJ) or restored.endswith(ZWNJ):
        return "U+200C at the word's edge"
    if ZWNJ * 2 in restored:
        return "U+200C doubled"
    for i, ch in enumerate(restored):
        if ch == ZWNJ and restored[i - 1] in NON_JOINING:
            return "U+200C after «%s», a letter that does not join" % restored[i - 1]
    return None


# ---------------------------------------------------------------- word rules

def risky(word):
    """The rule whose shape a word without half-spaces has, or None."""
    if ZWNJ in word or len(word) < 3:
        return None
    if word.startswith("نمی") and len(word) >= 5:
        return "prefix"
    if word.startswith("می") and len(word) >= 4:
        return "prefix"
    for end in PLURAL:
        stem = word[: -len(end)]
        if word.endswith(end) and len(stem) >= 2 and joins(stem[-1]):
            return "plural"
    for end in AFTER_HE:
        stem = word[: -len(end)]
        if word.endswith(end) and len(stem) >= 2 and stem[-1] == "ه":
            return "after-he"
    for end in COMPOUND:
        stem = word[: -len(end)]
        if word.endswith(end) and len(stem) >= 2 and joins(stem[-1]):
            if end.startswith("گر") and stem[-1] != "ه":
                continue
            return "compound"
    for end in COMPARE:
        stem = word[: -len(end)]
        if word.endswith(end) and len(stem) >= 2 and stem[-1] == "ه":
            return "comparative"
    if "آ" in word[1:] and joins(word[word.index("آ", 1) - 1]):
        return "compound"
    return None


class Suggester:
    """Proposes the restored form of a word by the rules, helped by the table and a lexicon of known words."""

    def __init__(self, table, lexicon=()):
        self.table = table
        self.lexicon = set(lexicon)
        for broken, restored in table.rows.items():
            self.lexicon.add(broken)
            if restored:
                self.lexicon.update(restored.split(ZWNJ))

    def part(self, stem):
        """A stem written as it should be: its table form, or its own suggestion."""
        if self.table.knows(stem):
            return self.table.restore(stem) or stem
        s = self.suggest(stem)
        return s or stem

    def suggest(self, word):
        """The restored form, or None when the word stays as it is."""
        if word in LOOKALIKES:
            return None
        if self.table.knows(word):
            return self.table.restore(word)
        for prefix in ("نمی", "می"):
            rest = word[len(prefix):]
            if word.startswith(prefix) and len(rest) >= 2 and rest.endswith(VERB_END):
                return prefix + ZWNJ + self.part(rest)
        # ای/ام/... after ه collide with the plural (کیسهای, سهام): a stem the lexicon knows is needed.
        # "کیسهای" is کیسه+ای or کیس+های: the stem the lexicon knows decides; a doubled ه is the plural.
        for end in ("ایی", "ایم", "ای"):
            stem = word[: -len(end)]
            if word.endswith(end) and len(stem) >= 3 and stem[-1] == "ه" and stem[-2] != "ه":
                if stem in self.lexicon and stem[:-1] not in self.lexicon:
                    return self.part(stem) + ZWNJ + end
        for end in PLURAL:
            stem = word[: -len(end)]
            if word.endswith(end) and len(stem) >= 2 and joins(stem[-1]):
                return self.part(stem) + ZWNJ + end
        for end in ("اند", "اید", "ام"):
            stem = word[: -len(end)]
            if word.endswith(end) and len(stem) >= 2 and stem[-1] == "ه" and (end != "ام" or stem in self.lexicon):
                return self.part(stem) + ZWNJ + end
        for end in COMPOUND:
            stem = word[: -len(end)]
            if word.endswith(end) and len(stem) >= 2 and joins(stem[-1]):
                if end.startswith("گر") and stem[-1] != "ه":
                    continue
                if end.startswith("نشده") and stem + "ن" in self.lexicon and stem not in self.lexicon:
                    continue  # روشنشده: the ن is the stem's
                tail = end
                if tail.startswith("کننده") and len(tail) > 5:
                    tail = "کننده" + ZWNJ + tail[5:]
                elif tail.startswith("شده") and len(tail) > 3:
                    tail = "شده" + ZWNJ + tail[3:]
                elif tail.startswith("نشده") and len(tail) > 4:
                    tail = "نشده" + ZWNJ + tail[4:]
                return self.part(stem) + ZWNJ + tail
        for end in COMPARE:
            stem = word[: -len(end)]
            if word.endswith(end) and len(stem) >= 2 and stem[-1] == "ه":
                return self.part(stem) + ZWNJ + end
        i = word.find("آ", 1)
        if i > 0 and joins(word[i - 1]):
            return self.part(word[:i]) + ZWNJ + self.part(word[i:])
        # بی/پیش/به before a word the lexicon knows: بی‌تاریخ, پیش‌فرض, به‌روز.
        for prefix in SEPARABLE:
            rest = word[len(prefix):]
            if word.startswith(prefix) and len(rest) >= 3 and rest in self.lexicon:
                return prefix + ZWNJ + self.part(rest)
        return None

    def row(self, word):
        s = self.suggest(word)
        return "%s\t%s" % (word, s if s else "keep")


# ---------------------------------------------------------------- the tree

def tree_files(root):
    for name in SCAN_FILES:
        path = os.path.join(root, name)
        if os.path.isfile(path):
            yield path
    for d in SCAN_DIRS:
        top = os.path.join(root, d)
        for base, dirs, files in os.walk(top):
            rel = os.path.relpath(base, root)
            dirs[:] = sorted(x for x in dirs if os.path.join(rel, x) not in SKIP_DIRS and not x.startswith("."))
            for f in sorted(files):
                if os.path.splitext(f)[1] in EXTENSIONS or f == "CMakeLists.txt":
                    yield os.path.join(base, f)


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().split("\n")
    except (UnicodeDecodeError, OSError):
        return None


def as_typed(line):
    return line.rstrip().endswith(MARK)


def tree_words(root):
    """Every word of the tree (outside text-as-typed lines) with its places."""
    places = defaultdict(list)
    for path in tree_files(root):
        lines = read_lines(path)
        if lines is None:
            continue
        for n, line in enumerate(lines, 1):
            if as_typed(line):
                continue
            for m in WORD_RE.finditer(line):
                places[m.group()].append((path, n))
    return places


# ---------------------------------------------------------------- fix

def fix_line(line, table):
    def swap(m):
        w = m.group()
        r = table.restore(w) if ZWNJ not in w else None
        return r if r else w
    return WORD_RE.sub(swap, line)


def cmd_fix(root):
    table = Table()
    if table.problems:
        for n, text in table.problems:
            print("%s:%d: %s" % (TABLE, n, text))
        return 1
    changed = Counter()
    for path in tree_files(root):
        lines = read_lines(path)
        if lines is None:
            continue
        out = []
        count = 0
        for line in lines:
            new = line if as_typed(line) else fix_line(line, table)
            if new != line:
                count += sum(1 for a, b in zip(WORD_RE.findall(line), WORD_RE.findall(new)) if a != b)
            out.append(new)
        if count:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(out))
            changed[os.path.relpath(path, root)] = count
    folders = Counter()
    for rel, count in changed.items():
        parts = rel.split(os.sep)
        folders[os.sep.join(parts[:3]) if len(parts) > 3 else os.sep.join(parts[:-1]) or rel] += count
    for folder, count in sorted(folders.items()):
        print("%6d  %s" % (count, folder))
    print("%6d words restored in %d files" % (sum(changed.values()), len(changed)))
    return 0


# ---------------------------------------------------------------- check

ESCAPE_RE = re.compile(r"\\(u200[cC]|U0000200[cC])")
NUMBER_RE = re.compile("[0-9" + PERSIAN_DIGITS + ARABIC_DIGITS + "]+")
PUNCT_RE = re.compile("([" + LETTER + "])([,;?])(?=[\\s\"'»)]|$)")
ARABIC_LETTERS = {"\u064a": "ی (U+06CC) for the Arabic yeh", "\u0643": "ک (U+06A9) for the Arabic kaf",
                  "\u0649": "ی (U+06CC) for the alef maksura"}
PERSIAN_PUNCT = {",": "،", ";": "؛", "?": "؟"}


def check_line(line, table, suggester, in_src):
    """(message, remedy) pairs of one line."""
    found = []
    for m in WORD_RE.finditer(line):
        w = m.group()
        if ZWNJ in w:
            # a stray or doubled half-space
            if w.startswith(ZWNJ) or w.endswith(ZWNJ):
                found.append(("a half-space at the edge of «%s»" % w.strip(ZWNJ), "remove the U+200C"))
            elif ZWNJ * 2 in w:
                found.append(("a doubled half-space in «%s»" % w, "keep one U+200C"))
            else:
                for i, ch in enumerate(w):
                    if ch == ZWNJ and w[i - 1] in NON_JOINING:
                        found.append(("a half-space after «%s» in «%s», a letter that does not join" % (w[i - 1], w),
                                      "remove that U+200C"))
                        break
            continue
        if table.knows(w):
            r = table.restore(w)
            if r:
                found.append(("broken form «%s»" % w, "write «%s» (make persian-texts does it)" % r))
            continue
        rule = risky(w)
        if rule and w not in LOOKALIKES:
            found.append(("«%s» (%s) is not in scripts/text/half-space.tsv" % (w, rule),
                          "review and add the row: %s" % suggester.row(w).replace("\t", "<TAB>")))
    for ch, remedy in ARABIC_LETTERS.items():
        if ch in line:
            found.append(("Arabic letter U+%04X" % ord(ch), "write " + remedy))
    for m in NUMBER_RE.finditer(line):
        digits = m.group()
        scripts = {("latin" if c.isascii() else "persian" if c in PERSIAN_DIGITS else "arabic") for c in digits}
        if "arabic" in scripts:
            found.append(("Arabic-Indic digits «%s»" % digits, "write Latin digits, or Persian ones where a text shows them"))
        elif len(scripts) > 1:
            found.append(("a number mixing scripts «%s»" % digits, "write it in one script of digits"))
    for m in PUNCT_RE.finditer(line):
        found.append(("Latin «%s» after a Persian word" % m.group(2), "write «%s»" % PERSIAN_PUNCT[m.group(2)]))
    if in_src and ESCAPE_RE.search(line):
        found.append(("a \\u200c escape", "write the half-space as the character itself"))
    return found


def cmd_check(root):
    table = Table()
    problems = 0
    for n, text in table.problems:
        print("%s:%d: %s" % (os.path.relpath(TABLE, root) if TABLE.startswith(root) else TABLE, n, text))
        problems += 1
    places = tree_words(root)
    suggester = Suggester(table, (w for w in places if ZWNJ not in w))
    src_top = os.path.join(root, "src") + os.sep
    for path in tree_files(root):
        lines = read_lines(path)
        if lines is None:
            continue
        rel = os.path.relpath(path, root)
        for n, line in enumerate(lines, 1):
            if as_typed(line):
                continue
            for message, remedy in check_line(line, table, suggester, path.startswith(src_top)):
                print("%s:%d: %s; %s" % (rel, n, message, remedy))
                problems += 1
    if problems:
        print("%d problems. Broken forms: run `make persian-texts`. New words: `scripts/persian_text.py suggest`, "
              "review the rows and add them to scripts/text/half-space.tsv. An input typed so on purpose: end its "
              "line with `%s`." % (problems, MARK))
        return 1
    print("Persian texts: no problem found (%d table rows)" % len(table.rows))
    return 0


# ---------------------------------------------------------------- grep and suggest

def cmd_grep(text, root):
    bare = text.replace(ZWNJ, "")
    pattern = re.compile((ZWNJ + "?").join(re.escape(c) for c in bare))
    hits = 0
    for path in tree_files(root):
        lines = read_lines(path)
        if lines is None:
            continue
        for n, line in enumerate(lines, 1):
            if pattern.search(line):
                print("%s:%d:%s" % (os.path.relpath(path, root), n, line.strip()))
                hits += 1
    return 0 if hits else 1


def cmd_suggest(root, all_words=False):
    table = Table()
    places = tree_words(root)
    suggester = Suggester(table, (w for w in places if ZWNJ not in w))
    rows = []
    for w, where in places.items():
        if ZWNJ in w or table.knows(w) or w in LOOKALIKES:
            continue
        if not all_words and not risky(w):
            continue
        path, line = where[0]
        rows.append((-len(where), w, "%s\t# %d× %s:%d" % (suggester.row(w), len(where), os.path.relpath(path, root), line)))
    for _, _, row in sorted(rows):
        print(row)
    return 0


def main(argv):
    if len(argv) < 2 or argv[1] not in ("fix", "check", "grep", "suggest"):
        print(__doc__.strip())
        return 2
    cmd = argv[1]
    if cmd == "grep":
        if len(argv) < 3:
            print("grep needs a text")
            return 2
        return cmd_grep(unicodedata.normalize("NFC", argv[2]), os.path.abspath(argv[3] if len(argv) > 3 else os.getcwd()))
    args = [a for a in argv[2:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(HERE, ".."))
    if cmd == "fix":
        return cmd_fix(root)
    if cmd == "check":
        return cmd_check(root)
    return cmd_suggest(root, "--all" in argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
