#!/usr/bin/env python3
"""Mutation testing: how many planted faults do the tests catch?

Each mutant in tests/mutants.txt names a file, an exact text in it, the text put in its place and
the real fault it stands for. The tool copies the tree to a scratch folder (the working tree is
never touched), builds the native tests there once with the sanitizers of `make test`, checks that
they all pass, and then, for each mutant: puts the fault in, rebuilds incrementally, runs the
suite with a time limit (a hang counts as caught), and puts the file back. A mutant is KILLED when
a test fails (the first failing test is named), SURVIVED when every test passes, and EQUIVALENT
when it survives and the list says why no observable behaviour or cost can change.

A mutant of the Win32 shell (a file the list gives Wine tests with a `wine-tests:` line) is built
in a scratch x64 mingw build instead, configured and checked green once like the native one, and
runs only the Wine tests listed for its file, under the shared Wine lock (taken around each run
only, so other developers' Wine tests interleave).

    tools/mutants.py [--list FILE] [--report FILE] [--only ID ...] [--scratch DIR] [--check]

Writes the report (tests/MUTANTS.md by default) and exits 1 when a mutant survived or could not
be applied or built, so a new survivor is never missed.
"""

import argparse
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Every test gets this long; a mutant that makes the suite take longer than SUITE_LIMIT in all
# counts as caught by a hang.
TEST_TIMEOUT_S = 60
SUITE_LIMIT_S = 900
# The Wine tests of one shell file: each gets WINE_TEST_TIMEOUT_S unless it sets its own; the run
# in all WINE_LIMIT_S (its Wine session started and stopped included).
WINE_TEST_TIMEOUT_S = 120
WINE_LIMIT_S = 900
# Every run of Wine tests, or of anything that binds UDP 28695 or makes network namespaces, holds
# this lock: other developers share the machine.
WINE_LOCK = "/tmp/lorvane-wine.lock"


@dataclass
class Mutant:
    id: str
    file: str
    fault: str
    replace: str
    with_: str
    equivalent: str = ""
    line: int = 0  # where it stands in the list, for messages
    wine_tests: str = ""  # a shell mutant's ctest regex; empty for the portable core's
    result: str = ""
    detail: str = ""
    seconds: float = 0.0


def unescape(text):
    """The list writes a line break inside a text as \\n and a backslash as \\\\."""
    return re.sub(r"\\(n|\\)", lambda m: "\n" if m.group(1) == "n" else "\\", text)


def read_list(path):
    """Blocks separated by blank lines; '#' starts a comment line. Each block:
        [ID] path/of/file.cpp
        fault: what real fault it stands for
        replace: the exact text, found once in the file
        with: the text put in its place
        equivalent: (optional) why no behaviour or cost can change
    A line of its own
        wine-tests: path/of/shell_win.cpp REGEX
    makes the file's mutants shell mutants, tried by the Wine tests whose ctest names REGEX finds.
    Returns (the mutants, {shell file: ctest regex}).
    """
    mutants, block, start, wine_tests = [], [], 0, {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines + [""], 1):
        if line.startswith("#"):
            continue
        if line.startswith("wine-tests:") and not block:
            parts = line.split()
            if len(parts) != 3 or parts[1] in wine_tests:
                sys.exit(f"{path}:{number}: expected 'wine-tests: FILE REGEX' once a file, "
                         f"not {line!r}")
            wine_tests[parts[1]] = parts[2]
            continue
        if line.strip() == "":
            if block:
                mutants.append(parse_block(block, path, start))
                block = []
            continue
        if not block:
            start = number
        block.append(line)
    ids = [m.id for m in mutants]
    duplicates = sorted({i for i in ids if ids.count(i) > 1})
    if duplicates:
        sys.exit(f"{path}: mutant ids used twice: {', '.join(duplicates)}")
    for m in mutants:
        m.wine_tests = wine_tests.get(m.file, "")
        if m.file.endswith("_win.cpp") and not m.wine_tests:
            sys.exit(f"{path}:{m.line}: {m.file} is the shell's, and the list names no Wine "
                     f"tests for it (a 'wine-tests:' line)")
    return mutants, wine_tests


