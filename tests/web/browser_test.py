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
import glob
import http.server
import json
import os
import subprocess
import sys
import shutil
import tempfile
import threading
import time
import unittest
import zipfile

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
# The machine's status warning when a key finds the diskette just written still in the drive.
HELD_KEY = "still holds the diskette just written"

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

# The cells of the canvas that should be one colour and are not: every
# cell holding a blank (space, NUL, FFh), but the cursor's, must be
# its background colour in every pixel. A stroke or glyph drawn over a
# cell's edge shows here. [row, column, x, y, r, g, b] of the first bad pixel
# of each such cell.
STRAY_PIXELS = """
const done = arguments[0];
requestAnimationFrame(() => requestAnimationFrame(() => {
  const canvas = document.getElementById('screen');
  const width = canvas.width / 80, height = canvas.height / 25;
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa];
  const cells = window.vorkaTest.cells();
  const cursor = window.vorkaTest.cursor();
  const bad = [];
  cells.forEach((line, row) => line.forEach(([glyph, fg, bg], column) => {
    if (glyph.trim() !== '' || (row === cursor.row && column === cursor.column)) return;
    const rgb = palette[bg];
    for (let y = row * height; y < (row + 1) * height; ++y) {
      for (let x = column * width; x < (column + 1) * width; ++x) {
        const at = (y * canvas.width + x) * 4;
        if ((pixels[at] << 16 | pixels[at + 1] << 8 | pixels[at + 2]) !== rgb) {
          bad.push([row, column, x, y, pixels[at], pixels[at + 1], pixels[at + 2]]);
          return;
        }
      }
    }
  }));
  done(bad);
}));
"""
# Whether leaving the page now would ask first.
ASKS_BEFORE_LEAVING = """
const event = new Event('beforeunload', {cancelable: true});
window.dispatchEvent(event);
return event.defaultPrevented;
"""
KEPT_FOR_OFFLINE = """
const done = arguments[0];
caches.keys().then(async names => {
  const urls = [];
  for (const name of names) urls.push(...(await (await caches.open(name)).keys()).map(request => request.url));
  done(urls);
}).catch(() => done([]));
"""

