# Sourced: the Wine environment of a Windows build tree ($1).
# A private prefix inside the build tree, no debug chatter, no Mono or Gecko,
# and the simulator and Wine stand-ins first on the Windows PATH.
orvex_wine_env() {
  local build
  build=$(cd "$1" && pwd)
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPATH="Z:${build//\//\\}\\winetools;Z:${build//\//\\}\\simbin"
}