def parse_block(block, path, start):
    head = re.fullmatch(r"\[(\w+)\]\s+(\S+)", block[0])
    if not head:
        sys.exit(f"{path}:{start}: a mutant starts with '[ID] file', not {block[0]!r}")
    fields = {}
    for line in block[1:]:
        key, sep, value = line.partition(": ")
        if not sep or key not in ("fault", "replace", "with", "equivalent") or key in fields:
            sys.exit(f"{path}:{start}: unexpected line {line!r}")
        fields[key] = value
    for key in ("fault", "replace", "with"):
        if key not in fields:
            sys.exit(f"{path}:{start}: mutant {head.group(1)} has no '{key}:'")
    return Mutant(head.group(1), head.group(2), fields["fault"], unescape(fields["replace"]),
                  unescape(fields["with"]), fields.get("equivalent", ""), start)


def tracked_files():
    out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         cwd=ROOT, check=True, capture_output=True).stdout
    return [f for f in out.decode().split("\0") if f and os.path.isfile(os.path.join(ROOT, f))]


def sync_tree(scratch_tree):
    """Copies the working tree into the scratch tree, rewriting only files whose bytes differ, so
    that a second run rebuilds only what changed since the first."""
    wanted = set(tracked_files())
    for name in wanted:
        source, target = os.path.join(ROOT, name), os.path.join(scratch_tree, name)
        with open(source, "rb") as f:
            data = f.read()
        if os.path.exists(target):
            with open(target, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)  # a new mtime, so the build sees the change
        shutil.copymode(source, target)
    for folder, _, files in os.walk(scratch_tree):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.relpath(path, scratch_tree) not in wanted:
                os.remove(path)


def run(command, cwd, limit=None, log=None):
    """Runs a command; returns (exit code or None when it ran past `limit`, its output)."""
    try:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=limit)
        output = done.stdout.decode(errors="replace")
        code = done.returncode
    except subprocess.TimeoutExpired as e:
        output = (e.stdout or b"").decode(errors="replace")
        code = None
    if log is not None:
        with open(log, "w", encoding="utf-8") as f:
            f.write(output)
    return code, output


def configure(scratch_tree, build):
    # The native preset's compiler and sanitizers; no libFuzzer runs (their corpora still run).
    code, output = run(["cmake", "-S", scratch_tree, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_C_COMPILER=clang",
                        "-DCMAKE_CXX_COMPILER=clang++", "-DLORVANE_SANITIZE=address,undefined",
                        "-DLORVANE_FUZZ=OFF"], cwd=scratch_tree)
    if code != 0:
        sys.exit("mutants: configuring the scratch build failed:\n" + output)


def build_tests(build):
    return run(["cmake", "--build", build], cwd=build)


def failed_tests(build):
    path = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [test_name(line.strip().split(":", 1)[-1]) for line in f if line.strip()]


def test_name(name):
    """A table test's name without what ctest appends of its row ("/64-byte object <...>",
    "  # GetParam() = ...")."""
    return re.sub(r"(/\d+-byte object <.*|\s+# GetParam\(\) = .*)$", "", name)


def run_suite(build, stop_on_failure):
    """Runs the native tests; returns (None when every test passed | the failing tests | 'hang')."""
    last = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    if os.path.exists(last):
        os.remove(last)
    command = ["ctest", "--test-dir", build, "-j", "2", "--timeout", str(TEST_TIMEOUT_S)]
    if stop_on_failure:
        command.append("--stop-on-failure")
    code, output = run(command, cwd=build, limit=SUITE_LIMIT_S)
    if code is None:
        return "hang", output
    if code == 0:
        return None, output
    failed = failed_tests(build)
    return failed or ["(ctest failed: see the log)"], output


def try_mutant(m, scratch_tree, build, logs, build_it, test_it):
    """Plants m, builds it with build_it(), runs test_it() -> (None | failing tests | 'hang',
    output, what ran past its limit), and puts the file back."""
    path = os.path.join(scratch_tree, m.file)
    if not os.path.exists(path):
        m.result, m.detail = "ERROR", f"no file {m.file}"
        return
    with open(path, encoding="utf-8") as f:
        original = f.read()
    found = original.count(m.replace)
    if found != 1:
        m.result = "ERROR"
        m.detail = f"the text to replace is found {found} times in {m.file}, not once"
        return
    started = time.monotonic()
    try:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original.replace(m.replace, m.with_))
        code, output = build_it()
        if code != 0:
            with open(os.path.join(logs, m.id + ".build.log"), "w", encoding="utf-8") as f:
                f.write(output)
            m.result, m.detail = "ERROR", "the mutant does not build"
            return
        failed, output, hang = test_it(m)
        with open(os.path.join(logs, m.id + ".log"), "w", encoding="utf-8") as f:
            f.write(output)
        if failed == "hang":
            m.result, m.detail = "KILLED", f"a hang: {hang}"
        elif failed:
            m.result, m.detail = "KILLED", failed[0]
        elif m.equivalent:
            m.result, m.detail = "EQUIVALENT", m.equivalent
        else:
            m.result = "SURVIVED"
    finally:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)
        m.seconds = time.monotonic() - started


