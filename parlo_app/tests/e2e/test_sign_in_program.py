"""End-to-end tests of signing in and out: the terms, account creation, e-mail sign-in with its
errors and the password-reset modal, single sign-on through the devserver's sign-in page with a
scripted browser, the feedback page and sign-out. The program runs on an X display with a window
manager, a real Secret Service and the devserver; input is typed and clicked with XTest.

Needs what test_parlo_program needs. PARLO_E2E_SCREENSHOTS saves screenshots of the pages.
"""

import json
import os
import socket
import stat
import sys
import tempfile
import urllib.parse
import urllib.request
import uuid
import unittest

import parlo_e2e as e2e
from e2e_process import TIMEOUT, poll_until, run_tool
from x_display import xwd_pixel


SIZE = e2e.window_pixels(450, 600)  # the signed-out window and the expanded home page

# The bottom of the overview: 32 below the last button, 36 px buttons 8 apart, and a divider
# (8, 1, 8) between single sign-on and the e-mail button.
BOTTOM_GAP = 32
BUTTON = 36
ROW = 8
LAST_BUTTON_Y = SIZE[1] - BOTTOM_GAP - BUTTON // 2            # "Akzeptieren", "Neues Konto"
EMAIL_BUTTON_Y = LAST_BUTTON_Y - BUTTON - ROW                  # "Mit Email anmelden"
SSO_BUTTON_Y = EMAIL_BUTTON_Y - BUTTON - ROW - 1 - ROW         # "Mit KORVEL-SSO anmelden"
# The account button ends 2 px left of the settings button.
# Below the window header (44) and the page header (48), 16 of space, then per field its
# section header (24 with its spacing) and the 40 px field, 12 apart: the password field of the
# sign-in page is the second.
PASSWORD_FIELD_Y = 243
# The account page with one-line values: two cards of two rows under their section headers,
# then "Abmelden".
SIGN_OUT_Y = 465
# Right of the logo and name (at most 100 px) the header's first control is the feedback button.
BRAND_END = 100
HEADER_Y = e2e.HEADER_MARGIN + e2e.HEADER_BUTTON // 2
ACCOUNT_BUTTON = (SIZE[0] - e2e.HEADER_MARGIN - 3 * (e2e.HEADER_BUTTON + e2e.HEADER_SPACING)
                  - 24, e2e.HEADER_MARGIN + e2e.HEADER_BUTTON // 2)

CONTROL_KEY = "e2e-control-" + uuid.uuid4().hex
SIGN_UP = "/auth/v1/user/sign-up-email"
SIGN_IN = "/auth/v1/user/sign-in-email"
RESET = "/auth/v1/user/request-password-reset"
FEEDBACK = "/main/v1/submit_feedback"

# Handed to the program as its web browser (an xdg-open found first on PATH): logs each
# address; from the Nth call on it creates an account on the devserver's sign-in page and
# follows the redirect to the program's loopback receiver, as a browser would.
BROWSER = r'''#!/usr/bin/env python3
import html, os, re, sys, urllib.parse, urllib.request
log = os.environ["E2E_BROWSER_LOG"]
with open(log, "a", encoding="utf-8") as file:
    file.write(sys.argv[1] + "\n")
with open(log, encoding="utf-8") as file:
    calls = len(file.read().split())
if calls < int(os.environ["E2E_BROWSER_SIGN_IN_AT"]):
    sys.exit(0)
url = sys.argv[1]
page = urllib.request.urlopen(url, timeout=30).read().decode()
action = html.unescape(re.search(r'<form method="post" action="([^"]+)"', page).group(1))
token = html.unescape(re.search(r'name="form_token" value="([^"]+)"', page).group(1))
form = {"form_token": token, "name": os.environ["E2E_NAME"], "email": os.environ["E2E_EMAIL"],
        "password": os.environ["E2E_PASSWORD"], "create": "1"}
answer = urllib.request.urlopen(urllib.parse.urljoin(url, action),
                                data=urllib.parse.urlencode(form).encode(), timeout=30)
body = answer.read().decode()
with open(log + ".done", "w", encoding="utf-8") as file:
    file.write(f"{answer.status}\n{body}")
'''


suite = e2e.SuiteDisplay()
setUpModule = suite.set_up
tearDownModule = suite.tear_down


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def is_listening(port):
    with socket.socket() as probe:
        probe.settimeout(2)
        return probe.connect_ex(("127.0.0.1", port)) == 0


class SignInProgramTest(unittest.TestCase):
    maxDiff = None

    def start_desktop(self, **settings):
        desktop = e2e.ParloDesktop(suite.display)
        self.addCleanup(desktop.close)
        self.devserver_db = os.path.join(desktop.root, "devserver.sqlite")
        desktop.start_devserver("--database", self.devserver_db, "--control-key", CONTROL_KEY)
        if settings:
            desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(**settings)})
        return desktop

    def start_parlo(self, desktop, extra_env=None):
        run = desktop.start_parlo(extra_env=extra_env)
        window = desktop.find_window(run)
        self.assertEqual(desktop.wait_window_size(window, SIZE), SIZE)
        return run, window

    def screenshot(self, desktop, window, name):
        folder = os.environ.get("PARLO_E2E_SCREENSHOTS")
        if folder:
            desktop.park_pointer()
            desktop.screenshot(window, os.path.join(folder, name))

    def click(self, desktop, window, x, y):
        """Clicks and waits until the window shows something else."""
        before = desktop.window_dump(window)
        desktop.click(window, x, y)
        desktop.park_pointer()
        poll_until(lambda: desktop.window_dump(window) != before, f"a change after a click at "
                   f"{x}, {y}")

    def keys_changing(self, desktop, window, *keys):
        """Presses keys and waits until the window shows something else."""
        before = desktop.window_dump(window)
        self.keys(desktop, *keys)
        poll_until(lambda: desktop.window_dump(window) != before, f"a change after {keys}")

    def type_text(self, desktop, text):
        run_tool(["xdotool", "type", "--delay", "20", text], desktop.env)

    def keys(self, desktop, *keys):
        run_tool(["xdotool", "key", "--delay", "30", *keys], desktop.env)

    def wait_overview_choices(self, desktop, window):
        """Waits for the sign-in choices: the e-mail button covers what is page elsewhere."""
        page = xwd_pixel(desktop.window_dump(window), 20, SIZE[1] // 2)
        desktop.wait_pixel(window, 24, EMAIL_BUTTON_Y, lambda c: c != page,
                           "the sign-in buttons of the overview")

    def fault(self, desktop, path, status=None, delay_ms=None):
        """Makes the devserver fail `path` (POST) until faults are cleared."""
        body = {"path": path, "method": "POST"}
        if status:
            body["status"] = status
        if delay_ms:
            body["delay_ms"] = delay_ms
        self.control(desktop, "POST", json.dumps(body).encode())

    def clear_faults(self, desktop):
        self.control(desktop, "DELETE")

    def control(self, desktop, method, data=None):
        request = urllib.request.Request(
            f"{desktop.devserver_url}/__devserver/faults", data=data, method=method,
            headers={"X-Devserver-Control": CONTROL_KEY, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=TIMEOUT):
            pass

    def requests_to(self, desktop, path):
        return [r for r in desktop.requests() if r.get("path") == path]

    def devserver_rows(self, sql):
        output = run_tool(["sqlite3", "-readonly", "-json", self.devserver_db, sql], os.environ)
        return json.loads(output or "[]")

    def test_first_start_accepts_the_terms_and_creates_an_account(self):
        desktop = self.start_desktop()
        run, window = self.start_parlo(desktop)
        self.screenshot(desktop, window, "sign-in-overview-terms-light.png")

        self.click(desktop, window, SIZE[0] // 2, LAST_BUTTON_Y)  # "Akzeptieren"
        poll_until(lambda: json.loads(desktop.read_config().get(e2e.SETTINGS_KEY, "{}"))
                   .get("accepted_app_terms") is True, "accepted_app_terms in the settings")
        self.wait_overview_choices(desktop, window)
        self.screenshot(desktop, window, "sign-in-overview-choices-light.png")

        # Accepted once, the choices come back after a restart.
        os.killpg(run.pid, 15)
        run.wait_exit()
        run, window = self.start_parlo(desktop)
        self.wait_overview_choices(desktop, window)

        self.click(desktop, window, SIZE[0] // 2, LAST_BUTTON_Y)  # "Neues Konto erstellen"
        email = f"e2e-{uuid.uuid4().hex[:10]}@example.org"
        password = "pw-" + uuid.uuid4().hex
        desktop.secrets["the password"] = password
        # The name field has the cursor; Tab leads through e-mail and password to the button.
        self.type_text(desktop, "Erika Muster")
        self.keys(desktop, "Tab")
        self.type_text(desktop, email)
        self.keys(desktop, "Tab")
        self.type_text(desktop, "kurz")
        self.keys(desktop, "Tab", "space")
        desktop.wait_request(SIGN_UP, 400)
        self.screenshot(desktop, window, "sign-up-password-too-short-light.png")
        self.assertIsNone(desktop.keyring_lookup())

        self.keys(desktop, "shift+Tab", "ctrl+a")
        self.type_text(desktop, password)
        self.keys(desktop, "Tab", "space")
        desktop.wait_request(SIGN_UP, 200)
        desktop.wait_signed_in()
        self.assertEqual(desktop.wait_window_size(window, SIZE), SIZE)
        users = self.devserver_rows("SELECT name, email FROM users")
        self.assertEqual(users, [{"name": "Erika Muster", "email": email}])
        session = poll_until(desktop.keyring_lookup, "the session in the keyring")
        self.assertIn("token", json.loads(session))
        self.assertEqual(len(self.requests_to(desktop, SIGN_UP)), 2)
        if os.environ.get("PARLO_E2E_SCREENSHOTS"):
            self.click(desktop, window, *ACCOUNT_BUTTON)
            desktop.wait_request("/auth/v1/user/get_user", 200)
            self.screenshot(desktop, window, "account-light.png")
            self.click(desktop, window, *ACCOUNT_BUTTON)  # back home
            self.click(desktop, window, self.feedback_button(desktop, window), HEADER_Y)
            self.screenshot(desktop, window, "feedback-light.png")

    def test_single_sign_on_feedback_sign_out_and_sign_in_again(self):
        desktop = self.start_desktop(theme_mode="dark", locale="en", translucent=False)
        browser_dir = tempfile.mkdtemp(prefix="browser-", dir=desktop.root)
        browser = os.path.join(browser_dir, "xdg-open")
        with open(browser, "w", encoding="utf-8") as file:
            file.write(BROWSER.replace("/usr/bin/env python3", sys.executable, 1))
        os.chmod(browser, os.stat(browser).st_mode | stat.S_IEXEC)
        log = os.path.join(desktop.root, "browser.log")
        email = f"e2e-{uuid.uuid4().hex[:10]}@example.org"
        password = "pw-" + uuid.uuid4().hex
        desktop.secrets["the password"] = password
        run, window = self.start_parlo(desktop, extra_env={
            "PATH": browser_dir + os.pathsep + desktop.env.get("PATH", os.defpath),
            "E2E_BROWSER_LOG": log, "E2E_BROWSER_SIGN_IN_AT": "2",
            "E2E_NAME": "Max Muster", "E2E_EMAIL": email, "E2E_PASSWORD": password})
        self.wait_overview_choices(desktop, window)
        self.screenshot(desktop, window, "sign-in-overview-choices-dark.png")

        # The first attempt is left open in the browser; the second press replaces it.
        desktop.click(window, SIZE[0] // 2, SSO_BUTTON_Y)
        poll_until(lambda: os.path.exists(log) and read(log).count("\n") == 1,
                   "the browser to be asked once")
        desktop.click(window, SIZE[0] // 2, SSO_BUTTON_Y)
        desktop.park_pointer()
        done = poll_until(lambda: os.path.exists(log + ".done") and read(log + ".done"),
                          "the browser to finish the sign-on")
        self.assertTrue(done.startswith("200\n"), done)
        self.assertIn("Login successful", done)
        desktop.wait_signed_in()
        self.assertIsNotNone(poll_until(desktop.keyring_lookup, "the session in the keyring"))
        with open(log, encoding="utf-8") as file:
            urls = file.read().split()
        ports = [urllib.parse.urlparse(urllib.parse.parse_qs(urllib.parse.urlparse(url).query)
                                       ["callbackURL"][0]).port for url in urls]
        self.assertEqual(len(set(ports)), 2)
        poll_until(lambda: not any(is_listening(port) for port in ports),
                   "no redirect receiver left listening")
        self.screenshot(desktop, window, "home-after-single-sign-on-dark.png")

        self.feedback(desktop, window)
        self.account_and_sign_out(desktop, window)
        self.sign_in_with_email(desktop, window, email, password)

    def feedback(self, desktop, window):
        self.click(desktop, window, self.feedback_button(desktop, window), HEADER_Y)
        text = "Die Sprache wird gut erkannt."
        self.type_text(desktop, text)
        self.keys(desktop, "Tab")
        self.screenshot(desktop, window, "feedback-filled-dark.png")

        # Refused once: the page stays with the text, and the next send stores it.
        self.fault(desktop, FEEDBACK, status=500)
        self.keys(desktop, "space")
        desktop.wait_request(FEEDBACK, 500)
        self.clear_faults(desktop)
        self.screenshot(desktop, window, "feedback-send-failed-dark.png")
        self.assertEqual(self.devserver_rows("SELECT feedback FROM feedback"), [])
        send = poll_until(lambda: self.find_send_button(desktop, window),
                          "the send button ready again")
        desktop.click(window, *send)
        desktop.park_pointer()
        desktop.wait_request(FEEDBACK, 200)
        rows = poll_until(lambda: self.devserver_rows(
            "SELECT category, rating, feedback FROM feedback"), "the stored feedback")
        self.assertEqual(rows, [{"category": "general", "rating": 5, "feedback": text}])

    @staticmethod
    def feedback_button(desktop, window):
        """The x of the feedback icon: the first thing right of the logo and name, once the
        signed-in header has painted it."""
        def find():
            dump = desktop.window_dump(window)
            bar = xwd_pixel(dump, BRAND_END, HEADER_Y)
            x = next((x for x in range(BRAND_END, SIZE[0])
                      if xwd_pixel(dump, x, HEADER_Y) != bar), None)
            return None if x is None else 6 + x
        return poll_until(find, "the header's feedback button")

    @staticmethod
    def find_send_button(desktop, window):
        """The centre of the enabled send button: a run of the solid primary colour in the
        middle column, or None."""
        dump = desktop.window_dump(window)
        x = SIZE[0] // 2
        solid = [y for y in range(e2e.HEADER_BAR_HEIGHT + e2e.PAGE_HEADER_HEIGHT, SIZE[1])
                 if (lambda c: c[2] > 200 and c[0] < 140)(xwd_pixel(dump, x, y))]
        return (x, (solid[0] + solid[-1]) // 2) if len(solid) >= 24 else None

    def account_and_sign_out(self, desktop, window):
        # The feedback page has closed after the accepted send: home is back.
        self.click(desktop, window, *ACCOUNT_BUTTON)
        desktop.wait_request("/auth/v1/user/get_user", 200)
        self.screenshot(desktop, window, "account-dark.png")
        desktop.click(window, SIZE[0] // 2, SIGN_OUT_Y)  # "Abmelden"
        desktop.park_pointer()
        self.wait_overview_choices(desktop, window)
        poll_until(lambda: desktop.keyring_lookup() is None, "the session out of the keyring")
        self.screenshot(desktop, window, "sign-in-overview-after-sign-out-dark.png")

    def sign_in_with_email(self, desktop, window, email, password):
        self.click(desktop, window, SIZE[0] // 2, EMAIL_BUTTON_Y)
        self.type_text(desktop, email)
        self.keys(desktop, "Tab")
        self.type_text(desktop, "falsches-passwort")
        self.keys(desktop, "Return")
        desktop.wait_request(SIGN_IN, 401)
        self.screenshot(desktop, window, "sign-in-wrong-password-dark.png")

        # The reset modal starts with the typed address and sends one request.
        self.keys_changing(desktop, window, "Tab", "Tab", "space")
        self.screenshot(desktop, window, "forgot-password-enter-email-dark.png")
        self.keys(desktop, "Return")
        desktop.wait_request(RESET, 200)
        self.screenshot(desktop, window, "forgot-password-done-dark.png")
        self.keys_changing(desktop, window, "Escape")
        self.assertEqual(len(self.requests_to(desktop, RESET)), 1)

        # Enter twice while the answer is slow: one request.
        self.fault(desktop, SIGN_IN, delay_ms=1500)
        self.click(desktop, window, SIZE[0] // 2, PASSWORD_FIELD_Y)
        self.keys(desktop, "ctrl+a")
        self.type_text(desktop, password)
        self.keys(desktop, "Return", "Return")
        desktop.wait_request(SIGN_IN, 200)
        desktop.wait_signed_in()
        self.assertEqual([r["status"] for r in self.requests_to(desktop, SIGN_IN)], [401, 200])
        self.assertIsNotNone(poll_until(desktop.keyring_lookup, "the session in the keyring"))


if __name__ == "__main__":
    unittest.main()
