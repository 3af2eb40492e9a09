#!/usr/bin/env bash
# Checks what a user gets: the install tree, the desktop entry and AppStream
# metadata in it, and the Debian package, which lintian must pass.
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

# The AppStream ID; the desktop entry is named after it.
app_id=com.example.pdfquarrier

install_tree() {
    cmake --install "$build" --prefix "$tmp/usr" >"$tmp/install.log" || {
        cat "$tmp/install.log" >&2
        exit 1
    }
}

# The man page (gzip-compressed) as plain text, one paragraph per line, so
# that an option never breaks across lines.
render_man() {
    zcat "$1" | groff -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou 2>"$tmp/groff.err"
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
        share/man/man1/pdfquarrier-cli.1.gz
        share/doc/pdfquarrier/readme.txt
        share/doc/pdfquarrier/copyright
        share/doc/pdfquarrier/changelog.gz
        share/bash-completion/completions/pdfquarrier-cli
        share/zsh/vendor-completions/_pdfquarrier-cli
    )
    if [ "$with_app" = 1 ]; then
        expected+=(
            bin/pdfquarrier
            share/man/man1/pdfquarrier.1.gz
            share/applications/$app_id.desktop
            share/metainfo/$app_id.metainfo.xml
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
    check_release_files "$root"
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
        local entry=$root/share/applications/$app_id.desktop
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

    # The completion as installed completes for the installed program.
    local completion=$root/share/bash-completion/completions/pdfquarrier-cli
    if [ -f "$completion" ]; then
        cmp -s "$completion" "$source/dist/completion/pdfquarrier-cli.bash" || fail "installed bash completion differs"
        [ "$(bash -c '. "$1"; COMP_WORDS=("$2" li); COMP_CWORD=1; _pdfquarrier_cli; echo "${COMPREPLY[*]}"' _ \
            "$completion" "$cli")" = list ] || fail "the installed bash completion does not complete li to list"
    fi
    cmp -s "$root/share/zsh/vendor-completions/_pdfquarrier-cli" "$source/dist/completion/_pdfquarrier-cli" ||
        fail "installed zsh completion differs"

    # The manual page documents every command, option and exit status that
    # the program's own help names.
    if ! have groff; then
        echo "note: groff missing, manual page not checked"
    else
        local man=$tmp/cli.txt
        render_man "$root/share/man/man1/pdfquarrier-cli.1.gz" >"$man"
        [ "$with_app" = 1 ] && render_man "$root/share/man/man1/pdfquarrier.1.gz" >/dev/null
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
        # ... and every error code of the JSON output.
        local codes
        codes=$(sed -n '/^codes:$/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p' "$tmp/help.txt")
        [ -n "$codes" ] || fail "no error codes found in pdfquarrier-cli --help"
        for word in $codes; do
            mentions "$man" "$word" || fail "the manual page does not name the error code $word"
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

# gzip -n: neither a file name nor a time in the header (flags byte 3, time
# bytes 4-7), so that the same sources give the same package.
check_gzip_n() {
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "${header:0:4}" = 1f8b ] || {
        fail "$1 is not gzip-compressed"
        return
    }
    [ $((0x${header:6:2} & 8)) = 0 ] && [ "${header:8:8}" = 00000000 ] ||
        fail "$1 carries a name or time (not gzip -n)"
}

# The licence, the copyright file and the changelog in ROOT (a /usr tree).
check_release_files() {
    local root=$1 doc=$1/share/doc/pdfquarrier
    local f
    for f in "$root"/share/man/man1/*.gz "$doc/changelog.gz"; do
        [ -f "$f" ] && check_gzip_n "$f"
    done
    # The copyright file is in the machine-readable format and holds the
    # licence of LICENSE, word for word, with its holder.
    if [ -f "$doc/copyright" ]; then
        head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
            fail "copyright is not in the machine-readable format"
        local holder
        holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
        grep -qxF "Copyright: $holder" "$doc/copyright" || fail "copyright does not name the holder of LICENSE ($holder)"
        sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" >"$tmp/licence.want"
        # The text is the indented block under a "License: Expat" line.
        awk '/^License: Expat$/ { on = 1; n = 0; next }
             on && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; text[++n] = $0; next }
             on { if (n) exit; on = 0 }
             END { for (i = 1; i <= n; i++) print text[i] }' "$doc/copyright" >"$tmp/licence.got"
        [ -s "$tmp/licence.want" ] && cmp -s "$tmp/licence.want" "$tmp/licence.got" ||
            fail "the Expat licence in copyright differs from LICENSE"
    fi
    # The changelog is a Debian changelog whose newest entry is the version
    # built.
    if [ -f "$doc/changelog.gz" ]; then
        local version
        version=$(sed -n 's/^project([A-Za-z]* VERSION \([^ ]*\) .*/\1/p' "$source/CMakeLists.txt")
        zcat "$doc/changelog.gz" | head -n 1 |
            grep -qE "^pdfquarrier \($version(\+unreleased)?\) (unstable|UNRELEASED); urgency=" ||
            fail "changelog.gz does not start with version $version: $(zcat "$doc/changelog.gz" | head -n 1)"
    fi
}

