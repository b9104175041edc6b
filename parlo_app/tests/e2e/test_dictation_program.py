"""End-to-end dictation with real speech: the Parlo program signed in against the devserver and
its speech recogniser, the hotkey pressed with XTest, a human recording played into the
PulseAudio virtual microphone, and the transcript arriving in another program's text field and
in the history database.

Needs what test_parlo_program needs, plus PARLO_TEXT_TARGET (the X11 text target program), the
test environment's PulseAudio with the virtual microphone (scripts/with-test-env), the
recogniser's English model (pocketsphinx-en-us) and its test recordings (pocketsphinx-testdata).
"""

import base64
import os
import sqlite3
import subprocess
import unittest
import wave

import parlo_e2e as e2e
from e2e_process import TIMEOUT, Deadline, OutputWatch, poll_until, run_tool, stop_process

# A man saying "go forward ten meters": 16 kHz, mono, 16-bit samples without a header.
RECORDING = "/usr/share/pocketsphinx/test/data/goforward.raw"
MODEL = "pocketsphinx-en-us"
# The default hotkey: the program listens for key code 163 ("Listening for hotkeys: [163]"),
# which the X11 listener reports for the right Control key.
HOTKEY = "Control_R"


def dictation_problems():
    """What the dictation test needs beyond the suite: the text target, the recording and the
    sound server with the virtual microphone."""
    problems = []
    if not os.access(os.environ.get("PARLO_TEXT_TARGET", ""), os.X_OK):
        problems.append("PARLO_TEXT_TARGET is not the built X11 text target")
    if not os.path.exists(RECORDING):
        problems.append(f"{RECORDING} is missing (Debian package pocketsphinx-testdata)")
    if not problems and subprocess.run(["pactl", "info"], capture_output=True,
                                       timeout=TIMEOUT).returncode != 0:
        problems.append("no PulseAudio with the virtual microphone (run in scripts/with-test-env)")
    return problems


suite = e2e.SuiteDisplay(tools={"pactl": "pulseaudio-utils", "paplay": "pulseaudio-utils"},
                         check=dictation_problems)
setUpModule = suite.set_up
tearDownModule = suite.tear_down


def write_recording_wav(path):
    with open(RECORDING, "rb") as raw, wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(16000)
        out.writeframes(raw.read())


