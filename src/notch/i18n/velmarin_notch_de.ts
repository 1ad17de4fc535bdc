<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>MessageBanner</name>
    <message>
        <source>  %1</source>
        <translation>  %1</translation>
    </message>
</context>
<context>
    <name>NotchHeader</name>
    <message>
        <source>💤 asleep</source>
        <translation>💤 schläft</translation>
    </message>
    <message>
        <source>🙈 %1 hid the notch for now</source>
        <translation>🙈 %1 hat die Notch vorerst versteckt</translation>
    </message>
    <message>
        <source>🙈 hid the notch</source>
        <translation>🙈 Notch versteckt</translation>
    </message>
    <message>
        <source>🙈 hiding</source>
        <translation>🙈 versteckt sich</translation>
    </message>
    <message>
        <source>🙈 %1&apos;s hiding till %2</source>
        <translation>🙈 %1 versteckt sich bis %2</translation>
    </message>
    <message>
        <source>🙈 hiding till %1</source>
        <translation>🙈 versteckt bis %1</translation>
    </message>
    <message>
        <source>away</source>
        <translation>weg</translation>
    </message>
    <message>
        <source>💤 %1&apos;s computer is asleep · %2</source>
        <translation>💤 Computer von %1 schläft · %2</translation>
    </message>
    <message>
        <source>💤 computer asleep · %1</source>
        <translation>💤 Computer schläft · %1</translation>
    </message>
    <message>
        <source>Settings</source>
        <extracomment>The gear in the open notch&apos;s header, as a screen reader names it.</extracomment>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>NotchTabBar</name>
    <message>
        <source>new</source>
        <extracomment>Said after a page&apos;s name in the tab bar while the page has unseen news.</extracomment>
        <translation>neu</translation>
    </message>
</context>
<context>
    <name>OpenNotchView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
</TS>