# Keyboard events and what DOS reads for each on the PC: its character, or 0
# and the scan code; None where the key is the browser's, not the PC's.
KEYS = [
    ({"key": "a", "code": "KeyA"}, [0x61]),
    ({"key": "A", "code": "KeyA", "shiftKey": True}, [0x41]),
    ({"key": "\u00e9", "code": "Digit2"}, [0x82]),
    ({"key": "Enter", "code": "Enter"}, [0x0D]),
    ({"key": "Enter", "code": "NumpadEnter"}, [0x0D]),
    ({"key": "Enter", "code": "Enter", "ctrlKey": True}, [0x0A]),
    ({"key": "Backspace", "code": "Backspace"}, [0x08]),
    ({"key": "Escape", "code": "Escape"}, [0x1B]),
    ({"key": "Tab", "code": "Tab"}, [0x09]),
    ({"key": "Tab", "code": "Tab", "shiftKey": True}, [0, 0x0F]),
    ({"key": "F1", "code": "F1"}, [0, 0x3B]),
    ({"key": "F10", "code": "F10"}, [0, 0x44]),
    ({"key": "F11", "code": "F11"}, [0, 0x85]),
    ({"key": "F12", "code": "F12"}, [0, 0x86]),
    ({"key": "F1", "code": "F1", "shiftKey": True}, [0, 0x54]),
    ({"key": "F5", "code": "F5", "ctrlKey": True}, [0, 0x62]),
    ({"key": "F2", "code": "F2", "altKey": True}, [0, 0x69]),
    ({"key": "ArrowUp", "code": "ArrowUp"}, [0, 0x48]),
    ({"key": "ArrowLeft", "code": "ArrowLeft", "ctrlKey": True}, [0, 0x73]),
    ({"key": "Home", "code": "Home"}, [0, 0x47]),
    ({"key": "Delete", "code": "Delete"}, [0, 0x53]),
    ({"key": "PageDown", "code": "PageDown"}, [0, 0x51]),
    ({"key": "7", "code": "Numpad7"}, [0x37]),
    ({"key": "Home", "code": "Numpad7"}, [0, 0x47]),
    ({"key": "*", "code": "NumpadMultiply"}, [0x2A]),
    ({"key": "a", "code": "KeyA", "ctrlKey": True}, [0x01]),
    ({"key": "2", "code": "Digit2", "ctrlKey": True}, [0, 0x03]),
    ({"key": "x", "code": "KeyX", "altKey": True}, [0, 0x2D]),
    ({"key": "1", "code": "Digit1", "altKey": True}, [0, 0x78]),
    ({"key": "@", "code": "KeyQ", "ctrlKey": True, "altKey": True}, [0x40]),  # AltGr
    ({"key": "c", "code": "KeyC", "ctrlKey": True}, ["break"]),
    ({"key": "F4", "code": "F4", "shiftKey": True}, ["next"]),
    ({"key": "F4", "code": "F4", "ctrlKey": True}, ["next"]),
    ({"key": "Shift", "code": "ShiftLeft", "shiftKey": True}, None),
    ({"key": "Dead", "code": "BracketLeft"}, None),
    ({"key": "r", "code": "KeyR", "metaKey": True}, None),
]
# What keys.js makes of each event: "SCAN,CHARACTER,SHIFTS", or None.
PC_KEYS = """
const [events, done] = arguments;
import('./keys.js').then(({pcKey}) => done(events.map(event => {
  const key = pcKey(Object.assign(
      {shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, isComposing: false}, event));
  return key === null ? null : `${key.scanCode},${key.character},${key.shifts}`;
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
        cls.download_folder = os.path.join(cls.work.name, "downloads")
        os.mkdir(cls.download_folder)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.download_folder})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.work.cleanup()

    def setUp(self):
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.set_offline(False)
        self.driver.get(self.url)
        self.wait_for(lambda: self.script("return !!window.vorkaTest"), "the test interface")
        self.driver.get_log("browser")  # what earlier pages logged

    def tearDown(self):
        errors = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], "errors in the browser's console")
        # Whatever happened, the page names the user's files, never where it put them.
        shown = self.script("""
            const test = window.vorkaTest;
            return [document.body.textContent, test ? test.outcome().text : '',
                    ...(test ? test.downloads().map(d => d.label) : [])].join('\\n');""")
        self.assertNotIn("/media/", shown)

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

    def downloads(self):
        return self.script("return window.vorkaTest.downloads()")

    def offered(self):
        return [download["offered"] for download in self.downloads()]

    def outcome(self):
        return self.script("return window.vorkaTest.outcome()")

    def files_on_disk(self, number):
        return sum(1 for path, _ in self.plan["disks"][number - 1] if not path.endswith("/"))

    def answer_questions(self):
        """Answers D and A and waits for the request for diskette 1."""
        self.wait_for_text(FIRST_QUESTION)
        self.press("d")
        self.wait_for_text(TARGET_QUESTION)
        self.press("a")
        self.wait_for_text(READY_PROMPT)

    def enter_to_the_end(self, *prompts):
        """Enter, and at each of `prompts` once it shows, Enter again; where the
        machine holds the key (the diskette just written is still in the drive),
        a second Enter. The exit status and how many keys were held."""
        from selenium.webdriver.common.keys import Keys

        held = 0
        for prompt in prompts:
            self.press(Keys.ENTER)
            shown = lambda: prompt in " ".join(self.screen_text())
            what = self.wait_for(lambda: "prompt" if shown() else "held" if HELD_KEY in self.element("key-hint").text
                                 else None, repr(prompt))
            if what == "held":
                held += 1
                self.press(Keys.ENTER)
                self.wait_for(shown, repr(prompt))
        self.press(Keys.ENTER)
        return self.wait_for_exit(), held

    def accept_confirmation(self, accept):
        alert = self.wait_for(lambda: self.alert(), "the question")
        if accept:
            alert.accept()
        else:
            alert.dismiss()

    def alert(self):
        from selenium.common.exceptions import NoAlertPresentException

        try:
            return self.driver.switch_to.alert
        except NoAlertPresentException:
            return None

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

        # A screen reader hears the question, and the screen asks it: the page adds no hint.
        self.wait_for(lambda: FIRST_QUESTION.strip() in self.element("screen-changes").get_attribute("textContent"),
                      "the question in the live region")
        self.assertEqual(self.element("screen-changes").get_attribute("aria-live"), "polite")
        self.assertIn(FIRST_QUESTION.strip(), self.element("screen-text").get_attribute("textContent"))
        self.assertEqual(self.element("drives").get_attribute("aria-live"), "polite")
        self.assertEqual(self.element("key-hint").text, "")

        timing = self.script("""
            const at = name => performance.getEntriesByName(name)[0].startTime;
            return [at('vorka-screen-ready'), at('vorka-first-cell') - at('vorka-cd-inserted')];""")
        measurements.append("page ready %.0f ms after loading; first screen %.0f ms after the CD" % tuple(timing))

    def test_keys_run_the_whole_build_offline_and_download_all_gives_one_zip(self):
        from selenium.webdriver.common.keys import Keys

        self.set_offline(True)  # everything the page needs is loaded
        self.touch_page()
        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        self.element("full-speed").click()  # the pace switched during the run
        self.assertEqual(self.script("return document.activeElement.id"), "screen")
        self.build_first_disk()
        self.assertEqual(self.offered(), [False, False, False])

        self.press(Keys.F4, modifier=Keys.SHIFT)  # the page's own change key
        self.wait_for(lambda: self.offered() == [True, False, False], "disk 1 offered for download")
        self.assertEqual(self.downloads()[0]["label"], "VORKA1.img: disk 1 of 3, %d files" % self.files_on_disk(1))
        self.press(" ")
        self.wait_for(lambda: "VORKA3" in "".join(self.screen_text()), "the request for disk 3")
        self.element("next-diskette").click()
        self.wait_for(lambda: self.offered() == [True, True, False], "disk 2 offered for download")
        self.press(" ")
        self.wait_for_text(EXIT_PROMPT)
        self.press(" ")
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertEqual(self.outcome(), {"complete": True, "text": "The three diskettes are complete."})
        self.assertEqual([d["label"] for d in self.downloads()],
                         ["VORKA%d.img: disk %d of 3, %d files" % (n, n, self.files_on_disk(n)) for n in (1, 2, 3)])
        self.assertTrue(self.script(ASKS_BEFORE_LEAVING), "diskettes not downloaded yet")

        self.element("download-all").click()
        archive = os.path.join(self.download_folder, "VORKA-diskettes.zip")
        self.wait_for(lambda: os.path.exists(archive) and not os.path.exists(archive + ".crdownload"), "the zip")
        self.assertFalse(self.script(ASKS_BEFORE_LEAVING), "everything downloaded")
        with zipfile.ZipFile(archive) as zipped:
            self.assertIsNone(zipped.testzip())
            self.assertEqual(zipped.namelist(), ["VORKA1.img", "VORKA2.img", "VORKA3.img"])
            for number in (1, 2, 3):
                with self.subTest(disk=number):
                    data = zipped.read("VORKA%d.img" % number)
                    self.assertEqual(len(data), 1440 * 1024)
                    self.check_diskette(number, data)

    def test_a_change_before_disk_1_is_not_complete(self):
        from selenium.webdriver.common.keys import Keys

        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        self.element("next-diskette").click()  # before anything was written
        self.wait_for(lambda: self.element("drives").text.startswith("A: disk 2 of 3"), "the change")
        self.answer_questions()
        self.press(Keys.ENTER)
        self.wait_for_text(NEXT_DISK_PROMPT)
        # Disk 1 went onto VORKA2, still in the drive; the blank VORKA1 is not offered.
        self.assertEqual(self.offered(), [False, False, False])
        self.assertEqual(self.downloads()[0]["label"], "VORKA1.img: not written")

        self.assertEqual(self.enter_to_the_end("labeled VORKA3", EXIT_PROMPT), (5, 1))
        outcome = self.outcome()
        self.assertFalse(outcome["complete"])
        lines = outcome["text"].splitlines()
        self.assertEqual(lines[0], "The build ran to its end, but the diskettes are not complete.")
        self.assertIn("A: VORKA1.img: 0 files, 0 bytes, 1457664 bytes free, never written", lines)
        self.assertIn("warning: A: VORKA1.img was skipped: left unwritten while a diskette listed after it "
                      "was written", lines)
        self.assertIn("warning: A: VORKA3.img got the writes of disks 2 and 3: make each again on a diskette "
                      "of its own", lines)
        self.assertEqual(self.offered(), [False, True, False])
        self.assertEqual([d["label"] for d in self.downloads()], [
            "VORKA1.img: not written",
            "VORKA2.img: disk 1 of 3, %d files" % self.files_on_disk(1),
            "VORKA3.img: disks 2 and 3 of 3, %d files, the files of more than one disk"
            % (self.files_on_disk(2) + self.files_on_disk(3)),
        ])
        # The headline is shown at the top, scrolled into view.
        top = self.script("return document.getElementById('outcome').getBoundingClientRect().top")
        self.assertGreaterEqual(top, 0)
        self.assertLess(top, self.script("return innerHeight"))

        # Leaving asks first until the diskette offered is downloaded.
        self.assertTrue(self.script(ASKS_BEFORE_LEAVING))
        self.driver.find_element("css selector", "#downloads button").click()
        self.wait_for(lambda: os.path.exists(os.path.join(self.download_folder, "VORKA2.img")), "the download")
        self.assertFalse(self.script(ASKS_BEFORE_LEAVING))

    def test_one_image_of_the_users_for_three_disks_is_not_complete(self):
        image = os.path.join(self.work.name, "MINE.img")
        run("mkfs.fat", "-C", image, "1440")
        self.element("diskette-images").send_keys(image)
        self.insert_sample_cd()
        self.answer_questions()
        # Each key after a disk finds the diskette still in the drive: held, then a second one writes on.
        self.assertEqual(self.enter_to_the_end("labeled VORKA2", "labeled VORKA3", EXIT_PROMPT), (5, 2))
        outcome = self.outcome()
        self.assertFalse(outcome["complete"])
        self.assertIn("warning: A: MINE.img got the writes of disks 1, 2 and 3: make each again on a diskette "
                      "of its own", outcome["text"].splitlines())
        self.assertEqual(self.downloads(), [{
            "name": "MINE.img", "offered": False,
            "label": "MINE.img: disks 1, 2 and 3 of 3, %d files, the files of more than one disk"
                     % sum(self.files_on_disk(n) for n in (1, 2, 3))}])
        self.assertFalse(self.element("download-all").is_enabled())

    def test_a_failed_copy_stops_with_a_key_hint_and_keeps_the_good_diskettes(self):
        # A CD folder without the first directory of disk 2: its copy fails.
        cd = os.path.join(self.work.name, "broken", "cd")
        shutil.copytree(self.cd_directory, cd)
        source = next(source for path, source in self.plan["disks"][1]
                      if source and "/" in path[3:] and not any(
                          os.path.isdir(os.path.join(os.path.dirname(source), name))
                          for name in os.listdir(os.path.dirname(source))))
        shutil.rmtree(os.path.join(cd, os.path.relpath(os.path.dirname(source), self.cd_directory)))
        self.element("cd-folder").send_keys(cd)
        self.answer_questions()
        self.press(" ")
        self.wait_for_text(NEXT_DISK_PROMPT)
        self.assertEqual(self.element("key-hint").text, "", "the screen asks for the key itself")
        self.press(" ")
        self.wait_for_text("ERROR")
        # The failure stop waits for a key with nothing on the screen saying so.
        self.wait_for(lambda: self.element("key-hint").text == "Press a key to go on", "the key hint")
        self.assertIsNone(self.exit_status())
        self.press(" ")
        self.assertEqual(self.wait_for_exit(), 1)
        self.assertEqual(self.element("key-hint").text, "")

        outcome = self.outcome()
        self.assertFalse(outcome["complete"])
        lines = outcome["text"].splitlines()
        self.assertEqual(lines[0], "The build stopped on a failed copy; the diskettes are not complete.")
        self.assertTrue(lines[1].startswith("A: VORKA2.img: copy D:"), lines)
        self.assertIn("File not found", lines[1])
        self.assertEqual(self.offered(), [True, False, False])
        labels = [d["label"] for d in self.downloads()]
        self.assertEqual(labels[0], "VORKA1.img: disk 1 of 3, %d files" % self.files_on_disk(1))
        self.assertRegex(labels[1], r"^VORKA2\.img: disk 2 of 3, \d+ files?, incomplete: a copy to it failed$")
        self.assertEqual(labels[2], "VORKA3.img: not written")

    def test_tab_moves_between_controls_and_keys_reach_the_pc_from_the_screen_only(self):
        from selenium.webdriver.common.keys import Keys

        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        active = lambda: self.script("const e = document.activeElement; return [e.tagName, e.id];")
        self.assertEqual(active(), ["CANVAS", "screen"])
        self.assertNotEqual(self.script("return getComputedStyle(document.activeElement).outlineStyle"), "none",
                            "the screen shows that it has the focus")

        # From the screen, Tab leaves it for a control, and the PC gets no Tab.
        before = self.screen_text()
        self.press(Keys.TAB)
        self.assertIn(active()[0], ("BUTTON", "INPUT", "SELECT"))
        self.press(Keys.TAB, modifier=Keys.SHIFT)
        self.assertEqual(active(), ["CANVAS", "screen"])
        # From the page itself, Tab reaches a control.
        self.script("document.activeElement.blur()")
        self.assertEqual(active()[0], "BODY")
        self.press(Keys.TAB)
        self.press(Keys.TAB)
        self.assertIn(active()[0], ("BUTTON", "INPUT", "SELECT"))
        self.assertEqual(self.screen_text(), before)

        # Typed away from the screen, a key does not reach the PC (Q would be
        # "Sorry, Drive can't be found"); after Mute, the screen has the keys again.
        self.press("q")
        self.element("mute").click()
        self.assertEqual(active(), ["CANVAS", "screen"])
        self.press("d")
        self.wait_for_text(TARGET_QUESTION)
        self.assertNotIn("Sorry", " ".join(self.screen_text()))

    def test_start_over_after_the_first_question_takes_a_new_cd(self):
        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        self.press("d")
        self.wait_for_text(TARGET_QUESTION)
        self.assertFalse(self.element("cd-image").is_enabled(), "the program has taken its CD")

        self.element("start-over").click()
        self.accept_confirmation(False)
        self.assertIsNone(self.exit_status())
        self.wait_for_text(TARGET_QUESTION)

        self.element("start-over").click()
        self.accept_confirmation(True)
        self.wait_for(lambda: self.element("cd-image").is_enabled(), "the choices again")
        self.assertEqual(self.downloads(), [])
        self.assertEqual("".join(self.screen_text()).strip(), "")
        self.assertIsNone(self.exit_status())
        self.assertFalse(self.element("start-over").is_enabled())

        self.element("cd-folder").send_keys(self.cd_directory)
        self.wait_for_text(FIRST_QUESTION)
        self.assertTrue(self.element("drives").text.startswith("A: disk 1 of 3, VORKA1.img  D: CD cd"))
        self.press("d")
        self.wait_for_text(TARGET_QUESTION)

    def test_a_cd_folder_that_holds_the_sdk_below_names_it_and_can_be_changed(self):
        outer = os.path.join(self.work.name, "outer")
        shutil.copytree(self.cd_directory, os.path.join(outer, "sample"))
        self.element("cd-folder").send_keys(outer)
        self.wait_for_text(FIRST_QUESTION)
        self.assertIn("D: holds no \\WORKSHOP\\VORKA", self.element("drives").text)
        self.wait_for(lambda: self.element("notice").text, "the notice")
        self.assertEqual(self.element("notice").text,
                         "D: holds no \\WORKSHOP\\VORKA; give the folder outer/sample instead Use outer/sample")
        # Until the program has taken a CD, another may be chosen.
        self.assertTrue(self.element("cd-folder").is_enabled())
        self.element("use-source-folder").click()
        self.wait_for(lambda: "D: CD sample" in self.element("drives").text, "the folder below as the CD")
        self.wait_for_text(FIRST_QUESTION)
        self.press("d")
        self.wait_for_text(TARGET_QUESTION)
        self.assertFalse(self.element("cd-folder").is_enabled())

    def test_the_screen_fits_with_whole_pixel_cells_and_no_stray_pixels(self):
        from selenium.webdriver.common.by import By

        # A narrow phone (3-pixel cells), a 4K screen, 200 % zoom, a fractional scale.
        for width, height, scale in ((320, 480, 1), (3840, 2160, 1), (640, 500, 2), (1000, 700, 1.25)):
            with self.subTest(width=width, height=height, scale=scale):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
                self.driver.get(self.url)
                self.wait_for(lambda: self.script("return !!window.vorkaTest"), "the test interface")
                self.insert_sample_cd()
                self.wait_for_text(FIRST_QUESTION)  # the windows have grown
                canvas = self.script("const c = document.getElementById('screen'); return [c.width, c.height];")
                self.assertEqual([canvas[0] % 80, canvas[1] % 25], [0, 0], canvas)
                shown = self.script("""
                    const rect = document.getElementById('screen').getBoundingClientRect();
                    return [rect.width * devicePixelRatio, rect.height * devicePixelRatio];""")
                self.assertEqual([round(size, 3) for size in shown], canvas, "shown one to one")
                self.assertEqual(self.driver.execute_async_script(STRAY_PIXELS), [])
                box = self.script("""
                    const rect = id => document.getElementById(id).getBoundingClientRect();
                    return [rect('screen').right, rect('screen').bottom, rect('status-line').top,
                            rect('status-line').bottom, innerWidth, innerHeight];""")
                right, bottom, status_top, status_bottom, inner_width, inner_height = box
                self.assertLessEqual(right, inner_width)
                self.assertLessEqual(bottom, status_top, "the controls lie below the screen")
                self.assertLessEqual(status_bottom, inner_height, "the screen and its status line fit")
                self.assertEqual(self.element("keypad").is_displayed(), width < 700)
                if width < 700:
                    self.driver.find_element(By.CSS_SELECTOR, "#keypad [data-keys=d]").click()
                    self.wait_for_text(TARGET_QUESTION)
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        # Fullscreen: the screen alone, as large as whole cells allow, and still the keys' place.
        self.element("fullscreen").click()
        self.wait_for(lambda: self.script("return document.fullscreenElement && document.fullscreenElement.id"),
                      "fullscreen")
        self.assertEqual(self.script("return document.fullscreenElement.id"), "screen-box")
        fitted = lambda: self.script("""
            const canvas = document.getElementById('screen'), box = document.fullscreenElement;
            return [canvas.width % 80, canvas.height % 25, canvas.width <= box.clientWidth * devicePixelRatio &&
                    canvas.height <= box.clientHeight * devicePixelRatio];""")
        self.wait_for(lambda: fitted()[2], "the screen fitted to the fullscreen")
        self.assertEqual(fitted(), [0, 0, True])
        self.assertEqual(self.script("return document.activeElement.id"), "screen")
        self.script("document.exitFullscreen()")

    def test_keyboard_events_reach_the_pc_as_its_keys(self):
        keys = self.driver.execute_async_script(PC_KEYS, [event for event, _ in KEYS])
        sent = [key for key in keys if key is not None]
        decoded = iter(json.loads(run(options.reference, "keys", *sent)))
        for (event, expected), key in zip(KEYS, keys):
            with self.subTest(event=event):
                self.assertEqual(None if key is None else next(decoded), expected)
        # The page's scripts send keys, never a terminal's bytes for them.
        for script in glob.glob(os.path.join(options.page, "*.js")):
            if os.path.basename(script) != "vorka-builder.js":
                with open(script, encoding="utf-8") as text:
                    self.assertNotRegex(text.read(), r"\\x1b|\\u001b|\\033|\\e\[", script)

    def test_break_key_ends_the_run(self):
        from selenium.webdriver.common.keys import Keys

        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)
        self.press("c", modifier=Keys.CONTROL)
        self.assertEqual(self.wait_for_exit(), 130)
        outcome = self.outcome()
        self.assertFalse(outcome["complete"])
        self.assertIn("break key", outcome["text"])
        self.assertIn("A: VORKA1.img: 0 files, 0 bytes, 1457664 bytes free, never written", outcome["text"])
        self.assertIn("VORKA1.img", self.element("report-text").text)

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
        # A standard size without a file system: the machine refuses it, naming the file.
        path = os.path.join(self.work.name, "zeros.img")
        with open(path, "wb") as out:
            out.write(bytes(1440 * 1024))
        self.element("diskette-images").send_keys(path)
        self.insert_sample_cd()
        self.wait_for(lambda: self.element("notice").text, "the notice")
        # The machine's advice, but for the command line's FILE:new, which the page has not.
        self.assertEqual(self.element("notice").text, 'zeros.img: not formatted: format it with "mkfs.fat '
                         'zeros.img", or use blank diskettes made in the page')
        self.assertIsNone(self.exit_status())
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

    def test_a_reload_works_offline(self):
        handler = functools.partial(QuietHandler, directory=options.page)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
        try:
            self.driver.get(url)
            self.wait_for(lambda: self.script("return !!window.vorkaTest"), "the test interface")
            kept = lambda: self.driver.execute_async_script(KEPT_FOR_OFFLINE)
            self.wait_for(lambda: {url, url.replace("index.html", "vorka-builder.wasm")} <= set(kept()),
                          "the page kept for offline use")
        finally:
            server.shutdown()
            server.server_close()
        self.script("window.beforeReload = true;")
        self.driver.refresh()
        self.wait_for(lambda: self.script("return !!window.vorkaTest && !window.beforeReload"), "the page again")
        self.insert_sample_cd()
        self.wait_for_text(FIRST_QUESTION)

    def test_page_files_fit_in_one_megabyte(self):
        total = sum(os.path.getsize(os.path.join(options.page, name)) for name in os.listdir(options.page))
        measurements.append("page files: %d bytes" % total)
        self.assertLess(total, 1000 * 1000)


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
