<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>Velmarin</name>
    <message>
        <source>In love</source>
        <translation>Verliebt</translation>
    </message>
    <message>
        <source>Happy</source>
        <translation>Glücklich</translation>
    </message>
    <message>
        <source>Missing you</source>
        <translation>Vermisse dich</translation>
    </message>
    <message>
        <source>Excited</source>
        <translation>Aufgeregt</translation>
    </message>
    <message>
        <source>Silly</source>
        <translation>Albern</translation>
    </message>
    <message>
        <source>Partying</source>
        <translation>Feiern</translation>
    </message>
    <message>
        <source>Calm</source>
        <translation>Entspannt</translation>
    </message>
    <message>
        <source>On a break</source>
        <translation>Pausieren</translation>
    </message>
    <message>
        <source>Hungry</source>
        <translation>Hungrig</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message>
        <source>Focused</source>
        <translation>Konzentriert</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Unterwegs</translation>
    </message>
    <message>
        <source>Gaming</source>
        <translation>Zocken</translation>
    </message>
    <message>
        <source>Sleepy</source>
        <translation>Müde</translation>
    </message>
    <message>
        <source>Bored</source>
        <translation>Gelangweilt</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Unwell</source>
        <translation>Unwohl</translation>
    </message>
    <message>
        <source>Stressed</source>
        <translation>Gestresst</translation>
    </message>
    <message>
        <source>Annoyed</source>
        <translation>Genervt</translation>
    </message>
    <message>
        <source>Frustrated</source>
        <translation>Frustriert</translation>
    </message>
    <message>
        <source>Angry</source>
        <translation>Wütend</translation>
    </message>
    <message>
        <source>1 Hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>Until Tomorrow</source>
        <translation>Bis morgen</translation>
    </message>
    <message>
        <source>Until I&apos;m Back</source>
        <translation>Bis ich zurück bin</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Together</source>
        <translation>Zusammen</translation>
    </message>
    <message>
        <source>Whispers</source>
        <translation>Geflüster</translation>
    </message>
    <message>
        <source>Emoji</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>Mood</source>
        <translation>Stimmung</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Pet</source>
        <translation>Haustier</translation>
    </message>
    <message>
        <source>Out of the notch</source>
        <translation>Aus der Notch</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Cat</source>
        <translation>Katze</translation>
    </message>
    <message>
        <source>Dog</source>
        <translation>Hund</translation>
    </message>
    <message>
        <source>A little shorter ♡</source>
        <translation>Etwas kürzer ♡</translation>
    </message>
    <message>
        <source>%1 words max ♡</source>
        <translation>Höchstens %1 Wörter ♡</translation>
    </message>
    <message>
        <source>One word is too long ♡</source>
        <translation>Ein Wort ist zu lang ♡</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>Wird gesendet…</translation>
    </message>
    <message>
        <source>Sent ♡</source>
        <translation>Gesendet ♡</translation>
    </message>
    <message>
        <source>Delivered ♡</source>
        <translation>Zugestellt ♡</translation>
    </message>
</context>
</TS>
