#!/usr/bin/env python3
"""Builds the release package of a source tree, shows it, or builds it twice and compares.

    build_package.py --build SRC     builds into SRC/build/dist and prints the zip's path
    build_package.py --show SRC      builds it, then lists the zip, its checksum and the installer
    build_package.py --verify SRC    two clean builds, SRC's own and a copy of its sources in
                                     SRC/build/dist-verify/src, compared byte for byte

The package holds both modules, converters, players and lpcmdefaults in Release, the client headers, the
example programs, README.txt, LICENSE.txt and SHA256SUMS (make_package.py), with the zip's own
checksum beside it, and the installer of the same staged files (make_installer.py). The presets
dist-x86 and dist-x64 configure the Release builds in the sources' build/dist and build only the
targets the package holds. Every entry is dated from SOURCE_DATE_EPOCH, or else from SRC's last
commit; --show and --verify set SOURCE_DATE_EPOCH so that the builds date from it as well.
Progress goes to standard error; a failure ends the script with status 1.
"""
import argparse
import filecmp
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

ARCHITECTURES = ("x86", "x64")
# The package's binaries of each architecture: its name in the package, its path in the build.
BINARIES = (("velmora_lpcm.ax", "module/velmora_lpcm.ax"), ("lpcm2wav.exe", "tools/lpcm2wav/lpcm2wav.exe"),
            ("lpcmplay.exe", "tools/lpcmplay/lpcmplay.exe"), ("lpcmdefault.exe", "tools/lpcmdefault/lpcmdefault.exe"))


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def epoch(src):
    """The time every package entry carries: the commit's, unless SOURCE_DATE_EPOCH names one."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return os.environ["SOURCE_DATE_EPOCH"]
    commit = subprocess.run(["git", "-C", src, "log", "-1", "--format=%ct"], capture_output=True, text=True)
    return commit.stdout.strip() if commit.returncode == 0 and commit.stdout.strip() else "315532800"


def project_version(tree):
    """The version that project(VERSION) gave the build, and so its version resource."""
    with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:STATIC="):
                return line.rstrip("\n").split("=", 1)[1]
    return ""


def build(src, date):
    """Builds the package of the sources in SRC into SRC/build/dist; answers the zip's path."""
    out = os.path.join(src, "build", "dist")
    os.makedirs(out, exist_ok=True)
    specs, version = [], ""
    for arch in ARCHITECTURES:
        tree = os.path.join(out, "build-" + arch)
        log_path = os.path.join(out, "build-%s.log" % arch)
        print("== building the %s Release module and converter in %s" % (arch, tree), file=sys.stderr)
        with open(log_path, "w") as log:
            built = all(subprocess.run(command, cwd=src, stdout=log, stderr=subprocess.STDOUT).returncode == 0
                        for command in (["cmake", "--preset", "dist-" + arch],
                                        ["cmake", "--build", "--preset", "dist-" + arch]))
        if not built:
            with open(log_path, errors="replace") as log:
                sys.stderr.write("".join(log.readlines()[-30:]))
            fail("building failed; the whole log is %s" % log_path)
        version = project_version(tree)
        specs += ["%s/%s=%s" % (arch, name, os.path.join(tree, path)) for name, path in BINARIES]
    if not version:
        fail("no project version in the build's cache")
    # The whole public header set: velmora_lpcm.h and what it includes.
    include = os.path.join(src, "include")
    specs += ["include/%s=%s" % (name, os.path.join(include, name))
              for name in sorted(os.listdir(include)) if name.endswith(".h")]
    binaries = [spec.split("=", 1)[1] for spec in specs if spec.split("=", 1)[0].endswith((".ax", ".exe"))]
    check_log = os.path.join(out, "binaries-check.log")
    with open(check_log, "w") as log:
        reproducible = subprocess.run([sys.executable, os.path.join(src, "tests", "package", "binaries_check.py")] +
                                      binaries + ["--forbid", src, "--forbid", out], stdout=log).returncode == 0
    if not reproducible:
        with open(check_log) as log:
            sys.stderr.write(log.read())
        fail("the binaries are not reproducible")
    zip_path = os.path.join(out, "velmora-lpcm-%s.zip" % version)
    stage = os.path.join(out, "velmora-lpcm-" + version)
    texts = ["--text", "LICENSE.txt=" + os.path.join(src, "LICENSE")]
    # The example programs, as text with Windows line ends like every text of the package.
    examples = os.path.join(src, "dist", "examples")
    for name in sorted(os.listdir(examples)):
        texts += ["--text", "examples/%s=%s" % (name, os.path.join(examples, name))]
    if subprocess.run([sys.executable, os.path.join(src, "dist", "make_package.py"), "--version", version,
                       "--epoch", date, "--readme", os.path.join(src, "dist", "README.txt")] + texts +
                      ["--out", zip_path, "--stage", stage] + specs).returncode != 0:
        sys.exit(1)
    # The installer holds the staged folder's files, which are the zip's.
    if subprocess.run([sys.executable, os.path.join(src, "dist", "make_installer.py"), "--version", version,
                       "--stage", stage, "--nsi", os.path.join(src, "dist", "installer.nsi"),
                       "--work", os.path.join(out, "installer"),
                       "--out", os.path.join(out, "velmora-lpcm-%s-setup.exe" % version)],
                      stdout=sys.stderr).returncode != 0:
        fail("building the installer failed")
    return zip_path