# ---- The shell: a scratch x64 mingw build and its Wine tests ----

def configure_wine(scratch_tree, wine_build, native_build):
    # The Wine tests' scripts take the native tools (udpprobe, the server, the modem) from the
    # tree's build/native: in the scratch tree that is the scratch native build.
    native_link = os.path.join(scratch_tree, "build", "native")
    os.makedirs(os.path.dirname(native_link), exist_ok=True)
    if not os.path.islink(native_link):
        os.symlink(native_build, native_link)
    code, output = run(["cmake", "-S", scratch_tree, "-B", wine_build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DCMAKE_TOOLCHAIN_FILE=" +
                        os.path.join(scratch_tree, "cmake", "mingw-w64.cmake")], cwd=scratch_tree)
    if code != 0:
        sys.exit("mutants: configuring the scratch mingw build failed:\n" + output)


def build_wine(wine_build):
    # Two jobs at most and niced: the machine is shared.
    return run(["nice", "-n", "5", "cmake", "--build", wine_build, "-j", "2"], cwd=wine_build)


# One Wine session (its own prefix, display and wineserver) around one ctest run, as make test
# starts it.
WINE_SESSION = r"""
source "$1/scripts/wine-session.sh"
trap wine_session_stop EXIT
wine_session_start "$2" || { echo "mutants: Wine did not start"; exit 97; }
ctest --test-dir "$2" -R "$3" --timeout "$4" --output-on-failure $5
"""


def wine_tests_of(wine_build, regexes):
    """One ctest regular expression for every test that one of `regexes` finds (ctest's own
    regular expressions allow only a few groups, so their union is spelled out by name)."""
    code, output = run(["ctest", "--test-dir", wine_build, "-N"], cwd=wine_build)
    names = re.findall(r"Test\s+#\d+: (\S+)", output)
    wanted = set()
    for regex in sorted(regexes):
        found = [n for n in names if re.search(regex, n)]
        if not found:
            sys.exit(f"mutants: no Wine test matches {regex}")
        wanted.update(found)
    return "^(" + "|".join(re.escape(n) for n in sorted(wanted)) + ")$"


def run_wine_tests(scratch_tree, wine_build, regex, stop_on_failure):
    """Runs the Wine tests `regex` names, holding the shared Wine lock for that run only. Returns
    (None when every test passed | the failing tests | 'hang', output, what ran past its limit)."""
    last = os.path.join(wine_build, "Testing", "Temporary", "LastTestsFailed.log")
    if os.path.exists(last):
        os.remove(last)
    log = os.path.join(wine_build, "mutant-wine-run.log")
    command = ["bash", "-c", WINE_SESSION, "wine-session", scratch_tree, wine_build, regex,
               str(WINE_TEST_TIMEOUT_S), "--stop-on-failure" if stop_on_failure else ""]
    with open(WINE_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            # Its own process group, and its output in a file, not a pipe: a hung run's Wine
            # processes and display end with it, and a wineserver left behind holds no pipe open.
            with open(log, "w") as out:
                process = subprocess.Popen(command, cwd=wine_build, stdout=out,
                                           stderr=subprocess.STDOUT, start_new_session=True)
                try:
                    code = process.wait(timeout=WINE_LIMIT_S)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
                    code = None
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(
                wine_build, "wineprefix")), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)
    with open(log, encoding="utf-8", errors="replace") as f:
        output = f.read()
    if code is None:
        return "hang", output, f"the Wine tests ran past {WINE_LIMIT_S} s"
    if code == 0:
        if "No tests were found" in output:
            return ["(no Wine test matches " + regex + ")"], output, ""
        return None, output, ""
    if code == 97:
        return ["(Wine did not start: see the log)"], output, ""
    return failed_tests(wine_build) or ["(ctest failed: see the log)"], output, ""


