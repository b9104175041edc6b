"""Runs the real Parlo program in a private desktop session for end-to-end tests.

The suite owns one X display with a window manager (x_display.Display). Each test gets a
`ParloDesktop`: a fresh home folder, its own D-Bus session (with or without an unlocked
gnome-keyring Secret Service), the devserver on a free port, and Parlo started against them.
Every wait watches an event (a window appearing, an X event, a line of output) under a
deadline; only the database and files are polled, briefly.
"""

import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import urllib.request
import uuid

from e2e_process import TIMEOUT, Deadline, OutputWatch, poll_until, run_tool, stop_process
from qt_settings_file import read_qt_ini, write_qt_ini
from x_display import Display, WindowEvents, xwd_pixel, xwd_to_png

REPOSITORY_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

# The tools the suite drives, with the Debian package that ships each.
REQUIRED_TOOLS = {
    "Xvfb": "xvfb",
    "openbox": "openbox",
    "xdotool": "xdotool",
    "xprop": "x11-utils",
    "xev": "x11-utils",
    "xwd": "x11-apps",
    "dbus-daemon": "dbus-daemon",
    "gdbus": "libglib2.0-bin",
    "gnome-keyring-daemon": "gnome-keyring",
    "secret-tool": "libsecret-tools",
    "xclip": "xclip",
    "sqlite3": "sqlite3",
}

# Where the program keeps things, relative to the fresh home folder of a test.
CONFIG_FILE = ".config/Parlo/Parlo.conf"
DATABASE_FILE = "Documents/app_db_v1.sqlite"
RECORDINGS_FOLDER = ".local/share/Parlo/Parlo/recording_file_store/recordings"

SETTINGS_KEY = "parlo_app_settings_v1.app_settings"
SESSION_KEY = "parlo_app_credentials_v1.parlo_auth_session"
KEYRING_SERVICE = "Parlo"  # the application name

# The DPI the program is pinned to, and its rule from page pixels to window pixels.
PINNED_DPI = 96
WINDOW_DPI_DIVISOR = 110.0

# The window header: 36 px high inside 4 px margins, 32 px buttons with 2 px between them,
# from the right: close, minimise, settings. The page header below it is 48 px high and has its
# back control 10 px from the left.
HEADER_MARGIN = 4
HEADER_BAR_HEIGHT = 36 + 2 * HEADER_MARGIN
HEADER_BUTTON = 32
HEADER_SPACING = 2
PAGE_HEADER_HEIGHT = 48
PAGE_HEADER_PADDING = 10


class EnvironmentProblem(RuntimeError):
    """The machine lacks something the suite needs."""


def check_environment():
    """Raises EnvironmentProblem naming every missing tool or setting."""
    problems = []
    missing = {tool: package for tool, package in REQUIRED_TOOLS.items() if not shutil.which(tool)}
    if missing:
        problems.append(
            "missing tools: "
            + ", ".join(f"{tool} (Debian package {package})" for tool, package in missing.items())
        )
    for variable in ("PARLO_PROGRAM", "PARLO_DEVSERVER"):
        path = os.environ.get(variable)
        if not path:
            problems.append(f"{variable} is not set (path of the built program)")
            continue
        # A relative path may be meant from here or from the repository root.
        found = next((candidate for candidate in (os.path.abspath(path),
                                                   os.path.join(REPOSITORY_ROOT, path))
                      if os.access(candidate, os.X_OK)), None)
        if found:
            os.environ[variable] = found
        else:
            problems.append(f"{variable}={path} is not an executable file")
    if problems:
        raise EnvironmentProblem("; ".join(problems))


def window_pixels(logical_width, logical_height, dpi=PINNED_DPI):
    """The window size in pixels for a page size, by the program's rule (DPI / 110, truncated)."""
    ratio = dpi / WINDOW_DPI_DIVISOR
    return int(logical_width * ratio), int(logical_height * ratio)


def header_button_centre(window_width, index_from_right):
    """Centre of a window header button: 0 is close, 1 minimise, 2 settings."""
    right = window_width - HEADER_MARGIN - index_from_right * (HEADER_BUTTON + HEADER_SPACING)
    return right - HEADER_BUTTON // 2, HEADER_MARGIN + HEADER_BUTTON // 2


