"""End-to-end tests of the settings page and the hotkey dialog: the real program under Xvfb
with openbox, the devserver (its request log and fault injection) and the settings file.

Needs what test_home_and_history needs (run inside scripts/with-test-env, which provides the
virtual microphone). PARLO_E2E_SCREENSHOTS saves screenshots of the page and the dialog.
"""

import json
import os
import shutil
import tempfile
import unittest
import urllib.request

import parlo_e2e as e2e
from e2e_process import Deadline, poll_until, run_tool
from x_display import xwd_pixel


SETTINGS_SIZE = e2e.window_pixels(450, 600)
SMALL_SIZE = e2e.window_pixels(320, 120)
EXPANDED_SIZE = SETTINGS_SIZE

# One notch of the mouse wheel scrolls the page by 60 pixels.
NOTCH = 60
# Where things are on the page at the pinned DPI with the bundled font, as (x, y) in the
# window; "top" positions hold before any scrolling, "end" ones once the page is scrolled to
# its end. The page body starts below the window header and the page header.
TILE_X = 120
THEME_LIGHT, THEME_DARK, THEME_SYSTEM = (232, 168), (268, 168), (318, 168)
VIEW_TILE = (TILE_X, 220)
FLOATING_TILE = (TILE_X, 271)
TRANSLUCENT_TILE = (TILE_X, 323)
AFTER_APP_TILE = (TILE_X, 425)  # signed in the hotkey tile, signed out the terms tile
TERMS_TILE_11 = (TILE_X, 317)  # signed in, with the page scrolled by 11 notches
END_TILES = {  # the other tiles of "Weiteres", once the page is scrolled to its end
    "privacy policy": (TILE_X, 105), "imprint": (TILE_X, 157), "licences": (TILE_X, 209),
    "advanced": (TILE_X, 261), "about": (TILE_X, 313),
}
VERSION_LINE_Y = 468
# Signed in, the account section stands above "App" and moves the page's other tiles down,
# except where the page is scrolled to its end.
ACCOUNT_SECTION_HEIGHT = 92
SPEECH_TEXT = "Guten Morgen aus den Einstellungen."


suite = e2e.SuiteDisplay(tools={"paplay": "pulseaudio-utils", "pactl": "pulseaudio-utils", "espeak-ng": "espeak-ng"})
setUpModule = suite.set_up
tearDownModule = suite.tear_down


def is_dark(colour):
    return sum(colour[:3]) < 3 * 60


def is_light(colour):
    return sum(colour[:3]) > 3 * 200


