<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Quit Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin %1 is available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open its download page?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin is up to date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The files are in %1, next to Velmarin&apos;s own log.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::AppDelegate</name>
    <message>
        <source>Welcome to Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::Tray</name>
    <message>
        <source>Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