def copy_sources(src, copy):
    """A copy of the working tree's files (committed and changed, not ignored) in COPY."""
    shutil.rmtree(copy, ignore_errors=True)
    os.makedirs(copy)
    listed = subprocess.run(["git", "-C", src, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, check=True).stdout
    for name in filter(None, listed.decode("utf-8").split("\0")):
        source = os.path.join(src, name)
        if os.path.isfile(source):
            os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
            shutil.copy2(source, os.path.join(copy, name))


def list_zip(zip_path):
    for entry in zipfile.ZipFile(zip_path).infolist():
        print("  %9d  %s" % (entry.file_size, entry.filename))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def show(src, date):
    zip_path = build(src, date)
    setup = zip_path[:-len(".zip")] + "-setup.exe"
    print("== the package: " + zip_path)
    list_zip(zip_path)
    print("== its checksum: %s.sha256" % zip_path)
    sys.stdout.write(read(zip_path + ".sha256"))
    print("== the installer: %s (%d bytes)" % (setup, os.path.getsize(setup)))
    sys.stdout.write(read(setup + ".sha256"))


def sha256_line(path):
    with open(path, "rb") as f:
        return "%s  %s" % (hashlib.sha256(f.read()).hexdigest(), path)


def first_differences(one, two, most=20):
    """Where two files differ: the first differing bytes (offset from 1, one's, the other's, in octal)."""
    with open(one, "rb") as a, open(two, "rb") as b:
        left, right = a.read(), b.read()
    rows = ["%d %o %o" % (at + 1, x, y) for at, (x, y) in enumerate(zip(left, right)) if x != y]
    return rows[:most]


def verify(src, date):
    # Two clean builds: the working tree into build/dist, and a copy of its sources elsewhere
    # (build/dist-verify/src) into that copy's build/dist, so that neither path can end up in what
    # is compared.
    other = os.path.join(src, "build", "dist-verify")
    shutil.rmtree(os.path.join(src, "build", "dist"), ignore_errors=True)
    shutil.rmtree(other, ignore_errors=True)
    copy_sources(src, os.path.join(other, "src"))
    one = build(src, date)
    two = build(os.path.join(other, "src"), date)
    print("== comparing the two builds", flush=True)
    differ = False
    for arch in ARCHITECTURES:
        for name, _ in BINARIES:
            entry = "%s/%s" % (arch, name)
            same = filecmp.cmp(os.path.join(one[:-4], entry), os.path.join(two[:-4], entry), shallow=False)
            print("  same: " + entry if same else "  DIFFERENT: " + entry)
            differ = differ or not same
    setup = one[:-len(".zip")] + "-setup.exe"
    for path in (one, one + ".sha256", setup, setup + ".sha256"):
        name = os.path.basename(path)
        counterpart = os.path.join(os.path.dirname(two), name)
        if os.path.exists(counterpart) and filecmp.cmp(path, counterpart, shallow=False):
            print("  same: " + name)
            continue
        print("  DIFFERENT: " + name)
        differ = True
        if name.endswith(".exe") and os.path.exists(counterpart):
            for row in first_differences(path, counterpart):
                print(row)
    for path in (one, two, setup, two[:-len(".zip")] + "-setup.exe"):
        print(sha256_line(path))
    list_zip(one)
    if differ:
        sys.stdout.flush()
        fail("== the two builds differ")
    print("== reproducible: both builds are byte for byte the same")


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--build", action="store_const", const="build", dest="action")
    action.add_argument("--show", action="store_const", const="show", dest="action")
    action.add_argument("--verify", action="store_const", const="verify", dest="action")
    parser.add_argument("src")
    args = parser.parse_args()
    src = os.path.abspath(args.src)
    date = epoch(src)
    if args.action == "build":
        print(build(src, date))
        return
    # Every build of the package, the installer's included, dates from the same time.
    os.environ["SOURCE_DATE_EPOCH"] = date
    show(src, date) if args.action == "show" else verify(src, date)


if __name__ == "__main__":
    main()
