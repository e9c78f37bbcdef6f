#!/usr/bin/env bash
# Checks how carryon is installed and packaged, on a built tree.
#
#   check-package.sh CHECK BUILD_DIR SOURCE_DIR VERSION
#
# CHECK is one of:
#   manpage  the manual page renders with man and groff without a warning,
#            carries VERSION and says what the game itself writes
#   install  `cmake --install` into an empty prefix (and with DESTDIR) gives
#            exactly bin/carryon and share/man/man6/carryon.6.gz
#   deb      `cpack -G DEB` makes carryon_VERSION_ARCH.deb with the right
#            fields, a Depends line from dpkg-shlibdeps, and the files of a
#            Debian game: usr/games/carryon and usr/share/man/man6/carryon.6.gz
#   dpkg     as root: installs that .deb with dpkg -i, plays a short game in
#            tmux with the installed carryon, and purges the package again.
#            Skipped (exit 77) when not root or when carryon is already
#            installed on this machine: then it changes nothing.
#   hardening  hardening-check (devscripts) passes on the packaged program
#   lintian  `lintian --pedantic` on that .deb reports nothing at all
#   reproducible  two copies of the source in other folders, built and
#            packaged one after the other, give byte-identical .deb files
#   portable  the portable build named by PORTABLE is one static file that
#            plays, and reads the terminal's description from each place the
#            machine keeps them: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS and,
#            as root, /etc/terminfo, /lib/terminfo and /usr/share/terminfo
#            (an entry of its own in each, removed again)
# CMAKE and CPACK name the cmake and cpack to use (default: from PATH), CXX
# the compiler; BUILD_TYPE and HARDENING are the tree's CMAKE_BUILD_TYPE and
# CARRYON_HARDENING.
set -euo pipefail

check=${1:?check name}
build=$(cd "${2:?build directory}" && pwd)
source=$(cd "${3:?source directory}" && pwd)
version=${4:?project version}
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}

