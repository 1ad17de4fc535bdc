<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>vm::AnniversaryPicker</name>
    <message>
        <source>Our anniversary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a date</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::SettingsPanel</name>
    <message>
        <source>System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mood words</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Like 🍕 hungry, next to their mood.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Our anniversary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photo style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How photos blend into the dark notch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hearts and whispers wait for you. Your love sees you&apos;re away.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin restarts to switch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write to Us</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Questions or ideas? Write to us.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t change this right now. Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counts your seconds together and the days to your anniversary, on both computers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your notch is there every time you log in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No mail app opened on this computer. Copy our address instead: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
