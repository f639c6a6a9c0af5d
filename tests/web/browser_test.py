#!/usr/bin/python3
"""The page in headless Chromium, driven through its test interface
(window.vorkaTest) and real keyboard events, and compared with the hosted
PC's own answers from web-reference.

  browser_test.py --page DIR --reference EXE --make-sample-cd EXE [--measurements FILE]
                  [--require-browser]

Exits with 77 (skipped) when Chromium, chromedriver or Selenium is missing,
or fails then with --require-browser.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# Long enough for a busy machine; reaching it means the page hung.
WAIT_S = 120

FIRST_QUESTION = "Drive Letter for Ostrel's SDK CD:"
TARGET_QUESTION = "Enter Drive Letter to copy files to:"
READY_PROMPT = "Press any Key when ready"
NEXT_DISK_PROMPT = "Please any key when ready"
EXIT_PROMPT = "Please any key to exit"

# Installed before the page's own scripts: records every frequency the
# speaker's oscillator is given.
RECORD_OSCILLATOR = """
window.oscillatorFrequencies = [];
const createOscillator = BaseAudioContext.prototype.createOscillator;
BaseAudioContext.prototype.createOscillator = function () {
  const oscillator = createOscillator.call(this);
  oscillator.frequency.recorded = true;
  return oscillator;
};
const setValueAtTime = AudioParam.prototype.setValueAtTime;
AudioParam.prototype.setValueAtTime = function (value, time) {
  if (this.recorded) window.oscillatorFrequencies.push(value);
  return setValueAtTime.call(this, value, time);
};
"""

# Bytes cross the WebDriver boundary as base64, built in pieces.
DISKETTE_AS_BASE64 = """
const bytes = window.vorkaTest.diskettes()[arguments[0]].bytes;
let text = '';
for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
return btoa(text);
"""
INSERT_CD = """
const text = atob(window.cdPieces.join(''));
delete window.cdPieces;
const bytes = new Uint8Array(text.length);
for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
window.vorkaTest.insertCd(arguments[0], bytes);
"""

# Keyboard events and what DOS reads for each on the PC: its character, or 0
# and the scan code; None where the key is the browser's, not the PC's.
KEYS = [
    ({"key": "a"}, [0x61]),
    ({"key": "A", "shiftKey": True}, [0x41]),
    ({"key": "\u00e9"}, [0x82]),
    ({"key": "Enter"}, [0x0D]),
    ({"key": "Backspace"}, [0x08]),
    ({"key": "Escape"}, [0x1B]),
    ({"key": "Tab"}, [0x09]),
    ({"key": "Tab", "shiftKey": True}, [0, 0x0F]),
    ({"key": "F1"}, [0, 0x3B]),
    ({"key": "F10"}, [0, 0x44]),
    ({"key": "F11"}, [0, 0x85]),
    ({"key": "F12"}, [0, 0x86]),
    ({"key": "F1", "shiftKey": True}, [0, 0x54]),
    ({"key": "F5", "ctrlKey": True}, [0, 0x62]),
    ({"key": "F2", "altKey": True}, [0, 0x69]),
    ({"key": "ArrowUp"}, [0, 0x48]),
    ({"key": "ArrowLeft", "ctrlKey": True}, [0, 0x73]),
    ({"key": "Home"}, [0, 0x47]),
    ({"key": "Delete"}, [0, 0x53]),
    ({"key": "PageDown"}, [0, 0x51]),
    ({"key": "a", "ctrlKey": True}, [0x01]),
    ({"key": "c", "ctrlKey": True}, ["break"]),
    ({"key": "F4", "shiftKey": True}, ["next"]),
    ({"key": "F4", "ctrlKey": True}, ["next"]),
    ({"key": "Shift", "shiftKey": True}, None),
    ({"key": "r", "metaKey": True}, None),
    ({"key": "x", "altKey": True}, None),
]
TERMINAL_TEXT_AS_HEX = """
const [events, done] = arguments;
import('./keys.js').then(({terminalText}) => done(events.map(event => {
  const text = terminalText(Object.assign(
      {shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, isComposing: false}, event));
  if (text === null) return null;
  return [...new TextEncoder().encode(text)].map(byte => byte.toString(16).padStart(2, '0')).join('');
})));
"""

options = None
measurements = []


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def missing_tools():
    missing = [path for path in (CHROMIUM, CHROMEDRIVER) if not os.path.exists(path)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    return missing


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        cls.work = tempfile.TemporaryDirectory()
        cls.cd_directory = os.path.join(cls.work.name, "cd")
        cls.iso = os.path.join(cls.work.name, "sample.iso")
        run(options.make_sample_cd, cls.cd_directory, "--iso", cls.iso)
        cls.reference = json.loads(run(options.reference, "screen", cls.iso))
        cls.plan = json.loads(run(options.reference, "plan", cls.cd_directory))

        handler = functools.partial(QuietHandler, directory=options.page)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "http://127.0.0.1:%d/index.html" % cls.server.server_address[1]

        chrome = webdriver.ChromeOptions()
        chrome.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1280,1000"):
            chrome.add_argument(argument)
        chrome.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=chrome)
        cls.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_OSCILLATOR})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.work.cleanup()

    def setUp(self):
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.set_offline(False)
        self.driver.get(self.url)
        self.wait_for(lambda: self.script("return !!window.vorkaTest"), "the test interface")
        self.driver.get_log("browser")  # what earlier pages logged

    def tearDown(self):
        errors = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], "errors in the browser's console")

    # --- helpers ---------------------------------------------------------------

    def script(self, code, *arguments):
        return self.driver.execute_script(code, *arguments)

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fail("gave up waiting for %s; the screen shows:\n%s" % (what, "\n".join(self.screen_text())))

    def screen_text(self):
        return self.script("return window.vorkaTest.screenText()")

    def wait_for_text(self, text):
        self.wait_for(lambda: any(text in row for row in self.screen_text()), repr(text))

    def set_offline(self, offline):
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": offline, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})

    def touch_page(self):
        """A click on the screen: the user gesture that lets the page play sound."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By

        ActionChains(self.driver).click(self.driver.find_element(By.ID, "screen")).perform()

    def insert_cd(self, name, data):
        text = base64.b64encode(data).decode()
        self.script("window.cdPieces = [];")
        for start in range(0, len(text), 1 << 20):
            self.script("window.cdPieces.push(arguments[0]);", text[start:start + (1 << 20)])
        self.script(INSERT_CD, name)

    def insert_sample_cd(self):
        with open(self.iso, "rb") as iso:
            self.insert_cd("sample.iso", iso.read())

    def press(self, *keys, modifier=None):
        from selenium.webdriver.common.action_chains import ActionChains

        actions = ActionChains(self.driver)
        if modifier:
            actions.key_down(modifier)
        for key in keys:
            actions.send_keys(key)
        if modifier:
            actions.key_up(modifier)
        actions.perform()

    def exit_status(self):
        return self.script("return window.vorkaTest.exitStatus()")

    def wait_for_exit(self):
        self.wait_for(lambda: self.exit_status() is not None, "the end of the run")
        return self.exit_status()

    def build_first_disk(self):
        """Answers the drive questions, D and A, and waits until disk 1 is done."""
        self.wait_for_text(FIRST_QUESTION)
        self.press("d")
        self.wait_for_text(TARGET_QUESTION)
        self.press("a")
        self.wait_for_text(READY_PROMPT)
        self.press(" ")
        self.wait_for_text(NEXT_DISK_PROMPT)

    def element(self, element_id):
        from selenium.webdriver.common.by import By

        return self.driver.find_element(By.ID, element_id)

    def check_diskette(self, number, data):
        """Disk `number` passes fsck.fat -n and holds exactly the plan's files, byte for byte."""
        image = os.path.join(self.work.name, "VORKA%d.img" % number)
        with open(image, "wb") as out:
            out.write(data)
        fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout + fsck.stderr)
        environment = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        tree = run("mdir", "-/", "-b", "-i", image, "::", env=environment).split()
        expected = self.plan["disks"][number - 1]
        self.assertEqual(sorted(tree), sorted(path for path, _ in expected))
        for path, source in expected:
            if source is None:
                continue
            copied = subprocess.run(["mcopy", "-n", "-i", image, path, "-"], env=environment,
                                    capture_output=True, check=True).stdout
            with open(source, "rb") as original:
                self.assertEqual(copied, original.read(), path)

    # --- the tests ---------------------------------------------------------------

    def test_first_question_screen_and_tone_are_the_hosted_pcs(self):
        self.touch_page()
        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        self.assertEqual(self.script("return window.vorkaTest.cells()"), self.reference["cells"])
        self.assertEqual(self.exit_status(), None)

        # The Drive Locations window's rising tone reached the oscillator as
        # the hosted PC's speaker played it.
        tone = self.reference["tone"]
        self.assertGreater(len(tone), 10)
        self.assertEqual(tone, sorted(set(tone)), "the tone rises")
        self.assertEqual(self.script("return window.oscillatorFrequencies"), tone)

        timing = self.script("""
            const at = name => performance.getEntriesByName(name)[0].startTime;
            return [at('vorka-screen-ready'), at('vorka-first-cell') - at('vorka-cd-inserted')];""")
        measurements.append("page ready %.0f ms after loading; first screen %.0f ms after the CD" % tuple(timing))

    def test_keys_run_the_whole_build_offline(self):
        from selenium.webdriver.common.keys import Keys

        self.set_offline(True)  # everything the page needs is loaded
        self.touch_page()
        self.insert_sample_cd()
        self.build_first_disk()
        done = lambda: self.script("return [...document.querySelectorAll('#downloads button')].map(b => !b.disabled)")
        self.assertEqual(done(), [False, False, False])

        self.press(Keys.F4, modifier=Keys.SHIFT)  # the page's own change key
        self.wait_for(lambda: done() == [True, False, False], "disk 1 offered for download")
        self.press(" ")
        self.wait_for(lambda: "VORKA3" in "".join(self.screen_text()), "the request for disk 3")
        self.element("next-diskette").click()
        self.wait_for(lambda: done() == [True, True, False], "disk 2 offered for download")
        self.press(" ")
        self.wait_for_text(EXIT_PROMPT)
        self.press(" ")
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertEqual(done(), [True, True, True])
        self.assertIn("complete", self.element("report-text").text)
        names = self.script("return window.vorkaTest.diskettes().map(d => d.name)")
        self.assertEqual(names, ["VORKA1.img", "VORKA2.img", "VORKA3.img"])
        for number in (1, 2, 3):
            with self.subTest(disk=number):
                data = base64.b64decode(self.script(DISKETTE_AS_BASE64, number - 1))
                self.assertEqual(len(data), 1440 * 1024)
                self.check_diskette(number, data)

    def test_keyboard_events_reach_the_pc_as_its_keys(self):
        texts = self.driver.execute_async_script(TERMINAL_TEXT_AS_HEX, [event for event, _ in KEYS])
        sent = [text for text in texts if text is not None]
        decoded = iter(json.loads(run(options.reference, "keys", *sent)))
        for (event, expected), text in zip(KEYS, texts):
            with self.subTest(event=event):
                self.assertEqual(None if text is None else next(decoded), expected)

    def test_break_key_ends_the_run(self):
        from selenium.webdriver.common.keys import Keys

        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        self.press("c", modifier=Keys.CONTROL)
        self.assertEqual(self.wait_for_exit(), 130)
        self.assertIn("break key", self.element("report-text").text)

    def test_a_cd_folder_and_diskette_images_of_the_users(self):
        images = []
        for name in ("MINE1.img", "MINE2.img"):
            images.append(os.path.join(self.work.name, name))
            run("mkfs.fat", "-C", images[-1], "720")
        self.element("diskette-images").send_keys("\n".join(images))
        self.element("cd-folder").send_keys(self.cd_directory)  # the folder picker
        self.wait_for_text(FIRST_QUESTION)
        self.assertEqual(self.element("drives").text,
                         "A: disk 1 of 2, MINE1.img  D: CD cd  | next diskette: MINE2.img")
        self.build_first_disk()
        # No change key: the key after the disk puts the next diskette in.
        self.press(" ")
        self.wait_for(lambda: self.element("drives").text.startswith("A: disk 2 of 2, MINE2.img"),
                      "the second diskette in the drive")
        self.assertEqual(self.script("return window.vorkaTest.diskettes().map(d => d.name)"),
                         ["MINE1.img", "MINE2.img"])
        data = base64.b64decode(self.script(DISKETTE_AS_BASE64, 0))
        self.assertEqual(len(data), 720 * 1024)
        self.check_diskette(1, data)
        # The CD's files were read where they lie: the machine's file system
        # holds the diskettes and nothing of the folder.
        self.assertEqual(sorted(path for path, _ in self.script("return window.vorkaTest.mediaFiles()")),
                         ["/media/diskette-1/MINE1.img", "/media/diskette-2/MINE2.img"])

    def test_media_the_pc_cannot_use_are_refused_and_the_choice_stays(self):
        def refused(notice):
            self.wait_for(lambda: self.element("notice").text, "the notice")
            self.assertEqual(self.element("notice").text, notice)
            self.assertEqual(self.exit_status(), None)
            self.assertFalse(self.element("cd-image").get_property("disabled"))
            self.script("document.getElementById('notice').textContent = '';")

        self.insert_cd("notes.txt", b"not a CD\n" * 5000)
        refused("notes.txt is not an ISO 9660 image")
        # Neither a standard size, nor one whose 8 sectors a track the diskette test passes.
        for name, kb in (("odd.img", 1000), ("small.img", 160)):
            path = os.path.join(self.work.name, name)
            with open(path, "wb") as out:
                out.write(bytes(kb * 1024))
            self.element("diskette-images").send_keys(path)
            self.insert_sample_cd()
            refused(f"{name}: {kb * 1024} bytes is not a diskette size the PC takes "
                    "(180 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB, 2.88 MB)")
            self.script("document.getElementById('diskette-images').value = '';")
        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)

    def test_names_of_the_users_files_stay_names(self):
        # The machine's command line is built from them, one argument a line.
        with open(self.iso, "rb") as iso:
            self.insert_cd("sdk\n--drive\nC=/dev,x:ro.iso", iso.read())
        self.wait_for_text(FIRST_QUESTION)
        self.assertEqual(self.element("drives").text.split("  | ")[0],
                         "A: disk 1 of 3, VORKA1.img  D: CD sdk_--drive_C=_dev_x_ro.iso")

    def test_page_files_fit_in_two_megabytes(self):
        total = sum(os.path.getsize(os.path.join(options.page, name)) for name in os.listdir(options.page))
        measurements.append("page files: %d bytes" % total)
        self.assertLess(total, 2 * 1024 * 1024)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--make-sample-cd", required=True)
    parser.add_argument("--measurements")
    parser.add_argument("--require-browser", action="store_true")
    options, rest = parser.parse_known_args()
    missing = missing_tools()
    if missing:
        if options.require_browser:
            print("missing: " + ", ".join(missing) + " (tools/install-packages --web)")
            return 1
        print("skipped, missing: " + ", ".join(missing))
        return SKIPPED
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    if options.measurements and measurements:
        with open(options.measurements, "w") as out:
            out.write("\n".join(measurements) + "\n")
    for line in measurements:
        print(line)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