def page_back_centre():
    """Centre of the back control in the page header under the window header."""
    return (PAGE_HEADER_PADDING + HEADER_BUTTON // 2,
            HEADER_BAR_HEIGHT + PAGE_HEADER_HEIGHT // 2)


def settings_record(**changes):
    """A stored settings record: the defaults, with `changes` applied."""
    record = {
        "theme_mode": "system",
        "locale": "system",
        "home_page_type": "expanded",
        "auto_paste_type": "cursor",
        "language_mode": "german",
        "floating": False,
        "translucent": True,
        "input_device_id": None,
        "enable_post_processing": True,
        "accepted_app_terms": True,
    }
    record.update(changes)
    return json.dumps(record, separators=(",", ":"))


class SignedUpUser:
    def __init__(self, session_json, token):
        self.session_json = session_json  # as the program stores it
        self.token = token


class ParloRun:
    """One started Parlo process; its output goes to files in the test folder."""

    def __init__(self, process, stdout_path, stderr_path):
        self.process = process
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        text = ""
        for path in (self.stdout_path, self.stderr_path):
            with open(path, encoding="utf-8", errors="replace") as file:
                text += file.read()
        return text

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"Parlo (pid {self.pid}) still runs after {timeout:.0f} s; "
                                 f"output:\n{self.output()[-4000:]}") from None

    def leftover_processes(self):
        """Processes still in the program's process group (it leads its own)."""
        left = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as file:
                    fields = file.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == self.pid and fields[0] != "Z":
                left.append(int(entry))
        return left


