#!/usr/bin/python3
"""Holds the documents against the program they describe.

    check_docs.py reference CLI SOURCE_DIR
        docs/cli.md names every command and option that `CLI --help` and
        `CLI COMMAND --help` name, and no other; its exit statuses are those
        of the help, and the README's table names its commands;
        docs/json.md lists every error code the help lists,
        and its tables name the keys the schemas in docs/schema name.
    check_docs.py samples CLI SOURCE_DIR [FILE.md...]
        Runs the sample sessions of the documents (default: README.md and
        docs/*.md) and compares what they
        print. A sample session is a code block whose first line starts
        with "$ ": each "$ " line is run by bash, in a scratch folder that
        holds tests/fixtures/sample.pdf and a damaged copy named broken.pdf,
        with CLI first on the PATH; the lines up to the next "$ " are its
        standard output, then its standard error. Blocks without "$ " are
        not run.

Exit status 1 when anything differs.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

OPTION_LINE = re.compile(r"^  +(-[-a-zA-Z0-9?]+)(?:, (-[-a-zA-Z0-9]+))?")


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True, text=True, check=False).stdout


def help_commands(top):
    section = re.search(r"^Commands:\n(.*?)\n\n", top, re.S | re.M).group(1)
    return re.findall(r"^  ([a-z][-a-z]*) ", section, re.M)


def help_options(text):
    """The options of a help text: its option lines, and the negations of
    its flags that the descriptions name (--no-verify-programs)."""
    options = set()
    for line in text.splitlines():
        m = OPTION_LINE.match(line)
        if m:
            options.update(o for o in m.groups() if o)
    options.update(re.findall(r"(?<![-\w])(--no-[a-z][-a-z0-9]*)", text))
    options.discard("-?")
    return options


def sections(markdown):
    """Level-2 sections of a Markdown text: heading -> body."""
    parts = re.split(r"^## (.*)$", markdown, flags=re.M)
    return {parts[i].strip(): parts[i + 1] for i in range(1, len(parts), 2)}


def documented_options(body):
    """The options a section's tables name in their first cells."""
    options = set()
    for line in body.splitlines():
        if line.startswith("|") and not line.startswith("|---"):
            first = line.split("|")[1]
            options.update(re.findall(r"`(-[-a-zA-Z0-9]+)", first))
    return options


def compare(what, wanted, found, failures):
    for o in sorted(wanted - found):
        failures.append(f"{what}: {o} is in --help but not in the document")
    for o in sorted(found - wanted):
        failures.append(f"{what}: {o} is in the document but not in --help")


