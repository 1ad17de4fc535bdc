<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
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
        <translation>💤 en veille</translation>
    </message>
    <message>
        <source>🙈 %1 hid the notch for now</source>
        <translation>🙈 %1 a caché l’encoche pour l’instant</translation>
    </message>
    <message>
        <source>🙈 hid the notch</source>
        <translation>🙈 encoche cachée</translation>
    </message>
    <message>
        <source>🙈 hiding</source>
        <translation>🙈 se cache</translation>
    </message>
    <message>
        <source>🙈 %1&apos;s hiding till %2</source>
        <translation>🙈 %1 revient à %2</translation>
    </message>
    <message>
        <source>🙈 hiding till %1</source>
        <translation>🙈 retour à %1</translation>
    </message>
    <message>
        <source>away</source>
        <translation>pas là</translation>
    </message>
    <message>
        <source>💤 %1&apos;s computer is asleep · %2</source>
        <translation>💤 chez %1, l’ordi dort · %2</translation>
    </message>
    <message>
        <source>💤 computer asleep · %1</source>
        <translation>💤 ordi en veille · %1</translation>
    </message>
    <message>
        <source>Settings</source>
        <extracomment>The gear in the open notch&apos;s header, as a screen reader names it.</extracomment>
        <translation>Réglages</translation>
    </message>
</context>
<context>
    <name>NotchTabBar</name>
    <message>
        <source>new</source>
        <extracomment>Said after a page&apos;s name in the tab bar while the page has unseen news.</extracomment>
        <translation>nouveau</translation>
    </message>
</context>
<context>
    <name>OpenNotchView</name>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
</context>
</TS>
