"""End-to-end tests of the Parlo program: the built executable on an X display with a window
manager, a real Secret Service, the devserver over HTTP and the real files in a fresh home.

Needs PARLO_PROGRAM and PARLO_DEVSERVER (paths of the built programs). Optional:
PARLO_E2E_SCREENSHOTS (folder for PNG screenshots), PARLO_E2E_KEEP (keep each test's folder),
PARLO_E2E_TIMEOUT (seconds per wait).
"""

import json
import os
import unittest
import uuid

import parlo_e2e as e2e
from e2e_process import poll_until



suite = e2e.SuiteDisplay()
setUpModule = suite.set_up
tearDownModule = suite.tear_down


# At the pinned 96 DPI: 392 x 523 and 279 x 104 pixels.
SIGNED_OUT_SIZE = e2e.window_pixels(450, 600)
SMALL_SIZE = e2e.window_pixels(320, 120)


def expired_session():
    """A session record of the stored kind whose lifetime is over."""
    return json.dumps({"id": str(uuid.uuid4()), "token": uuid.uuid4().hex,
                       "expires_at": "2020-01-01T00:00:00.000Z"}, separators=(",", ":"))


class ParloProgramTest(unittest.TestCase):
    maxDiff = None

    def desktop(self, keyring=True):
        desktop = e2e.ParloDesktop(suite.display, keyring=keyring)
        self.addCleanup(desktop.close)
        return desktop

    def signed_in_desktop(self, **settings):
        """A desktop whose keyring holds a valid session, with stored settings."""
        desktop = self.desktop()
        desktop.start_devserver()
        user = desktop.sign_up()
        desktop.keyring_store(user.session_json)
        desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(**settings)})
        return desktop, user

    def screenshot(self, desktop, window, name):
        folder = os.environ.get("PARLO_E2E_SCREENSHOTS")
        if folder:
            desktop.screenshot(window, os.path.join(folder, name))

    def assert_backend_accepts_the_session(self, desktop):
        """The signed-in app loads the account with its session (seen in the request log)."""
        if desktop.request_log:
            desktop.wait_request("/auth/v1/user/get_user", 200)

    def test_first_start_shows_the_signed_out_window(self):
        desktop = self.desktop()
        desktop.start_devserver()
        run = desktop.start_parlo()
        window = desktop.find_window(run)

        self.assertEqual(desktop.wait_window_size(window, SIGNED_OUT_SIZE), SIGNED_OUT_SIZE)
        # Frameless: the window asks for no decorations and draws its own header.
        hints = desktop.window_property(window, "_MOTIF_WM_HINTS").split("=", 1)[1]
        flags, _functions, decorations = (int(v, 16) for v in hints.split(",")[:3])
        self.assertTrue(flags & 2 and decorations == 0, hints)
        self.assertIsNone(desktop.keyring_lookup())
        self.screenshot(desktop, window, "signed-out.png")

    def test_plain_session_moves_to_the_keyring_and_opens_signed_in(self):
        desktop = self.desktop()
        desktop.start_devserver()
        user = desktop.sign_up()
        settings = e2e.settings_record()
        desktop.write_config({e2e.SESSION_KEY: user.session_json, e2e.SETTINGS_KEY: settings})
        # A recording left behind by an earlier run is cleared on signing in.
        recordings = desktop.path(e2e.RECORDINGS_FOLDER)
        os.makedirs(recordings)
        with open(os.path.join(recordings, "left-over.wav"), "wb") as file:
            file.write(b"RIFF")

        run = desktop.start_parlo()
        desktop.find_window(run)

        self.assertEqual(desktop.wait_signed_in(), 1)
        self.assertEqual(os.listdir(recordings), [])
        self.assertEqual(desktop.keyring_lookup(), user.session_json)
        self.assert_backend_accepts_the_session(desktop)
        # Parlo rewrote the settings file: the plain copy is gone, the settings read back as
        # written (which also checks this suite's writer against Qt's reader and writer).
        self.assertEqual(desktop.read_config(), {e2e.SETTINGS_KEY: settings})

    def test_session_in_both_stores_uses_the_secure_one(self):
        desktop, user = self.signed_in_desktop()
        # An expired plain session: used instead of the secure one, it would mean signed out.
        old = expired_session()
        desktop.secrets["the expired session's token"] = json.loads(old)["token"]
        config = dict(desktop.read_config(), **{e2e.SESSION_KEY: old})
        desktop.write_config(config)

        run = desktop.start_parlo()
        desktop.find_window(run)

        self.assertEqual(desktop.wait_signed_in(), 1)
        self.assertEqual(desktop.keyring_lookup(), user.session_json)
        self.assertEqual(desktop.read_config(), config)
        self.assert_backend_accepts_the_session(desktop)

    def test_small_home_page_and_the_settings_page(self):
        desktop, _ = self.signed_in_desktop(home_page_type="small")
        run = desktop.start_parlo()
        window = desktop.find_window(run)
        desktop.wait_signed_in()
        self.assertEqual(desktop.wait_window_size(window, SMALL_SIZE), SMALL_SIZE)
        self.screenshot(desktop, window, "signed-in-small.png")

        desktop.click(window, *e2e.header_button_centre(SMALL_SIZE[0], 2))
        self.assertEqual(desktop.wait_window_size(window, SIGNED_OUT_SIZE), SIGNED_OUT_SIZE,
                         "the settings page opens at 450 x 600")
        self.screenshot(desktop, window, "settings-page.png")

        desktop.click(window, *e2e.page_back_centre())
        self.assertEqual(desktop.wait_window_size(window, SMALL_SIZE), SMALL_SIZE,
                         "back on the small home page")

    def test_floating_setting_keeps_the_window_above_others(self):
        for floating in (True, False):
            with self.subTest(floating=floating):
                desktop = self.desktop()
                desktop.start_devserver()
                desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(floating=floating)})
                run = desktop.start_parlo()
                window = desktop.find_window(run)

                def state():
                    return desktop.window_property(window, "_NET_WM_STATE")

                with desktop.watch_window(window) as events:
                    if floating:
                        events.wait_until(lambda: "_NET_WM_STATE_ABOVE" in state(),
                                          "_NET_WM_STATE_ABOVE")
                    else:
                        # Once openbox manages the window it has published its state.
                        events.wait_until(lambda: "_NET_WM_ALLOWED_ACTIONS(ATOM) =" in
                                          desktop.window_property(window,
                                                                  "_NET_WM_ALLOWED_ACTIONS"),
                                          "openbox to manage the window")
                        self.assertNotIn("_NET_WM_STATE_ABOVE", state())

    def test_close_button_ends_the_program_with_status_0(self):
        for signed_in in (False, True):
            with self.subTest(signed_in=signed_in):
                if signed_in:
                    desktop, _ = self.signed_in_desktop()
                else:
                    desktop = self.desktop()
                    desktop.start_devserver()
                run = desktop.start_parlo()
                window = desktop.find_window(run)
                if signed_in:
                    desktop.wait_signed_in()
                width, _ = desktop.wait_window_size(window, SIGNED_OUT_SIZE)

                desktop.click(window, *e2e.header_button_centre(width, 0))

                self.assertEqual(run.wait_exit(), 0, run.output()[-4000:])
                self.assertEqual(run.leftover_processes(), [])

    def test_starts_signed_in_whatever_the_backend_does(self):
        account = "/auth/v1/user/get_user"
        cases = [  # backend, fault, status the account request gets
            ("down", None, None),
            ("failing", f"{account}=503", 503),
            # Far beyond every wait here: the window must not wait for the answer.
            ("not answering", f"{account}=delay:600000", None),
        ]
        for backend, fault, status in cases:
            with self.subTest(backend=backend):
                if fault and not e2e.ParloDesktop.devserver_has("--fault"):
                    self.skipTest("this devserver cannot inject faults (--fault)")
                desktop = self.desktop()
                desktop.start_devserver(*(["--fault", fault] if fault else []))
                user = desktop.sign_up()
                desktop.keyring_store(user.session_json)
                if fault:
                    run = desktop.start_parlo()
                else:
                    desktop.stop_devserver()
                    run = desktop.start_parlo(backend_url=e2e.closed_port_url())
                desktop.find_window(run)
                # No reason to sign out: the signed-in app is built with the stored session.
                self.assertEqual(desktop.wait_signed_in(), 1)
                self.assertEqual(desktop.keyring_lookup(), user.session_json)
                if status and desktop.request_log:
                    desktop.wait_request(account, status)

    def test_starts_without_a_secret_service(self):
        desktop = self.desktop(keyring=False)
        desktop.start_devserver()
        user = desktop.sign_up()
        desktop.write_config({e2e.SESSION_KEY: user.session_json})
        run = desktop.start_parlo()
        desktop.find_window(run)

        poll_until(lambda: "Stored session cannot be read" in run.output()
                   or "Not moving the stored session" in run.output(),
                   "a line about the unavailable secure storage")
        # The only copy of the session is kept for a later start with a keyring.
        self.assertEqual(desktop.read_config().get(e2e.SESSION_KEY), user.session_json)

    def test_second_start_hands_over_to_the_running_instance(self):
        desktop, _ = self.signed_in_desktop()
        first = desktop.start_parlo()
        window = desktop.find_window(first)
        self.assertEqual(desktop.wait_signed_in(), 1)
        width, _ = desktop.wait_window_size(window, SIGNED_OUT_SIZE)

        def wm_state():
            return desktop.window_property(window, "WM_STATE")

        with desktop.watch_window(window) as events:
            desktop.click(window, *e2e.header_button_centre(width, 1))
            events.wait_until(lambda: "Iconic" in wm_state(), "the window to be minimised")

            second = desktop.start_parlo()
            self.assertEqual(second.wait_exit(), 0, second.output()[-4000:])
            # The running instance comes back to the front.
            events.wait_until(lambda: "Normal" in wm_state(), "the window to be restored")

        self.assertIsNone(first.process.poll(), "the first instance still runs")
        self.assertEqual(desktop.app_session_count(), 1)


if __name__ == "__main__":
    unittest.main()