check_desktop() {
    [ "$with_app" = 1 ] || skip "the desktop program is not built"
    have desktop-file-validate || skip "desktop-file-validate (desktop-file-utils) is missing"
    install_tree
    desktop-file-validate "$tmp/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
    # Software centres join the metadata to the entry by the entry's name.
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "$tmp/usr/share/metainfo/$app_id.metainfo.xml" || fail "the AppStream metadata does not launch $app_id.desktop"
}

check_deb() {
    have dpkg-shlibdeps || skip "dpkg-shlibdeps (dpkg-dev) is missing"
    have file || skip "file is missing"
    have lintian || skip "lintian is missing"
    [ "$with_app" = 0 ] || have appstreamcli || skip "appstreamcli (appstream) is missing"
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
    # Computed from the binaries, with versions, but for FreeType's and
    # fontconfig's, which the package writes itself, as the reader loads
    # them when it needs them. The C++ runtime comes with the window: the
    # command line carries its own.
    local libs=(libc6 zlib1g libfreetype6 libfontconfig1)
    [ "$with_app" = 1 ] && libs+=(libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6)
    for lib in "${libs[@]}"; do
        awk -v lib="$lib" -F', ' '{ for (i = 1; i <= NF; i++) if (index($i, lib " (>= ") == 1) found = 1 }
                                   END { exit !found }' <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    # The predefined CMaps are data, which no binary names.
    awk -F', ' '{ for (i = 1; i <= NF; i++) if ($i == "poppler-data") found = 1 } END { exit !found }' <<<"$depends" ||
        fail "Depends lacks poppler-data: $depends"
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/contents"
    local f
    for f in ./usr/bin/pdfquarrier-cli ./usr/share/doc/pdfquarrier/readme.txt ./usr/share/man/man1/pdfquarrier-cli.1.gz \
        ./usr/share/doc/pdfquarrier/copyright ./usr/share/doc/pdfquarrier/changelog.gz \
        ./usr/share/bash-completion/completions/pdfquarrier-cli ./usr/share/zsh/vendor-completions/_pdfquarrier-cli; do
        grep -qxF "$f" "$tmp/contents" || fail "the package lacks $f"
    done
    [ "$with_app" = 1 ] && { grep -qxF ./usr/share/applications/$app_id.desktop "$tmp/contents" || fail "the package lacks the desktop entry"; }
    # Binaries go in stripped.
    dpkg-deb -x "$deb" "$tmp/x"
    file "$tmp/x/usr/bin/pdfquarrier-cli" | grep -q 'not stripped' && fail "pdfquarrier-cli is not stripped"
    check_release_files "$tmp/x/usr"

    # Lintian: no error and no warning. A warning that does not apply is
    # overridden in the package, with the reason beside the rule that causes
    # it, and then shows as O:, not W:.
    # Status 2: a tag of the kinds --fail-on names; 1: lintian itself failed.
    local status=0
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.out" 2>&1 || status=$?
    case $status in
        0) ;;
        2)
            grep -E '^[EW]: ' "$tmp/lintian.out" >&2
            fail "lintian reports errors or warnings"
            ;;
        *)
            cat "$tmp/lintian.out" >&2
            fail "lintian did not run (status $status)"
            ;;
    esac

    if [ "$with_app" = 1 ]; then
        appstreamcli validate --no-net "$tmp/x/usr/share/metainfo/$app_id.metainfo.xml" >"$tmp/appstream.out" 2>&1 || {
            cat "$tmp/appstream.out" >&2
            fail "appstreamcli validate --no-net"
        }
    fi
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
