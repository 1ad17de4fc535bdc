<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>PhotoStyle</name>
    <message>
        <source>Soft</source>
        <translation>Doux</translation>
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
        <translation>à l’instant</translation>
    </message>
    <message>
        <source>%1m ago</source>
        <translation>il y a %1 min</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1h ago</source>
        <translation>il y a %1 h</translation>
    </message>
    <message>
        <source>%1h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1d ago</source>
        <translation>il y a %1 j</translation>
    </message>
    <message>
        <source>%1d</source>
        <translation>%1 j</translation>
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
        <translation>Autoriser les notifications de Velmarin&#xa0;?</translation>
    </message>
    <message>
        <source>Velmarin shows one only when your love asks to join. Hearts and whispers arrive quietly in your notch.</source>
        <translation>Velmarin n’en affiche une que si ton amour demande à te rejoindre. Cœurs et murmures arrivent en douceur dans ton encoche.</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Autoriser</translation>
    </message>
    <message>
        <source>Don&apos;t Allow</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Turn on notifications for Velmarin</source>
        <translation>Active les notifications de Velmarin</translation>
    </message>
    <message>
        <source>Velmarin uses them only when someone asks to join you. Hearts and whispers arrive quietly in your notch either way.</source>
        <translation>Velmarin ne s’en sert que quand quelqu’un demande à te rejoindre. Cœurs et murmures arrivent en douceur dans ton encoche de toute façon.</translation>
    </message>
    <message>
        <source>Turn On…</source>
        <translation>Activer…</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
</context>
</TS>
