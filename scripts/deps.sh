# need_packages [--no-recommends] P...: installs the Debian packages that are
# missing (as root, or through sudo). --no-recommends leaves out what they
# only recommend (wine recommends a desktop's worth).
need_packages() {
  local options=()
  if [ "${1:-}" = --no-recommends ]; then
    options+=(--no-install-recommends)
    shift
  fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}
