"""The README's "What it writes where" and the manual page's ENVIRONMENT
section name every environment variable the program reads: those its
sources ask getenv for, those that choose the history file and those GNU
readline reads at a terminal, with its ~/.inputrc; and neither says that
the program reads none."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])

# What GNU readline reads when it edits the line, and what chooses the
# history file of the lines typed at a terminal.
names = {"TERM", "INPUTRC", "~/.inputrc", "QUELMAR_HISTORY", "XDG_STATE_HOME", "HOME"}
for source in sorted((root / "src").rglob("*.[ch]pp")):
    names |= set(re.findall(r'\bgetenv\(\s*"(\w+)"', source.read_text()))


def section(text, heading, next_heading):
    found = re.search(heading + r"(.*?)(?=" + next_heading + r"|\Z)", text, re.S | re.M)
    return found.group(1) if found else ""


readme = (root / "README.md").read_text()
manual = (root / "doc" / "quelmar.1").read_text()
# The manual's own escapes: \- is a hyphen, \fB..\fR a font change.
plain_manual = re.sub(r"\\f[BIRP]", "", manual).replace("\\-", "-").replace("\\(ti", "~")
places = {
    "README, What it writes where": section(readme, r"^## What it writes where\n", r"^## "),
    "manual page, ENVIRONMENT": section(plain_manual, r"^\.SH ENVIRONMENT\n", r"^\.SH "),
}
failed = False
for place, text in places.items():
    if not text:
        print(f"{place}: no such section")
        failed = True
        continue
    missing = sorted(name for name in names
                     if not re.search(r"(?<!\w)" + re.escape(name) + r"(?!\w)", text))
    if missing:
        print(f"{place}: does not name {missing}")
        failed = True
for place, text in {"README": readme, "manual page": plain_manual}.items():
    claim = re.search(r"reads\s+no\s+environment\s+variables", text)
    if claim:
        print(f"{place}: says it {claim.group(0)!r}")
        failed = True
sys.exit(1 if failed else 0)
