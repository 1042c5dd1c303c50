# Sourced by the screenshot scripts: a private home for the program, in which a first run has
# mirrored the sample course and written the preference file, with the theme $theme put into it.
# Needs $build and $theme; the home is removed when the script ends.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
timeout 60 tools/run-demo.sh "$build" --quit-after-input --listener-input 1 >/dev/null 2>&1
if [[ $theme == dark ]]; then
  ini=$(find "$home" -name 2.0.ini | head -1)
  sed -i 's/^\[CL-USER\]$/[CL-USER]\nAppearance\\Theme=:DARK/' "$ini"
fi
