# Sourced by setup.sh and setup_windows.sh.
#   install_missing PACKAGE...   installs those of the Debian packages that are not installed
#                                (apt-get; through sudo when not root)
install_missing() {
  local sudo="" p
  local missing=()
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}
