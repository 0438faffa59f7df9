#!/usr/bin/env bash
# Runs a command in a private mount namespace (started by the caller with
# unshare -m) whose / is an overlay on the machine's: whatever the command
# writes lands in a tmpfs, and the machine's own / is never touched.
# Prints "overlay ready" once the new root is in place, the command's output,
# then "changed: <path>" for each path the command created or changed.
# Usage: in-overlay-root.sh <empty scratch folder> <folder to show read-only>... -- <command...>
set -u
scratch=$1
shift
shown=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  shown+=("$1")
  shift
done
shift
root=$scratch/root
setup() {
  mount --make-rprivate / &&
    mount -t tmpfs k71q-scratch "$scratch" &&
    mkdir "$scratch/upper" "$scratch/work" "$root" &&
    mount -t overlay k71q-overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$root" &&
    mount --rbind /proc "$root/proc" &&
    mount --rbind /dev "$root/dev" || return 1
  local folder
  for folder in "${shown[@]}"; do
    mkdir -p "$root$folder" &&
      mount --rbind "$folder" "$root$folder" &&
      mount -o remount,bind,ro "$root$folder" || return 1
  done
}
if ! setup; then
  echo "cannot set up the overlay root"
  exit 2
fi
# Every entry of the upper layer with its mode, size and time: a change
# the command makes to a folder or file already there shows too.
layer() { find "$scratch/upper" -printf '/%P %M %s %T@\n' | sort; }
before=$(layer)
echo "overlay ready"
status=0
chroot "$root" "$@" || status=$?
comm -13 <(printf '%s\n' "$before") <(layer) | sed 's/ .*//; s/^/changed: /'
exit "$status"
