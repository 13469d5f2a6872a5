"""Starting, looking at and driving the real Quorvel.exe under Wine, for the
end-to-end test, the drop benchmark and `make run`.

Expects what tests/wine/with-wine.sh sets up: WINEPREFIX and the Japanese
locale in the environment, a running X server in DISPLAY. Every Wine program
runs through as-user.sh, and every wait here is bounded.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(ROOT, "build", "win32")
# QUORVEL_EXE runs the tests or the benchmark against another build.
QUORVEL = os.environ.get("QUORVEL_EXE", os.path.join(BUILD, "Quorvel.exe"))
PROBE = os.path.join(BUILD, "quorvel_probe.exe")
AS_USER = os.path.join(HERE, "as-user.sh")
DROP = os.path.join(HERE, "xdnd_drop.py")


class WineFailure(Exception):
    pass


def wine_command(exe, *args):
    return [AS_USER, "wine", exe] + list(args)


def windows_path(path):
    """The path as Wine's drive Z: shows a Unix path to the program."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def visible_quorvel_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvel$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    return [int(line) for line in found.stdout.split()]


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise WineFailure("gave up after %g s waiting for %s" % (timeout, what))
        time.sleep(0.1)


class Quorvel:
    """One running Quorvel.exe, started the way a user starts it: by itself,
    with no arguments, from its own folder."""

    def __init__(self, timeout=30, message_trace=None):
        """message_trace: a file for Wine's trace of the window messages
        (WINEDEBUG=+msg) instead of its usual messages."""
        if visible_quorvel_windows():
            raise WineFailure("another Quorvel window is already open on %s" % os.environ.get("DISPLAY"))
        environment = dict(os.environ)
        if message_trace:
            environment["WINEDEBUG"] = "+msg"
        # Wine's own messages, wanted only when looking into a failure.
        with open(message_trace or os.environ.get("QUORVEL_WINE_LOG", os.devnull), "ab") as wine_log:
            self.process = subprocess.Popen(wine_command(QUORVEL), cwd=BUILD, stdout=subprocess.DEVNULL,
                                            stderr=wine_log, env=environment)
        try:
            windows = wait_until(visible_quorvel_windows, timeout, "Quorvel's window")
        except WineFailure:
            self.kill()  # a start given up on leaves nothing running
            raise
        if len(windows) != 1:
            raise WineFailure("expected one Quorvel window, found %d" % len(windows))
        self.window = windows[0]

    def probe(self, *args, timeout=30):
        done = subprocess.run(wine_command(PROBE, *args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
        if done.returncode != 0:
            raise WineFailure("quorvel_probe %s failed (%d): %s" % (" ".join(args), done.returncode,
                                                                    done.stderr.decode(errors="replace")))
        return done.stdout

    def text(self):
        """The log pane's text, as code page 932 bytes."""
        return self.probe("text")

    def state(self):
        """The probe's "key=value" lines as a dict of strings."""
        lines = self.probe("state").decode("ascii").splitlines()
        return dict(line.split("=", 1) for line in lines)

    def drop(self, paths, timeout=60):
        """Drops the files in one drop; returns the seconds from the drop to
        the end of its handling."""
        done = subprocess.run([sys.executable, DROP, "--timeout", str(timeout), str(self.window)] + list(paths),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout + 30)
        if done.returncode != 0:
            raise WineFailure("the drop failed: " + done.stderr.decode(errors="replace"))
        return float(done.stdout.decode().strip().split("=", 1)[1])

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", "--sync", str(self.window), str(width), str(height)],
                       check=True, timeout=10)

    def screenshot(self, path):
        subprocess.run(["import", "-window", str(self.window), path], check=True, timeout=30)

    def wait_for_exit(self, timeout=30):
        """The program's exit code once it has ended by itself."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise WineFailure("Quorvel did not end within %g s" % timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def close(self):
        """Ends the program through File > Exit, if it still runs."""
        if self.process.poll() is None:
            try:
                self.probe("exit")
                self.wait_for_exit()
            except (WineFailure, subprocess.TimeoutExpired):
                self.kill()
