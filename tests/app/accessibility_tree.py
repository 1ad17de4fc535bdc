#!/usr/bin/python3
"""Reads velmarin's accessibility tree from outside, over AT-SPI, the way a screen reader does.

Started by accessibility_x11_test.cpp with the app's process id while the notch is closed. Reads
the closed notch, says "open the notch" (the test moves the pointer over it and answers "open"),
then finds each element by role and name, reads what each page shows, presses through the
elements' own actions, and says "send a whisper" when the partner should whisper (the test answers
"sent" on standard input). Exits 0 after printing "every element found", else 1 with what was
missing.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PID = int(sys.argv[1])
MODE = sys.argv[2] if len(sys.argv) > 2 else "read"
WAIT = 20.0
TABS = ["Home", "Together", "Whispers", "Emoji", "Mood", "Photo", "Pet"]


def fail(message):
    print("FAIL: " + message, flush=True)
    try:
        for node in nodes(application()):
            if showing(node) and (node.name or node.getRole() == pyatspi.ROLE_PUSH_BUTTON):
                states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
                print("  on screen: %s %r %r %s" % (node.getRoleName(), node.name, node.description,
                                                    " ".join(states)), flush=True)
    except Exception as error:  # the app may be gone
        print("  (no tree: %s)" % error, flush=True)
    sys.exit(1)


def step(message):
    print(message, flush=True)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == PID:
            return app
    return None


def nodes(node):
    """Every element under node, depth first."""
    for child in node:
        if child is None:
            continue
        yield child
        yield from nodes(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def buttons(name, only_showing=True, role=pyatspi.ROLE_PUSH_BUTTON):
    app = application()
    if app is None:
        return []
    # What the app said before may be stale in libatspi's cache: read it afresh.
    app.clear_cache()
    return [n for n in nodes(app)
            if n.getRole() == role and n.name == name and (showing(n) or not only_showing)]


def pump(seconds):
    """Lets the events the app sends arrive (they are dispatched on GLib's main context)."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(what, found):
    """Waits for found() to give something true; the elements come and go as the app changes."""
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        try:
            value = found()
        except Exception:  # an element that went away between reading and asking
            value = None
        if value:
            return value
        pump(0.1)
    fail("no " + what)


def shown(role):
    """The names of the elements of a role on screen, in the tree's (reading) order."""
    app = application()
    if app is None:
        return []
    app.clear_cache()
    return [n.name for n in nodes(app) if n.getRoleName() == role and showing(n)]


def shown_nodes(role, name=None):
    app = application()
    if app is None:
        return []
    app.clear_cache()
    return [n for n in nodes(app) if n.getRoleName() == role and showing(n) and (name is None or name(n.name))]


def texts():
    return shown("label")


def expect_text(what, test):
    return wait_for(what, lambda: [t for t in texts() if test(t)])


def unnamed_actionable():
    """Elements on screen that a reader can press or type into but can't name."""
    app = wait_for("velmarin on the accessibility bus", application)
    app.clear_cache()
    bad = []
    for n in nodes(app):
        if not showing(n) or n.name:
            continue
        try:
            action = n.queryAction()
            # Only what presses or toggles: any focusable widget also offers "SetFocus".
            pressable = any(action.getName(i) in ("Press", "Toggle") for i in range(action.nActions))
        except NotImplementedError:
            pressable = False
        if pressable or n.getRoleName() == "text":
            bad.append(n.getRoleName())
    return bad


def expect_all_named(where):
    bad = unnamed_actionable()
    if bad:
        fail("unnamed actionable elements on %s: %s" % (where, bad))


changes = []


def heard(event):
    try:
        changes.append((event.source.name, event.type))
    except Exception:
        pass


def selected(node):
    return node.getState().contains(pyatspi.STATE_SELECTED)


def one(name, role=pyatspi.ROLE_PUSH_BUTTON):
    def find():
        found = buttons(name, role=role)
        return found[0] if len(found) == 1 else None
    return wait_for("single element (role %s) named %r" % (role, name), find)


def checked(button):
    return button.getState().contains(pyatspi.STATE_CHECKED)


def kind_buttons():
    """The two groups of a cat and a dog on the adoption card: the previews on the stage, and the
    kind picker's options, one of which is always checked."""
    groups = {}
    for cat in buttons("Cat"):
        kids = [k for k in cat.parent if k is not None]
        if [k.name for k in kids] == ["Cat", "Dog"]:
            groups["picker" if any(checked(k) for k in kids) else "previews"] = dict((k.name, k) for k in kids)
    return groups if len(groups) == 2 else None


def press(button):
    """Presses a button, or toggles a check box (a click either way)."""
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    name = "Toggle" if button.getRole() == pyatspi.ROLE_CHECK_BOX else "Press"
    if name not in names:
        fail("%r has no %s action (%s)" % (button.name, name, names))
    action.doAction(names.index(name))


def tab_bar():
    """The tab bar: a page tab list whose children are the seven page tabs, in order."""
    def find():
        app = application()
        app.clear_cache()
        for bar in nodes(app):
            if bar.getRole() != pyatspi.ROLE_PAGE_TAB_LIST or not showing(bar):
                continue
            kids = [k for k in bar if k is not None]
            if [k.name for k in kids] == TABS and all(k.getRole() == pyatspi.ROLE_PAGE_TAB for k in kids):
                return kids
        return None
    return wait_for("tab bar of %s" % ", ".join(TABS), find)


def go(tab):
    press(next(t for t in tab_bar() if t.name == tab))
    wait_for("%s selected, and only it" % tab,
             lambda: [t.name for t in tab_bar() if selected(t)] == [tab])


def values():
    return {tab.name: tab.description for tab in tab_bar()}


def expect_values(what, expected):
    wait_for(what, lambda: values() == expected)


def in_tab_bar(button):
    return [k.name for k in button.parent if k is not None] == TABS


def home_cards():
    """The Home page's cards on screen (named by the pages they open, like the tabs)."""
    return [b for name in TABS for b in buttons(name) if not in_tab_bar(b)]


def described(name):
    return dict((b.name, b.description) for b in home_cards()).get(name, "")


def main():
    wait_for("velmarin on the accessibility bus", application)
    pyatspi.Registry.registerEventListener(heard, "object:text-changed")

    # The closed notch: the partner's picture and the heart wing.
    step("closed notch")
    wait_for("the partner's picture named ben", lambda: "ben" in shown("image"))
    expect_text("the heart wing", lambda t: t == "heart")
    step("open the notch")
    if sys.stdin.readline().strip() != "open":
        fail("the test opened no notch")

    step("tabs")
    tab_bar()
    expect_values("tab values without badges", {t: "" for t in TABS})
    wait_for("Home selected", lambda: [t.name for t in tab_bar() if selected(t)] == ["Home"])
    expect_text("the two names in the header", lambda t: t == "ana and ben")
    expect_all_named("Home")

    # A tab pressed through its action changes the page: Home's cards leave the screen.
    wait_for("Home's cards", home_cards)
    press(next(t for t in tab_bar() if t.name == "Together"))
    wait_for("Home's cards gone after pressing Together", lambda: not home_cards())

    # Together: six tiles, each its value and title.
    tiles = ["Days together", "Weekends", "Hours", "Seconds", "Emojis between you", "Days to your anniversary"]
    wait_for("six tiles, each its value and title", lambda: all(
        [t for t in texts() if t.split(",")[0].endswith(" " + title) and len(t) > len(title) + 1] for title in tiles))

    step("send a whisper")
    if sys.stdin.readline().strip() != "sent":
        fail("the test sent no whisper")
    expect_values("the Whispers tab valued 'new'", {t: ("new" if t == "Whispers" else "") for t in TABS})

    # Home: each card says what it shows.
    go("Home")
    wait_for("the whisper card reading the whisper", lambda: "lunch at 1?" in described("Whispers"))
    wait_for("the mood card reading the mood", lambda: "\U0001F97A" in described("Mood"))

    press(next(t for t in tab_bar() if t.name == "Whispers"))
    one("Send")
    one("Scroll mode")
    expect_values("the badge cleared once the page is seen", {t: "" for t in TABS})
    expect_all_named("Whispers")

    # The thread: each row who wrote it and what, in order; the status line is live.
    wait_for("the partner's whisper in the thread",
             lambda: [r for r in shown("list item") if r.startswith("ben: lunch at 1?, ")])
    field = wait_for("the whisper field", lambda: [n for n in shown_nodes("text") if n.name == "Say something sweet\u2026"])[0]
    field.queryEditableText().setTextContents("dinner at eight")
    wait_for("the word count in the status", lambda: [t for t in texts() if t == "3 of 10 words"])
    del changes[:]
    press(one("Send"))
    wait_for("the thread in order", lambda: [r.split(",")[0] for r in shown("list item")][-2:] ==
             ["ben: lunch at 1?", "you: dinner at eight"])
    wait_for("the status announced as it changes to Sent",
             lambda: [c for c in changes if c[0] in ("Sent \u2661", "Delivered \u2661")])

    # Mood: the partner's mood, and mine checked once chosen.
    go("Mood")
    expect_text("the partner's mood", lambda t: t.startswith("ben's mood: \U0001F97A"))
    # The 21 moods: check boxes, only the chosen one checked.
    cells = wait_for("the mood cells", lambda: [b for b in shown_nodes("check box") if b.name[:1] > "\u2000"])
    if len(cells) != 21 or any(checked(c) for c in cells):
        fail("the moods read %s" % [(c.name, checked(c)) for c in cells])
    press(cells[0])
    wait_for("the chosen mood checked", lambda: [b.name for b in shown_nodes("check box") if checked(b)] ==
             [cells[0].name])
    expect_all_named("Mood")

    # The Pet page: two previews named by kind, and the picker's options, checkable.
    press(next(t for t in tab_bar() if t.name == "Pet"))
    kinds = wait_for("the previews and the picker of Cat and Dog", kind_buttons)
    if not checked(kinds["picker"]["Cat"]):
        fail("the cat is not the chosen kind at first")
    press(kinds["previews"]["Dog"])
    wait_for("Dog chosen after pressing its preview",
             lambda: checked(kind_buttons()["picker"]["Dog"]) and not checked(kind_buttons()["picker"]["Cat"]))
    expect_all_named("the adoption card")

    press(one("Adopt"))
    wait_for("the Food and Love meters with values", lambda: sorted(
        (m.name, m.queryValue().currentValue > 0) for m in shown_nodes("progress bar")) ==
        [("Food", True), ("Love", True)])
    wait_for("the playground picture, named", lambda: [i for i in shown("image") if "playground" in i])
    press(one("Dress up"))
    one("Done")
    # The coats and accessories: check boxes, the one worn checked in each row.
    coats, accessories = ["Peach", "Cream", "Grey", "Choco"], ["Nothing", "Bow", "Flower", "Scarf", "Cap"]
    for name in coats + accessories:
        one(name, pyatspi.ROLE_CHECK_BOX)
    wait_for("one coat and one accessory checked", lambda: [
        len([n for n in names if checked(one(n, pyatspi.ROLE_CHECK_BOX))]) for names in (coats, accessories)] == [1, 1])
    expect_all_named("the pet")

    press(one("Settings"))
    wait_for("the settings over the pages", lambda: [n for n in nodes(application()) if n.name == "Mood words"
                                                     and showing(n)])
    wait_for("the gear checked while the settings show", lambda: checked(one("Settings")))
    wait_for("no tab selected under the settings", lambda: not [t for t in tab_bar() if selected(t)])
    expect_all_named("the settings")
    step("every element found")


def key(*names):
    """Keys pressed on the app's display, as a person would (the focused window takes them)."""
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(names), check=True)
    pump(0.3)


