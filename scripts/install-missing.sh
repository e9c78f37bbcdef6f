# Sourced by the scripts here: install_missing [--no-recommends] COMMAND:PACKAGE ...
# installs, with apt-get, the Debian package of each command that is not on
# PATH. --no-recommends leaves out the packages the named ones only
# recommend (devscripts would bring a keyring and mail tools along).
#
# The package lists are updated at most once per run: the first install
# updates them and says so in CARRYON_APT_UPDATED, which the scripts this
# one starts inherit.
install_missing() {
    local missing=() pair options=()
    if [ "${1:-}" = --no-recommends ]; then
        options+=(--no-install-recommends)
        shift
    fi
    for pair in "$@"; do
        command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
    done
    ((${#missing[@]})) || return 0
    echo "== installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if [ -z "${CARRYON_APT_UPDATED:-}" ]; then
        $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
        export CARRYON_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        "${options[@]}" "${missing[@]}" >/dev/null
}