def check_texts(mutants):
    bad = 0
    for m in mutants:
        path = os.path.join(ROOT, m.file)
        found = open(path, encoding="utf-8").read().count(m.replace) if os.path.exists(path) else -1
        if found != 1:
            bad += 1
            print(f"mutants: {m.id} (line {m.line}): the text to replace is found "
                  f"{'no file' if found < 0 else found} times in {m.file}")
    print(f"mutants: {len(mutants)} mutants, {bad} whose text does not stand once in its file")
    return 1 if bad else 0


def cell(text):
    """A code text in a table cell: each line without its indent, line breaks shown as \\n."""
    text = "\\n".join(line.strip() for line in text.split("\n")).replace("|", "\\|")
    if not text.strip("\\n "):
        return "(nothing)"
    return f"`{text}`" if "`" not in text else text


def read_report(path):
    """The results of an earlier report, by mutant id, and its paragraph saying how it was
    written; ({}, "") when there is none."""
    results, written = {}, ""
    if not os.path.exists(path):
        return results, written
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(("Written by", "Rows of", "The portable core's")) and not written:
                written = line.split(" Each mutant")[0]
            match = re.match(r"\| (\w+) \| `", line)
            if match and line.endswith(" |"):
                results[match.group(1)] = line[:-2].rsplit(" | ", 1)[1]
    return results, written


DESCRIPTION = (
    "Each mutant plants one real fault in a scratch copy of the tree. A mutant of the portable core"
    " is tried by the native suite (ASan + UBSan); a mutant of the Win32 shell (its file has a"
    " `wine-tests:` line in the list) by the Wine tests listed for its file, in a scratch x64 mingw"
    " build (the 32-bit build is not tried: it compiles the same shell, but for the x86 assembly"
    " of the launch pad and the timer gates). KILLED names the first test that failed;"
    " EQUIVALENT says why no observable behaviour or cost can change.")


