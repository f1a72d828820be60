#!/usr/bin/env python3
"""Option by option and default by default, a program's --help and its manual page agree.

usage: usage_vs_manual.py HELP.txt MANUAL.txt SECTION...
HELP.txt is what --help printed; MANUAL.txt the page as `man -l` renders it (MANWIDTH wide enough
that no paragraph wraps, passed through col -bx); the entries of each SECTION (OPTIONS, ENVIRONMENT)
of the page are compared with every entry of the help. Exits 1 and says what differs.
"""
import re
import sys

NAME = re.compile(r"((?:-h, )?[-\w]+(?:, [-\w]+)*)")
TAG = re.compile(r"^(-{1,2}[a-z]|[A-Z][A-Z0-9_]+(?![a-z]))")
DEFAULT = re.compile(r"Default: (.+?)\.(?:\s|$)")


def entry(head, text):
    name = NAME.match(head.strip()).group(1)
    found = DEFAULT.search(text)
    return name, found.group(1) if found else None


def help_entries(lines):
    """Entries start two spaces in; their text goes on over the lines indented deeper."""
    out, head, text = {}, None, ""
    for line in lines + [""]:
        if re.match(r"^  \S", line) or not line.startswith("   "):
            if head is not None:
                name, default = entry(head, text)
                out[name] = default
            head, text = None, ""
            if re.match(r"^  \S", line):
                parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
                head, text = parts[0], parts[1] if len(parts) > 1 else ""
        else:
            text += " " + line.strip()
    return out


def manual_entries(lines, sections):
    """In the chosen sections: a tag at seven spaces, its paragraph at fourteen."""
    out, section, head, text = {}, None, None, ""

    def close():
        # A plain paragraph at the tags' depth (a section's introduction) is no entry.
        if head is not None and section in sections and TAG.match(head):
            name, default = entry(head, text)
            out[name] = default

    for line in lines:
        if re.match(r"^[A-Z]", line):
            close()
            section, head, text = line.strip(), None, ""
        elif re.match(r"^ {7}\S", line):
            close()
            parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
            head, text = parts[0], parts[1] if len(parts) > 1 else ""
        elif re.match(r"^ {14}\S", line):
            text += " " + line.strip()
    close()
    return out


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        usage = help_entries(f.read().splitlines())
    with open(argv[2], encoding="utf-8") as f:
        manual = manual_entries(f.read().splitlines(), set(argv[3:]))
    bad = []
    for name in sorted(set(usage) | set(manual)):
        if name not in manual:
            bad.append(f"{name}: in --help only")
        elif name not in usage:
            if not name.startswith("TAVRO_RELAY_") and name != "NOTIFY_SOCKET":
                bad.append(f"{name}: in the manual only")
        elif usage[name] != manual[name]:
            bad.append(f"{name}: default {usage[name]!r} in --help, {manual[name]!r} in the manual")
    for line in bad:
        print(line)
    print(f"{len(usage)} entries of --help checked against the manual")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
