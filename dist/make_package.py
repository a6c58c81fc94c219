#!/usr/bin/env python3
"""Writes the release package: a folder of its files and the zip of the same files.

    make_package.py --version V --epoch SECONDS --readme README.txt [--text NAME=FILE]... --out ZIP
                    --stage DIR NAME=FILE...

NAME is the path inside the package (x64/velmora_lpcm.ax, ...). The README gets the version and,
like every --text file, Windows line endings; SHA256SUMS lists every other file as Windows tools
read it (backslash paths, CRLF). Beside the zip, ZIP.sha256 holds the zip's own checksum in the
sha256sum format. The zip is reproducible: entries in name order, every entry dated from --epoch
(the commit's time) with the same permissions, no extra fields, the same compression.
"""
import argparse
import hashlib
import os
import shutil
import sys
import time
import zipfile


def windows_text(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("--out", required=True)
    parser.add_argument("--stage", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    contents = {}
    for spec in args.files:
        name, _, path = spec.partition("=")
        with open(path, "rb") as f:
            contents[name] = f.read()
    with open(args.readme, encoding="utf-8") as f:
        contents["README.txt"] = windows_text(f.read().replace("@VERSION@", args.version))
    for spec in args.text:
        name, _, path = spec.partition("=")
        with open(path, encoding="utf-8") as f:
            contents[name] = windows_text(f.read())
    contents["SHA256SUMS"] = windows_text("".join(
        "%s  %s\n" % (sha256(contents[name]), name.replace("/", "\\")) for name in sorted(contents)))

    # A zip date is local calendar time with 2-second steps, 1980 at the earliest; UTC keeps it the
    # same wherever the package is made.
    date = time.gmtime(max(args.epoch, 315532800))[:6]
    shutil.rmtree(args.stage, ignore_errors=True)
    temporary = args.out + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        for name in sorted(contents):
            entry = zipfile.ZipInfo(name, date_time=date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            archive.writestr(entry, contents[name], compresslevel=9)
            staged = os.path.join(args.stage, *name.split("/"))
            os.makedirs(os.path.dirname(staged), exist_ok=True)
            with open(staged, "wb") as f:
                f.write(contents[name])
    with open(temporary, "rb") as f:
        checksum = "%s  %s\n" % (sha256(f.read()), os.path.basename(args.out))
    with open(args.out + ".sha256.part", "w", encoding="ascii", newline="\n") as f:
        f.write(checksum)
    os.replace(temporary, args.out)
    os.replace(args.out + ".sha256.part", args.out + ".sha256")
    return 0


if __name__ == "__main__":
    sys.exit(main())