def reference(cli, source):
    failures = []
    with open(os.path.join(source, "docs/cli.md"), encoding="utf-8") as f:
        doc = sections(f.read())
    top = run(cli, "--help")
    commands = help_commands(top)
    if not commands:
        failures.append("no commands found in --help")
    for command in commands:
        heading = f"`{command}`"
        if heading not in doc:
            failures.append(f"docs/cli.md has no section ## {heading}")
            continue
        if command == "help":
            continue
        compare(f"docs/cli.md {command}", help_options(run(cli, command, "--help")),
                documented_options(doc[heading]), failures)
    for heading in doc:
        m = re.fullmatch(r"`([a-z][-a-z]*)`", heading)
        if m and m.group(1) not in commands:
            failures.append(f"docs/cli.md documents {m.group(1)}, which --help does not list")
    # The README's table of commands names them all.
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = sections(f.read()).get("The command line", "")
    listed = set(re.findall(r"^\| `([a-z][-a-z]*)` \|", readme, re.M))
    compare("README.md commands", set(commands) - {"help"}, listed, failures)

    options = re.search(r"^Options:\n(.*?)\n\n", top, re.S | re.M)
    top_options = help_options(options.group(1)) if options else set()
    compare("docs/cli.md global options", top_options, documented_options(doc.get("Global options", "")), failures)

    statuses = set(re.findall(r"(?:Exit status:|;)\s+(\d+) ", " ".join(top.split())))
    documented = set(re.findall(r"^\| (\d+) \|", doc.get("Exit status", ""), re.M))
    compare("docs/cli.md exit statuses", statuses, documented, failures)

    codes = set(re.findall(r"^  ([a-z][-a-z]*) ", top.split("\ncodes:\n", 1)[-1], re.M)) if "\ncodes:\n" in top else set()
    if not codes:
        failures.append("no error codes found in --help")
    with open(os.path.join(source, "docs/json.md"), encoding="utf-8") as f:
        json_doc = sections(f.read())
    coded = set(re.findall(r"^\| `([a-z][-a-z]*)` \|", json_doc.get("Error codes", ""), re.M))
    compare("docs/json.md error codes", codes, coded, failures)

    # The keys the schemas name, and those the document's tables name.
    schema_keys = set()
    folder = os.path.join(source, "docs/schema")
    for name in os.listdir(folder):
        if name.endswith(".schema.json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                schema_keys |= property_names(json.load(f))
    table_keys = set()
    for heading, body in json_doc.items():
        if heading != "Error codes":
            for line in body.splitlines():
                if line.startswith("| `"):
                    table_keys.update(re.findall(r"`([a-z][a-z_]*)`", line.split("|")[1]))
    for key in sorted(schema_keys - table_keys):
        failures.append(f"docs/json.md: the schemas name {key}, the document's tables do not")
    for key in sorted(table_keys - schema_keys):
        failures.append(f"docs/json.md: the document names {key}, the schemas do not")
    return failures


def property_names(node):
    """Every key that a schema's objects name, at any depth."""
    names = set()
    if isinstance(node, dict):
        names.update(node.get("properties", {}))
        for value in node.values():
            names |= property_names(value)
    elif isinstance(node, list):
        for value in node:
            names |= property_names(value)
    return names


def sample_blocks(markdown):
    """The sample sessions: lists of (command, expected output lines)."""
    blocks, block, fenced = [], [], False
    for line in markdown.splitlines() + [""]:
        if line.startswith("```"):
            if fenced:
                blocks.append(block)
                block = []
            fenced = not fenced
            continue
        if fenced:
            block.append(line)
        elif line.startswith("    "):
            block.append(line[4:])
        elif line.strip() == "" and block:
            block.append("")  # inside the block if an indented line follows
        else:
            while block and block[-1] == "":
                block.pop()
            if block:
                blocks.append(block)
            block = []
    sessions = []
    for lines in blocks:
        if not lines or not lines[0].startswith("$ "):
            continue
        session = []
        for line in lines:
            if line.startswith("$ "):
                session.append((line[2:], []))
            else:
                session[-1][1].append(line)
        sessions.append(session)
    return sessions


def samples(cli, source, documents):
    failures = []
    scratch = tempfile.mkdtemp(prefix="pq-docs-")
    try:
        os.makedirs(os.path.join(scratch, "tests/fixtures"))
        sample = os.path.join(source, "tests/fixtures/sample.pdf")
        shutil.copy(sample, os.path.join(scratch, "tests/fixtures/sample.pdf"))
        with open(sample, "rb") as f:
            data = f.read()
        # Cut before its end: the file lacks its %%EOF line.
        with open(os.path.join(scratch, "broken.pdf"), "wb") as f:
            f.write(data[:2000])
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(cli)) + os.pathsep + os.environ["PATH"],
                   LC_ALL="C.UTF-8")
        ran = 0
        for document in documents:
            with open(os.path.join(source, document), encoding="utf-8") as f:
                text = f.read()
            status = 0
            for session in sample_blocks(text):
                for command, expected in session:
                    # $? of a sample is the status of the command before it.
                    script = f"(exit {status}); {command}"
                    r = subprocess.run(["bash", "-c", script], capture_output=True, text=True, cwd=scratch, env=env)
                    status = r.returncode
                    ran += 1
                    got = [line.rstrip() for line in (r.stdout + r.stderr).splitlines()]
                    want = [line.rstrip() for line in expected]
                    while want and want[-1] == "":
                        want.pop()
                    if got != want:
                        failures.append(f"{document}: $ {command}\n--- the document\n" + "\n".join(want) +
                                        "\n--- the program\n" + "\n".join(got))
        if ran == 0:
            failures.append("no sample sessions found")
        print(f"{ran} sample commands run")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return failures


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("reference", "samples"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, cli, source = sys.argv[1:4]
    documents = sys.argv[4:] or ["README.md"] + sorted(
        os.path.join("docs", name) for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md"))
    failures = reference(cli, source) if mode == "reference" else samples(cli, source, documents)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
