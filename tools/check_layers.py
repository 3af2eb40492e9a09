#!/usr/bin/env python3
"""Fails when an include runs up a layer of the reader core.

src/pdf/ is one folder per layer, each built on the ones before it:
syntax < objects < document < fonts < content. A core file names the layer
of every header it includes ("syntax/PDFLexer.h"), includes none of a
higher layer and nothing of the front ends (src/listing, src/cli, src/app)
or of src/support, which all stand above the core.

Usage: tools/check_layers.py [ROOT]   (ROOT: the source tree, default: here)
"""

import pathlib
import re
import sys

LAYERS = ["syntax", "objects", "document", "fonts", "content"]
ABOVE = ["listing", "cli", "app", "support"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    core = root / "src" / "pdf"
    above = {p.name for folder in ABOVE for p in (root / "src" / folder).glob("*.h")}
    faults = []
    for path in sorted(core.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc"):
            continue
        rel = path.relative_to(core)
        if len(rel.parts) != 2 or rel.parts[0] not in LAYERS:
            faults.append(f"src/pdf/{rel}: a core file outside the layer folders ({', '.join(LAYERS)})")
            continue
        rank = LAYERS.index(rel.parts[0])
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            where = f"src/pdf/{rel}:{number}"
            layer = target.split("/", 1)[0] if "/" in target else ""
            if layer not in LAYERS:
                if pathlib.PurePath(target).name in above:
                    faults.append(f'{where}: "{target}" is the front ends\' or support\'s, above the core')
                else:
                    faults.append(f'{where}: "{target}" names no layer (write it as "<layer>/{target}")')
                continue
            if not (core / target).is_file():
                faults.append(f'{where}: "{target}" is no file of the core')
                continue
            if LAYERS.index(layer) > rank:
                faults.append(f'{where}: "{target}" runs up from {rel.parts[0]} to {layer}')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
