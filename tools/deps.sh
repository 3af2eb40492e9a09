# Sourced by run.sh and test.sh: installs the Debian packages the project
# needs, and only those that are missing, so a second run costs nothing.

PQ_BUILD_PACKAGES="cmake ninja-build g++ pkg-config zlib1g-dev nettle-dev libfreetype-dev libfontconfig-dev libunistring-dev libcli11-dev libgtest-dev googletest qt6-base-dev libgl-dev fonts-ipafont qt6-translations-l10n"
# The predefined CMaps are read from poppler-data at run time, and the
# tests read them too.
PQ_BUILD_PACKAGES="$PQ_BUILD_PACKAGES poppler-data"
# The Debian package: dpkg-shlibdeps computes its dependencies, file tells
# it which installed files are binaries; the desktop entry is validated.
PQ_PACKAGE_PACKAGES="dpkg-dev file desktop-file-utils"
# Real producers and peers the tests compare against (pdflatex and lualatex
# for PDF 1.5 output), the test display, the package tools for the install
# checks (lintian judges the package, appstreamcli its AppStream metadata),
# the fuzzer's compiler and runtime, and the formatter the sources are checked
# with.
PQ_TEST_PACKAGES="poppler-utils qpdf ghostscript groff enscript mupdf-tools texlive-latex-base xvfb xauth $PQ_PACKAGE_PACKAGES lintian appstream clang libclang-rt-14-dev clang-format"
# An Acrobat Distiller 7 file the stream tests read: makeindex.pdf, shipped
# with the TeX Live base documentation.
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES texlive-base"
# Glyph counts of embedded font programs are compared with fontTools', a
# reader other than the FreeType the program uses.
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES python3-fonttools"
# The JSON output is validated against the published schemas (docs/schema).
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES python3-jsonschema"
# The shell completion is driven by the shells it is for.
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES bash-completion zsh"
# A substitute for a font not embedded is compared with fc-match's.
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES fontconfig"
# Font programs the glyph fixtures embed: a TrueType program that fontTools
# cuts to a subset, a Type 1 program whose glyphs a /CharSet must list.
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES fonts-dejavu-core fonts-urw-base35"
# The window tests that need a real X server and window manager (frames,
# activation, scaling) run on Xvfb under openbox.
PQ_TEST_PACKAGES="$PQ_TEST_PACKAGES openbox x11-utils"

pq_ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The benchmarks: producers of the benchmark documents, the peers they are
# compared with, and the tools that time them.
PQ_BENCH_PACKAGES="poppler-utils mupdf-tools qpdf ghostscript groff enscript pango1.0-tools fonts-ipafont python3 hyperfine time libbenchmark-dev texlive-latex-base parallel"
