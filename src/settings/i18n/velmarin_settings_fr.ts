<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>vm::AnniversaryPicker</name>
    <message>
        <source>Our anniversary</source>
        <translation>Notre anniversaire</translation>
    </message>
    <message>
        <source>Choose a date</source>
        <translation>Choisir une date</translation>
    </message>
</context>
<context>
    <name>vm::SettingsPanel</name>
    <message>
        <source>System</source>
        <translation>Système</translation>
    </message>
    <message>
        <source>Velmarin %1</source>
        <translation>Velmarin %1</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Ouvrir à la connexion</translation>
    </message>
    <message>
        <source>Mood words</source>
        <translation>Mots d’humeur</translation>
    </message>
    <message>
        <source>Like 🍕 hungry, next to their mood.</source>
        <translation>Comme 🍕 faim, à côté de son humeur.</translation>
    </message>
    <message>
        <source>Our anniversary</source>
        <translation>Notre anniversaire</translation>
    </message>
    <message>
        <source>Photo style</source>
        <translation>Style des photos</translation>
    </message>
    <message>
        <source>How photos blend into the dark notch.</source>
        <translation>Comment les photos se fondent dans l’encoche sombre.</translation>
    </message>
    <message>
        <source>Hide Velmarin</source>
        <translation>Masquer Velmarin</translation>
    </message>
    <message>
        <source>Hearts and whispers wait for you. Your love sees you&apos;re away.</source>
        <translation>Cœurs et murmures t’attendent. Ton amour voit que tu n’es pas là.</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Velmarin restarts to switch.</source>
        <translation>Velmarin redémarre pour changer de langue.</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Vérifier les mises à jour</translation>
    </message>
    <message>
        <source>Write to Us</source>
        <translation>Nous écrire</translation>
    </message>
    <message>
        <source>Questions or ideas? Write to us.</source>
        <translation>Une question, une idée&#xa0;? Écris-nous.</translation>
    </message>
    <message>
        <source>Couldn&apos;t change this right now. Try again later.</source>
        <translation>Impossible de changer ça pour l’instant. Réessaie plus tard.</translation>
    </message>
    <message>
        <source>Counts your seconds together and the days to your anniversary, on both computers.</source>
        <translation>Compte vos secondes ensemble et les jours jusqu’à votre anniversaire, sur vos deux ordinateurs.</translation>
    </message>
    <message>
        <source>Your notch is there every time you log in.</source>
        <translation>Ton encoche est là à chaque connexion.</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Copier l’adresse</translation>
    </message>
    <message>
        <source>Copied %1.</source>
        <translation>Copié&#xa0;: %1.</translation>
    </message>
    <message>
        <source>No mail app opened on this computer. Copy our address instead: %1</source>
        <translation>Aucune app de mail ne s’est ouverte sur cet ordinateur. Copie plutôt notre adresse&#xa0;: %1</translation>
    </message>
</context>
</TS>
