<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Quit Velmarin</source>
        <translation>Velmarin beenden</translation>
    </message>
    <message>
        <source>Velmarin</source>
        <translation>Velmarin</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Velmarin %1 is available</source>
        <translation>Velmarin %1 ist da</translation>
    </message>
    <message>
        <source>Open its download page?</source>
        <translation>Die Downloadseite öffnen?</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Velmarin is up to date</source>
        <translation>Velmarin ist aktuell</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Diagnostics saved</source>
        <translation>Diagnose gesichert</translation>
    </message>
    <message>
        <source>The files are in %1, next to Velmarin&apos;s own log.</source>
        <translation>Die Dateien liegen in %1, neben Velmarins eigenem Protokoll.</translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation>Diagnose sichern</translation>
    </message>
</context>
<context>
    <name>vm::AppDelegate</name>
    <message>
        <source>Welcome to Velmarin</source>
        <translation>Willkommen bei Velmarin</translation>
    </message>
</context>
<context>
    <name>vm::Tray</name>
    <message>
        <source>Velmarin</source>
        <translation>Velmarin</translation>
    </message>
    <message>
        <source>Show Velmarin</source>
        <translation>Velmarin anzeigen</translation>
    </message>
    <message>
        <source>Hide Velmarin</source>
        <translation>Velmarin ausblenden</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation>Diagnose sichern</translation>
    </message>
    <message>
        <source>Quit Velmarin</source>
        <translation>Velmarin beenden</translation>
    </message>
</context>
</TS>
