# Debian packages that building, running and testing Vorrel need. Sourced by scripts/test and scripts/run.
VORREL_PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config git
  # Qt 5 (Core, Gui, Widgets, Network, Sql, Concurrent, DBus, Test) and the SQLite driver
  qtbase5-dev libqt5sql5-sqlite libqt5svg5-dev qtpdf5-dev
  # coroutines, SSH/SFTP, highlighting, formatting, keychain
  qcoro-qt5-dev libssh-dev libkf5syntaxhighlighting-dev libkf5coreaddons-dev
  qtkeychain-qt5-dev libsecret-1-0
  # icons
  breeze-icon-theme
  # test parts: Secret Service, D-Bus session, OpenSSH servers, OpenSSH's client tools (ssh-keygen,
  # ssh-agent, ssh-add), X server and window manager for screenshots
  gnome-keyring dbus openssh-server openssh-sftp-server gesftpserver openssh-client xvfb openbox
  libgtest-dev libbenchmark-dev
  # the validators of the launcher entry and the software centre's description; what CPack's
  # Debian packages need (scripts/package)
  appstream desktop-file-utils dpkg-dev file
  # fuzzing (scripts/fuzz): clang with libFuzzer and the sanitizers' runtimes
  clang-14 libclang-rt-14-dev
)

# Installs whatever is missing; as non-root prints the command and fails.
vorrel_install_packages() {
  local missing=() p
  for p in "${VORREL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"
}
