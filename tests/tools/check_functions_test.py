#!/usr/bin/env python3
"""tools/check_functions.py on small sources: which definitions it takes for
long, what it takes for a brace, and what it reports."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"
sys.path.insert(0, str(TOOLS))
import check_functions  # noqa: E402


def body(lines: int, line: str = "    ++n;") -> str:
    return "\n".join([line] * lines)


def faults(source: str) -> list:
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "unit.cpp"
        path.write_text(source, encoding="utf-8")
        return check_functions.find_long(path, "unit.cpp")


class LongFunctions(unittest.TestCase):
    def test_which_definitions_are_reported(self):
        long_body = body(81)
        cases = [
            # (what it shows, source, the names reported)
            ("81 lines without a comment", f"int F(int n) {{\n{long_body}\n}}\n", ["F"]),
            ("80 lines are within the limit", f"int F(int n) {{\n{body(80)}\n}}\n", []),
            ("a line comment above", f"// Why it stays whole.\nint F(int n) {{\n{long_body}\n}}\n", []),
            ("a block comment above", f"/* Why it stays whole. */\nint F(int n) {{\n{long_body}\n}}\n", []),
            ("a blank line between comment and function",
             f"// Why.\n\nint F(int n) {{\n{long_body}\n}}\n", ["F"]),
            ("the comment above the template line",
             f"// Why.\ntemplate <class T>\nint F(T n) {{\n{long_body}\n}}\n", []),
            ("a qualified member with qualifiers",
             f"int TA::TB::F(int n) const noexcept {{\n{long_body}\n}}\n", ["TA::TB::F"]),
            ("a member defined in its class, after a label",
             f"class TA {{\npublic:\n    // Why.\n    int F(int n) {{\n{long_body}\n    }}\n"
             f"    int G(int n) {{\n{long_body}\n    }}\n}};\n", ["G"]),
            ("a constructor whose initializer list has braces",
             f"TA::TA() : FA{{1}}, FB(2), FC{{}} {{\n{long_body}\n}}\n", ["TA::TA"]),
            ("a function inside namespaces", f"namespace pq {{\nnamespace {{\nint F(int n) {{\n{long_body}\n}}\n"
             "}  // namespace\n}  // namespace pq\n", ["F"]),
            ("a long table is no function", f"const int kTable[] = {{\n{body(90, '    1,')}\n}};\n", []),
            ("a long enumeration is no function", f"enum class TKind {{\n{body(90, '    A,')}\n}};\n", []),
            ("a lambda is part of its function",
             f"int F(int n) {{\n    auto g = [&](int k) {{\n{body(40)}\n    }};\n{body(40)}\n}}\n", ["F"]),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                reported = faults(source)
                self.assertEqual([f.split(": ")[1].split(" has ")[0] for f in reported], expected, reported)

    def test_braces_in_texts_comments_and_directives_do_not_count(self):
        # Each of these lines would close the function early, or open a
        # block that never closes, if its brace counted.
        tricks = [
            '    s = "}";',
            "    c = '}';",
            "    c = '\\'';  // }",
            "    /* } */",
            '    s = "\\"}";',
            '    s = R"x(})" })x";',
            "#define CLOSE }",
            "#define OPEN \\\n    {",
            "    n = 1'000;",
        ]
        source = "int F(int n) {\n" + "\n".join(tricks) + f"\n{body(80)}\n}}\nint G() {{ return 0; }}\n"
        reported = faults(source)
        self.assertEqual(len(reported), 1, reported)
        self.assertIn("F has 90 lines of body", reported[0])

    def test_the_report_names_file_line_function_and_length(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "src" / "pdf").mkdir(parents=True)
            (root / "src" / "pdf" / "Long.cpp").write_text(f"#include <x>\n\nvoid TA::Run() {{\n{body(85)}\n}}\n")
            (root / "src" / "Short.h").write_text("inline int F() { return 1; }\n")
            run = subprocess.run([sys.executable, str(TOOLS / "check_functions.py"), str(root)],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr.strip(), "src/pdf/Long.cpp:3: TA::Run has 85 lines of body (over 80) "
                             "and no comment directly above it saying why it stays whole")
            (root / "src" / "pdf" / "Long.cpp").write_text(f"// Why.\nvoid TA::Run() {{\n{body(85)}\n}}\n")
            run = subprocess.run([sys.executable, str(TOOLS / "check_functions.py"), str(root)],
                                 capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
