"""The README names, for scripts/run and scripts/test, exactly the Debian
packages each installs, those of the scripts it runs included."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])


def packages(script, seen=()):
    text = (root / "scripts" / script).read_text().replace("\\\n", " ")
    found = set()
    for line in text.splitlines():
        line = line.split("#", 1)[0]
        called = re.search(r'"\$root/scripts/([\w-]+)"(.*)', line)
        if not called:
            continue
        name, rest = called.groups()
        if name == "ensure-packages":
            found |= set(rest.split())
        elif name not in seen and name != script:
            found |= packages(name, seen + (script,))
    return found


readme = (root / "README.md").read_text()
failed = False
for script in ("run", "test"):
    listed = re.search(r"^- `scripts/%s`: (.*(?:\n  .*)*)" % script, readme, re.M)
    named = set(re.findall(r"`([\w.+-]+)`", listed.group(1))) if listed else set()
    wanted = packages(script)
    if named != wanted:
        failed = True
        print(f"README, scripts/{script}: missing {sorted(wanted - named)}, "
              f"not installed {sorted(named - wanted)}")
sys.exit(1 if failed else 0)
