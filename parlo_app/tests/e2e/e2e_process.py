"""Waiting for and ending the processes an end-to-end test starts, always under a deadline."""

import os
import re
import select
import subprocess
import time

# Every single wait ends after this many seconds; generous, the machines are shared.
TIMEOUT = float(os.environ.get("PARLO_E2E_TIMEOUT", "30"))


class Deadline:
    def __init__(self, seconds=TIMEOUT):
        self.end = time.monotonic() + seconds

    def remaining(self):
        return max(0.0, self.end - time.monotonic())

    def expired(self):
        return time.monotonic() >= self.end


def poll_until(condition, what, timeout=TIMEOUT, interval=0.05):
    """Polls condition() until it returns a true value; for files and the database only."""
    deadline = Deadline(timeout)
    while True:
        value = condition()
        if value:
            return value
        if deadline.expired():
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run_tool(args, env, timeout=TIMEOUT, input_text=None, check=True):
    """Runs a short-lived tool and returns its stdout."""
    try:
        result = subprocess.run(args, env=env, input=input_text, capture_output=True, text=True,
                                timeout=timeout)
    except subprocess.TimeoutExpired as error:
        raise AssertionError(f"{' '.join(args)} did not finish within {timeout:.0f} s") from error
    if check and result.returncode != 0:
        raise AssertionError(
            f"{' '.join(args)} failed with status {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def stop_process(process, grace=5.0):
    """Ends one process this suite started: SIGTERM, then SIGKILL after the grace period."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(grace)
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


class OutputWatch:
    """Reads a child's stdout as it arrives and waits for text in it."""

    def __init__(self, process):
        self.process = process
        self.text = ""

    def read_more(self, deadline):
        """Waits for more output until the deadline; False when none came in time."""
        fd = self.process.stdout.fileno()
        ready, _, _ = select.select([fd], [], [], deadline.remaining())
        if not ready:
            return False
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError(f"{self.process.args[0]} ended (status {self.process.wait()})")
        self.text += chunk.decode("utf-8", "replace")
        return True

    def wait_for(self, pattern, what, timeout=TIMEOUT, start=0):
        """Returns the first match of the regex at or after offset `start`."""
        regex = re.compile(pattern)
        deadline = Deadline(timeout)
        while True:
            match = regex.search(self.text, start)
            if match:
                return match
            try:
                more = self.read_more(deadline)
            except AssertionError as ended:
                raise AssertionError(f"{what}: {ended}; saw: {self.text[-2000:]!r}") from None
            if not more:
                raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}; "
                                     f"saw: {self.text[-2000:]!r}")
