# Sourced by run.sh and screenshots.sh. Copies the program and its compiled catalogues from a
# build folder into a demo folder, so the demo keeps its own brenta.ini beside its own program
# file and never touches the settings of an installed copy.
#   copy_program_to_demo BUILD_DIR DEMO_DIR
copy_program_to_demo() {
  local build=$1 demo=$2 mo lang
  mkdir -p "$demo"
  cp "$build/brenta" "$demo/brenta"
  for mo in "$build"/lang/*/brenta.mo; do
    lang=$(basename "$(dirname "$mo")")
    mkdir -p "$demo/lang/$lang"
    cp "$mo" "$demo/lang/$lang/brenta.mo"
  done
}
