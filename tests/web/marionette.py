"""Just enough of Firefox's Marionette protocol to open a page and run
script in it: Debian has firefox-esr but no geckodriver."""
import json
import socket
import subprocess
import tempfile
import time


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the key of an element reference


class Firefox:
    def __init__(self, port=2829, downloads=None):
        """`downloads`: a folder where downloads are saved without asking."""
        self.profile = tempfile.TemporaryDirectory()
        prefs = {"marionette.port": port}
        if downloads:
            prefs.update({"browser.download.folderList": 2, "browser.download.dir": str(downloads),
                          "browser.download.useDownloadDir": True,
                          "browser.download.always_ask_before_handling_new_types": False,
                          "browser.download.alwaysOpenPanel": False})
        with open(f"{self.profile.name}/user.js", "w") as file:
            for name, value in prefs.items():
                file.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--marionette", "--no-remote", "-profile", self.profile.name],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 60
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                if time.monotonic() > end or self.process.poll() is not None:
                    raise RuntimeError("Firefox did not open its Marionette port")
                time.sleep(0.1)
        self.buffer = b""
        self.id = 0
        self._receive()  # the server's greeting
        self.command("WebDriver:NewSession", {})

    def _receive(self):
        # Each message is its length in decimal, a colon, then that much JSON.
        while b":" not in self.buffer:
            self.buffer += self.socket.recv(65536)
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            rest += self.socket.recv(1 << 20)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def command(self, name, parameters):
        self.id += 1
        message = json.dumps([0, self.id, name, parameters]).encode()
        self.socket.sendall(str(len(message)).encode() + b":" + message)
        _, _, error, result = self._receive()
        if error:
            raise RuntimeError(f"{name}: {error}")
        return result

    def navigate(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def js(self, script):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": []})["value"]

    def js_with(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})["value"]

    # Elements: references that the commands below take.
    def find(self, css):
        return self.command("WebDriver:FindElements", {"using": "css selector", "value": css})

    def label(self, element):
        """The accessible name Firefox computes for the element."""
        return self.command("WebDriver:GetComputedLabel", {"id": element[ELEMENT]})["value"]

    def displayed(self, element):
        return self.command("WebDriver:IsElementDisplayed", {"id": element[ELEMENT]})["value"]

    def named(self, css, name, shown=True):
        """The one element matching `css` named `name`, displayed unless shown=False."""
        found = [e for e in self.find(css) if (not shown or self.displayed(e)) and self.label(e) == name]
        assert len(found) == 1, f"{len(found)} {css} named {name!r}"
        return found[0]

    def choose(self, select, option):
        """Picks the option of a <select> by its text."""
        options = self.command("WebDriver:FindElements", {"using": "css selector", "value": "option",
                                                          "element": select[ELEMENT]})
        self.click(next(o for o in options if self.label(o) == option))

    def clear(self, element):
        self.command("WebDriver:ElementClear", {"id": element[ELEMENT]})

    def click(self, element):
        self.command("WebDriver:ElementClick", {"id": element[ELEMENT]})

    def send_keys(self, element, text):
        self.command("WebDriver:ElementSendKeys", {"id": element[ELEMENT], "text": text})

    def press(self, element, dx, dy):
        """A left click dx, dy CSS pixels from the element's centre."""
        self.command("WebDriver:PerformActions", {"actions": [{"type": "pointer", "id": "mouse", "actions": [
            {"type": "pointerMove", "origin": element, "x": dx, "y": dy},
            {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.command("WebDriver:ReleaseActions", {})

    def close(self):
        self.socket.close()
        self.process.kill()
        self.process.wait()
        self.profile.cleanup()
