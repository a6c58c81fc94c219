#!/usr/bin/env bash
# small_disk.sh mount|unmount DIR...: a 1 MiB file system (tmpfs) at each DIR, which the converter's
# tests fill to see a full disk. Mounting needs root; where it fails the tests that need the disk
# are skipped and say so. A mounted disk carries the marker file .small-disk.
set -u
action=$1
shift
for dir in "$@"; do
  if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || umount -l "$dir"; fi
  [ "$action" = mount ] || { rmdir "$dir" 2>/dev/null; continue; }
  mkdir -p "$dir"
  if mount -t tmpfs -o size=1m,mode=0777 tmpfs "$dir" 2>/dev/null; then
    touch "$dir/.small-disk"
    echo "a 1 MiB tmpfs at $dir"
  else
    echo "no small disk at $dir: mounting a tmpfs needs root"
  fi
done
exit 0
