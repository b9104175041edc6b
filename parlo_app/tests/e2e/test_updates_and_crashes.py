"""End-to-end tests of the updater and the crash reporter: the built program under Xvfb with the
devserver's update feed and crash inbox.

Needs PARLO_PROGRAM and PARLO_DEVSERVER; PARLO_E2E_SCREENSHOTS (optional) receives PNGs of the
update notice.
"""

import glob
import os
import re
import signal
import unittest

import parlo_e2e as e2e
from e2e_process import poll_until


PROJECT_KEY = "e2e-project-key"
REPORTS_FOLDER = ".local/share/Parlo/Parlo/crash_reports"


suite = e2e.SuiteDisplay()
setUpModule = suite.set_up
tearDownModule = suite.tear_down


class CrashReportTest(unittest.TestCase):
    maxDiff = None

    def crash_desktop(self):
        """A signed-in desktop whose devserver takes crash reports into a folder."""
        desktop = e2e.ParloDesktop(suite.display)
        self.addCleanup(desktop.close)
        self.inbox = os.path.join(desktop.root, "inbox")
        desktop.start_devserver("--crash-project-key", PROJECT_KEY, "--crash-reports", self.inbox)
        user = desktop.sign_up()
        desktop.keyring_store(user.session_json)
        desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record()})
        self.crash_env = {"PARLO_CRASH_ENDPOINT": desktop.devserver_url + "/crash-reports",
                          "PARLO_CRASH_PROJECT_KEY": PROJECT_KEY}
        return desktop

    def pending_reports(self, desktop):
        return sorted(glob.glob(os.path.join(desktop.path(REPORTS_FOLDER), "crash-*.txt")))

    def received_reports(self):
        texts = []
        for path in sorted(glob.glob(os.path.join(self.inbox, "*.txt"))):
            with open(path, encoding="utf-8", errors="replace") as file:
                texts.append(file.read())
        return texts

    def assert_no_secret(self, desktop, report):
        for what, secret in desktop.secrets.items():
            self.assertNotIn(secret, report, f"the report holds {what}")

    def upload_count(self, desktop):
        return sum(1 for r in desktop.requests()
                   if r.get("path") == "/crash-reports" and r.get("method") == "POST")

    def test_fatal_signal_leaves_a_report_that_the_next_start_sends_once(self):
        desktop = self.crash_desktop()
        run = desktop.start_parlo(extra_env=self.crash_env)
        desktop.find_window(run)
        desktop.wait_signed_in()

        os.kill(run.pid, signal.SIGSEGV)
        self.assertEqual(run.wait_exit(), -signal.SIGSEGV)
        reports = self.pending_reports(desktop)
        self.assertEqual(len(reports), 1, os.listdir(desktop.path(REPORTS_FOLDER)))
        with open(reports[0], encoding="utf-8", errors="replace") as file:
            report = file.read()
        self.assertIn("signal: SIGSEGV (11)\n", report)
        self.assertRegex(report, r"version: \S+\nbuild: \d+\nplatform: ")
        self.assertRegex(report, r"stack:\n(.*\n)+log:\n")
        self.assert_no_secret(desktop, report)
        self.assertEqual(self.upload_count(desktop), 0)

        second = desktop.start_parlo(extra_env=self.crash_env)
        desktop.wait_request("/crash-reports", 201)
        poll_until(lambda: not self.pending_reports(desktop), "the sent report deleted")
        self.assertEqual(self.received_reports(), [report])
        desktop.find_window(second)
        desktop.wait_signed_in()
        self.assertEqual(self.upload_count(desktop), 1)

    def test_exception_in_a_click_handler_is_reported_and_parlo_goes_on(self):
        desktop = self.crash_desktop()
        run = desktop.start_parlo(extra_env={**self.crash_env, "PARLO_TEST_THROW_ON_CLICK": "1"})
        window = desktop.find_window(run)
        desktop.wait_signed_in()

        width, height = desktop.window_size(window)
        desktop.click(window, width // 2, height // 2)

        desktop.wait_request("/crash-reports", 201)
        reports = self.received_reports()
        self.assertEqual(len(reports), 1)
        self.assertIn("kind: exception\ncontext: handling an event\n"
                      "exception: Click handler failed (test trigger)\n", reports[0])
        self.assert_no_secret(desktop, reports[0])
        poll_until(lambda: not self.pending_reports(desktop), "the sent report deleted")
        self.assertIsNone(run.process.poll(), "the error zone let Parlo end")
        self.assertIn("Click handler failed (test trigger)", run.output())


class UpdateNoticeTest(unittest.TestCase):
    def test_newer_signed_release_is_announced(self):
        # Every theme and language only when screenshots are wanted; the behaviour is the same.
        variants = [("light", "de")]
        if os.environ.get("PARLO_E2E_SCREENSHOTS"):
            variants = [(t, l) for t in ("light", "dark") for l in ("de", "en")]
        for theme, locale in variants:
            with self.subTest(theme=theme, locale=locale):
                self.announce(theme, locale)

    def announce(self, theme, locale):
        desktop = e2e.ParloDesktop(suite.display)
        self.addCleanup(desktop.close)
        desktop.start_devserver("--release-version", "99999", "--release-short-version", "9.0.0")
        key = None
        for path in glob.glob(os.path.join(desktop.root, "devserver-*.log")):
            with open(path, encoding="utf-8") as file:
                found = re.search(r"Release signing public key \(base64\): (\S+)", file.read())
                key = key or (found and found.group(1))
        self.assertTrue(key, "the devserver printed no release signing key")
        desktop.write_config({e2e.SETTINGS_KEY: e2e.settings_record(theme_mode=theme,
                                                                       locale=locale)})
        run = desktop.start_parlo(extra_env={"PARLO_RELEASE_SERVER_URL": desktop.devserver_url,
                                             "PARLO_UPDATE_PUBLIC_KEY": key})
        window = desktop.find_window(run)
        desktop.wait_request("/releases/packages/Parlo-9.0.0.msix", 200)
        poll_until(lambda: "Update offered: 9.0.0" in run.output(), "the update notice")
        desktop.park_pointer()
        folder = os.environ.get("PARLO_E2E_SCREENSHOTS")
        if folder:
            desktop.screenshot(window, os.path.join(folder, f"update-notice-{theme}-{locale}.png"))


if __name__ == "__main__":
    unittest.main()
