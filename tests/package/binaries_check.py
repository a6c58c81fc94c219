#!/usr/bin/env python3
"""Checks that PE files hold nothing that changes from one build to the next: no time stamp in the
file header or in the export, resource and debug directories, and none of the given directories
(the source and build trees) in their bytes, as 8-bit or as UTF-16 text.

    binaries_check.py FILE... [--forbid DIR]...
"""
import struct
import sys


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        sections, self.time_stamp, _, _, optional_size = struct.unpack_from("<HIIIH", data, coff + 2)
        optional = coff + 20
        magic = struct.unpack_from("<H", data, optional)[0]
        # PE32 and PE32+ differ in where the data directories start.
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError("address 0x%x is in no section" % rva)

    def directory(self, index):
        if index >= len(self.directories) or self.directories[index] == (0, 0):
            return None
        rva, size = self.directories[index]
        return self.offset(rva), size

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def time_stamps(self):
        """Every time stamp field of the image, named by where it is."""
        stamps = [("file header", self.time_stamp)]
        exports = self.directory(0)
        if exports:
            stamps.append(("export directory", self.u32(exports[0] + 4)))
        resources = self.directory(2)
        if resources:
            stamps += self.resource_stamps(resources[0], 0, "resource directory")
        debug = self.directory(6)
        if debug:
            for i in range(debug[1] // 28):
                stamps.append(("debug directory entry %d" % i, self.u32(debug[0] + 28 * i + 4)))
        return stamps

    def resource_stamps(self, root, table, name):
        # Every table of the resource tree carries its own stamp; entries with the high bit set
        # point at a subtable.
        stamps = [(name, self.u32(root + table + 4))]
        named, numbered = struct.unpack_from("<HH", self.data, root + table + 12)
        for i in range(named + numbered):
            target = self.u32(root + table + 16 + 8 * i + 4)
            if target & 0x80000000:
                stamps += self.resource_stamps(root, target & 0x7FFFFFFF, name + " (subtable)")
        return stamps


def main(argv):
    files, forbidden = [], []
    args = iter(argv)
    for arg in args:
        if arg == "--forbid":
            forbidden.append(next(args).rstrip("/"))
        else:
            files.append(arg)
    if not files:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = 0
    for path in files:
        failures = 0
        with open(path, "rb") as f:
            data = f.read()
        try:
            image = PeImage(data)
        except (ValueError, KeyError, struct.error) as e:
            print("FAIL: %s: not a PE image (%s)" % (path, e))
            failed += 1
            continue
        stamps = image.time_stamps()
        for where, value in stamps:
            if value != 0:
                print("FAIL: %s: %s has time stamp 0x%08x" % (path, where, value))
                failures += 1
        for directory in forbidden:
            for encoding in ("utf-8", "utf-16-le"):
                if directory.encode(encoding) in data:
                    print("FAIL: %s: holds the path %s (%s)" % (path, directory, encoding))
                    failures += 1
        if failures:
            failed += 1
        else:
            print("%s: %d time stamp fields, all 0; none of %d directories" % (path, len(stamps), len(forbidden)))
    print("%d passed, %d failed" % (len(files) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
