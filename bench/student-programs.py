#!/usr/bin/env python3
"""The five student programs of bench/student-programs/ beside their references, in one run.

Each program is run as a student runs it: the sample course VX1 at lecture 3, the definitions
typed into the terminal listener (varnix-cli) with the taught operators, then the timed
expression. Beside it, in turn and in fresh processes: the same program in CPython 3, in plain
ECL loaded from source (bytecode) and in ECL compiled with compile-file (native code).

What is timed is the evaluation alone, as the output pipe shows it: from the echo of the timed
input (or a start mark) to the next prompt (or an end mark), so start-up and course load are left
out. The listener runs the timed expression twice: at once after the definitions (still bytecode,
their native code being compiled in the background) and again after a pause (VX_BENCH_PAUSE
seconds, 3 by default); the second run is the one set against the references. Rounds are interleaved (every runner once per round), five rounds by default; each figure is
the median with its min and max, and each ratio is the median of the ratios of the rounds.

  bench/student-programs.py [BUILD-FOLDER] [ROUNDS] [PROGRAM ...]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROGRAMS_DIR = os.path.join(HERE, "student-programs")
PROGRAMS = [
    ("fib", "fib 30"),
    ("quicksort", "quicksort of 10k numbers on lists"),
    ("list-sum", "build and sum a 100k-element list"),
    ("sends", "100k message sends (circle area)"),
    ("print", "print 1 million lines (terminal)"),
]
START = b"\x01START\n"
END = b"\x01END\n"
BIG_STACK = 1 << 30


def big_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (BIG_STACK, BIG_STACK))


class Timed:
    """One process run: seconds between the start mark and the end mark on its standard output,
    the text just before the end mark (the value) and the number of lines between the marks."""

    def __init__(self, command, start, end, stdin=b"", env=None, cwd=None, preexec=None):
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, cwd=cwd, preexec_fn=preexec)
        proc.stdin.write(stdin)
        proc.stdin.close()
        fd = proc.stdout.fileno()
        seen, began, finished, lines, tail = b"", None, None, 0, b""
        while True:
            chunk = os.read(fd, 1 << 20)
            now = time.perf_counter()
            if not chunk:
                break
            if began is None:
                seen += chunk
                at = seen.find(start)
                if at >= 0:
                    began = now
                    chunk = seen[at + len(start):]
                    seen = b""
                else:
                    continue
            if finished is None:
                window = tail + chunk
                at = window.find(end)
                if at >= 0:
                    finished = now
                    lines += window[:at].count(b"\n") - tail.count(b"\n")
                    self.value = window[:at].rstrip(b"\n").rsplit(b"\n", 1)[-1].decode(errors="replace")
                else:
                    lines += chunk.count(b"\n")
                tail = window[-4096:]
        err = proc.stderr.read().decode(errors="replace")
        proc.wait()
        if began is None or finished is None:
            raise RuntimeError("%s: no timed output (status %d)\n%s" % (command[0], proc.returncode, err[-2000:]))
        self.seconds = finished - began
        self.lines = lines


class ListenerSession:
    """The program typed into the terminal listener: the definitions, the timed expression at once
    (its definitions still in bytecode, being compiled in the background), then, after a pause a
    student would make anyway, the same expression again. Seconds of both, from the echo of the
    input to the next prompt."""

    def __init__(self, command, env, definitions, timed, pause):
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env)
        self.buffer, self.fd, self.lines = b"", proc.stdout.fileno(), 0
        proc.stdin.write(b"\n".join(definitions + [timed]) + b"\n")
        proc.stdin.flush()
        self.first, self.value = self.measure(timed + b"\n")
        time.sleep(pause)
        again = timed + b" "  # echoed with its blank, so the second run is told from the first
        proc.stdin.write(again + b"\n")
        proc.stdin.close()
        self.seconds, value = self.measure(again + b"\n")
        proc.wait()
        if value != self.value:
            raise RuntimeError("the second run gave %r, the first %r" % (value, self.value))

    def read_until(self, mark):
        while True:
            at = self.buffer.find(mark)
            if at >= 0:
                now = time.perf_counter()
                before, self.buffer = self.buffer[:at], self.buffer[at + len(mark):]
                return now, before
            chunk = os.read(self.fd, 1 << 20)
            if not chunk:
                raise RuntimeError("the listener ended early: %r" % self.buffer[-2000:])
            self.lines += chunk.count(b"\n")
            # Only the tail can hold the start of a mark: a flood is not kept whole.
            self.buffer = (self.buffer + chunk)[-(1 << 16):] if len(self.buffer) > (1 << 20) else self.buffer + chunk

    def measure(self, echo):
        began, _ = self.read_until(echo)
        finished, output = self.read_until(b"\n> ")
        return finished - began, output.rstrip(b"\n").rsplit(b"\n", 1)[-1].decode(errors="replace")


def listener_runner(build, key, home, library_sources, pause):
    cli = os.path.join(build, "bin", "varnix-cli")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))

    def run(name):
        with open(os.path.join(PROGRAMS_DIR, name + ".vx"), "rb") as f:
            lines = [line for line in f.read().splitlines() if line.strip()]
        command = [cli, "--no-network", "--trust-library-key", key, "--course", "VX1", "--lecture", "3"]
        if name in ("sends", "print"):
            command += ["--development-libraries", "--library-sources", library_sources]
        return ListenerSession(command, env, lines[:-1], lines[-1], pause)
    return run


def python_runner(name):
    driver = ("import sys; sys.setrecursionlimit(1000000); exec(open(sys.argv[1]).read()); "
              "sys.stdout.write('\\x01START\\n'); sys.stdout.flush(); r = timed(); "
              "sys.stdout.write('%s\\n\\x01END\\n' % r); sys.stdout.flush()")
    return Timed(["python3", "-c", driver, os.path.join(PROGRAMS_DIR, name + ".py")], START, END,
                 preexec=big_stack)


def ecl_command(loaded):
    return ["ecl", "--norc", "--c-stack", str(BIG_STACK // 2), "--lisp-stack", str(1 << 27),
            "--frame-stack", str(1 << 20),
            "--load", loaded,
            "--eval", "(progn (write-string (format nil \"~aSTART~%\" (code-char 1))) (finish-output)"
                      " (let ((r (timed))) (format t \"~a~%~aEND~%\" r (code-char 1))) (finish-output) (ext:quit 0))"]


def ecl_bytecode_runner(name):
    return Timed(ecl_command(os.path.join(PROGRAMS_DIR, name + ".lisp")), START, END, preexec=big_stack)


def ecl_native_runner(compiled):
    def run(name):
        return Timed(ecl_command(compiled[name]), START, END, preexec=big_stack)
    return run


def compile_native(work, names):
    compiled = {}
    for name in names:
        source = os.path.join(work, name + ".lisp")
        shutil.copy(os.path.join(PROGRAMS_DIR, name + ".lisp"), source)
        subprocess.run(["ecl", "--norc", "--eval", "(progn (compile-file \"%s\") (ext:quit 0))" % source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        compiled[name] = os.path.join(work, name + ".fas")
    return compiled


def lay_out_sample(build, work):
    """The sample course as the program's local mirror in a private home; the demo key."""
    served = os.path.join(work, "served")
    subprocess.run(["bash", os.path.join(ROOT, "tools", "build-sample-tree.sh"), served, build],
                   check=True, stdout=subprocess.DEVNULL)
    home = os.path.join(work, "home")
    shutil.copytree(os.path.join(served, "varnix"), os.path.join(home, "data", "VX Varnix", "sync"))
    # The message sends need the course's classes (its shapes library, read in the course package)
    # and the print program an operator that writes a line: the course's library with those files
    # added, as a teacher's development library (compiled as the signed one is).
    sources = os.path.join(work, "library-sources")
    shutil.copytree(os.path.join(ROOT, "sample", "library-sources"), sources)
    with open(os.path.join(ROOT, "sample", "varnix", "courses", "2025", "VX1", "library", "shapes.lisp")) as f:
        shapes = f.read()
    with open(os.path.join(sources, "VX1", "50-shapes.lisp"), "w") as f:
        f.write('(in-package "VX1")\n' + shapes)
    for name in ("89-print-name.lisp", "90-print.lisp"):
        shutil.copy(os.path.join(PROGRAMS_DIR, name), os.path.join(sources, "VX1"))
    with open(os.path.join(ROOT, "sample", "keys", "DEMO-ONLY-library.pub")) as f:
        key = f.read().strip()
    return home, key, sources