class TextTarget:
    """The separate program holding the keyboard focus in a text field; see
    quillpost/plugin/tests/x11_text_target.cpp for its commands."""

    def __init__(self, env):
        self.process = subprocess.Popen([os.environ["PARLO_TEXT_TARGET"]], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.output = OutputWatch(self.process)
        self.read = self.output.wait_for(r"ready\n", "the text target to take the focus").end()

    def ask(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()
        match = self.output.wait_for(r"([^\n]*)\n", f"the text target's answer to {command}",
                                     start=self.read)
        self.read = match.end()
        return match.group(1)

    def text(self):
        return base64.b64decode(self.ask("text")).decode()

    def clipboard(self):
        answer = self.ask("getclip")
        return None if answer == "-" else base64.b64decode(answer).decode()

    def set_clipboard(self, text):
        self.ask("setclip " + base64.b64encode(text.encode()).decode())

    def close(self):
        stop_process(self.process)


class SoundServerEvents:
    """Follows the sound server's events (pactl subscribe), to see the program open the
    microphone."""

    def __init__(self):
        self.watch = OutputWatch(subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE,
                                                  stderr=subprocess.DEVNULL))
        # A client of our own coming and going shows that the subscription is live, so no
        # later event is missed. Until it is, each try waits a moment for the echo.
        deadline = Deadline()
        while True:
            run_tool(["pactl", "info"], os.environ)
            try:
                self.read = self.watch.wait_for(r"Event 'remove' on client #\d+\n",
                                                "the sound server's events",
                                                timeout=min(0.25, deadline.remaining())).end()
                return
            except AssertionError:
                if self.watch.process.poll() is not None or deadline.expired():
                    self.close()
                    raise

    def wait_microphone_opened(self, timeout):
        match = self.watch.wait_for(r"Event 'new' on source-output #\d+\n",
                                    "the program to open the microphone", timeout, self.read)
        self.read = match.end()

    def close(self):
        stop_process(self.watch.process)


class DictationProgramTest(unittest.TestCase):
    maxDiff = None

    def dictate(self, auto_paste_type, clipboard_before=None):
        """Signs in, dictates the recording into the text target and returns the target, the
        desktop and the history row's (model, generated_text)."""
        desktop = e2e.ParloDesktop(suite.display)
        self.addCleanup(desktop.close)
        desktop.start_devserver()
        user = desktop.sign_up()
        desktop.keyring_store(user.session_json)
        desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(
            auto_paste_type=auto_paste_type)})
        speech = os.path.join(desktop.root, "speech.wav")
        write_recording_wav(speech)

        run = desktop.start_parlo(extra_env=e2e.pulse_env())
        desktop.find_window(run)
        desktop.wait_signed_in()
        target = TextTarget(desktop.env)
        self.addCleanup(target.close)
        if clipboard_before is not None:
            target.set_clipboard(clipboard_before)
        sound = SoundServerEvents()
        self.addCleanup(sound.close)

        # The hotkey listener goes live a moment after signing in: press until a press opens
        # the microphone.
        deadline = Deadline()
        while True:
            run_tool(["xdotool", "keydown", HOTKEY], desktop.env)
            try:
                sound.wait_microphone_opened(timeout=min(2.0, deadline.remaining()))
                break
            except AssertionError:
                run_tool(["xdotool", "keyup", HOTKEY], desktop.env)
                if deadline.expired():
                    raise AssertionError("the hotkey never opened the microphone; output:\n"
                                         + run.output()[-4000:]) from None
        run_tool(["paplay", "--device=mic_feed", speech], os.environ, timeout=TIMEOUT)
        run_tool(["xdotool", "keyup", HOTKEY], desktop.env)

        desktop.wait_request("/main/v1/transcribe", 200)
        row = poll_until(lambda: self.history_row(desktop), "the dictation in the history")
        return target, desktop, row

    @staticmethod
    def history_row(desktop):
        """The newest recording's (model, generated_text) once its text is there, or None."""
        try:
            connection = sqlite3.connect(f"file:{desktop.path(e2e.DATABASE_FILE)}?mode=ro",
                                         uri=True, timeout=TIMEOUT)
            try:
                row = connection.execute(
                    "SELECT model, generated_text FROM recordings "
                    "ORDER BY created_at DESC, rowid DESC LIMIT 1").fetchone()
            finally:
                connection.close()
        except sqlite3.OperationalError:
            return None
        return row if row and row[1] else None

    def assert_recognised(self, row):
        model, text = row
        self.assertEqual(model, MODEL)
        for word in ("forward", "ten"):
            self.assertIn(word, text.lower())

    def test_transcript_is_typed_at_the_cursor(self):
        target, _desktop, row = self.dictate("cursor")
        self.assert_recognised(row)
        # Exactly what the service answered and the history keeps, nothing more.
        poll_until(lambda: target.text() == row[1], f"the text field to hold {row[1]!r}")
        self.assertEqual(target.text(), row[1])

    def test_insertion_via_clipboard_restores_the_clipboard(self):
        target, _desktop, row = self.dictate("cursorViaClipboard", clipboard_before="vorher")
        self.assert_recognised(row)
        poll_until(lambda: target.text() == row[1], f"the text field to hold {row[1]!r}")
        poll_until(lambda: target.clipboard() == "vorher", "the clipboard to be restored")
        self.assertEqual(target.text(), row[1])

    def test_clipboard_mode_types_nothing(self):
        target, _desktop, row = self.dictate("clipboard", clipboard_before="vorher")
        self.assert_recognised(row)
        poll_until(lambda: target.clipboard() == row[1], f"the clipboard to hold {row[1]!r}")
        self.assertEqual(target.text(), "")


if __name__ == "__main__":
    unittest.main()