def focused():
    """The element holding the keyboard focus, with what it holds (a painted control's parts)."""
    # The registry's list of applications can come back without the app for a moment when the
    # bus is slow: look again rather than read that as no focus.
    app = wait_for("velmarin on the accessibility bus", application)
    app.clear_cache()
    for n in nodes(app):
        if n.getState().contains(pyatspi.STATE_FOCUSED) and showing(n):
            return n
    return None


def focus_names():
    n = focused()
    if n is None:
        return []
    return [n.name] + [k.name for k in n if k is not None]


def tab_to(what, test, most=30):
    """Presses Tab until the focus is on what test() accepts; every stop on the way is named."""
    for _ in range(most):
        n = focused()
        if n is not None and test(n):
            return n
        if n is not None and not any(focus_names()):
            fail("the focus stopped on an unnamed %s" % n.getRoleName())
        key("Tab")
    fail("Tab never reached " + what)


def is_emoji_key(n):
    return (n.getRoleName() == "push button" and n.name and n.name[0] > "\u2000"
            and n.parent is not None and n.parent.name != "Pages")


def keys():
    wait_for("velmarin on the accessibility bus", application)
    # The first launch asks about notifications; the keyboard answers (Escape: not now).
    wait_for("the notification question", lambda: [n for n in shown_nodes("dialog")])
    key("Escape")
    wait_for("the question gone", lambda: not shown_nodes("dialog"))
    step("launch again")
    if sys.stdin.readline().strip() != "launched":
        fail("the test launched nothing")
    step("keys")
    bar = wait_for("the tab bar in focus after the second launch",
                   lambda: [n for n in [focused()] if n is not None and n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST])
    wait_for("Home selected", lambda: [t.name for t in tab_bar() if selected(t)] == ["Home"])

    key("Right", "Right", "Right")
    wait_for("Emoji selected by the arrows", lambda: [t.name for t in tab_bar() if selected(t)] == ["Emoji"])
    emoji = tab_to("an emoji key", is_emoji_key).name
    key("Right")
    emoji = wait_for("the next key by the arrow", lambda: [n.name for n in [focused()] if n is not None
                                                            and is_emoji_key(n) and n.name != emoji])[0]
    key("Return")
    step("sent " + emoji)

    tab_to("the tab bar", lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)
    key("Left")
    wait_for("Whispers selected by the arrow", lambda: [t.name for t in tab_bar() if selected(t)] == ["Whispers"])
    tab_to("the whisper field", lambda n: n.getRoleName() == "text" and n.name == "Say something sweet\u2026")
    subprocess.run(["xdotool", "type", "--delay", "40", "dinner at eight"], check=True)
    wait_for("the words typed", lambda: [t for t in texts() if t == "3 of 10 words"])
    key("Return")
    wait_for("the whisper in the thread", lambda: [r for r in shown("list item")
                                                   if r.startswith("you: dinner at eight, ")])

    tab_to("the gear", lambda n: "Settings" in focus_names())
    key("Return")
    wait_for("the settings open", lambda: checked(one("Settings")))
    switch = tab_to("the Mood words switch", lambda n: n.name == "Mood words" and n.getRoleName() != "label")
    was = checked(switch)
    key("space")
    wait_for("the switch flipped by Space", lambda: checked(focused()) != was)
    key("Escape")
    wait_for("the settings closed by Escape", lambda: not checked(one("Settings")))
    wait_for("Whispers back on screen", lambda: [t.name for t in tab_bar() if selected(t)] == ["Whispers"])
    wait_for("the focus back on the tab bar",
             lambda: [n for n in [focused()] if n is not None and n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST])
    step("every key worked")


if __name__ == "__main__":
    keys() if MODE == "keys" else main()