work=$(mktemp -d "${TMPDIR:-/tmp}/carryon-package.XXXXXX")
cleanups=("rm -rf '$work'")
cleanup() {
    local k
    for ((k = ${#cleanups[@]} - 1; k >= 0; k--)); do eval "${cleanups[k]}" || true; done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the check (exit 77) where the tool it runs is not installed.
needs() {
    command -v "$1" >/dev/null ||
        { echo "SKIP: no $1 here (scripts/run-tests installs it: $2)"; exit 77; }
}

# Fails unless the files (regular files and links) under $1, as paths
# relative to it, are exactly the remaining arguments.
expect_files() {
    local root=$1 actual expected
    shift
    actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [ "$actual" = "$expected" ] ||
        fail "files under $root:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}

# Fails unless $1 is the compressed form of the manual page in the build.
expect_manpage() {
    gzip -t "$1" || fail "$1 is not gzip data"
    gzip -dc "$1" | cmp -s - "$build/man/carryon.6" ||
        fail "$1 is not the manual page of the build"
}

expect_program() {
    [ -x "$1" ] || fail "$1 is not executable"
    file -b "$1" | grep -q '^ELF ' || fail "$1 is not a program: $(file -b "$1")"
}

# ----- The manual page ------------------------------------------------------

# The texts the game writes, which the page quotes.
game_texts=(
    "I am going to "
    "! Do you want to come with me? (Y/N)"
    "What are you going to bring? "
    "You're allowed on my airplane! Press any key."
    "You win! Play again? (Y/N)"
    "Sorry, you're not allowed on my airplane. Try again? (Y/N)"
    "Redo from start"
    "*Break*"
    "Hit any key to return to system"
)

check_manpage() {
    local page=$build/man/carryon.6 errors=$work/stderr device section text
    [ -f "$page" ] || fail "$page was not made"
    grep -q '@PROJECT_VERSION@' "$source/man/carryon.6.in" ||
        fail "man/carryon.6.in does not take its version from the project"
    ! grep -q '@[A-Z_]*@' "$page" || fail "$page holds an unsubstituted @VARIABLE@"

    # groff: every warning (-ww) counts as a failure, on both devices the
    # page is read on.
    for device in ps utf8; do
        groff -man -ww -z -T"$device" "$page" 2>"$errors" ||
            fail "groff -T$device failed: $(cat "$errors")"
        [ ! -s "$errors" ] || fail "groff -man -ww -z -T$device warns:"$'\n'"$(cat "$errors")"
    done

    # man renders it, also with its own warnings on, with the version in the
    # page's footer and every section the page is read for.
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$work/rendered" 2>"$errors" ||
        fail "man -l failed: $(cat "$errors")"
    [ ! -s "$errors" ] || fail "man -l warns:"$'\n'"$(cat "$errors")"
    head -n 1 "$work/rendered" | grep -q '^CARRYON(6) ' || fail "the page is not carryon(6)"
    grep -q "^carryon $version  " "$work/rendered" ||
        fail "the page's footer does not carry version $version: $(tail -n 1 "$work/rendered")"
    for section in NAME SYNOPSIS DESCRIPTION "ANSWER LINE" "FIELD RULES" \
        "NON-TERMINAL INPUT AND OUTPUT" "EXIT STATUS" ENVIRONMENT FILES; do
        grep -qx "$section" "$work/rendered" || fail "the page has no section $section"
    done

    # The texts the page quotes are those of the game, word for word: the
    # page in plain ASCII with every line joined into one.
    groff -man -Tascii -P-cbou -rLL=2000n "$page" 2>/dev/null | tr -s ' \n' '  ' >"$work/plain"
    for text in "${game_texts[@]}"; do
        grep -rqF -- "\"$text\"" "$source/src" || fail "the game no longer writes \"$text\""
        grep -qF -- "${text% }" "$work/plain" || fail "the page does not quote \"$text\""
    done
    echo "manual page: renders without warnings, version $version, the game's texts"
}

# ----- cmake --install ------------------------------------------------------

check_install() {
    local prefix=$work/prefix stage=$work/stage
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    expect_files "$prefix" bin/carryon share/man/man6/carryon.6.gz
    expect_program "$prefix/bin/carryon"
    expect_manpage "$prefix/share/man/man6/carryon.6.gz"
    MANWIDTH=80 man -l "$prefix/share/man/man6/carryon.6.gz" 2>/dev/null | grep -q '^NAME' ||
        fail "man cannot read the installed page"

    # A packager's staging: DESTDIR in front of an absolute prefix.
    DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
    expect_files "$stage" usr/bin/carryon usr/share/man/man6/carryon.6.gz
    echo "install: bin/carryon and share/man/man6/carryon.6.gz, also under DESTDIR"
}

# ----- The Debian package ---------------------------------------------------

# Makes the .deb in $work/deb and sets $deb to it.
build_deb() {
    local architecture log=$work/cpack.log
    architecture=$(dpkg --print-architecture)
    # cpack first brings the build tree up to date (its preinstall step).
    if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$log" 2>&1; then
        tail -n 20 "$work"/deb/_CPack_Packages/*/DEB/PreinstallOutput.log >>"$log" 2>/dev/null || true
        fail "cpack failed:"$'\n'"$(cat "$log")"
    fi
    deb=$work/deb/carryon_${version}_${architecture}.deb
    [ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/deb")"
}

field() { dpkg-deb -f "$deb" "$1"; }

check_deb() {
    local contents=$work/contents depends
    # Name <address>; and the C library with the version the game needs,
    # as dpkg-shlibdeps writes it.
    local maintainer_form='^[^<>]+ <[^<>@]+@[^<>]+>$' libc_form='(^|, )libc6 \(>= [0-9.]+\)'
    build_deb
    dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read $deb"
    [ "$(field Package)" = carryon ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
    [ "$(field Section)" = games ] || fail "Section: $(field Section)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "Architecture: $(field Architecture)"
    [[ "$(field Maintainer)" =~ $maintainer_form ]] ||
        fail "Maintainer is not 'Name <address>': $(field Maintainer)"
    [ -n "$(field Description | head -n 1)" ] || fail "no summary in Description"
    [ "$(field Description | wc -l)" -gt 1 ] || fail "no long description"
    depends=$(field Depends)
    [[ "$depends" =~ $libc_form ]] ||
        fail "Depends is not from dpkg-shlibdeps: '$depends'"

    # The files: the program in the games directory, the page in section 6,
    # owned by root.
    dpkg-deb -c "$deb" >"$work/listing"
    awk '$1 !~ /^d/ { print $6 }' "$work/listing" | LC_ALL=C sort >"$work/files"
    printf '%s\n' ./usr/games/carryon ./usr/share/doc/carryon/changelog.gz \
        ./usr/share/doc/carryon/copyright ./usr/share/man/man6/carryon.6.gz |
        cmp -s - "$work/files" ||
        fail "the package holds:"$'\n'"$(cat "$work/files")"
    awk '$2 != "root/root" { bad = 1 } END { exit bad }' "$work/listing" ||
        fail "files not owned by root:"$'\n'"$(cat "$work/listing")"
    dpkg-deb -x "$deb" "$contents"
    expect_program "$contents/usr/games/carryon"
    file -b "$contents/usr/games/carryon" | grep -q ', stripped' ||
        fail "the packaged program is not stripped"
    expect_manpage "$contents/usr/share/man/man6/carryon.6.gz"
    echo "deb: $(basename "$deb"), Section games, Depends: $depends"
}

# ----- dpkg -i and a game in tmux -------------------------------------------

# Waits up to five seconds for the pane to show $2 (tmux drops the blanks
# at the ends of rows); fails with the screen.
wait_for_screen() {
    local socket=$1 text=${2%"${2##*[! ]}"} tries
    for ((tries = 0; tries < 50; tries++)); do
        tmux -S "$socket" capture-pane -p -t play 2>/dev/null | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "the screen never showed '$text':"$'\n'"$(tmux -S "$socket" capture-pane -p -t play)"
}

# dpkg with the arguments given, its output in $work/dpkg.log. While another
# package tool (an apt-get elsewhere on the machine) holds dpkg's lock, it
# is tried again, for up to a minute.
dpkg_when_free() {
    local tries
    for ((tries = 0; tries < 120; tries++)); do
        dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
        grep -q 'lock' "$work/dpkg.log" || return 1
        sleep 0.5
    done
    return 1
}

check_dpkg() {
    local socket=$work/tmux.socket status tries
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: dpkg -i needs root; this is $(id -un)"
        exit 77
    fi
    status=$(dpkg-query -W -f '${Status}' carryon 2>/dev/null || true)
    case $status in
    "" | *" not-installed") ;;
    *)
        echo "SKIP: dpkg knows a carryon package here ($status); it is left alone"
        exit 77
        ;;
    esac
    build_deb
    cleanups+=("dpkg_when_free --purge carryon")
    dpkg_when_free -i "$deb" || fail "dpkg -i failed:"$'\n'"$(cat "$work/dpkg.log")"
    [ "$(dpkg-query -W -f '${Status} ${Version}' carryon)" = "install ok installed $version" ] ||
        fail "dpkg does not list carryon $version as installed"
    # Debian's PATH for users holds the games directory.
    [ "$(PATH=/usr/games:/usr/bin:/bin command -v carryon)" = /usr/games/carryon ] ||
        fail "carryon is not on the PATH as /usr/games/carryon"
    [ "$(man -w carryon)" = /usr/share/man/man6/carryon.6.gz ] ||
        fail "man -w carryon gives $(man -w carryon)"

    # A short game: Y, an item no destination begins with, and N.
    cleanups+=("tmux -S '$socket' kill-server 2>/dev/null")
    echo "set-option -g remain-on-exit on" >"$work/tmux.conf"
    # The shell around it records the exit status: tmux does not always
    # learn a dead pane's status (tmux 3.3 loses it now and then).
    tmux -S "$socket" -f "$work/tmux.conf" new-session -d -s play -x 80 -y 25 \
        "env PATH=/usr/games:/usr/bin:/bin sh -c 'carryon; echo \$? >\"$work/status\"'"
    wait_for_screen "$socket" "! Do you want to come with me? (Y/N)"
    tmux -S "$socket" send-keys -t play y
    wait_for_screen "$socket" "What are you going to bring? "
    tmux -S "$socket" send-keys -t play x Enter
    wait_for_screen "$socket" "Sorry, you're not allowed on my airplane. Try again? (Y/N)"
    tmux -S "$socket" send-keys -t play n
    for ((tries = 0; tries < 50; tries++)); do
        [ -s "$work/status" ] && break
        sleep 0.1
    done
    status=$(cat "$work/status" 2>/dev/null || echo none)
    [ "$status" = 0 ] || fail "carryon did not end with status 0 after N (status: $status)"

    dpkg_when_free --purge carryon || fail "dpkg --purge failed:"$'\n'"$(cat "$work/dpkg.log")"
    if [ -e /usr/games/carryon ] || [ -e /usr/share/man/man6/carryon.6.gz ]; then
        fail "dpkg --purge left files behind"
    fi
    echo "dpkg: installed $(basename "$deb"), played a game in tmux, purged it"
}

# ----- Hardening, lintian, reproducibility ----------------------------------

check_hardening() {
    local program=$work/contents/usr/games/carryon options=() crti report type
    case ${BUILD_TYPE:-RelWithDebInfo}/${HARDENING:-ON} in
    Release/ON | RelWithDebInfo/ON | MinSizeRel/ON) ;;
    *)
        echo "SKIP: a ${BUILD_TYPE:-} build with CARRYON_HARDENING=${HARDENING:-} is not hardened"
        exit 77
        ;;
    esac
    needs hardening-check devscripts
    build_deb
    dpkg-deb -x "$deb" "$work/contents"
    # The linker marks a program for control-flow protection only when every
    # object in it is marked. Where the C library's own start files are not
    # (Debian 12's), no program can pass that check: each of carryon's own
    # objects must be marked instead.
    crti=$(${CXX:-c++} -print-file-name=crti.o)
    if ! readelf -n "$crti" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
        options+=(--nocfprotection)
        local object unmarked=()
        while IFS= read -r object; do
            readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || unmarked+=("$object")
        done < <(find "$build/src" -name '*.o')
        ((${#unmarked[@]} == 0)) ||
            fail "built without -fcf-protection:"$'\n'"$(printf '%s\n' "${unmarked[@]}")"
    fi
    report=$(hardening-check "${options[@]}" "$program" 2>&1) ||
        fail "hardening-check ${options[*]}:"$'\n'"$report"
    echo "hardening-check ${options[*]}: passes"
    sed -n 's/^ //p' <<<"$report"
}

check_lintian() {
    local report
    needs lintian lintian
    build_deb
    # Root is warned about, on standard error only.
    report=$(lintian --pedantic --display-info --display-experimental "$deb" 2>"$work/stderr") ||
        fail "lintian --pedantic:"$'\n'"$report"$'\n'"$(cat "$work/stderr")"
    [ -z "$report" ] || fail "lintian --pedantic reports:"$'\n'"$report"
    echo "lintian --pedantic: nothing to report on $(basename "$deb")"
}

# A copy of the source tree (without build trees, or git's own files) in $1.
copy_source() {
    mkdir -p "$1"
    tar -C "$source" --exclude='./build*' --exclude=node_modules --exclude=.git -cf - . |
        tar -C "$1" -xf -
}

# Configures, builds and packages the copy in $1 in its folder $2, with its
# output in $2.log.
build_copy() {
    { "$cmake" -S "$1" -B "$2" -DCARRYON_TESTS=OFF &&
        "$cmake" --build "$2" -j 2 &&
        (cd "$2" && "$cpack" -G DEB); } >"$2.log" 2>&1
}

check_reproducible() {
    local first second
    # The commit's time, as git knows it; the copies have no history.
    if [ -z "${SOURCE_DATE_EPOCH:-}" ] &&
        SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
        export SOURCE_DATE_EPOCH
    fi
    # cpack gives the members of the .deb the umask's modes: 022, as
    # dpkg-buildpackage sets it.
    umask 022
    copy_source "$work/one/carryon"
    copy_source "$work/another/folder/src"
    # Side by side, the second two seconds later: every file it makes has
    # other times.
    local trees=("$work/one/carryon/build" "$work/another/build-elsewhere") pids=() tree
    build_copy "$work/one/carryon" "${trees[0]}" &
    pids+=($!)
    sleep 2
    build_copy "$work/another/folder/src" "${trees[1]}" &
    pids+=($!)
    for tree in 0 1; do
        wait "${pids[tree]}" ||
            fail "building in ${trees[tree]} failed:"$'\n'"$(tail -n 30 "${trees[tree]}.log")"
    done
    first=$(ls "${trees[0]}"/carryon_*.deb)
    second=$(ls "${trees[1]}"/carryon_*.deb)
    # Neither folder is named in the program, debug information included.
    for tree in "${trees[@]}"; do
        ! grep -rlF -e "$work/one" -e "$work/another" "$tree/carryon" ||
            fail "$tree/carryon names the folder it was built in"
    done
    if ! cmp "$first" "$second"; then
        local side
        for side in first second; do
            mkdir -p "$work/$side"
            dpkg-deb -c "${!side}" >"$work/$side/listing"
            dpkg-deb -I "${!side}" >"$work/$side/info"
            dpkg-deb -x "${!side}" "$work/$side/files"
        done
        fail "two builds of one source differ:"$'\n'"$(diff "$work/first/listing" "$work/second/listing")"$'\n'"$(
            diff "$work/first/info" "$work/second/info")"$'\n'"$(diff -r "$work/first/files" "$work/second/files")"
    fi
    echo "reproducible: $(basename "$first") is byte for byte the same from two folders" \
        "(SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH:-from the changelog})"
}

# ----- The portable build ---------------------------------------------------

# Runs $PORTABLE on a pseudo-terminal of its own with TERM=$1 and the
# environment given after it, until the announcement shows; fails unless
# the keypad mode of that entry, $probe_keypad, went out first.
plays_with_entry() {
    local term=$1
    shift
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM="$term" "$@" python3 - "$PORTABLE" <<'PY' ||
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
seen, deadline = b"", time.monotonic() + 5
while b"(Y/N)" not in seen and time.monotonic() < deadline:
    if select.select([fd], [], [], 0.5)[0]:
        try:
            seen += os.read(fd, 4096)
        except OSError:
            break
os.kill(pid, 9)
os.waitpid(pid, 0)
keypad = b"\x1b[?1h\x1b[?8452h"
if b"(Y/N)" not in seen or keypad not in seen:
    sys.exit(f"no announcement, or not after the entry's keypad mode: {seen!r}")
PY
        fail "TERM=$term ($*): the entry was not read"
}

check_portable() {
    local program=${PORTABLE:?PORTABLE names the portable build} entry=$work/probe.src name folder
    local places=()
    expect_program "$program"
    file -b "$program" | grep -Eq 'static(-pie)? linked|statically linked' ||
        fail "$program is not static: $(file -b "$program")"
    ! ldd "$program" 2>/dev/null | grep -q '=>' || fail "$program loads libraries: $(ldd "$program")"
    # An entry of its own, with a keypad mode no other has.
    probe() {
        printf '%s|carryon test entry,\n\tsmkx=\\E[?1h\\E[?8452h, use=xterm,\n' "$1" >"$entry"
        tic -x -o "$2" "$entry" || fail "tic cannot write to $2"
    }
    name=carryon-probe-$$
    probe "$name" "$work/terminfo"
    plays_with_entry "$name" TERMINFO="$work/terminfo"
    plays_with_entry "$name" TERMINFO_DIRS="$work/terminfo"
    mkdir -p "$work/home"
    probe "$name" "$work/home/.terminfo"
    plays_with_entry "$name" HOME="$work/home"
    places=("\$TERMINFO" "~/.terminfo" "\$TERMINFO_DIRS")
    if [ "$(id -u)" = 0 ]; then
        for folder in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
            [ -d "$folder" ] || continue
            name=carryon-$$-$(basename "$(dirname "$folder")")
            # The entry's letter folder goes again only if it was made here.
            [ -d "$folder/c" ] || cleanups+=("rmdir '$folder/c'")
            cleanups+=("rm -f '$folder/c/$name'")
            probe "$name" "$folder"
            plays_with_entry "$name" HOME=/nonexistent
            places+=("$folder")
        done
    fi
    echo "portable: $(file -b "$program" | cut -d, -f1-4); reads entries from ${places[*]}"
}

case $check in
manpage) check_manpage ;;
install) check_install ;;
deb) check_deb ;;
dpkg) check_dpkg ;;
hardening) check_hardening ;;
lintian) check_lintian ;;
reproducible) check_reproducible ;;
portable) check_portable ;;
*) fail "unknown check '$check'" ;;
esac