def write_report(path, mutants, started, list_path, tried=None, earlier=None):
    """Writes the report of every mutant in the list. `tried` (the --update run): only those ran
    now, and the others keep the results of `earlier`, (results by id, how it was written)."""
    minutes = (time.time() - started) / 60
    listed = f"`tools/mutants.py` over `{os.path.relpath(list_path, ROOT)}`"
    if tried is None:
        header = (f"Written by `make mutants` ({listed}) on {time.strftime('%Y-%m-%d')}, in"
                  f" {minutes:.0f} minutes.")
    else:
        results, written = earlier
        for m in mutants:
            if m.id not in tried:
                m.result, _, m.detail = results.get(m.id, "NOT TRIED").partition(": ")
        header = (f"Rows of {len(tried)} mutants ({', '.join(sorted(tried))}) written by"
                  f" `tools/mutants.py --update --only ...` on {time.strftime('%Y-%m-%d')}, in"
                  f" {minutes:.0f} minutes; every other row is kept from the report before,"
                  f" which began: \"{written}\"")
    counts = {r: sum(m.result == r for m in mutants)
              for r in ("KILLED", "EQUIVALENT", "SURVIVED", "ERROR", "NOT TRIED")}
    shell = sum(bool(m.wine_tests) for m in mutants)
    rows = [
        "# Mutants of the portable core and the Win32 shell",
        "",
        header + " " + DESCRIPTION,
        "",
        f"**{len(mutants)} mutants ({len(mutants) - shell} of the core, {shell} of the shell):"
        f" {counts['KILLED']} killed, {counts['EQUIVALENT']} equivalent, {counts['SURVIVED']}"
        " survived" + (f", {counts['ERROR']} could not be tried" if counts["ERROR"] else "")
        + (f", {counts['NOT TRIED']} not tried" if counts["NOT TRIED"] else "") + ".**",
        "",
        "| # | file | replaced | with | the fault | result |",
        "|---|---|---|---|---|---|",
    ]
    for m in mutants:
        result = m.result + (f": {m.detail}" if m.detail else "")
        rows.append(f"| {m.id} | `{m.file}` | {cell(m.replace)} | {cell(m.with_)} | {m.fault} |"
                    f" {result.replace('|', '/')} |")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", default=os.path.join(ROOT, "tests", "mutants.txt"))
    parser.add_argument("--report", default=os.path.join(ROOT, "tests", "MUTANTS.md"))
    parser.add_argument("--scratch", default=os.path.join(ROOT, "build", "mutants"))
    parser.add_argument("--only", nargs="*", help="the ids of the mutants to try (all by default)")
    parser.add_argument("--update", action="store_true",
                        help="with --only: write the report, the other rows kept from the last")
    parser.add_argument("--check", action="store_true",
                        help="only check that each mutant's text stands once in its file")
    args = parser.parse_args()

    listed, _ = read_list(args.list)
    mutants = listed
    if args.only:
        unknown = set(args.only) - {m.id for m in mutants}
        if unknown:
            sys.exit(f"mutants: no such mutant: {', '.join(sorted(unknown))}")
        mutants = [m for m in mutants if m.id in args.only]
    if args.update and not args.only:
        sys.exit("mutants: --update goes with --only")

    if args.check:
        return check_texts(mutants)

    started = time.time()
    scratch_tree = os.path.join(args.scratch, "tree")
    build = os.path.join(args.scratch, "build")
    wine_build = os.path.join(args.scratch, "mingw")
    logs = os.path.join(args.scratch, "logs")
    os.makedirs(scratch_tree, exist_ok=True)
    os.makedirs(logs, exist_ok=True)
    # One run at a time in a scratch folder: a second would put its files over the first's mutant.
    lock = open(os.path.join(args.scratch, "lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        sys.exit(f"mutants: another run is using {args.scratch}")
    core = [m for m in mutants if not m.wine_tests]
    shell = [m for m in mutants if m.wine_tests]
    print(f"mutants: copying the tree to {scratch_tree}", flush=True)
    sync_tree(scratch_tree)
    # The native build is made for the shell's mutants too: their Wine tests use its tools.
    configure(scratch_tree, build)
    print("mutants: building the native tests", flush=True)
    code, output = build_tests(build)
    if code != 0:
        sys.exit("mutants: the unmutated tree does not build:\n" + output[-4000:])
    if core:
        failed, output = run_suite(build, stop_on_failure=False)
        if failed:
            sys.exit(f"mutants: the unmutated suite fails ({failed}); mend that first:\n" +
                     output[-4000:])
    if shell:
        configure_wine(scratch_tree, wine_build, build)
        print("mutants: building the mingw x64 module and its Wine tests", flush=True)
        code, output = build_wine(wine_build)
        if code != 0:
            sys.exit("mutants: the unmutated tree does not build for mingw:\n" + output[-4000:])
        regex = wine_tests_of(wine_build, {m.wine_tests for m in shell})
        print(f"mutants: running the unmutated Wine tests {regex}", flush=True)
        failed, output, _ = run_wine_tests(scratch_tree, wine_build, regex, stop_on_failure=False)
        if failed:
            sys.exit(f"mutants: the unmutated Wine tests fail ({failed}); mend that first:\n" +
                     output[-4000:])

    def native_tests(m):
        failed, output = run_suite(build, stop_on_failure=True)
        return failed, output, f"the suite ran past {SUITE_LIMIT_S} s"

    def wine_tests(m):
        return run_wine_tests(scratch_tree, wine_build, m.wine_tests, stop_on_failure=True)

    for n, m in enumerate(mutants, 1):
        if m.wine_tests:
            try_mutant(m, scratch_tree, wine_build, logs, lambda: build_wine(wine_build),
                       wine_tests)
        else:
            try_mutant(m, scratch_tree, build, logs, lambda: build_tests(build), native_tests)
        print(f"mutants: [{n}/{len(mutants)}] {m.id} {m.file}: {m.result}"
              + (f" ({m.detail})" if m.detail else "") + f", {m.seconds:.0f} s", flush=True)
    # The scratch builds are left as the unmutated tree, ready for the next run.
    build_tests(build)
    if shell:
        build_wine(wine_build)

    if not args.only or args.update:
        tried = {m.id for m in mutants} if args.update else None
        earlier = read_report(args.report) if args.update else None
        write_report(args.report, listed, started, args.list, tried, earlier)
        print(f"mutants: wrote {os.path.relpath(args.report, ROOT)}")
    bad = [m for m in mutants if m.result in ("SURVIVED", "ERROR")]
    for m in bad:
        print(f"mutants: {m.id} {m.result}: {m.fault}" + (f" ({m.detail})" if m.detail else ""))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