def spread(values, scale=1000.0):
    v = sorted(values)
    return "%8.1f (%.1f-%.1f)" % (statistics.median(v) * scale, v[0] * scale, v[-1] * scale)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    chosen = sys.argv[3:] or [name for name, _ in PROGRAMS]
    work = tempfile.mkdtemp(prefix="vx-student-programs-")
    try:
        home, key, sources = lay_out_sample(build, work)
        compiled = compile_native(work, chosen)
        pause = float(os.environ.get("VX_BENCH_PAUSE", "3"))
        runners = [("ours", listener_runner(build, key, home, sources, pause)), ("cpython", python_runner),
                   ("ecl-bytecode", ecl_bytecode_runner), ("ecl-native", ecl_native_runner(compiled))]
        times = {(n, r): [] for n in chosen for r, _ in runners}
        first_runs = {n: [] for n in chosen}
        values = {}
        for _ in range(rounds):
            for name in chosen:
                for runner, run in runners:
                    result = run(name)
                    times[(name, runner)].append(result.seconds)
                    if runner == "ours":
                        first_runs[name].append(result.first)
                    # The listener prints the flood twice (its two runs): its lines are not compared.
                    if not (name == "print" and runner == "ours"):
                        values.setdefault(name, {})[runner] = result.lines if name == "print" else result.value
        print("student programs: the evaluation alone, ms, median (min-max) of %d interleaved rounds" % rounds)
        print("  %-36s %-22s %-22s %-22s %-22s %-22s %s" % ("program", "ours, first run", "ours, again",
                                                            "CPython 3", "ECL bytecode", "ECL native",
                                                            "ours again/CPython"))
        for name, title in PROGRAMS:
            if name not in chosen:
                continue
            cells = [spread(first_runs[name])] + [spread(times[(name, r)]) for r, _ in runners]
            ratios = [a / b for a, b in zip(times[(name, "ours")], times[(name, "cpython")])]
            print("  %-36s %-22s %-22s %-22s %-22s %-22s %5.2fx" % (title, *cells, statistics.median(ratios)))
        for name in chosen:
            if len(set(values[name].values())) != 1:
                print("  warning: %s gave different results: %s" % (name, values[name]))
        if "print" in chosen:
            lines_per_s = {r: 1e6 / statistics.median(times[("print", r)]) for r, _ in runners}
            print("  terminal flood: ours %.0f lines/s, CPython print %.0f lines/s (target: ours at or below 2x)"
                  % (lines_per_s["ours"], lines_per_s["cpython"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
