#!/usr/bin/env python3
"""Fails on a long function whose reason to stay whole is not written down.

A function of more than LIMIT lines of body is a place to split; where it
reads better whole (one state machine, one loop over a file's bytes whose
steps would cost calls on every token), a comment directly above its
definition says why. This check finds the definitions at namespace and
class level under src/ and names each long one without such a comment:
file, line, function and length. Lambdas and blocks inside a function are
part of its body.

Braces are matched on the code alone: comments, string and character
literals (raw strings too) and preprocessor lines are blanked out first, so
that a brace in a text, a comment or a macro does not count.

Usage: tools/check_functions.py [ROOT]   (ROOT: the source tree, default: here)
       tools/check_functions.py FILE...   (the files as given)
"""

import pathlib
import re
import sys

LIMIT = 80
SOURCES = (".h", ".cpp", ".inc")

RAW_STRING = re.compile(r'(?<![\w])(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')
NAMESPACE = re.compile(r"(?:inline\s+)?namespace\b|extern\s*$")
ENUM = re.compile(r"(?:template\s*<.*>\s*)?enum\b", re.S)
CLASS = re.compile(r"(?:template\s*<.*>\s*)?(?:class|struct|union)\b[^(]*$", re.S)
# What may stand before a declaration without ending the one before it:
# access labels and Qt's class macros, which end in no semicolon.
LABELS = re.compile(r"\s*(?:(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:(?!:)\s*"
                    r"|Q_OBJECT\s+|Q_GADGET\s+)*\s*")
# What may follow a function's parameter list before its body: qualifiers,
# a trailing return type, or a constructor's initializer list.
AFTER_PARAMETERS = re.compile(r"\)\s*(?:(?:const|volatile|noexcept(?:\s*\([^()]*\))?|override|final|&&?|mutable|try)"
                              r"\s*)*(?:->[^{;]*|(:(?!:).*))?$", re.S)
NAME = re.compile(r"((?:[A-Za-z_]\w*\s*(?:<[^<>]*>)?\s*::\s*)*~?\s*(?:operator\s*[^\s\w(]+|operator\s+\w+|[A-Za-z_]\w*))\s*$")


def blank_out(text: str) -> str:
    """The code with comments, literals and preprocessor lines made spaces;
    line breaks stay, so that offsets and line numbers stay too."""
    out = list(text)

    def blank(a: int, b: int) -> None:
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t":
            i += 1
            continue
        if line_start and c == "#":
            # A directive runs to its line's end, continuation lines included.
            j = i
            while j < n and text[j] != "\n":
                if text.startswith("\\\n", j):
                    j += 2
                elif text.startswith("/*", j):
                    end = text.find("*/", j + 2)
                    j = n if end < 0 else end + 2
                else:
                    j += 1
            blank(i, j)
            i = j
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif raw := RAW_STRING.match(text, i):
            end = text.find(")" + raw.group(1) + '"', raw.end())
            j = n if end < 0 else end + len(raw.group(1)) + 2
        elif c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
            # A digit separator (1'000), no character literal.
            i += 1
            continue
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            i += 1
            continue
        blank(i, j)
        i = j
    return "".join(out)


def is_function(header: str) -> bool:
    """Whether a declaration's text up to an opening brace opens a body:
    a parameter list closes, and only qualifiers, a return type or an
    initializer list follow it."""
    if header.endswith("=") or "(" not in header:
        return False
    depth = 0
    for k, c in enumerate(header):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0 and (after := AFTER_PARAMETERS.match(header, k)):
                # In an initializer list a brace right after a member's name
                # is that member's initializer; the body's follows the last
                # initializer's closing bracket.
                return not after.group(1) or header.endswith((")", "}"))
    return False


def function_name(header: str) -> str:
    """The qualified name before the parameter list ("TPDFLexer::ReadToken")."""
    depth = 0
    for k, c in enumerate(header):
        if c == "<":
            depth += 1
        elif c == ">":
            depth = max(depth - 1, 0)
        elif c == "(" and depth == 0:
            match = NAME.search(header[:k])
            if match:
                return re.sub(r"\s+", "", match.group(1))
    return header.split("(", 1)[0].split()[-1] if header.split("(", 1)[0].split() else "?"


def definitions(code: str):
    """(name, offset of its first token, offset of "{", offset of "}") of each
    function defined at namespace or class level of the blanked code."""
    # One frame per brace open around the position: its kind, and for a
    # block inside a declaration (an initializer) where that declaration
    # began, so that the declaration goes on after the block.
    frames = []
    start = 0  # where the declaration being read began
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c == ";":
            start = i + 1
        elif c == "}":
            kind, resume = frames.pop() if frames else ("namespace", None)
            start = resume if kind == "block" else i + 1
        elif c == "{":
            text = code[start:i]
            labels = LABELS.match(text)
            first = start + labels.end()
            header = " ".join(text[labels.end():].split())
            if NAMESPACE.match(header):
                frames.append(("namespace", None))
                start = i + 1
            elif ENUM.match(header) or (not CLASS.match(header) and not is_function(header)):
                # An enumeration, or an initializer ("= {...}", "FMember{x}")
                # that belongs to the declaration around it.
                frames.append(("block", start))
            elif CLASS.match(header):
                frames.append(("class", None))
                start = i + 1
            else:
                depth, j = 1, i + 1
                while j < n and depth:
                    depth += {"{": 1, "}": -1}.get(code[j], 0)
                    j += 1
                yield function_name(header), first, i, j - 1
                i = j
                start = j
                continue
        i += 1


def find_long(path: pathlib.Path, shown: str) -> list:
    """The faults of one file, as the lines this check prints."""
    text = path.read_text(encoding="utf-8", errors="replace")
    lines = text.split("\n")
    code = blank_out(text)
    starts = [0] + [m.end() for m in re.finditer("\n", code)]

    def line_of(offset: int) -> int:
        lo, hi = 0, len(starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if starts[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    faults = []
    for name, first, opening, closing in definitions(code):
        body = line_of(closing) - line_of(opening) - 1
        head = line_of(first)
        above = lines[head - 2].strip() if head >= 2 else ""
        if body > LIMIT and not (above.startswith("//") or above.endswith("*/")):
            faults.append(f"{shown}:{head}: {name} has {body} lines of body (over {LIMIT}) "
                          "and no comment directly above it saying why it stays whole")
    return faults


def main() -> int:
    args = sys.argv[1:]
    if args and all(pathlib.Path(a).is_file() for a in args):
        files = [(pathlib.Path(a), a) for a in args]
    else:
        root = pathlib.Path(args[0] if args else ".").resolve()
        files = [(p, str(p.relative_to(root))) for p in sorted((root / "src").rglob("*"))
                 if p.suffix in SOURCES and p.is_file()]
    faults = [fault for path, shown in files for fault in find_long(path, shown)]
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
