"""Build times on two pinned cores: a clean build, then a rebuild after touching each of the
headers most units reach and one source each of the library and the tests; with --sanitize, the
clean build of the sanitizer build (build-sanitize/, as `scripts/setup --sanitize` configures
it) alone. Each checkout given is configured into its own build folder once, as its set-up does;
the checkouts' runs are interleaved so that the machine's drift hits all alike, and the first
checkout is the reference of the ratios. Each build gives its wall seconds, its CPU seconds
(user and system, which the machine's other load disturbs less) and the units it compiles; each
clean build also gives its longest unit (from Ninja's log), the one that may keep a core busy
alone at the end.

Usage: bench/build.py [--runs N] [--cores 0,1] [--sanitize] CHECKOUT [CHECKOUT ...]
       (a checkout is a fresh clone with .venv linked to the shared virtual environment)"""

import argparse
import os
import pathlib
import resource
import statistics
import subprocess
import time

# The headers most units reach, then one source each of the library, of a test folder and of the
# tests that use the binding; "a|b" names a file that an older layout keeps at b.
TOUCHED = ("core/include/core/Array.hpp", "core/include/core/Node.hpp", "array_support/arraybridge.hpp",
           "core/src/tree/Node.cpp|core/src/Node.cpp", "tests/node/edit_tests.cpp",
           "tests/array_access/accessor_tests.cpp")


# The sanitizer build's folder and settings, as scripts/setup --sanitize gives them (by the
# preset of that name since CMakePresets.json names them; the settings for older checkouts).
SANITIZER_BUILD = ("build-sanitize", ["-DSANITIZE=ON", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"])


def configure(checkout, sanitize=False):
    """The checkout's build folder, configured as its own set-up does."""
    folder, settings = SANITIZER_BUILD if sanitize else ("build", [])
    build = checkout / folder
    if not (build / "CMakeCache.txt").exists():
        if (checkout / "CMakePresets.json").exists():
            subprocess.check_call([checkout / "scripts" / "configure", build, "sanitize" if sanitize else "default"],
                                  stdout=subprocess.DEVNULL)
        elif (checkout / "scripts" / "configure").exists():
            subprocess.check_call([checkout / "scripts" / "configure", build, *settings], stdout=subprocess.DEVNULL)
        else:
            python = checkout / ".venv" / "bin" / "python"
            cmakedir = subprocess.check_output([python, "-m", "pybind11", "--cmakedir"], text=True).strip()
            subprocess.check_call(["cmake", "-S", checkout, "-B", build, f"-DPython_EXECUTABLE={python}",
                                   f"-Dpybind11_DIR={cmakedir}", *settings], stdout=subprocess.DEVNULL)
    return build


def existing(checkout, touched):
    return next(checkout / name for name in touched.split("|") if (checkout / name).exists())


def cpu_seconds():
    """User and system seconds of the finished child processes and their own children."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def objects(build):
    """The build's objects and precompiled headers with their times of change."""
    return {p: p.stat().st_mtime_ns for pattern in ("*.o", "*.gch") for p in build.rglob(pattern)}


def build_seconds(build, cores):
    """Wall and CPU seconds of the build (the CPU seconds, which the machine's other load
    disturbs less than the wall's), and the units it compiled."""
    before = objects(build)
    t0, c0 = time.perf_counter(), cpu_seconds()
    subprocess.check_call(["taskset", "-c", cores, "cmake", "--build", build, "-j2"],
                          stdout=subprocess.DEVNULL)
    wall, used = time.perf_counter() - t0, cpu_seconds() - c0
    compiled = sum(before.get(p) != t for p, t in objects(build).items())
    return wall, used, compiled


def longest_unit(build):
    """The longest step of the last build in Ninja's log: its seconds and its output's name."""
    steps = {}
    for line in (build / ".ninja_log").read_text().splitlines()[1:]:
        start, end, _, output, _ = line.split("\t")
        steps[output] = (int(end) - int(start)) / 1000
    output = max(steps, key=steps.get)
    return steps[output], pathlib.Path(output).name


def load():
    return os.getloadavg()[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--sanitize", action="store_true", help="the sanitizer build's clean build alone")
    parser.add_argument("checkouts", nargs="+", type=pathlib.Path)
    args = parser.parse_args()
    checkouts = [c.resolve() for c in args.checkouts]
    builds = [configure(c, args.sanitize) for c in checkouts]
    touched_files = () if args.sanitize else TOUCHED
    works = ["sanitizer clean build" if args.sanitize else "clean build"]
    works += [f"touch {t.split('|')[0]}" for t in touched_files]
    times = {(w, c): [] for w in works for c in checkouts}
    cpu = {(w, c): [] for w in works for c in checkouts}
    units = {(w, c): [] for w in works for c in checkouts}
    longest = {c: [] for c in checkouts}
    loads = []
    for _ in range(args.runs):
        for checkout, build in zip(checkouts, builds):
            subprocess.check_call(["cmake", "--build", build, "--target", "clean"], stdout=subprocess.DEVNULL)
            for work, touched in zip(works, (None, *touched_files)):
                if touched:
                    existing(checkout, touched).touch()
                loads.append(load())
                wall, used, compiled = build_seconds(build, args.cores)
                units[work, checkout].append(compiled)
                times[work, checkout].append(wall)
                cpu[work, checkout].append(used)
                if not touched:
                    longest[checkout].append(longest_unit(build))
    print(f"seconds, median of {args.runs} interleaved runs, `cmake --build -j2` pinned to cores {args.cores};"
          f" load average during the runs {min(loads):.1f}-{max(loads):.1f} on {os.cpu_count()} cores")
    header = f"{'work':<46}" + "".join(f" {c.name[:14]:>14}" for c in checkouts)
    if len(checkouts) > 1:
        header += "".join(f" {c.name[:10] + '/ref':>14}" for c in checkouts[1:])
    for title, figures in (("wall seconds", times), ("CPU seconds (user+sys of the build's processes)", cpu),
                           ("units compiled", units)):
        print(title)
        print(header)
        for work in works:
            medians = [statistics.median(figures[work, c]) for c in checkouts]
            line = f"{work:<46}" + "".join(f" {m:>14.1f}" for m in medians)
            line += "".join(f" {m / medians[0]:>13.2f}x" for m in medians[1:])
            print(line + "   runs: " + "; ".join(" ".join(f"{t:.0f}" for t in figures[work, c]) for c in checkouts),
                  flush=True)
    for c in checkouts:
        print(f"longest unit of {c.name}'s clean builds: " +
              "; ".join(f"{seconds:.0f} s {name}" for seconds, name in longest[c]))


if __name__ == "__main__":
    main()
