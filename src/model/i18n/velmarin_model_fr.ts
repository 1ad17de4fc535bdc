<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>Velmarin</name>
    <message>
        <source>In love</source>
        <translation>Sous le charme</translation>
    </message>
    <message>
        <source>Happy</source>
        <translation>En joie</translation>
    </message>
    <message>
        <source>Missing you</source>
        <translation>Tu me manques</translation>
    </message>
    <message>
        <source>Excited</source>
        <translation>Impatience</translation>
    </message>
    <message>
        <source>Silly</source>
        <translation>Zinzin</translation>
    </message>
    <message>
        <source>Partying</source>
        <translation>En fête</translation>
    </message>
    <message>
        <source>Calm</source>
        <translation>Zen</translation>
    </message>
    <message>
        <source>On a break</source>
        <translation>En pause</translation>
    </message>
    <message>
        <source>Hungry</source>
        <translation>Faim</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Au boulot</translation>
    </message>
    <message>
        <source>Focused</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Dehors</translation>
    </message>
    <message>
        <source>Gaming</source>
        <translation>En jeu</translation>
    </message>
    <message>
        <source>Sleepy</source>
        <translation>Sommeil</translation>
    </message>
    <message>
        <source>Bored</source>
        <translation>Ennui</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Bof</translation>
    </message>
    <message>
        <source>Unwell</source>
        <translation>Patraque</translation>
    </message>
    <message>
        <source>Stressed</source>
        <translation>Stress</translation>
    </message>
    <message>
        <source>Annoyed</source>
        <translation>À cran</translation>
    </message>
    <message>
        <source>Frustrated</source>
        <translation>Ras-le-bol</translation>
    </message>
    <message>
        <source>Angry</source>
        <translation>En colère</translation>
    </message>
    <message>
        <source>1 Hour</source>
        <translation>1 heure</translation>
    </message>
    <message>
        <source>Until Tomorrow</source>
        <translation>Jusqu’à demain</translation>
    </message>
    <message>
        <source>Until I&apos;m Back</source>
        <translation>Jusqu’à mon retour</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Accueil</translation>
    </message>
    <message>
        <source>Together</source>
        <translation>Ensemble</translation>
    </message>
    <message>
        <source>Whispers</source>
        <translation>Murmures</translation>
    </message>
    <message>
        <source>Emoji</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>Mood</source>
        <translation>Humeur</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Pet</source>
        <translation>Animal</translation>
    </message>
    <message>
        <source>Out of the notch</source>
        <translation>Hors de l’encoche</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Cat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Dog</source>
        <translation>Chien</translation>
    </message>
    <message>
        <source>A little shorter ♡</source>
        <translation>Un peu plus court ♡</translation>
    </message>
    <message>
        <source>%1 words max ♡</source>
        <translation>%1 mots maximum ♡</translation>
    </message>
    <message>
        <source>One word is too long ♡</source>
        <translation>Un mot est trop long ♡</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>Envoi…</translation>
    </message>
    <message>
        <source>Sent ♡</source>
        <translation>C’est parti ♡</translation>
    </message>
    <message>
        <source>Delivered ♡</source>
        <translation>C’est arrivé ♡</translation>
    </message>
</context>
</TS>
