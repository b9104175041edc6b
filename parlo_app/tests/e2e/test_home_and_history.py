"""End-to-end tests of the home and history pages: dictating with the record button on the
test environment's PulseAudio virtual microphone against the devserver, and what the lists of
dictations show and do. Run inside scripts/with-test-env (it provides the microphone).

Needs what test_parlo_program needs, plus paplay and espeak-ng. PARLO_E2E_SCREENSHOTS saves
screenshots of the pages in their states.
"""

import os
import shutil
import tempfile
import unittest

import parlo_e2e as e2e
from e2e_process import poll_until, run_tool
from x_display import xwd_pixel


TRANSCRIPT = "Guten Morgen aus dem Test."

EXPANDED_SIZE = e2e.window_pixels(450, 600)
SMALL_SIZE = e2e.window_pixels(320, 120)

# The recording bar: in the expanded home page and on the history page it sits on a card with
# 8 around it and 8 inside (the record button is 48 across); in the small home page it follows
# the header after a gap of 8, with 8 at each side.
CARD_OUTER = 8
CARD_INNER = 8
RECORD_BUTTON = 48
BAR_CARD_HEIGHT = 2 * CARD_OUTER + 2 * CARD_INNER + RECORD_BUTTON
# Below the newest tile: 10 after each tile, then 8 (home) or 16 + the page body's 16 (history).
HOME_LIST_BOTTOM = BAR_CARD_HEIGHT + 8 + 10
HISTORY_LIST_BOTTOM = BAR_CARD_HEIGHT + 16 + 16 + 10


suite = e2e.SuiteDisplay(tools={"paplay": "pulseaudio-utils", "pactl": "pulseaudio-utils", "espeak-ng": "espeak-ng"})
setUpModule = suite.set_up
tearDownModule = suite.tear_down


