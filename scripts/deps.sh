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
  # Another install may hold dpkg's lock (two lanes at once): wait for it.
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}
