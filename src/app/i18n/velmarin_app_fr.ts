<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Quit Velmarin</source>
        <translation>Quitter Velmarin</translation>
    </message>
    <message>
        <source>Velmarin</source>
        <translation>Velmarin</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Velmarin %1 is available</source>
        <translation>Velmarin %1 est disponible</translation>
    </message>
    <message>
        <source>Open its download page?</source>
        <translation>Ouvrir sa page de téléchargement&#xa0;?</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Velmarin is up to date</source>
        <translation>Velmarin est à jour</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Diagnostics saved</source>
        <translation>Diagnostic enregistré</translation>
    </message>
    <message>
        <source>The files are in %1, next to Velmarin&apos;s own log.</source>
        <translation>Les fichiers sont dans %1, à côté du journal de Velmarin.</translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation>Enregistrer le diagnostic</translation>
    </message>
</context>
<context>
    <name>vm::AppDelegate</name>
    <message>
        <source>Welcome to Velmarin</source>
        <translation>Bienvenue dans Velmarin</translation>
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
        <translation>Afficher Velmarin</translation>
    </message>
    <message>
        <source>Hide Velmarin</source>
        <translation>Masquer Velmarin</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Rechercher des mises à jour…</translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation>Enregistrer le diagnostic</translation>
    </message>
    <message>
        <source>Quit Velmarin</source>
        <translation>Quitter Velmarin</translation>
    </message>
</context>
</TS>
