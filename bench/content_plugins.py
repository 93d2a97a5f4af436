#!/usr/bin/env python3
"""Time per keystroke of a content-field filter over a listing of .deb files,
asked of Debian's real deb_wdx (and audioinfo) content plug-ins.

The listing holds COUNT .deb files: symbolic links to the packages of apt's
cache (/var/cache/apt/archives, or the folder --debs names), taken in turn,
or, when it has none, copies of a few small packages built with dpkg-deb; each
under a name of its own. For each row a fresh process loads a
copy of the library with a siftkit.ini beside it and calls MatchFileW for every
entry, as a file manager does at each keystroke, while "/amd64" is typed one
key at a time. Reported: the first keystroke's pass ("/a", the values are not
cached yet) and the last one ("/amd64"), in milliseconds, the best of ROUNDS
typings.

Usage: content_plugins.py LIBRARY PLUGINS_DIR WORK_DIR [COUNT] [ROUNDS] [--debs DIR] [--also LABEL=LIBRARY]...
PLUGINS_DIR is where Debian's package of wdx plug-ins is unpacked (scripts/fetch-content-plugins.sh).
--also adds the rows for another build of the library (e.g. one without detect
strings), under LABEL.
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

KEYS = ["/a", "/am", "/amd", "/amd6", "/amd64"]


def utf16(text):
    raw = (text + "\0").encode("utf-16-le", "surrogatepass")
    return ctypes.create_string_buffer(raw, len(raw))


def build_listing(work, count, source):
    real = sorted(os.path.join(source, n) for n in os.listdir(source) if n.endswith(".deb")) \
        if os.path.isdir(source) else []
    listing = os.path.join(work, f"debs-{count}-{'apt' if real else 'built'}")
    if os.path.isdir(listing) and len(os.listdir(listing)) == count:
        return listing, bool(real)
    shutil.rmtree(listing, ignore_errors=True)
    os.makedirs(listing)
    if real:
        for n in range(count):
            os.symlink(real[n % len(real)], os.path.join(listing, f"package-{n:05d}.deb"))
        return listing, True
    packages = []
    for i, arch in enumerate(["amd64", "all", "arm64", "i386", "amd64"] * 4):
        root = tempfile.mkdtemp(dir=work)
        os.makedirs(os.path.join(root, "DEBIAN"))
        with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
            f.write(f"Package: pkg{i}\nVersion: 1.{i}\nArchitecture: {arch}\nMaintainer: Bench <b@example.org>\n"
                    f"Section: utils\nInstalled-Size: {i + 1}\nDescription: package {i}\n for the benchmark\n")
        deb = os.path.join(work, f"pkg{i}.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, deb], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(root)
        packages.append(deb)
    for n in range(count):
        shutil.copy(packages[n % len(packages)], os.path.join(listing, f"package-{n:05d}.deb"))
    return listing, False


def row(library, plugins, work, listing, cache, groups, rounds):
    """Runs in a process of its own; prints one JSON line."""
    folder = tempfile.mkdtemp(dir=work)
    copy = os.path.join(folder, os.path.basename(library))
    shutil.copy(library, copy)
    wdx = os.path.join(plugins, "wdx")
    with open(os.path.join(folder, "siftkit.ini"), "w") as f:
        f.write("[general]\nwdx_separator_char=/\n[wdx]\n"
                f"wdx_cache={cache}\n"
                f"wdx_text_plugin1=Architecture@{wdx}/deb_wdx/deb_wdx.wdx\n"
                f"wdx_text_plugin2=Title@{wdx}/audioinfo/audioinfo.wdx\n"
                f"wdx_groups={groups}\n")
    siftkit = ctypes.CDLL(copy)
    siftkit.MatchGetSetOptions(0)
    paths = [utf16(os.path.join(listing, n)) for n in sorted(os.listdir(listing))]
    filters = [utf16(k) for k in KEYS]
    best_first = best_last = None
    matched = 0
    for _ in range(rounds):
        # Another directory in between: the cache starts afresh, as when the
        # user comes back to the listing.
        siftkit.MatchFileW(utf16("/x"), utf16(work))
        times = []
        for f in filters:
            start = time.perf_counter()
            matched = sum(siftkit.MatchFileW(f, p) for p in paths)
            times.append(time.perf_counter() - start)
        best_first = min(best_first or times[0], times[0])
        best_last = min(best_last or times[-1], times[-1])
    shutil.rmtree(folder)
    return {"first": best_first * 1000, "last": best_last * 1000, "matched": matched}


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--row":
        library, plugins, work, listing, cache, groups, rounds = sys.argv[2:9]
        result = row(library, plugins, work, listing, int(cache), groups, int(rounds))
        sys.stderr.write(json.dumps(result) + "\n")
        return 0
    args = sys.argv[1:]
    also = []
    source = "/var/cache/apt/archives"
    if "--debs" in args:
        at = args.index("--debs")
        source = args[at + 1]
        del args[at:at + 2]
    while "--also" in args:
        at = args.index("--also")
        label, path = args[at + 1].split("=", 1)
        also.append((label, path))
        del args[at:at + 2]
    library, plugins, work = args[0], args[1], args[2]
    count = int(args[3]) if len(args) > 3 else 2000
    rounds = args[4] if len(args) > 4 else "3"
    os.makedirs(work, exist_ok=True)
    listing, real = build_listing(work, count, source)
    kind = f"links to the packages of {source}" if real else "copies of small built packages"
    print(f"{count} .deb entries ({kind}), filter typed {' '.join(KEYS)}, best of {rounds}; ms per keystroke")
    print(f"{'library':<14} {'fields':<26} {'wdx_cache':>9} {'first key':>10} {'/amd64':>9} {'matched':>8}")
    for label, path in [("this build", library)] + also:
        for groups, fields in [("|1", "Architecture"), ("|1,2", "Architecture, Title")]:
            for cache in [1000, 5000]:
                # The plug-ins write to standard output; the row's answer
                # comes on standard error.
                done = subprocess.run([sys.executable, __file__, "--row", path, plugins, work, listing, str(cache),
                                       groups, rounds], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                lines = [l for l in done.stderr.splitlines() if l.startswith("{")]
                if done.returncode != 0 or not lines:
                    print(f"{label:<14} {fields:<26} {cache:>9}  failed: {done.stderr.strip()[-200:]}")
                    continue
                r = json.loads(lines[-1])
                print(f"{label:<14} {fields:<26} {cache:>9} {r['first']:>10.1f} {r['last']:>9.1f} {r['matched']:>8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
