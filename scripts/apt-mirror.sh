# Sourced by the scripts that fetch from Debian's archive outside the
# machine's own package state (the Debian 13 root, the Qt source for
# Windows): they use the archive this machine's apt is set up with, so a
# local mirror or a proxy in the apt sources is used there too, and the
# project names no archive of its own.
#   apt_mirror debian DIVEDIZ_TRIXIE_MIRROR   -> the first URI of the apt
#                                                sources ending in /debian
# Prints nothing and fails, naming the sources read and the setting that
# names an archive instead, when the apt sources have none.

# The URIs of the apt sources, one-line (deb [options] URI ...) and deb822
# (URIs: ...) alike.
apt_uris() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
           /etc/apt/sources.list.d/*.sources; do
    [[ ! -f $f ]] || cat "$f"
  done |
    sed -n -e 's/^URIs:[[:space:]]*//p' \
           -e 's/^deb\(-src\)\?[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\3/p' |
    tr -s ' \t' '\n'
}

# $1: the archive's last path part (debian, debian-security); $2: the
# environment variable that names one where the apt sources have none.
apt_mirror() {
  local uri
  if ! uri=$(apt_uris | grep -m1 -E "/$1/?\$"); then
    echo "No '$1' archive in this machine's apt sources (/etc/apt/sources.list," \
         "/etc/apt/sources.list.d/): add one there, or name one in $2" >&2
    return 1
  fi
  echo "${uri%/}"
}