class ParloDesktop:
    """A fresh home, D-Bus session, keyring and devserver for one test, and Parlo on top."""

    def __init__(self, display, keyring=True):
        self.display = display
        self.root = tempfile.mkdtemp(prefix="parlo-e2e-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(os.path.join(self.root, "xdg-config-dirs"))
        self.processes = []
        self.runs = []
        # Texts that must never appear in the program's output, by what they are.
        self.secrets = {}
        self.devserver_url = None
        self.request_log = None
        self.env = self._base_env()
        try:
            self._start_bus()
            if keyring:
                self._start_keyring()
        except BaseException:
            self.close()
            raise

    # -- environment --

    def _base_env(self):
        env = dict(self.display.env)
        for name in list(env):
            # Nothing of the caller's desktop, Qt or Parlo configuration leaks in.
            if name.startswith(("QT_", "XDG_", "DBUS_", "GNOME_KEYRING", "PARLO_", "PULSE_",
                                "WAYLAND_")):
                del env[name]
        pulse_config = os.path.join(self.root, "pulse-client.conf")
        with open(pulse_config, "w", encoding="utf-8") as file:
            file.write("autospawn = no\n")  # no sound server left behind by a test
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local/state"),
            "XDG_CONFIG_DIRS": os.path.join(self.root, "xdg-config-dirs"),
            "XDG_RUNTIME_DIR": self.runtime,
            "PULSE_CLIENTCONFIG": pulse_config,
            "QT_QPA_PLATFORM": "xcb",
            "QT_FONT_DPI": str(PINNED_DPI),
            "QT_SCALE_FACTOR": "1",
            "NO_AT_BRIDGE": "1",
        })
        return env

    def _start_bus(self):
        # No service folders: nothing starts on demand, so "no Secret Service" stays true.
        config = os.path.join(self.root, "session-bus.conf")
        with open(config, "w", encoding="utf-8") as file:
            file.write(f"""<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={self.root}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        bus = self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork",
                           "--print-address=1"], "dbus", stdout=subprocess.PIPE)
        address = OutputWatch(bus).wait_for(r"(\S+)\n", "the D-Bus session address").group(1)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_keyring(self):
        keyring = self._spawn(["gnome-keyring-daemon", "--foreground", "--unlock",
                               "--components=secrets"], "keyring", stdin=subprocess.PIPE)
        # A throw-away password creates and unlocks the login keyring of the fresh home.
        keyring.stdin.write(b"parlo-e2e-keyring")
        keyring.stdin.close()
        run_tool(["gdbus", "wait", "--session", "--timeout", str(int(TIMEOUT)),
                  "org.freedesktop.secrets"], self.env, timeout=TIMEOUT + 5)

    def _spawn(self, args, log_name, stdout=None, stdin=None, env=None):
        log = open(os.path.join(self.root, f"{log_name}.log"), "ab")
        process = subprocess.Popen(args, env=env or self.env, stdin=stdin,
                                   stdout=stdout or log, stderr=log)
        log.close()
        self.processes.append(process)
        return process

    def path(self, relative):
        return os.path.join(self.home, relative)

    # -- devserver --

    @staticmethod
    def devserver_options():
        """The options the built devserver offers (--request-log and --fault are optional)."""
        if not hasattr(ParloDesktop, "_devserver_help"):
            ParloDesktop._devserver_help = run_tool(
                [os.environ["PARLO_DEVSERVER"], "--help"], os.environ, check=False)
        return ParloDesktop._devserver_help

    @classmethod
    def devserver_has(cls, option):
        return re.search(rf"(^|\s){re.escape(option)}[\s=]", cls.devserver_options()) is not None

    def start_devserver(self, *extra_args):
        args = [os.environ["PARLO_DEVSERVER"], "--port", "0", *extra_args]
        if self.devserver_has("--request-log"):
            self.request_log = os.path.join(self.root, "requests.jsonl")
            args += ["--request-log", self.request_log]
        server = self._spawn(args, f"devserver-{len(self.processes)}", stdout=subprocess.PIPE)
        self.devserver_process = server
        self.devserver_url = OutputWatch(server).wait_for(
            r"(https?://\S+)\n", "the devserver's address").group(1).rstrip("/")
        return self.devserver_url

    def stop_devserver(self):
        stop_process(self.devserver_process)

    def requests(self):
        """The devserver's request log so far (requires --request-log)."""
        if not self.request_log or not os.path.exists(self.request_log):
            return []
        entries = []
        with open(self.request_log, encoding="utf-8") as file:
            for line in file:
                try:
                    entries.append(json.loads(line))
                except ValueError:
                    break  # the line being written
        return entries

    def wait_request(self, path, status):
        """Waits for a logged request to `path` answered with `status`."""
        try:
            return poll_until(
                lambda: next((r for r in self.requests()
                              if r.get("path") == path and r.get("status") == status), None),
                f"a request to {path} answered with {status}")
        except AssertionError as error:
            raise AssertionError(f"{error}; logged: {self.requests()}") from None

    def sign_up(self, name="Erika Muster"):
        """Creates an account over HTTP and returns it with the session as Parlo stores it."""
        email = f"e2e-{uuid.uuid4().hex[:12]}@example.org"
        password = "pw-" + uuid.uuid4().hex
        self.secrets["the password"] = password
        body = json.dumps({"email": email, "name": name, "password": password}).encode()
        request = urllib.request.Request(
            f"{self.devserver_url}/auth/v1/user/sign-up-email", data=body, method="POST",
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=TIMEOUT) as response:
            answer = json.load(response)
        self.secrets["the session token"] = answer["token"]
        # The fields and order of the stored session record, compact like the program's JSON.
        session = json.dumps({"id": answer["session_id"], "token": answer["token"],
                              "expires_at": answer["expires_at"]}, separators=(",", ":"))
        return SignedUpUser(session, answer["token"])

    # -- stores --

    def write_config(self, values):
        write_qt_ini(self.path(CONFIG_FILE), values)

    def read_config(self):
        return read_qt_ini(self.path(CONFIG_FILE))

    def keyring_lookup(self, key=SESSION_KEY):
        """The secret stored for `key` by the program, or None."""
        result = subprocess.run(["secret-tool", "lookup", "user", key, "server", KEYRING_SERVICE],
                                env=self.env, capture_output=True, text=True, timeout=TIMEOUT)
        return result.stdout if result.returncode == 0 and result.stdout else None

    def keyring_store(self, value, key=SESSION_KEY):
        """Stores a secret the way the program's keychain library does (text, not base64)."""
        run_tool(["secret-tool", "store", "--label", f"{KEYRING_SERVICE}: {key}", "user", key,
                  "server", KEYRING_SERVICE, "type", "plaintext"], self.env, input_text=value)

    def app_session_count(self):
        """Rows in app_sessions, or None while the database or its table does not exist."""
        path = self.path(DATABASE_FILE)
        if not os.path.exists(path):
            return None
        try:
            connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=TIMEOUT)
            try:
                return connection.execute("SELECT COUNT(*) FROM app_sessions").fetchone()[0]
            finally:
                connection.close()
        except sqlite3.OperationalError:
            return None  # created but not yet set up

    def wait_signed_in(self):
        """Waits until the signed-in app is built: its app session row and a clean recordings
        folder exist. Returns the number of app sessions."""
        folder = self.path(RECORDINGS_FOLDER)

        def ready():
            count = self.app_session_count()
            if count and os.path.isdir(folder) and not os.listdir(folder):
                return count
            return None

        return poll_until(ready, "the signed-in app (app session row, empty recordings folder)")

    # -- program --

    def start_parlo(self, backend_url=None, extra_env=None):
        env = dict(self.env)
        env["PARLO_BACKEND_URL"] = backend_url or self.devserver_url or closed_port_url()
        env.update(extra_env or {})
        index = len(self.runs)
        stdout_path = os.path.join(self.root, f"parlo-{index}.out")
        stderr_path = os.path.join(self.root, f"parlo-{index}.err")
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            process = subprocess.Popen([os.environ["PARLO_PROGRAM"]], env=env, stdout=out,
                                       stderr=err, stdin=subprocess.DEVNULL,
                                       start_new_session=True)
        run = ParloRun(process, stdout_path, stderr_path)
        self.runs.append(run)
        return run

    def find_window(self, run, timeout=TIMEOUT):
        """The program's visible top-level window, waiting for it to map."""
        try:
            result = subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(run.pid)],
                env=self.env, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            status = run.process.poll()
            raise AssertionError(
                f"no visible Parlo window within {timeout:.0f} s (process "
                f"{'running' if status is None else f'ended with {status}'}); output:\n"
                f"{run.output()[-4000:]}") from None
        windows = [int(line) for line in result.stdout.split()]
        named = [w for w in windows if self.window_name(w) == "Parlo"]
        if len(named) != 1:
            raise AssertionError(f"expected one visible window named Parlo, found {windows}")
        return named[0]

    def window_name(self, window):
        return run_tool(["xdotool", "getwindowname", str(window)], self.env, check=False).strip()

    def window_size(self, window):
        shell = run_tool(["xdotool", "getwindowgeometry", "--shell", str(window)], self.env)
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def watch_window(self, window):
        """Starts following the window's X events; see WindowEvents."""
        return WindowEvents(self.env, window)

    def wait_window_size(self, window, size, timeout=TIMEOUT):
        """Waits for the window to have `size`; returns its size then, or at the deadline."""
        with self.watch_window(window) as events:
            try:
                events.wait_until(lambda: self.window_size(window) == size,
                                  f"window size {size}", timeout)
            except AssertionError:
                pass  # the caller's assertion reports the size the window has
            return self.window_size(window)

    def window_property(self, window, name):
        return run_tool(["xprop", "-id", str(window), name], self.env).strip()

    def click(self, window, x, y):
        run_tool(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
                 self.env)

    def move_pointer(self, window, x, y):
        run_tool(["xdotool", "mousemove", "--window", str(window), str(x), str(y)], self.env)

    def park_pointer(self):
        """Moves the pointer to the far corner of the screen, away from every window (and
        its tooltips)."""
        run_tool(["xdotool", "mousemove", "1279", "799"], self.env)

    def press_key(self, window, key):
        run_tool(["xdotool", "key", "--window", str(window), key], self.env)

    def window_dump(self, window):
        return subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env,
                              capture_output=True, timeout=TIMEOUT, check=True).stdout

    def wait_pixel(self, window, x, y, condition, what, timeout=TIMEOUT):
        """Waits until the colour at (x, y) of the window satisfies `condition`; returns it."""
        return poll_until(lambda: (lambda c: c if condition(c) else None)(
            xwd_pixel(self.window_dump(window), x, y)), what, timeout)

    def clipboard(self):
        """The text of the X clipboard (CLIPBOARD selection), or None when nobody owns it."""
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                                capture_output=True, text=True, timeout=TIMEOUT)
        return result.stdout if result.returncode == 0 else None

    def recordings(self):
        """The rows of the recordings table as (id, generated text, edited text), oldest
        first; read with the sqlite3 tool like any other program would."""
        path = self.path(DATABASE_FILE)
        output = run_tool(["sqlite3", "-readonly", "-json", path,
                           "SELECT id, generated_text, edited_text FROM recordings "
                           "ORDER BY created_at, rowid"], self.env)
        return [(row["id"], row["generated_text"], row["edited_text"])
                for row in json.loads(output or "[]")]

    def screenshot(self, window, png_path):
        """Saves the window's content as PNG once two consecutive dumps are the same."""
        previous = None
        deadline = Deadline()
        while True:
            dump = subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env,
                                  capture_output=True, timeout=TIMEOUT, check=True).stdout
            if dump == previous or deadline.expired():
                break
            previous = dump
        os.makedirs(os.path.dirname(png_path), exist_ok=True)
        with open(png_path, "wb") as file:
            file.write(xwd_to_png(dump))
        return png_path

    # -- teardown --

    def close(self):
        """Stops everything this session started and checks the program's output."""
        for run in self.runs:
            if run.process.poll() is None:
                # The group holds the program and anything it started; not yet reaped, its id
                # is still this program's.
                os.killpg(run.pid, signal.SIGTERM)
                try:
                    run.process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(run.pid, signal.SIGKILL)
                    run.process.wait(5)
        for process in reversed(self.processes):
            stop_process(process)
        leaks = []
        for index, run in enumerate(self.runs):
            output = run.output()
            leaks += [f"Parlo run {index} printed {what}" for what, secret in self.secrets.items()
                      if secret in output]
        if os.environ.get("PARLO_E2E_KEEP"):
            print(f"\nkept {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        if leaks:
            raise AssertionError("; ".join(leaks))


def closed_port_url():
    """An address on loopback where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}"


class SuiteDisplay:
    """The X display, with its window manager, that the tests of one module share. A module
    sets `setUpModule = suite.set_up` and `tearDownModule = suite.tear_down`; `tools` maps the
    further tools it needs to their Debian packages, `check` returns further problems."""

    def __init__(self, tools=None, check=None):
        self.tools = tools or {}
        self.check = check
        self.display = None
        self.folder = None

    def set_up(self):
        check_environment()
        problems = [f"missing tool {tool} (Debian package {package})"
                    for tool, package in self.tools.items() if not shutil.which(tool)]
        if not problems and self.check:
            problems = self.check()
        if problems:
            raise EnvironmentProblem("; ".join(problems))
        self.folder = tempfile.mkdtemp(prefix="parlo-e2e-display-")
        self.display = Display(self.folder)

    def tear_down(self):
        if self.display:
            self.display.close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def pulse_env():
    """What lets the program in its fresh home reach the test environment's sound server, which
    has the virtual microphone."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    socket_path = os.path.join(runtime, "pulse", "native")
    if not runtime or not os.path.exists(socket_path):
        raise EnvironmentProblem("no PulseAudio server with the virtual microphone "
                                 f"({socket_path or 'XDG_RUNTIME_DIR unset'}); run inside "
                                 "scripts/with-test-env")
    sources = run_tool(["pactl", "list", "short", "sources"], os.environ)
    if "virtual_mic" not in sources:
        raise EnvironmentProblem("the PulseAudio source virtual_mic is missing")
    env = {"PULSE_SERVER": f"unix:{socket_path}"}
    cookie = os.path.join(os.path.expanduser("~"), ".config", "pulse", "cookie")
    if os.path.exists(cookie):
        env["PULSE_COOKIE"] = cookie
    return env
