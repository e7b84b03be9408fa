"""Build times on two pinned cores: a clean build, then a rebuild after touching each of the
headers most units reach and one source each of the library and the tests, and the developer's
loop: touch a header, then run one registered test (pytest's build check rebuilds); with
--sanitize, the clean build of the sanitizer build (build-sanitize/, as `scripts/setup
--sanitize` configures it) alone. Each checkout given is configured into its own build folder
once, as its set-up does; the checkouts' runs are interleaved so that the machine's drift hits
all alike, and the first checkout is the reference of the ratios. Each build gives its wall
seconds, its CPU seconds (user and system, which the machine's other load disturbs less) and
the units it compiles; each clean build also gives its longest unit (from Ninja's log), the one
that may keep a core busy alone at the end.

Beside each build that compiles units of the binding, its floor: pybind11's part, which no
change to our code removes. That is, on the same cores, a minimal binding unit (a class and a
function) compiled with the flags and precompiled header of each binding unit that the build
compiled, the clean build's precompiled binding headers besides, and for a loop row the test's
run with nothing to build. The ratio ours/floor is given per run, as median and range.

Usage: bench/build.py [--runs N] [--cores 0,1] [--sanitize | --loop-only] CHECKOUT [CHECKOUT ...]
       (a checkout is a fresh clone with .venv linked to the shared virtual environment)"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import resource
import shlex
import statistics
import subprocess
import tempfile
import time

# The headers most units reach, then one source each of the library, of a test folder and of the
# tests that use the binding; "a|b" names a file that an older layout keeps at b.
TOUCHED = ("core/include/core/Array.hpp", "core/include/core/Node.hpp", "array_support/arraybridge.hpp",
           "core/src/tree/Node.cpp|core/src/Node.cpp", "tests/node/edit_tests.cpp",
           "tests/array_access/accessor_tests.cpp")


# The loop rows: a touched header, then one registered test.
LOOP_TOUCHED = ("core/include/core/Array.hpp", "core/include/core/Node.hpp")
ONE_TEST = "python/suite/calls.py::tests::array::factory::zeros_c_order_float"

# What a binding unit cannot do without: a module, a class with a method, a function.
MINIMAL_BINDING_UNIT = """#include <pybind11/pybind11.h>
struct FloorItem { int value = 0; };
PYBIND11_MODULE(floor_unit, m) {
    pybind11::class_<FloorItem>(m, "FloorItem")
        .def(pybind11::init<>())
        .def("get", [](const FloorItem& i) { return i.value; });
    m.def("twice", [](int x) { return 2 * x; });
}
"""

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


def timed(build, work):
    """Wall and CPU seconds of work() (the CPU seconds, which the machine's other load disturbs
    less than the wall's), and the objects it compiled, named as Ninja names them."""
    before = objects(build)
    t0, c0 = time.perf_counter(), cpu_seconds()
    work()
    wall, used = time.perf_counter() - t0, cpu_seconds() - c0
    compiled = [str(p.relative_to(build)) for p, t in objects(build).items() if before.get(p) != t]
    return wall, used, compiled


def build_all(build, cores):
    subprocess.check_call(["taskset", "-c", cores, "cmake", "--build", build, "-j2"], stdout=subprocess.DEVNULL)


def one_test(checkout, build, cores):
    """One registered test run by pytest, whose build check first rebuilds what changed."""
    env = {k: v for k, v in os.environ.items() if k != "TESTS_BUILD_CHECKED"}
    env["TESTS_BUILD_DIR"] = str(build)
    subprocess.check_call(["taskset", "-c", cores, checkout / ".venv" / "bin" / "python", "-m", "pytest", ONE_TEST,
                           "-q", "-p", "no:cacheprovider"], cwd=checkout, env=env, stdout=subprocess.DEVNULL)


def binding_steps(build, outputs):
    """Of Ninja's outputs, the precompiled binding headers and the units that take one, each as
    its command."""
    headers, units = [], []
    for output in outputs:
        command = subprocess.check_output(["ninja", "-C", build, "-t", "commands", output], text=True).splitlines()[-1]
        if output.endswith(".gch"):
            if "pybind11" in (build / output).with_suffix("").read_text():
                headers.append(command)
        elif (pch := re.search(r"-include (\S*cmake_pch\.hxx)", command)) and "pybind11" in pathlib.Path(
                pch.group(1)).read_text():
            units.append(command)
    return headers, units


def floor_seconds(build, outputs, cores):
    """Wall seconds of pybind11's part of the compiled outputs (see the description), two steps
    at a time on the cores, the precompiled headers before the units; 0 when none binds."""
    headers, units = binding_steps(build, outputs)
    with tempfile.TemporaryDirectory() as scratch:
        source = pathlib.Path(scratch) / "floor_unit.cpp"
        source.write_text(MINIMAL_BINDING_UNIT)

        def run(numbered):
            k, command = numbered
            command = re.sub(r" -MD -MT \S+ -MF \S+", "", command)
            command = re.sub(r" -o \S+", f" -o {scratch}/{k}.out", command)
            if k >= len(headers):
                command = re.sub(r" -c \S+", f" -c {source}", command)
            subprocess.check_call(["taskset", "-c", cores, *shlex.split(command)], cwd=build)

        t0 = time.perf_counter()
        steps = list(enumerate(headers + units))
        for part in (steps[:len(headers)], steps[len(headers):]):
            with concurrent.futures.ThreadPoolExecutor(2) as pool:
                list(pool.map(run, part))
        return time.perf_counter() - t0 if steps else 0.0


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


def spread(values, digits=1):
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--sanitize", action="store_true", help="the sanitizer build's clean build alone")
    parser.add_argument("--loop-only", action="store_true", help="the clean build and the loop rows alone")
    parser.add_argument("checkouts", nargs="+", type=pathlib.Path)
    args = parser.parse_args()
    checkouts = [c.resolve() for c in args.checkouts]
    builds = [configure(c, args.sanitize) for c in checkouts]
    # (row, file touched before it, whether one test runs after it)
    rows = [("sanitizer clean build" if args.sanitize else "clean build", None, False)]
    if not args.sanitize:
        if not args.loop_only:
            rows += [(f"touch {t.split('|')[0]}", t, False) for t in TOUCHED]
        rows += [(f"touch {t}, then one test", t, True) for t in LOOP_TOUCHED]
    works = [row[0] for row in rows]
    times, cpu, units, floors = ({(w, c): [] for w in works for c in checkouts} for _ in range(4))
    longest = {c: [] for c in checkouts}
    loads = []
    for _ in range(args.runs):
        for checkout, folder in zip(checkouts, builds):
            subprocess.check_call(["cmake", "--build", folder, "--target", "clean"], stdout=subprocess.DEVNULL)
            for work, touched, with_test in rows:
                if touched:
                    existing(checkout, touched).touch()
                loads.append(load())
                if with_test:
                    wall, used, compiled = timed(folder, lambda: one_test(checkout, folder, args.cores))
                else:
                    wall, used, compiled = timed(folder, lambda: build_all(folder, args.cores))
                units[work, checkout].append(len(compiled))
                times[work, checkout].append(wall)
                cpu[work, checkout].append(used)
                if not touched:
                    longest[checkout].append(longest_unit(folder))
                floor = floor_seconds(folder, compiled, args.cores)
                if with_test and floor:
                    t0 = time.perf_counter()
                    one_test(checkout, folder, args.cores)
                    floor += time.perf_counter() - t0
                floors[work, checkout].append(floor)
                loads.append(load())
    print(f"seconds, median of {args.runs} interleaved runs, `cmake --build -j2` pinned to cores {args.cores};"
          f" load average during the runs {min(loads):.1f}-{max(loads):.1f} on {os.cpu_count()} cores")
    header = f"{'work':<56}" + "".join(f" {c.name[:14]:>14}" for c in checkouts)
    if len(checkouts) > 1:
        header += "".join(f" {c.name[:10] + '/ref':>14}" for c in checkouts[1:])
    for title, figures in (("wall seconds", times), ("CPU seconds (user+sys of the build's processes)", cpu),
                           ("units compiled", units)):
        print(title)
        print(header)
        for work in works:
            medians = [statistics.median(figures[work, c]) for c in checkouts]
            line = f"{work:<56}" + "".join(f" {m:>14.1f}" for m in medians)
            line += "".join(f" {m / medians[0]:>13.2f}x" for m in medians[1:])
            print(line + "   runs: " + "; ".join(" ".join(f"{t:.0f}" for t in figures[work, c]) for c in checkouts),
                  flush=True)
    print("wall seconds against pybind11's floor: ours, floor, ratio (median and range over the runs)")
    for c in checkouts:
        for work in works:
            if all(floors[work, c]):
                ratios = [t / f for t, f in zip(times[work, c], floors[work, c])]
                print(f"{c.name[:14]:<14} {work:<56} {spread(times[work, c])}  {spread(floors[work, c])}"
                      f"  {spread(ratios, 2)}x")
    for c in checkouts:
        print(f"longest unit of {c.name}'s clean builds: " +
              "; ".join(f"{seconds:.0f} s {name}" for seconds, name in longest[c]))


if __name__ == "__main__":
    main()
