#!/usr/bin/env bash
# Checks what a user gets: the install tree, the desktop entry in it, and
# the Debian package.
#   check_install.sh tree|desktop|deb BUILD_DIR SOURCE_DIR WITH_APP(0|1)
# Exit 77 (skipped) when a tool a check needs is missing.
set -euo pipefail
mode=$1 build=$2 source=$3 with_app=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
skip() {
    echo "SKIP: $*"
    exit 77
}
have() { command -v "$1" >/dev/null 2>&1; }

install_tree() {
    cmake --install "$build" --prefix "$tmp/usr" >"$tmp/install.log" || {
        cat "$tmp/install.log" >&2
        exit 1
    }
}

# The man page as plain text, one paragraph per line, so that an option never
# breaks across lines.
render_man() {
    groff -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou "$1" 2>"$tmp/groff.err"
    if [ -s "$tmp/groff.err" ]; then
        fail "$1 does not format cleanly:"
        cat "$tmp/groff.err" >&2
    fi
}

mentions() { grep -qE -- "(^|[^-[:alnum:]])$2([^-[:alnum:]]|$)" "$1"; }

check_tree() {
    install_tree
    local root=$tmp/usr
    local expected=(
        bin/pdfquarrier-cli
        share/man/man1/pdfquarrier-cli.1
        share/doc/pdfquarrier/readme.txt
    )
    if [ "$with_app" = 1 ]; then
        expected+=(
            bin/pdfquarrier
            share/man/man1/pdfquarrier.1
            share/applications/pdfquarrier.desktop
            share/icons/hicolor/scalable/apps/pdfquarrier.svg
        )
        for size in 16 24 32 48 64 128 256; do
            expected+=("share/icons/hicolor/${size}x${size}/apps/pdfquarrier.png")
        done
    fi
    for f in "${expected[@]}"; do
        [ -f "$root/$f" ] || fail "missing $f"
    done
    for f in bin/pdfquarrier-cli bin/pdfquarrier; do
        [ -e "$root/$f" ] && { [ -x "$root/$f" ] || fail "$f is not executable"; }
    done
    # The guide must be the one the window's help command falls back to:
    # UTF-8 Japanese text.
    if [ -f "$root/share/doc/pdfquarrier/readme.txt" ]; then
        iconv -f UTF-8 -t UTF-8 "$root/share/doc/pdfquarrier/readme.txt" >/dev/null 2>&1 ||
            fail "readme.txt is not UTF-8"
        cmp -s "$root/share/doc/pdfquarrier/readme.txt" "$source/readme.txt" || fail "installed readme.txt differs"
    fi
    # PNG icons of the size their folder names.
    if [ "$with_app" = 1 ]; then
        for png in "$root"/share/icons/hicolor/*x*/apps/pdfquarrier.png; do
            local size want
            size=$(basename "$(dirname "$(dirname "$png")")")
            want=${size%x*}
            [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
            local w h
            w=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
            h=$(od -An -tu1 -j20 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
            [ "$w" = "$want" ] && [ "$h" = "$want" ] || fail "$png is ${w}x${h}, not $size"
        done
        # The entry starts the installed program and names an installed icon.
        local entry=$root/share/applications/pdfquarrier.desktop
        if [ -f "$entry" ]; then
            local exec icon
            exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
            icon=$(sed -n 's/^Icon=//p' "$entry")
            [ -x "$root/bin/$exec" ] || fail "Exec=$exec names no installed program"
            [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon names no installed icon"
            grep -q '^MimeType=.*application/pdf;' "$entry" || fail "the entry does not offer itself for PDF files"
        fi
    fi

    # The installed command runs from the install tree.
    local cli=$root/bin/pdfquarrier-cli
    "$cli" list "$source/tests/fixtures/sample.pdf" >"$tmp/list.out" || fail "installed pdfquarrier-cli list failed"
    grep -q 'IPAGothic' "$tmp/list.out" || fail "installed pdfquarrier-cli lists no IPAGothic"

    # The manual page documents every command, option and exit status that
    # the program's own help names.
    if ! have groff; then
        echo "note: groff missing, manual page not checked"
    else
        local man=$tmp/cli.txt
        render_man "$root/share/man/man1/pdfquarrier-cli.1" >"$man"
        [ "$with_app" = 1 ] && render_man "$root/share/man/man1/pdfquarrier.1" >/dev/null
        "$cli" --help >"$tmp/help.txt"
        local commands
        commands=$(sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p' "$tmp/help.txt")
        [ -n "$commands" ] || fail "no commands found in pdfquarrier-cli --help"
        local word
        for word in $commands; do
            mentions "$man" "$word" || fail "the manual page does not name the command $word"
        done
        for help in "$tmp/help.txt" $(for c in $commands; do
            [ "$c" = help ] && continue
            "$cli" "$c" --help >"$tmp/help-$c.txt"
            echo "$tmp/help-$c.txt"
        done); do
            for word in $(grep -oE '^  +-[-a-z0-9]+(, -[-a-z0-9]+)?' "$help" | tr ',' ' '); do
                mentions "$man" "$word" || fail "the manual page does not name the option $word ($(basename "$help"))"
            done
        done
        local statuses
        statuses=$(tr '\n' ' ' <"$tmp/help.txt" | grep -oE '(Exit status:|;) [0-9]+ ' | grep -oE '[0-9]+')
        [ -n "$statuses" ] || fail "no exit statuses found in pdfquarrier-cli --help"
        sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$man" >"$tmp/status.txt"
        for word in $statuses; do
            grep -qE "^ +$word +[A-Z]" "$tmp/status.txt" || fail "the manual page does not explain exit status $word"
        done
    fi
}

check_desktop() {
    [ "$with_app" = 1 ] || skip "the desktop program is not built"
    have desktop-file-validate || skip "desktop-file-validate (desktop-file-utils) is missing"
    install_tree
    desktop-file-validate "$tmp/usr/share/applications/pdfquarrier.desktop" || fail "desktop-file-validate"
}

check_deb() {
    have dpkg-shlibdeps || skip "dpkg-shlibdeps (dpkg-dev) is missing"
    have file || skip "file is missing"
    (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || {
        cat "$tmp/cpack.log" >&2
        exit 1
    }
    local deb
    deb=$(ls "$tmp"/out/pdfquarrier_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || {
        fail "cpack made no pdfquarrier_*.deb"
        return
    }
    [ "$(dpkg-deb -f "$deb" Package)" = pdfquarrier ] || fail "package name"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    # Computed from the binaries, with versions.
    local libs=(libc6 libstdc++6 zlib1g)
    [ "$with_app" = 1 ] && libs+=(libqt6widgets6 libqt6gui6 libqt6core6)
    for lib in "${libs[@]}"; do
        awk -v lib="$lib" -F', ' '{ for (i = 1; i <= NF; i++) if (index($i, lib " (>= ") == 1) found = 1 }
                                   END { exit !found }' <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/contents"
    local f
    for f in ./usr/bin/pdfquarrier-cli ./usr/share/doc/pdfquarrier/readme.txt ./usr/share/man/man1/pdfquarrier-cli.1; do
        grep -qxF "$f" "$tmp/contents" || fail "the package lacks $f"
    done
    [ "$with_app" = 1 ] && { grep -qxF ./usr/share/applications/pdfquarrier.desktop "$tmp/contents" || fail "the package lacks the desktop entry"; }
    # Binaries go in stripped.
    dpkg-deb -x "$deb" "$tmp/x"
    file "$tmp/x/usr/bin/pdfquarrier-cli" | grep -q 'not stripped' && fail "pdfquarrier-cli is not stripped"
    return 0
}

case $mode in
    tree) check_tree ;;
    desktop) check_desktop ;;
    deb) check_deb ;;
    *)
        echo "unknown mode $mode" >&2
        exit 2
        ;;
esac
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "ok: $mode"