class SettingsSession:
    """Parlo started on a fresh desktop and shown on its settings page."""

    def __init__(self, test, signed_in=True, devserver_args=(), **settings):
        self.test = test
        self.desktop = e2e.ParloDesktop(suite.display)
        self.closed = False
        test.addCleanup(self.close)
        self.desktop.start_devserver("--transcript", SPEECH_TEXT, *devserver_args)
        self.user = None
        self.offset = ACCOUNT_SECTION_HEIGHT if signed_in else 0
        if signed_in:
            self.user = self.desktop.sign_up()
            self.desktop.keyring_store(self.user.session_json)
        settings.setdefault("translucent", False)
        settings.setdefault("auto_paste_type", "none")
        self.desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(**settings)})
        self.run = self.desktop.start_parlo(extra_env=e2e.pulse_env())
        self.window = self.desktop.find_window(self.run)
        if signed_in:
            self.desktop.wait_signed_in()
        small = settings.get("home_page_type") == "small"
        size = SMALL_SIZE if small and signed_in else SETTINGS_SIZE
        test.assertEqual(self.desktop.wait_window_size(self.window, size), size)
        self.open_settings(size)

    def close(self):
        if not self.closed:
            self.closed = True
            self.desktop.close()

    def open_settings(self, size):
        before = self.settle()
        self.click(*e2e.header_button_centre(size[0], 2))
        self.test.assertEqual(self.desktop.wait_window_size(self.window, SETTINGS_SIZE),
                              SETTINGS_SIZE)
        self.wait_changed(before, "the settings page")
        self.scrolled = 0

    # -- input and output --

    def click(self, x, y):
        self.desktop.click(self.window, x, y)
        self.desktop.park_pointer()

    def below_account(self, position):
        """Where a position of the page's body lies once the account section stands above it."""
        return position[0], position[1] + self.offset

    def click_tile(self, position):
        self.click(*self.below_account(position))

    def scroll_to(self, notches):
        """Scrolls the page to `notches` wheel notches from its top (a large number: the end)."""
        delta = notches - self.scrolled
        if delta:
            self.desktop.move_pointer(self.window, SETTINGS_SIZE[0] // 2, 300)
            run_tool(["xdotool", "click", "--repeat", str(abs(delta)), "--delay", "30",
                      "5" if delta > 0 else "4"], self.desktop.env)
            self.desktop.park_pointer()
            self.scrolled = notches
        self.settle()

    def settle(self):
        """The window's picture once it stops changing (or as it is at the deadline)."""
        previous = None
        deadline = Deadline()
        while True:
            current = self.desktop.window_dump(self.window)
            if current == previous or deadline.expired():
                return current
            previous = current

    def wait_changed(self, before, what):
        poll_until(lambda: self.desktop.window_dump(self.window) != before, what)
        return self.settle()

    def pixel(self, x, y):
        return xwd_pixel(self.desktop.window_dump(self.window), x, y)

    def has_ink(self, y, x0=60, x1=330):
        """Whether the row `y` shows something other than the background at its start."""
        dump = self.desktop.window_dump(self.window)
        background = xwd_pixel(dump, 4, y)
        return any(xwd_pixel(dump, x, y) != background for x in range(x0, x1, 2))

    def screenshot(self, name):
        folder = os.environ.get("PARLO_E2E_SCREENSHOTS")
        if folder:
            self.desktop.screenshot(self.window, os.path.join(folder, name))

    def settings(self):
        stored = self.desktop.read_config().get(e2e.SETTINGS_KEY)
        return json.loads(stored) if stored else {}

    def wait_setting(self, key, value):
        poll_until(lambda: self.settings().get(key) == value,
                   f"the settings file to hold {key} = {value!r}")

    def go_back(self):
        self.click(*e2e.page_back_centre())


class SignedOutSettingsTest(unittest.TestCase):
    maxDiff = None

    def test_signed_out_page_shows_app_more_updates_and_version(self):
        for locale in ("de", "en"):
            with self.subTest(locale=locale):
                session = SettingsSession(self, signed_in=False, locale=locale,
                                          theme_mode="light")
                session.screenshot(f"settings-signed-out-{locale}-light.png")
                # Right after "App" comes "Weiteres": its first tile opens the terms page,
                # and back returns to the page as it was.
                before = session.settle()
                session.click_tile(AFTER_APP_TILE)
                session.wait_changed(before, "the terms page")
                session.screenshot(f"terms-signed-out-{locale}-light.png")
                session.go_back()
                poll_until(lambda: session.settle() == before, "the settings page again")

                session.click_tile(THEME_DARK)
                session.wait_setting("theme_mode", "dark")
                session.desktop.wait_pixel(session.window, 8, 110, is_dark, "a dark page")
                session.screenshot(f"settings-signed-out-{locale}-dark.png")
                before = session.settle()
                session.click_tile(AFTER_APP_TILE)
                terms = session.wait_changed(before, "the terms page in the dark theme")
                session.screenshot(f"terms-signed-out-{locale}-dark.png")
                session.go_back()
                session.wait_changed(terms, "the settings page again")

                # The end: "Updates" and the version, and no section needing an account.
                session.scroll_to(40)
                self.assertTrue(session.has_ink(VERSION_LINE_Y), "the version line")
                session.screenshot(f"settings-signed-out-{locale}-dark-end.png")
                session.close()  # one program at a time on the display


# Rows of the select modals, as (x, y) in the window.
VIEW_STANDARD_ROW, VIEW_COMPACT_ROW = (200, 253), (200, 310)
PASTE_CLIPBOARD_ROW = (200, 332)
# The dictation tiles with the page scrolled by 3, 6 and 9 notches.
HOTKEY_TILE_3 = (TILE_X, 252)
MICROPHONE_TILE_6 = (TILE_X, 185)
AUTO_PASTE_TILE_6 = (TILE_X, 238)
POST_PROCESSING_TILE_6 = (TILE_X, 305)
LANGUAGE_TILE_6 = (TILE_X, 373)
CONSENT_TILE_9 = (TILE_X, 315)
CONSENT_SWITCH_9 = (322, 315)  # left of the knob when on
# The hotkey dialog (a sheet from the bottom in the narrow settings window).
HOTKEY_CARD = (196, 300)
HOTKEY_RESET = (103, 481)
HOTKEY_SAVE = (288, 481)
# The record button of the expanded home page.
RECORD_BUTTON = (SETTINGS_SIZE[0] - 40, SETTINGS_SIZE[1] - 40)

LANGUAGE_ALL_ROW = (200, 240)
MICROPHONE_FIRST_ROW = (200, 253)
MICROPHONE_RESET = (115, 311)
CONTROL_KEY = "settings-e2e-control-key"
UPDATE_SETTINGS = "/user/v1/update_user_settings"

LEFT_CONTROL, KEY_K = 8589934848, 107


def is_switched_on(colour):
    """A switch in its on state is drawn in the primary blue."""
    r, g, b = colour[:3]
    return b > 180 and b > r + 60


def is_idle_record_button(colour):
    r, g, b = colour[:3]
    return r > g + 40 and r > b + 40


class SignedInSettingsTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        folder = tempfile.mkdtemp(prefix="parlo-e2e-speech-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.speech = os.path.join(folder, "speech.wav")
        run_tool(["espeak-ng", "-v", "de", "-w", self.speech,
                  "Guten Morgen, dies ist ein Test der Einstellungen."], os.environ)

    def choose(self, session, tile, row, what):
        """Opens a select modal from `tile` and picks `row`."""
        before = session.settle()
        session.click_tile(tile)
        session.wait_changed(before, f"the {what} modal")
        session.click(*row)

    def dictate_with_button(self, session):
        """A dictation on the home page with the record button; returns its upload's fields."""
        desktop = session.desktop
        desktop.wait_pixel(session.window, RECORD_BUTTON[0] - 16, RECORD_BUTTON[1],
                           is_idle_record_button, "the idle record button")
        count = len([r for r in desktop.requests() if r.get("path") == "/main/v1/transcribe"])
        session.click(*RECORD_BUTTON)
        desktop.wait_pixel(session.window, RECORD_BUTTON[0] - 16, RECORD_BUTTON[1],
                           lambda c: not is_idle_record_button(c), "a running recording")
        run_tool(["paplay", "--device=mic_feed", self.speech], os.environ, timeout=60)
        session.click(*RECORD_BUTTON)
        return self.next_upload(session, count)

    @staticmethod
    def next_upload(session, count):
        uploads = poll_until(
            lambda: (lambda found: found if len(found) > count else None)(
                [r for r in session.desktop.requests()
                 if r.get("path") == "/main/v1/transcribe" and r.get("status") == 200]),
            "the dictation's upload")
        return uploads[count].get("fields", {})

    def test_app_tiles_write_their_keys_and_change_the_window(self):
        session = SettingsSession(self, theme_mode="light")
        session.screenshot("settings-signed-in-de-light.png")

        session.click_tile(THEME_DARK)
        session.wait_setting("theme_mode", "dark")
        session.desktop.wait_pixel(session.window, 8, 110, is_dark, "a dark page")
        session.screenshot("settings-signed-in-de-dark.png")
        session.click_tile(THEME_SYSTEM)
        session.wait_setting("theme_mode", "system")
        session.click_tile(THEME_LIGHT)
        session.wait_setting("theme_mode", "light")
        session.desktop.wait_pixel(session.window, 8, 110, is_light, "a light page")

        def wm_state():
            return session.desktop.window_property(session.window, "_NET_WM_STATE")

        for floating in (True, False):
            session.click_tile(FLOATING_TILE)
            session.wait_setting("floating", floating)
            with session.desktop.watch_window(session.window) as events:
                events.wait_until(lambda: ("_NET_WM_STATE_ABOVE" in wm_state()) == floating,
                                  f"_NET_WM_STATE_ABOVE {'set' if floating else 'cleared'}")
        for translucent in (True, False):
            session.click_tile(TRANSLUCENT_TILE)
            session.wait_setting("translucent", translucent)

        # The chosen view is checked and cannot be picked again; another one closes the modal.
        before = session.settle()
        session.click_tile(VIEW_TILE)
        modal = session.wait_changed(before, "the view modal")
        session.screenshot("view-modal-de-light.png")
        session.click(*VIEW_STANDARD_ROW)
        self.assertEqual(session.settle(), modal, "the checked item does nothing")
        session.click(*VIEW_COMPACT_ROW)
        session.wait_setting("home_page_type", "small")
        # The window keeps the settings size until the home page shows again.
        self.assertEqual(session.desktop.window_size(session.window), SETTINGS_SIZE)
        session.go_back()
        self.assertEqual(session.desktop.wait_window_size(session.window, SMALL_SIZE),
                         SMALL_SIZE)

    def test_dictation_choices_microphone_and_upload(self):
        session = SettingsSession(self, locale="en", theme_mode="dark")
        session.screenshot("settings-signed-in-en-dark.png")
        session.scroll_to(6)
        self.choose(session, AUTO_PASTE_TILE_6, PASTE_CLIPBOARD_ROW, "insertion")
        session.wait_setting("auto_paste_type", "clipboard")
        session.click_tile(POST_PROCESSING_TILE_6)
        session.wait_setting("enable_post_processing", False)
        before = session.settle()
        session.click_tile(LANGUAGE_TILE_6)
        session.wait_changed(before, "the language modal")
        session.screenshot("language-modal-en-dark.png")
        session.click(*LANGUAGE_ALL_ROW)
        session.wait_setting("language_mode", "all")

        # The microphone modal lists the virtual microphone; picking it and resetting write
        # the setting.
        before = session.settle()
        session.click_tile(MICROPHONE_TILE_6)
        session.wait_changed(before, "the microphone modal")
        session.screenshot("microphone-modal-en-dark.png")
        session.click(*MICROPHONE_FIRST_ROW)
        session.wait_setting("input_device_id", "virtual_mic")
        before = session.settle()
        session.click_tile(MICROPHONE_TILE_6)
        session.wait_changed(before, "the microphone modal")
        session.click(*MICROPHONE_RESET)
        session.wait_setting("input_device_id", None)
        self.choose(session, MICROPHONE_TILE_6, MICROPHONE_FIRST_ROW, "microphone")
        session.wait_setting("input_device_id", "virtual_mic")
        session.screenshot("settings-dictation-en-dark.png")

        session.go_back()
        session.desktop.wait_window_size(session.window, EXPANDED_SIZE)
        fields = self.dictate_with_button(session)
        self.assertEqual(fields.get("enable_postprocessing"), "false")
        self.assertNotIn("language", fields)

    def test_training_consent_follows_the_backend(self):
        session = SettingsSession(self, devserver_args=("--control-key", CONTROL_KEY),
                                  theme_mode="light")
        switch = session.below_account(CONSENT_SWITCH_9)
        session.scroll_to(9)
        session.desktop.wait_request("/user/v1/get_user_settings", 200)
        session.desktop.wait_pixel(session.window, *switch, lambda c: not is_switched_on(c),
                                   "the consent switch off")
        session.click_tile(CONSENT_TILE_9)
        session.desktop.wait_request(UPDATE_SETTINGS, 200)
        session.desktop.wait_pixel(session.window, *switch, is_switched_on, "the consent switch on")
        session.screenshot("consent-success-toast-de-light.png")
        self.assertTrue(self.backend_consent(session))

        self.inject_fault(session, UPDATE_SETTINGS, 500)
        session.click_tile(CONSENT_TILE_9)
        session.desktop.wait_request(UPDATE_SETTINGS, 500)
        session.screenshot("consent-failure-toast-de-light.png")
        self.assertTrue(is_switched_on(session.pixel(*switch)))
        self.assertTrue(self.backend_consent(session))

    @staticmethod
    def inject_fault(session, path, status):
        body = json.dumps({"path": path, "status": status}).encode()
        request = urllib.request.Request(
            f"{session.desktop.devserver_url}/__devserver/faults", data=body, method="POST",
            headers={"Content-Type": "application/json", "X-Devserver-Control": CONTROL_KEY})
        with urllib.request.urlopen(request, timeout=30):
            pass

    @staticmethod
    def backend_consent(session):
        request = urllib.request.Request(
            f"{session.desktop.devserver_url}/user/v1/get_user_settings",
            headers={"Authorization": f"Bearer {session.user.token}"})
        with urllib.request.urlopen(request, timeout=30) as response:
            return json.load(response)["use_recordings_for_training"]

    def test_hotkey_dialog_records_left_control_k_which_then_dictates(self):
        session = SettingsSession(self, theme_mode="light")
        session.scroll_to(3)
        before = session.settle()
        session.click_tile(HOTKEY_TILE_3)
        session.wait_changed(before, "the hotkey dialog")
        session.screenshot("hotkey-dialog-listening-de-light.png")
        # The dialog has the keyboard: left Control, then K (released in between).
        listening = session.settle()
        session.desktop.press_key(session.window, "Control_L")
        session.desktop.press_key(session.window, "k")
        session.wait_changed(listening, "Ctrl (Links) + K in the box")
        session.screenshot("hotkey-dialog-ctrl-k-de-light.png")
        session.click(*HOTKEY_SAVE)
        session.wait_setting("hotkeys", [LEFT_CONTROL, KEY_K])

        # Reset shows the default in the plain look; closing without saving keeps Ctrl + K.
        before = session.settle()
        session.click_tile(HOTKEY_TILE_3)
        session.wait_changed(before, "the hotkey dialog")
        session.click(*HOTKEY_RESET)
        session.settle()
        session.screenshot("hotkey-dialog-idle-de-light.png")
        session.desktop.press_key(session.window, "Escape")
        poll_until(lambda: session.settle() == before, "the dialog to close")
        self.assertEqual(session.settings()["hotkeys"], [LEFT_CONTROL, KEY_K])

        session.go_back()
        session.desktop.wait_window_size(session.window, EXPANDED_SIZE)
        session.desktop.wait_pixel(session.window, RECORD_BUTTON[0] - 16, RECORD_BUTTON[1],
                                   is_idle_record_button, "the idle record button")
        count = len([r for r in session.desktop.requests()
                     if r.get("path") == "/main/v1/transcribe"])
        run_tool(["xdotool", "keydown", "Control_L", "keydown", "k"], session.desktop.env)
        session.desktop.wait_pixel(session.window, RECORD_BUTTON[0] - 16, RECORD_BUTTON[1],
                                   lambda c: not is_idle_record_button(c),
                                   "the hotkey to start a recording")
        run_tool(["paplay", "--device=mic_feed", self.speech], os.environ, timeout=60)
        run_tool(["xdotool", "keyup", "k", "keyup", "Control_L"], session.desktop.env)
        self.next_upload(session, count)

    def test_every_document_page_opens_and_returns(self):
        session = SettingsSession(self, locale="en", theme_mode="light")
        session.screenshot("settings-signed-in-en-light.png")
        # At the end of the page the account section has scrolled away: no offset there.
        for name, notches, tile in [("terms", 11, TERMS_TILE_11),
                                    *((name, 40, tile) for name, tile in END_TILES.items())]:
            with self.subTest(page=name):
                session.scroll_to(notches)
                page = session.settle()
                if notches == 40:
                    session.click(*tile)
                else:
                    session.click_tile(tile)
                session.wait_changed(page, f"the {name} page")
                session.screenshot(f"page-{name.replace(' ', '-')}-en-light.png")
                session.go_back()
                poll_until(lambda: session.settle() == page, "the settings page again")


if __name__ == "__main__":
    unittest.main()
