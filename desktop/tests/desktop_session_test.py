#!/usr/bin/python3
"""The viewer on a real desktop: its own Xvfb, D-Bus session bus, accessibility bus and openbox.

Drives the built viewer through its accessibility tree (and xdotool for keys, clicks and window
switches) as a teacher would:
  - going to another program's window and back keeps the page and makes no working folder;
  - the about box and the network dialog reopen the material;
  - the server address typed in the network dialog is kept across a start with no viewer;
  - every control of the window and the dialog has a readable (Chinese) accessible name;
  - the question boxes and file dialogs speak Chinese, and the file dialog starts in Documents;
  - a Word package handed to a stand-in for the desktop's opener, which reads the document only
    after the viewer has ended, still finds it;
  - xdg-open, with the system's MIME types beside ours, opens a package and a material set with
    the viewer.
Screenshots go to $QELDA_DESKTOP_SHOTS (default: the test's work folder, kept on failure).

Usage: desktop_session_test.py BUILD_DIR SOURCE_DIR
A missing piece (Xvfb, openbox, pyatspi, ...) skips the test (exit 77), or fails it when
QELDA_REQUIRE_DESKTOP=1.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
REQUIRED = os.environ.get("QELDA_REQUIRE_DESKTOP") == "1"
MAIN_TITLE_END = "-V2.0"


def missing(what):
    if REQUIRED:
        print(f"FAIL: {what} (QELDA_REQUIRE_DESKTOP=1)", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: {what}")
    sys.exit(SKIP)


try:
    import pyatspi  # noqa: E402
except ImportError:
    missing("python3-pyatspi is not installed")


def stop_processes(processes):
    """Ends each process still running: politely first, then for good."""
    for process in processes:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


class Failure(Exception):
    pass


def wait_for(condition, what, timeout=30.0):
    """Polls `condition` until it gives a true value; a Failure naming `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes under us while windows come and go
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"ok: {what}")


class Desktop:
    """Xvfb, a session bus, openbox: started here, ended at close."""

    current = None  # the one the test runs on

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION", "SESSION_MANAGER", "AT_SPI_BUS_ADDRESS"):
            self.env.pop(name, None)

    def start(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24",
                                 "-nolisten", "tcp"], pass_fds=(write,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write)
        with os.fdopen(read) as display_pipe:
            number = display_pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:path=" + os.path.join(self.work, "bus")],
                               stdout=subprocess.PIPE, text=True, env=self.env)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise Failure("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        wait_for(self.window_manager_runs, "openbox")

    def window_manager_runs(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True)
        return "window id" in out.stdout

    def xdotool(self, *args, check=True):
        out = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if out.returncode != 0:
            if check:
                raise Failure(f"xdotool {' '.join(args)}: {out.stderr.strip()}")
            return None
        return out.stdout.strip()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        print(f"screenshot: {path}")

    def pixel(self, x, y):
        out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                             env=self.env, capture_output=True, text=True, check=True)
        return out.stdout.splitlines()[-1].split()[2]  # "#RRGGBB"

    def close(self):
        stop_processes(reversed(self.processes))


# ---- the accessibility tree ----

def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def walk(node, depth=0, limit=40):
    """Every node below `node`, not entering the browser's document."""
    yield node
    if depth >= limit:
        return
    try:
        role = node.getRole()
    except Exception:
        return
    if role == pyatspi.ROLE_DOCUMENT_WEB:
        return
    for child in children(node):
        if child is not None:
            yield from walk(child, depth + 1, limit)


def viewer_app(pid):
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def top_window(pid, name_part):
    app = viewer_app(pid)
    if app is None:
        return None
    for window in children(app):
        try:
            if name_part in window.name and window.getState().contains(pyatspi.STATE_SHOWING):
                return window
        except Exception:
            continue
    return None


def find(root, role=None, name=None, name_part=None):
    for node in walk(root):
        try:
            if role is not None and node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if name_part is not None and name_part not in node.name:
                continue
            return node
        except Exception:
            continue
    return None


def press(node):
    """A click in the middle of the control, as the teacher's mouse does (an accessibility action
    on a button that opens a modal dialog would not return until the dialog closes)."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if extents.width <= 0 or extents.height <= 0:
        raise Failure(f"'{node.name}' is not on screen")
    x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
    Desktop.current.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")


def is_readable(name):
    return any(ord(c) >= 0x2E80 for c in name or "")


# ---- the test ----

class Session:
    def __init__(self, build, source, work, desktop):
        self.build = build
        self.source = source
        self.work = work
        self.desktop = desktop
        self.shots = os.environ.get("QELDA_DESKTOP_SHOTS") or os.path.join(work, "shots")
        os.makedirs(self.shots, exist_ok=True)
        home = os.path.join(work, "home")
        self.documents = os.path.join(home, "文档")
        os.makedirs(self.documents)
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOCUMENTS_DIR="$HOME/文档"\n')
        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        self.temp = os.path.join(work, "tmp")
        os.makedirs(self.temp)
        school = os.path.join(work, "xdg")
        os.makedirs(os.path.join(school, "qelda"))
        with open(os.path.join(school, "qelda", "meridoc.conf"), "w") as conf:
            conf.write("# the school's material server\nIP=127.0.0.1\nTimeOut=0\n")
        self.env = dict(desktop.env)
        self.env.update({
            "HOME": home, "QELDA_HOME": os.path.join(work, "qelda"), "TMPDIR": self.temp,
            "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CONFIG_DIRS": school, "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "QELDA_ANSI_CODEPAGE": "GB18030",
        })
        self.viewers = []

    # -- materials --

    def pack(self, name, files, entry, title):
        folder = os.path.join(self.work, "src-" + name)
        os.makedirs(folder)
        for member, text in files.items():
            with open(os.path.join(folder, member), "w", encoding="utf-8") as out:
                out.write(text)
        package = os.path.join(self.work, name + ".pkg")
        pkgtool = os.path.join(self.build, "bin", "pkgtool")
        subprocess.run([pkgtool, "pack", folder, package, "--entry", entry, "--flat"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([pkgtool, "describe", package, "--subject", "语文", "--title", title],
                       check=True, stdout=subprocess.DEVNULL)
        return package

    def working_folders(self):
        root = os.path.join(self.temp, "_Temp0")
        if not os.path.isdir(root):
            return []
        return sorted(name for name in os.listdir(root)
                      if name.startswith("DOD") and os.path.isdir(os.path.join(root, name)))

    # -- the viewer --

    def start_viewer(self, argument, env=None):
        process = subprocess.Popen([os.path.join(self.build, "bin", "meridoc"), argument],
                                   env=env or self.env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(self.work, "meridoc.log"), "a"))
        self.viewers.append(process)
        window = wait_for(lambda: top_window(process.pid, MAIN_TITLE_END),
                          f"the viewer window for {os.path.basename(argument)}", 60)
        return process, window

    def close_viewer(self, process):
        # Alt+F4: openbox asks the window to close, as its close button does.
        window_id = self.window_of(process)
        self.desktop.xdotool("windowactivate", "--sync", window_id)
        self.desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.terminate()
            raise Failure("the viewer did not end when its window was closed")

    def window_of(self, process):
        found = wait_for(lambda: self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid",
                                                      str(process.pid), "--name", "V2\\.0$",
                                                      check=False), "the viewer's X window")
        return found.split()[0]

    def dialog(self, process, name_part, timeout=20):
        return wait_for(lambda: top_window(process.pid, name_part), f"the window '{name_part}'",
                        timeout)

    def browser_point(self, window):
        pane = wait_for(lambda: find(window, name="素材内容"), "the browser pane")
        extents = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x + 40, extents.y + 40

    def show_right_page(self, window, page):
        check_box = find(window, role=pyatspi.ROLE_CHECK_BOX, name="素材描述")
        if not check_box.getState().contains(pyatspi.STATE_CHECKED):
            press(check_box)
        tab = wait_for(lambda: find(window, role=pyatspi.ROLE_PAGE_TAB, name=page), page)
        press(tab)

    # -- scenes --

    def switching_programs_keeps_the_page(self, package):
        viewer, window = self.start_viewer(package)
        wait_for(lambda: len(self.working_folders()) == 1, "the first working folder")
        x, y = self.browser_point(window)
        wait_for(lambda: self.desktop.pixel(x, y) == "#C00000", "the first page")
        # The teacher goes to the second page of the material.
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")
        wait_for(lambda: self.desktop.pixel(x, y) == "#00A000", "the second page")

        other = subprocess.Popen(["xmessage", "-title", "other-program", "another program"],
                                 env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            other_id = wait_for(lambda: self.desktop.xdotool(
                "search", "--onlyvisible", "--name", "other-program", check=False),
                "the other program's window").split()[0]
            self.desktop.xdotool("windowactivate", "--sync", other_id)
            wait_for(lambda: self.desktop.xdotool("getactivewindow") == other_id,
                     "the other program to be active")
            viewer_id = self.window_of(viewer)
            self.desktop.xdotool("windowactivate", "--sync", viewer_id)
            wait_for(lambda: self.desktop.xdotool("getactivewindow") == viewer_id,
                     "the viewer to be active again")
            wait_for(lambda: window.getState().contains(pyatspi.STATE_ACTIVE),
                     "the viewer window's activation")
            # Whatever a reopen would do has had its turn once a later event is through.
            press(find(window, role=pyatspi.ROLE_CHECK_BOX, name="素材描述"))
            press(find(window, role=pyatspi.ROLE_CHECK_BOX, name="素材描述"))
        finally:
            other.terminate()
            other.wait()
        check(self.desktop.pixel(x, y) == "#00A000", "coming back from another program keeps the page")
        check(len(self.working_folders()) == 1, "and makes no new working folder")
        return viewer, window

    def about_box_reopens(self, viewer, window):
        x, y = self.browser_point(window)
        press(find(window, role=pyatspi.ROLE_PUSH_BUTTON, name="关于.."))
        about = self.dialog(viewer, "关于")
        press(find(about, role=pyatspi.ROLE_PUSH_BUTTON, name="返回"))
        wait_for(lambda: len(self.working_folders()) == 2, "the reopen after the about box")
        wait_for(lambda: self.desktop.pixel(x, y) == "#C00000", "the first page again")
        print("ok: the about box reopens the material")

    def controls_have_readable_names(self, window, what, file_names=()):
        """Chinese names, except the browser tab's, which is the material's file name."""
        roles = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
                 pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
                 pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_TREE,
                 pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST}
        unnamed, count = [], 0
        for node in walk(window):
            try:
                if node.getRole() not in roles:
                    continue
                count += 1
                if not is_readable(node.name) and node.name not in file_names:
                    unnamed.append(f"{node.getRoleName()} '{node.name}'")
            except Exception:
                continue
        check(count > 0 and not unnamed,
              f"every control of {what} has a readable name ({count} controls; unnamed: {unnamed})")

    def network_dialog(self, viewer, window):
        self.show_right_page(window, "网络素材夹")
        press(wait_for(lambda: find(window, role=pyatspi.ROLE_PUSH_BUTTON, name="网络收藏夹"),
                       "the network folder button"))
        return self.dialog(viewer, "添加素材-从网络收藏夹")

    def type_into(self, field, text):
        field.queryComponent().grabFocus()
        wait_for(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), "focus in the field")
        self.desktop.xdotool("key", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", text)

    def network_address_is_typed_and_kept(self, viewer, window):
        folders = len(self.working_folders())
        dialog = self.network_dialog(viewer, window)
        self.controls_have_readable_names(dialog, "the network dialog")
        address = find(dialog, name="素材库服务器IP地址")
        check(address.queryText().getText(0, -1) == "127.0.0.1", "the school's address is shown")
        # A port nobody listens on (127.0.0.1:1): the login fails and says so.
        self.type_into(address, "127.0.0.1:1")
        self.type_into(find(dialog, name="用户帐户"), "teacher")
        wait_for(lambda: address.queryText().getText(0, -1) == "127.0.0.1:1", "the typed address")
        self.desktop.screenshot(os.path.join(self.shots, "network-dialog.png"))
        press(find(dialog, role=pyatspi.ROLE_PUSH_BUTTON, name="确定"))
        box = self.dialog(viewer, "提示")
        ok = wait_for(lambda: find(box, role=pyatspi.ROLE_PUSH_BUTTON), "the box's button")
        self.desktop.screenshot(os.path.join(self.shots, "network-failed-box.png"))
        check(is_readable(ok.name), f"the box's button reads Chinese ('{ok.name}')")
        press(ok)
        wait_for(lambda: len(self.working_folders()) == folders + 1,
                 "the reopen after the network dialog")
        print("ok: the network dialog reopens the material")

    def questions_and_file_dialogs_speak_chinese(self, set_file):
        viewer, window = self.start_viewer(set_file)
        listing = wait_for(lambda: find(window, name="素材集", role=pyatspi.ROLE_TREE_TABLE) or
                           find(window, name="素材集", role=pyatspi.ROLE_TABLE) or
                           find(window, name="素材集", role=pyatspi.ROLE_TREE), "the set's list")
        rows = listing.childCount
        press(find(window, role=pyatspi.ROLE_PUSH_BUTTON, name="清空列表"))
        box = self.dialog(viewer, "提示")
        buttons = wait_for(lambda: [b.name for b in walk(box)
                                    if b.getRole() == pyatspi.ROLE_PUSH_BUTTON], "the buttons")
        check(find(box, name_part="要清空素材集列表么") is not None, "清空列表 asks first")
        self.desktop.screenshot(os.path.join(self.shots, "clear-question.png"))
        check(all(is_readable(name) for name in buttons),
              f"the question's buttons read Chinese ({buttons})")
        press(find(box, role=pyatspi.ROLE_PUSH_BUTTON, name_part="否"))
        wait_for(lambda: top_window(viewer.pid, "提示") is None, "the box to close")
        check(listing.childCount == rows, "answering No keeps the list")

        press(find(window, role=pyatspi.ROLE_PUSH_BUTTON, name="打开素材集"))
        dialog = self.dialog(viewer, "打开素材集")
        self.desktop.screenshot(os.path.join(self.shots, "open-set-dialog.png"))
        texts = []
        for node in walk(dialog):
            try:
                texts.append(node.name)
                if "Text" in pyatspi.listInterfaces(node):
                    texts.append(node.queryText().getText(0, -1))
            except Exception:
                continue
        check(any(self.documents in text for text in texts),
              "the file dialog starts in the documents folder")
        cancel = find(dialog, role=pyatspi.ROLE_PUSH_BUTTON, name="取消")
        check(cancel is not None, "the file dialog reads Chinese")
        press(cancel)
        self.close_viewer(viewer)

    def word_document_outlives_the_viewer(self, package):
        # A stand-in for the desktop's opener: it hands the document on only once the viewer that
        # called it has ended, as a slow word processor would.
        fake_bin = os.path.join(self.work, "fake-bin")
        os.makedirs(fake_bin)
        copy = os.path.join(self.work, "read-by-word.doc")
        opener = os.path.join(fake_bin, "xdg-open")
        with open(opener, "w") as script:
            script.write(f"""#!/bin/sh
viewer=$PPID
printf '%s\\n' "$1" >>"{self.work}/opener.log"
(
  while kill -0 "$viewer" 2>/dev/null; do sleep 0.1; done
  cp "$1" "{copy}.part" && mv "{copy}.part" "{copy}"
) >/dev/null 2>&1 &
exit 0
""")
        os.chmod(opener, 0o755)
        env = dict(self.env)
        env["PATH"] = fake_bin + os.pathsep + env.get("PATH", "")
        viewer = subprocess.Popen([os.path.join(self.build, "bin", "meridoc"), package], env=env,
                                  stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(self.work, "meridoc.log"), "a"))
        try:
            viewer.wait(60)
        except subprocess.TimeoutExpired:
            viewer.terminate()
            raise Failure("the viewer did not close after handing the document on")
        wait_for(lambda: os.path.exists(copy), "the document read after the viewer ended", 30)
        with open(copy, encoding="utf-8") as document:
            check(document.read() == "教案：春晓", "the word processor finds the document")

    def address_kept_across_a_reset(self, package):
        viewer, window = self.start_viewer(package)
        dialog = self.network_dialog(viewer, window)
        address = find(dialog, name="素材库服务器IP地址")
        user = find(dialog, name="用户帐户")
        check(address.queryText().getText(0, -1) == "127.0.0.1:1",
              "the typed address is kept across a start with no viewer")
        check(user.queryText().getText(0, -1) == "teacher", "and so is the user")
        press(find(dialog, role=pyatspi.ROLE_PUSH_BUTTON, name="取消"))
        self.close_viewer(viewer)

    def xdg_open_uses_the_viewer(self, package, set_file):
        merged = os.path.join(self.work, "share")
        os.makedirs(os.path.join(merged, "mime", "packages"))
        os.makedirs(os.path.join(merged, "applications"))
        for name in os.listdir("/usr/share/mime/packages"):
            if name.endswith(".xml"):
                shutil.copy(os.path.join("/usr/share/mime/packages", name),
                            os.path.join(merged, "mime", "packages"))
        shutil.copy(os.path.join(self.source, "desktop", "qelda-mime.xml"),
                    os.path.join(merged, "mime", "packages"))
        shutil.copy(os.path.join(self.source, "desktop", "meridoc.desktop"),
                    os.path.join(merged, "applications"))
        subprocess.run(["update-mime-database", os.path.join(merged, "mime")], check=True,
                       capture_output=True)
        subprocess.run(["update-desktop-database", os.path.join(merged, "applications")],
                       check=True)
        env = dict(self.env)
        env["XDG_DATA_DIRS"] = merged
        env["XDG_DATA_HOME"] = os.path.join(self.work, "data-home")
        env["PATH"] = os.path.join(self.build, "bin") + os.pathsep + env.get("PATH", "")
        for file, expected in ((package, "application/x-qelda-package"),
                               (set_file, "application/x-qelda-material-set")):
            found = subprocess.run(["xdg-mime", "query", "filetype", file], env=env,
                                   capture_output=True, text=True).stdout.strip()
            check(found == expected, f"{os.path.basename(file)} is {expected} ({found})")
            before = {app.get_process_id() for app in children(pyatspi.Registry.getDesktop(0))
                      if app is not None}
            # On a session without a desktop of its own, xdg-open runs the viewer and waits for it.
            opening = subprocess.Popen(["xdg-open", file], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)

            def new_viewer():
                for app in children(pyatspi.Registry.getDesktop(0)):
                    if app is None or app.get_process_id() in before:
                        continue
                    for window in children(app):
                        if window.name.endswith(MAIN_TITLE_END):
                            return app.get_process_id()
                return None
            try:
                pid = wait_for(new_viewer, f"a viewer opened by xdg-open for {file}", 60)
                print(f"ok: xdg-open {os.path.basename(file)} starts the viewer")
                os.kill(pid, signal.SIGTERM)
            finally:
                try:
                    opening.wait(30)
                except subprocess.TimeoutExpired:
                    opening.kill()
                    opening.wait()

    def run(self):
        lesson = self.pack("lesson", {
            "index.htm": '<html><head><meta charset="utf-8"><title>第一页</title></head>'
                         '<body style="margin:0;background:#c00000">'
                         '<a href="page2.htm" style="display:block;height:2000px">第二页</a>'
                         '</body></html>',
            "page2.htm": '<html><head><meta charset="utf-8"><title>第二页</title></head>'
                         '<body style="margin:0;background:#00a000">第二页</body></html>',
        }, "index.htm", "春晓")
        word = self.pack("word", {"lesson.doc": "教案：春晓"}, "lesson.doc", "教案")
        set_file = os.path.join(self.work, "语文课.med")
        with open(set_file, "wb") as out:
            out.write(("春晓@@" + lesson + "\r\n静夜思@@http://127.0.0.1:1/b.pkg\r\n")
                      .encode("gb18030"))

        viewer, window = self.switching_programs_keeps_the_page(lesson)
        self.controls_have_readable_names(window, "the viewer window", ("lesson.pkg",))
        self.about_box_reopens(viewer, window)
        self.network_address_is_typed_and_kept(viewer, window)
        self.close_viewer(viewer)
        self.questions_and_file_dialogs_speak_chinese(set_file)
        self.address_kept_across_a_reset(lesson)
        self.word_document_outlives_the_viewer(word)
        self.xdg_open_uses_the_viewer(lesson, set_file)

    def close(self):
        stop_processes(self.viewers)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, source = (os.path.abspath(arg) for arg in sys.argv[1:])
    for tool in ("Xvfb", "openbox", "dbus-daemon", "xdotool", "xmessage", "xprop", "import",
                 "xdg-open", "xdg-mime", "update-mime-database", "update-desktop-database"):
        if shutil.which(tool) is None:
            missing(f"{tool} is not installed")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing("at-spi2-core is not installed")
    for program in ("meridoc", "pkgtool"):
        if not os.access(os.path.join(build, "bin", program), os.X_OK):
            missing(f"{program} is not built")

    work = tempfile.mkdtemp(prefix="qelda-desktop-")
    desktop = Desktop(work)
    Desktop.current = desktop
    session = None
    passed = False
    try:
        desktop.start()
        session = Session(build, source, work, desktop)
        session.run()
        passed = True
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if session is not None:
            desktop.screenshot(os.path.join(session.shots, "failure.png"))
    except Exception:
        traceback.print_exc()
    finally:
        if session is not None:
            session.close()
        desktop.close()
        if passed:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"the test's folder (log, screenshots) is kept: {work}", file=sys.stderr)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
