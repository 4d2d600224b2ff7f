#!/usr/bin/python3
"""Checks the links of README.md and of the guides in docs/: every guide is
linked from README.md, and every relative link names a file that exists and,
after a #, a heading of that file (as the repository's host makes anchors of
headings), so that moving a section leaves no link behind.

Usage: check_doc_links.py SOURCE_DIR
"""

import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
CODE = re.compile(r"^```.*?^```|`[^`\n]*`", re.M | re.S)


def anchor(heading):
    """A heading's anchor: lower case, punctuation dropped, blanks as -."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = CODE.sub("", f.read())
    return {anchor(m.group(1)) for m in re.finditer(r"^#+ (.*)$", text, re.M)}


def main(root):
    guides = sorted("docs/" + name for name in os.listdir(os.path.join(root, "docs"))
                    if name.endswith(".md"))
    faults = []
    linked = set()
    for page in ["README.md"] + guides:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            text = CODE.sub("", f.read())
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                continue
            file, _, fragment = target.partition("#")
            path = os.path.normpath(os.path.join(root, os.path.dirname(page), file)
                                    if file else os.path.join(root, page))
            if page == "README.md":
                linked.add(os.path.relpath(path, root))
            if not os.path.exists(path):
                faults.append(f"{page}: {target}: no such file")
            elif fragment and path.endswith(".md") and fragment not in anchors(path):
                faults.append(f"{page}: {target}: no such heading")
    for guide in guides:
        if guide not in linked:
            faults.append(f"README.md does not link {guide}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
