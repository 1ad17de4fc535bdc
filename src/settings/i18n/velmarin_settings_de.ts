<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>vm::AnniversaryPicker</name>
    <message>
        <source>Our anniversary</source>
        <translation>Unser Jahrestag</translation>
    </message>
    <message>
        <source>Choose a date</source>
        <translation>Datum wählen</translation>
    </message>
</context>
<context>
    <name>vm::SettingsPanel</name>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Velmarin %1</source>
        <translation>Velmarin %1</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Bei Anmeldung öffnen</translation>
    </message>
    <message>
        <source>Mood words</source>
        <translation>Stimmungswörter</translation>
    </message>
    <message>
        <source>Like 🍕 hungry, next to their mood.</source>
        <translation>Wie 🍕 hungrig, neben der Stimmung.</translation>
    </message>
    <message>
        <source>Our anniversary</source>
        <translation>Unser Jahrestag</translation>
    </message>
    <message>
        <source>Photo style</source>
        <translation>Fotostil</translation>
    </message>
    <message>
        <source>How photos blend into the dark notch.</source>
        <translation>Wie Fotos in die dunkle Notch übergehen.</translation>
    </message>
    <message>
        <source>Hide Velmarin</source>
        <translation>Velmarin ausblenden</translation>
    </message>
    <message>
        <source>Hearts and whispers wait for you. Your love sees you&apos;re away.</source>
        <translation>Herzen und Geflüster warten auf dich. Dein Schatz sieht, dass du weg bist.</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Velmarin restarts to switch.</source>
        <translation>Velmarin startet dafür neu.</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Write to Us</source>
        <translation>Uns schreiben</translation>
    </message>
    <message>
        <source>Questions or ideas? Write to us.</source>
        <translation>Fragen oder Ideen? Schreib uns.</translation>
    </message>
    <message>
        <source>Couldn&apos;t change this right now. Try again later.</source>
        <translation>Das ging gerade nicht. Versuch es später noch mal.</translation>
    </message>
    <message>
        <source>Counts your seconds together and the days to your anniversary, on both computers.</source>
        <translation>Zählt eure gemeinsamen Sekunden und die Tage bis zum Jahrestag, auf beiden Computern.</translation>
    </message>
    <message>
        <source>Your notch is there every time you log in.</source>
        <translation>Deine Notch ist bei jeder Anmeldung da.</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copied %1.</source>
        <translation>%1 kopiert.</translation>
    </message>
    <message>
        <source>No mail app opened on this computer. Copy our address instead: %1</source>
        <translation>Auf diesem Computer hat sich keine Mail-App geöffnet. Kopier stattdessen unsere Adresse: %1</translation>
    </message>
</context>
</TS>
