# Writes the peer tools' version of the build, from the plan that bench-plan
# prints: what a user's script would run to make the same three diskettes.
#
#   write_peer_scripts PLAN SOURCE WORK
#
# PLAN is bench-plan's output, SOURCE the CD's \WORKSHOP\VORKA, WORK the
# folder for the scripts and their targets:
#   WORK/mtools.sh   mmd for a directory's missing chain, then one mcopy of
#                    its files, per plan directory; one mcopy per root file;
#                    into WORK/mtools1.img .. mtools3.img
#   WORK/cp.sh       the same with mkdir and cp into WORK/cp1 .. cp3
# Both start a process per step, as a script of shell commands does.

quote() { printf '%q' "$1"; }

write_peer_scripts() {
  local plan=$1 source=$2 work=$3
  local mtools="$work/mtools.sh" cp="$work/cp.sh"
  printf 'set -e\nexport MTOOLS_SKIP_CHECK=1\n' >"$mtools"
  printf 'set -e\n' >"$cp"
  declare -A made=()
  local disk kind path
  while read -r disk kind path; do
    local image target
    image=$(quote "$work/mtools$disk.img")
    target=$(quote "$work/cp$disk")
    if [ "$kind" = root ]; then
      printf 'mcopy -i %s %s ::/%s\n' "$image" "$(quote "$source/$path")" "$path" >>"$mtools"
      printf 'cp %s %s/\n' "$(quote "$source/$path")" "$target" >>"$cp"
      continue
    fi
    # The chain's components not made yet on this disk, outermost first.
    local missing=() prefix="" component
    IFS=/ read -r -a components <<<"$path"
    for component in "${components[@]}"; do
      prefix=${prefix:+$prefix/}$component
      if [ -z "${made[$disk/$prefix]:-}" ]; then
        made[$disk/$prefix]=1
        missing+=("$prefix")
      fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
      printf 'mmd -i %s' "$image" >>"$mtools"
      printf ' ::/%s' "${missing[@]}" >>"$mtools"
      printf '\n' >>"$mtools"
      printf 'mkdir' >>"$cp"
      for prefix in "${missing[@]}"; do printf ' %s/%s' "$target" "$prefix" >>"$cp"; done
      printf '\n' >>"$cp"
    fi
    # The directory's files, not its subdirectories.
    local files=()
    while IFS= read -r -d '' file; do files+=("$(quote "$file")"); done \
      < <(find "$source/$path" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
    [ ${#files[@]} -eq 0 ] && continue
    printf 'mcopy -i %s %s ::/%s/\n' "$image" "${files[*]}" "$path" >>"$mtools"
    printf 'cp %s %s/%s/\n' "${files[*]}" "$target" "$path" >>"$cp"
  done <"$plan"
}
