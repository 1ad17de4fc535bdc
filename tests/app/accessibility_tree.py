#!/usr/bin/python3
"""Reads velmarin's accessibility tree from outside, over AT-SPI, the way a screen reader does.

Started by accessibility_x11_test.cpp with the app's process id, once the pointer has opened the
notch. Finds each element by role and name, presses through the elements' own actions, and says
"send a whisper" when the partner should whisper (the test answers "sent" on standard input).
Exits 0 after printing "every element found", else 1 with what was missing.
"""

import sys
import time

import pyatspi

PID = int(sys.argv[1])
WAIT = 20.0
TABS = ["Home", "Together", "Whispers", "Emoji", "Mood", "Photo", "Pet"]


def fail(message):
    print("FAIL: " + message, flush=True)
    try:
        for node in nodes(application()):
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(node):
                states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
                print("  on screen: %r %r %s" % (node.name, node.description, " ".join(states)), flush=True)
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


def buttons(name, only_showing=True):
    app = application()
    if app is None:
        return []
    # What the app said before may be stale in libatspi's cache: read it afresh.
    app.clear_cache()
    return [n for n in nodes(app)
            if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name and (showing(n) or not only_showing)]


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
        time.sleep(0.1)
    fail("no " + what)


def one(name):
    def find():
        found = buttons(name)
        return found[0] if len(found) == 1 else None
    return wait_for("single button named %r" % name, find)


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
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("%r has no press action (%s)" % (button.name, names))
    action.doAction(names.index("Press"))


def tab_bar():
    """The tab bar: one element whose children are the seven page buttons, in order."""
    def find():
        for tab in buttons("Home"):
            bar = tab.parent
            kids = [k for k in bar if k is not None]
            if [k.name for k in kids] == TABS and all(k.getRole() == pyatspi.ROLE_PUSH_BUTTON for k in kids):
                return kids
        return None
    return wait_for("tab bar of %s" % ", ".join(TABS), find)


def values():
    return {tab.name: tab.description for tab in tab_bar()}


def expect_values(what, expected):
    wait_for(what, lambda: values() == expected)


def in_tab_bar(button):
    return [k.name for k in button.parent if k is not None] == TABS


def home_cards():
    """The Home page's cards on screen (named by the pages they open, like the tabs)."""
    return [b for name in TABS for b in buttons(name) if not in_tab_bar(b)]


def main():
    wait_for("velmarin on the accessibility bus", application)
    step("tabs")
    tab_bar()
    expect_values("tab values without badges", {t: "" for t in TABS})

    # A tab pressed through its action changes the page: Home's cards leave the screen.
    wait_for("Home's cards", home_cards)
    press(next(t for t in tab_bar() if t.name == "Together"))
    wait_for("Home's cards gone after pressing Together", lambda: not home_cards())

    step("send a whisper")
    if sys.stdin.readline().strip() != "sent":
        fail("the test sent no whisper")
    expect_values("the Whispers tab valued 'new'", {t: ("new" if t == "Whispers" else "") for t in TABS})

    press(next(t for t in tab_bar() if t.name == "Whispers"))
    one("Send")
    one("Scroll mode")
    expect_values("the badge cleared once the page is seen", {t: "" for t in TABS})

    # The Pet page: two previews named by kind, and the picker's options, checkable.
    press(next(t for t in tab_bar() if t.name == "Pet"))
    kinds = wait_for("the previews and the picker of Cat and Dog", kind_buttons)
    if not checked(kinds["picker"]["Cat"]):
        fail("the cat is not the chosen kind at first")
    press(kinds["previews"]["Dog"])
    wait_for("Dog chosen after pressing its preview",
             lambda: checked(kind_buttons()["picker"]["Dog"]) and not checked(kind_buttons()["picker"]["Cat"]))

    press(one("Adopt"))
    press(one("Dress up"))
    one("Done")
    for name in ["Peach", "Cream", "Grey", "Choco", "Nothing", "Bow", "Flower", "Scarf", "Cap"]:
        one(name)

    press(one("Settings"))
    wait_for("the settings over the pages", lambda: [n for n in nodes(application()) if n.name == "Mood words"
                                                     and showing(n)])
    step("every element found")


if __name__ == "__main__":
    main()
