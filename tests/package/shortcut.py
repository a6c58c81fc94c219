#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) starts, one field a line: its target, its arguments and
its working folder (an empty line for one it does not have), as the shell reads them.

    shortcut.py FILE.lnk
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, \
    HAS_ICON_LOCATION, IS_UNICODE = (1 << bit for bit in range(8))


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 76:
        sys.exit("%s is no shortcut" % sys.argv[1])
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", data, at)
        if info_flags & 1:  # a local path
            if header >= 0x24:
                unicode_base = struct.unpack_from("<I", data, at + 28)[0]
                end = data.index(b"\0\0", at + unicode_base)
                end += (end - at - unicode_base) % 2
                target = data[at + unicode_base:end].decode("utf-16-le")
            else:
                target = data[at + base:data.index(b"\0", at + base)].decode("mbcs" if sys.platform == "win32" else "latin-1")
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & IS_UNICODE else 1
            raw = data[at + 2:at + 2 + count * width]
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    print(target or strings.get(HAS_RELATIVE_PATH, ""))
    print(strings.get(HAS_ARGUMENTS, ""))
    print(strings.get(HAS_WORKING_DIR, ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
