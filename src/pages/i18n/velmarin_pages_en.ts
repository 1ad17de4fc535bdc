<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>vm::EmojiPage</name>
    <message>
        <source>just now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delivered %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap one to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you sent %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you sent %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· %1 saw it ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· on its way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sent you %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sent you %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· send it back ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send an emoji</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap one and it pops up on %1&apos;s screen ♡</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::PhotoPage</name>
    <message>
        <source>Couldn&apos;t send that photo. Try another ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Photo…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a photo for your love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last sent to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send %1 a photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows on their Home until you send a new one ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It shows up on their Home the next time they open their notch ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send New Photo…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::WhispersPage</name>
    <message numerus="yes">
        <source>%1 of %n word(s)</source>
        <translation>
            <numerusform>%1 of %n word</numerusform>
            <numerusform>%1 of %n words</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Up to %n word(s)</source>
        <translation>
            <numerusform>Up to %n word</numerusform>
            <numerusform>Up to %n words</numerusform>
        </translation>
    </message>
    <message>
        <source>Scrolls 3 times on %1&apos;s notch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scrolls on %1&apos;s notch until they open it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>just between us ❤️</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Say something sweet…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
