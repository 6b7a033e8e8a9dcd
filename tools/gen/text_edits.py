"""Edits of text files, for the generator tests that break copies of the sources.

Each edit reads the file, changes it and writes it back; an edit whose place
is not in the file fails the test with the file and what was looked for.
"""
import re


def read_text(path):
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def edit_lines(path, change):
    """Lets change(lines) edit the file's lines in place and writes them back."""
    lines = read_text(path).split("\n")
    change(lines)
    write_text(path, "\n".join(lines))


def line_index(lines, pattern, path):
    """The index of the first line in which pattern (a regular expression) is found."""
    for i, line in enumerate(lines):
        if re.search(pattern, line):
            return i
    raise AssertionError(f"no line matches {pattern!r} in {path}")


def starting(text):
    """The regular expression of a line that starts with text."""
    return "^" + re.escape(text)