def record_button_centre(size, small):
    width, height = size
    if small:
        return (width - 8 - RECORD_BUTTON // 2,
                e2e.HEADER_BAR_HEIGHT + 8 + RECORD_BUTTON // 2)
    inset = CARD_OUTER + CARD_INNER + RECORD_BUTTON // 2
    return width - inset, height - inset


def is_idle_button(colour):
    """The idle record button: red at 30 % over the light or dark card, so red leads."""
    r, g, b = colour[:3]
    return r > g + 40 and r > b + 40


def is_recording_button(colour):
    return not is_idle_button(colour)


class HomeAndHistoryTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.speech = os.path.join(tempfile.mkdtemp(prefix="parlo-e2e-speech-"), "speech.wav")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.speech), True)
        run_tool(["espeak-ng", "-v", "de", "-w", self.speech,
                  "Guten Morgen, dies ist ein Test der Aufnahme."], os.environ)

    def start(self, transcript=TRANSCRIPT, **settings):
        """Parlo signed in on its home page with the virtual microphone chosen; the devserver
        answers every transcription with `transcript`."""
        desktop = e2e.ParloDesktop(suite.display)
        self.addCleanup(desktop.close)
        desktop.start_devserver("--transcript", transcript)
        user = desktop.sign_up()
        desktop.keyring_store(user.session_json)
        settings.setdefault("auto_paste_type", "none")
        desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(
            input_device_id="virtual_mic", translucent=False, **settings)})
        run = desktop.start_parlo(extra_env=e2e.pulse_env())
        window = desktop.find_window(run)
        desktop.wait_signed_in()
        small = settings.get("home_page_type") == "small"
        size = SMALL_SIZE if small else EXPANDED_SIZE
        self.assertEqual(desktop.wait_window_size(window, size), size)
        button = record_button_centre(size, small)
        desktop.wait_pixel(window, *self.beside_icon(button), is_idle_button,
                           "the idle record button")
        return desktop, run, window, button

    @staticmethod
    def beside_icon(button):
        """A point of the record button beside its icon."""
        return button[0] - 16, button[1]

    def click(self, desktop, window, x, y):
        """Clicks, then takes the pointer away so that no tooltip covers the window."""
        desktop.click(window, x, y)
        desktop.park_pointer()

    def screenshot(self, desktop, window, name):
        folder = os.environ.get("PARLO_E2E_SCREENSHOTS")
        if folder:
            desktop.screenshot(window, os.path.join(folder, name))

    def start_recording(self, desktop, window, button):
        self.click(desktop, window, *button)
        desktop.wait_pixel(window, *self.beside_icon(button), is_recording_button,
                           "the record button to show a running recording")

    def dictate(self, desktop, window, button, screenshot=None):
        """Records the speech through the record button; returns the stored row."""
        before = desktop.recordings()
        self.start_recording(desktop, window, button)
        run_tool(["paplay", "--device=mic_feed", self.speech], os.environ, timeout=60)
        if screenshot:
            self.screenshot(desktop, window, screenshot)
        self.click(desktop, window, *button)
        rows = poll_until(lambda: (lambda r: r if len(r) == len(before) + 1 else None)(
            desktop.recordings()), "the dictation's row in the database")
        desktop.wait_pixel(window, *self.beside_icon(button), is_idle_button,
                           "the record button back at rest")
        return rows[-1]

    def audio_files(self, desktop):
        folder = desktop.path(e2e.RECORDINGS_FOLDER)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_dictation_lands_at_the_bottom_of_the_home_list(self):
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                # The display's clipboard outlives a test: each run copies a text of its own.
                transcript = f"{TRANSCRIPT} ({theme})"
                desktop, _, window, button = self.start(transcript, theme_mode=theme)
                self.screenshot(desktop, window, f"home-expanded-idle-{theme}.png")
                first = self.dictate(desktop, window, button,
                                     screenshot=f"home-expanded-recording-{theme}.png")
                self.assertEqual(first[1], transcript)
                self.assertEqual(self.audio_files(desktop), [f"{first[0]}.flac"])
                second = self.dictate(desktop, window, button)
                self.screenshot(desktop, window, f"home-expanded-after-{theme}.png")

                # The tile right above the bar is the newest; a click copies its text.
                width, height = EXPANDED_SIZE
                self.assertNotEqual(desktop.clipboard(), transcript)
                self.click(desktop, window, width // 2, height - HOME_LIST_BOTTOM - 12)
                poll_until(lambda: desktop.clipboard() == transcript,
                           "the newest tile's text on the clipboard")
                self.assertEqual([row[0] for row in desktop.recordings()],
                                 [first[0], second[0]])

    def test_text_typed_into_parlo_itself_does_not_press_the_record_button(self):
        # Typed at the cursor, the transcript goes to Parlo's own window after a click on the
        # record button; its blanks must not start another recording, which the next click
        # would then stop instead of starting one.
        desktop, _, window, button = self.start(auto_paste_type="cursor")
        self.assertIn(" ", TRANSCRIPT)
        first = self.dictate(desktop, window, button)
        second = self.dictate(desktop, window, button)
        self.assertEqual([row[1] for row in desktop.recordings()], [TRANSCRIPT, TRANSCRIPT])
        self.assertNotEqual(first[0], second[0])

    def test_dragging_the_home_page_moves_the_window(self):
        desktop, _, window, _ = self.start()

        def position():
            shell = run_tool(["xdotool", "getwindowgeometry", "--shell", str(window)],
                             desktop.env)
            values = dict(line.split("=", 1) for line in shell.split())
            return int(values["X"]), int(values["Y"])

        before = position()
        # On the empty part of the list, above the "Keine Aufnahmen gefunden." text.
        desktop.move_pointer(window, EXPANDED_SIZE[0] // 2, 150)
        run_tool(["xdotool", "mousedown", "1"], desktop.env)
        for _ in range(8):
            run_tool(["xdotool", "mousemove_relative", "--", "10", "6"], desktop.env)
        run_tool(["xdotool", "mouseup", "1"], desktop.env)
        with desktop.watch_window(window) as events:
            moved = events.wait_until(lambda: position() != before and position(),
                                      "the window to move")
        self.assertGreater(moved[0], before[0])
        self.assertGreater(moved[1], before[1])

    def test_too_short_recording_stores_nothing_and_explains_itself(self):
        desktop, _, window, button = self.start(home_page_type="small", theme_mode="dark")
        self.screenshot(desktop, window, "home-small-idle-dark.png")
        # Stopped as soon as it shows that it runs: well under the 250 ms minimum.
        self.start_recording(desktop, window, button)
        self.click(desktop, window, *button)
        desktop.wait_pixel(window, *self.beside_icon(button), is_idle_button,
                           "the record button back at rest")
        self.screenshot(desktop, window, "home-small-error-dark.png")
        self.assertEqual(desktop.recordings(), [])

        # The red status text explains itself in a modal that fits the small window.
        dump = desktop.window_dump(window)
        width, height = SMALL_SIZE
        red = [(x, y) for y in range(e2e.HEADER_BAR_HEIGHT, height) for x in range(width - 60)
               if (lambda c: c[0] > 180 and c[1] < 120 and c[2] < 120)(xwd_pixel(dump, x, y))]
        self.assertTrue(red, "no red error text in the status area")
        self.click(desktop, window, *red[len(red) // 2])
        self.screenshot(desktop, window, "home-small-error-modal-dark.png")
        desktop.press_key(window, "Escape")

    def test_history_hover_copy_and_delete(self):
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.history_hover_copy_and_delete(theme)

    def history_hover_copy_and_delete(self, theme):
        transcript = f"{TRANSCRIPT} (history, {theme})"
        desktop, _, window, button = self.start(transcript, home_page_type="small",
                                                theme_mode=theme)
        row = self.dictate(desktop, window, button,
                           screenshot=f"home-small-recording-{theme}.png")
        audio = f"{row[0]}.flac"
        self.assertEqual(self.audio_files(desktop), [audio])

        # "Historie" at the left of the small bar.
        self.click(desktop, window, 8 + 30, e2e.HEADER_BAR_HEIGHT + 8 + RECORD_BUTTON // 2)
        self.assertEqual(desktop.wait_window_size(window, EXPANDED_SIZE), EXPANDED_SIZE)
        width, height = EXPANDED_SIZE
        tile_bottom = height - HISTORY_LIST_BOTTOM
        tile = (width // 2, tile_bottom - 12)
        # The pop-up actions, right-aligned under the tile: ... "Kopieren", "Löschen".
        actions_y = tile_bottom + 4 + 16
        delete_action = (width - 16 - 30, actions_y)
        copy_action = (width - 16 - 160, actions_y)

        def hover_tile():
            desktop.move_pointer(window, *tile)
            # Highlighted: the tile's border turns blue.
            desktop.wait_pixel(window, 17, tile[1], lambda c: c[2] > c[0] + 60,
                               "the hovered tile's blue border")

        hover_tile()
        self.screenshot(desktop, window, f"history-hover-{theme}.png")
        self.assertNotEqual(desktop.clipboard(), transcript)
        self.click(desktop, window, *copy_action)
        poll_until(lambda: desktop.clipboard() == transcript, "the copied text on the clipboard")

        # Deleting asks first: Escape cancels and keeps row and file.
        hover_tile()
        self.click(desktop, window, *delete_action)
        confirm = self.wait_confirm_button(desktop, window)
        self.screenshot(desktop, window, f"history-delete-confirm-{theme}.png")
        desktop.press_key(window, "Escape")
        poll_until(lambda: self.find_confirm_button(desktop, window) is None,
                   "the confirmation to close")
        self.assertEqual([r[0] for r in desktop.recordings()], [row[0]])
        self.assertEqual(self.audio_files(desktop), [audio])

        hover_tile()
        self.click(desktop, window, *delete_action)
        confirm = self.wait_confirm_button(desktop, window)
        self.click(desktop, window, *confirm)
        poll_until(lambda: desktop.recordings() == [], "the row to be deleted")
        poll_until(lambda: self.audio_files(desktop) == [], "the audio file to be deleted")
        # The tile has gone: where it was, the page shows through as it does higher up.
        page = xwd_pixel(desktop.window_dump(window), 17, 150)
        desktop.wait_pixel(window, 17, tile[1], lambda c: c == page,
                           "the deleted tile to disappear")
        self.screenshot(desktop, window, f"history-after-delete-{theme}.png")

    def test_history_of_many_dictations(self):
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.history_of_many_dictations(theme)

    def history_of_many_dictations(self, theme):
        """A long history opens at its newest dictation and scrolls with the wheel to its
        oldest, each one shown where it is and copied by a click."""
        count = 400
        desktop, _, window, _ = self.start(home_page_type="small", theme_mode=theme)
        # Stored behind the program's back, before the history page first reads them.
        oldest = f"Diktat 1 von {count}: ganz am Anfang. ({theme})"
        newest = f"Diktat {count} von {count}: das neueste. ({theme})"
        run_tool(["sqlite3", desktop.path(e2e.DATABASE_FILE), f"""
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {count})
            INSERT INTO recordings (id, cloud_recording_id, session_id, model, generated_text,
                                    status, file_type, duration, created_at, updated_at)
            SELECT printf('00000000-0000-4000-8000-%012d', i),
                   printf('00000000-0000-4000-8000-%012d', i),
                   (SELECT MAX(id) FROM app_sessions), 'm1',
                   CASE WHEN i = 1 THEN '{oldest}' WHEN i = {count} THEN '{newest}'
                        WHEN i % 9 <> 0 THEN 'Diktat ' || i || ' von {count}.'
                        ELSE 'Diktat ' || i || ': ein längerer Absatz, der über mehrere '
                             || 'Zeilen umbricht, weil jemand lange gesprochen hat.' END,
                   'waiting', 'flac', 1500,
                   CAST(strftime('%s', 'now') AS INTEGER) - 86400 + i,
                   CAST(strftime('%s', 'now') AS INTEGER) - 86400 + i
            FROM n;"""], desktop.env)
        self.assertEqual(len(desktop.recordings()), count)

        # "Historie" at the left of the small bar.
        self.click(desktop, window, 8 + 30, e2e.HEADER_BAR_HEIGHT + 8 + RECORD_BUTTON // 2)
        self.assertEqual(desktop.wait_window_size(window, EXPANDED_SIZE), EXPANDED_SIZE)
        width, height = EXPANDED_SIZE
        newest_tile = (width // 2, height - HISTORY_LIST_BOTTOM - 12)
        # The first tile under the page header, 16 below it.
        top_tile = (width // 2, e2e.HEADER_BAR_HEIGHT + e2e.PAGE_HEADER_HEIGHT + 12 + 16 + 12)

        def copied_at(point, text, what):
            # Clicked until it copies: the page may still be settling at its end.
            def copy():
                self.click(desktop, window, *point)
                return desktop.clipboard() == text
            poll_until(copy, what)

        copied_at(newest_tile, newest, "the newest dictation above the bar to copy")
        self.screenshot(desktop, window, f"history-many-newest-{theme}.png")

        desktop.move_pointer(window, *top_tile)
        run_tool(["xdotool", "click", "--repeat", str(count), "--delay", "2", "4"], desktop.env)
        desktop.park_pointer()
        copied_at(top_tile, oldest, "the oldest dictation at the top to copy")
        self.screenshot(desktop, window, f"history-many-oldest-{theme}.png")

    @staticmethod
    def find_confirm_button(desktop, window):
        """The centre of the red "Löschen" button of an open confirmation, or None."""
        width, height = EXPANDED_SIZE
        dump = desktop.window_dump(window)
        x = width - 80
        reds = [y for y in range(height // 4, height - BAR_CARD_HEIGHT)
                if (lambda c: c[0] > 180 and c[1] < 90 and c[2] < 90)(xwd_pixel(dump, x, y))]
        return (x, (reds[0] + reds[-1]) // 2) if len(reds) >= 20 else None

    def wait_confirm_button(self, desktop, window):
        return poll_until(lambda: self.find_confirm_button(desktop, window),
                          "the confirmation with its red delete button")
