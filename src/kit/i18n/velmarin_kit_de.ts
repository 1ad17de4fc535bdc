<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>PhotoStyle</name>
    <message>
        <source>Soft</source>
        <translation>Weich</translation>
    </message>
    <message>
        <source>Mono</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
</context>
<context>
    <name>timeAgo</name>
    <message>
        <source>now</source>
        <translation>jetzt</translation>
    </message>
    <message>
        <source>%1m ago</source>
        <translation>vor %1 Min.</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>%1h ago</source>
        <translation>vor %1 Std.</translation>
    </message>
    <message>
        <source>%1h</source>
        <translation>%1 Std.</translation>
    </message>
    <message>
        <source>%1d ago</source>
        <translation>vor %1 T.</translation>
    </message>
    <message>
        <source>%1d</source>
        <translation>%1 T.</translation>
    </message>
</context>
<context>
    <name>vm::QuestionDialog</name>
    <message>
        <source>Velmarin</source>
        <translation>Velmarin</translation>
    </message>
    <message>
        <source>Allow notifications from Velmarin?</source>
        <translation>Benachrichtigungen von Velmarin erlauben?</translation>
    </message>
    <message>
        <source>Velmarin shows one only when your love asks to join. Hearts and whispers arrive quietly in your notch.</source>
        <translation>Velmarin zeigt nur dann eine, wenn dein Schatz dazukommen möchte. Herzen und Geflüster landen leise in deiner Notch.</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Erlauben</translation>
    </message>
    <message>
        <source>Don&apos;t Allow</source>
        <translation>Nicht erlauben</translation>
    </message>
    <message>
        <source>Turn on notifications for Velmarin</source>
        <translation>Benachrichtigungen für Velmarin einschalten</translation>
    </message>
    <message>
        <source>Velmarin uses them only when someone asks to join you. Hearts and whispers arrive quietly in your notch either way.</source>
        <translation>Velmarin nutzt sie nur, wenn jemand zu dir dazukommen möchte. Herzen und Geflüster landen so oder so leise in deiner Notch.</translation>
    </message>
    <message>
        <source>Turn On…</source>
        <translation>Einschalten…</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
</context>
</TS>
