# Sourced by run.sh and screenshots.sh. Copies the program, brenta-cli and the compiled catalogues
# from a build folder into a demo folder, so the demo keeps its own brenta.ini beside its own
# program file and never touches the settings of an installed copy; the demo's brenta-cli reads
# that same brenta.ini.
#   copy_program_to_demo BUILD_DIR DEMO_DIR
copy_program_to_demo() {
  local build=$1 demo=$2 mo lang
  mkdir -p "$demo"
  cp "$build/brenta" "$demo/brenta"
  if [ -f "$build/brenta-cli" ]; then cp "$build/brenta-cli" "$demo/brenta-cli"; fi
  for mo in "$build"/lang/*/brenta.mo; do
    lang=$(basename "$(dirname "$mo")")
    mkdir -p "$demo/lang/$lang"
    cp "$mo" "$demo/lang/$lang/brenta.mo"
  done
}
