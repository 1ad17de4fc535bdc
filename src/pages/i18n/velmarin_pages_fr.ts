<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>HomePage</name>
    <message>
        <source>away</source>
        <translation>pas là</translation>
    </message>
    <message>
        <source>away till %1</source>
        <translation>de retour à %1</translation>
    </message>
    <message>
        <source>No photo from %1 yet</source>
        <translation>%1 n’a pas encore envoyé de photo</translation>
    </message>
    <message>
        <source>from %1 · %2</source>
        <translation>envoyée par %1 · %2</translation>
    </message>
    <message>
        <source>from %1</source>
        <translation>envoyée par %1</translation>
    </message>
    <message>
        <source>Send %1 a photo back ♡</source>
        <translation>Renvoie une photo à %1 ♡</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation>%1 n’a encore rien murmuré ♡</translation>
    </message>
    <message>
        <source>Read your whispers and whisper back ♡</source>
        <translation>Lis tes murmures et réponds tout bas ♡</translation>
    </message>
    <message>
        <source>seconds of us, and counting</source>
        <translation>secondes à deux, et ça continue</translation>
    </message>
    <message>
        <source>Every second counts ♡ Click for more</source>
        <translation>Chaque seconde compte ♡ Clique pour voir</translation>
    </message>
    <message>
        <source>Their mood</source>
        <translation>Son humeur</translation>
    </message>
    <message>
        <source>not set</source>
        <translation>pas choisie</translation>
    </message>
    <message>
        <source>Share your mood too ♡</source>
        <translation>Partage aussi ton humeur ♡</translation>
    </message>
</context>
<context>
    <name>MoodPage</name>
    <message>
        <source>Your mood</source>
        <translation>Ton humeur</translation>
    </message>
    <message>
        <source>Shows next to your photo on %1&apos;s notch ♡</source>
        <translation>S’affiche près de ta photo chez %1 ♡</translation>
    </message>
    <message>
        <source>%1&apos;s mood</source>
        <translation>%1 en ce moment</translation>
    </message>
    <message>
        <source>Not set yet</source>
        <translation>Pas encore choisie</translation>
    </message>
</context>
<context>
    <name>TogetherPage</name>
    <message>
        <source>Days to your anniversary</source>
        <comment>no date yet</comment>
        <translation>Jours avant votre anniversaire</translation>
    </message>
    <message>
        <source>Happy anniversary!</source>
        <translation>Joyeux anniversaire à vous deux&#xa0;!</translation>
    </message>
    <message numerus="yes">
        <source>Days to your anniversary</source>
        <translation>
            <numerusform>Jour avant votre anniversaire</numerusform>
            <numerusform>Jours avant votre anniversaire</numerusform>
        </translation>
    </message>
    <message>
        <source>Days together</source>
        <translation>Jours ensemble</translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation>Week-ends</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>Heures</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Secondes</translation>
    </message>
    <message>
        <source>Emojis between you</source>
        <translation>Emojis entre vous</translation>
    </message>
    <message>
        <source>you %1 · %2 %3</source>
        <translation>toi %1 · %2 %3</translation>
    </message>
</context>
<context>
    <name>vm::EmojiPage</name>
    <message>
        <source>just now</source>
        <translation>à l’instant</translation>
    </message>
    <message>
        <source>Delivered %1</source>
        <translation>Arrivé %1</translation>
    </message>
    <message>
        <source>Sent %1</source>
        <translation>Envoyé %1</translation>
    </message>
    <message>
        <source>Tap one to send</source>
        <translation>Un clic pour l’envoyer</translation>
    </message>
    <message>
        <source>you sent %1</source>
        <translation>tu as envoyé %1</translation>
    </message>
    <message>
        <source>you sent %1 %2</source>
        <translation>tu as envoyé %1 %2</translation>
    </message>
    <message>
        <source>· %1 saw it ♡</source>
        <translation>· %1 l’a vu ♡</translation>
    </message>
    <message>
        <source>· on its way</source>
        <translation>· en route</translation>
    </message>
    <message>
        <source>%1 sent you %2</source>
        <translation>%1 t’a envoyé %2</translation>
    </message>
    <message>
        <source>%1 sent you %2 %3</source>
        <translation>%1 t’a envoyé %2 %3</translation>
    </message>
    <message>
        <source>· send it back ♡</source>
        <translation>· renvoie-le ♡</translation>
    </message>
    <message>
        <source>Send an emoji</source>
        <translation>Envoie un emoji</translation>
    </message>
    <message>
        <source>Tap one and it pops up on %1&apos;s screen ♡</source>
        <translation>Un clic, et il s’affiche chez %1 ♡</translation>
    </message>
</context>
<context>
    <name>vm::PhotoPage</name>
    <message>
        <source>Couldn&apos;t send that photo. Try another ♡</source>
        <translation>Cette photo n’est pas partie. Essaie-en une autre ♡</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Choose Photo…</source>
        <translation>Choisir une photo…</translation>
    </message>
    <message>
        <source>Choose a photo for your love</source>
        <translation>Choisis une photo pour ton amour</translation>
    </message>
    <message>
        <source>Last sent to %1</source>
        <translation>Dernière photo envoyée à %1</translation>
    </message>
    <message>
        <source>Send %1 a photo</source>
        <translation>Envoie une photo à %1</translation>
    </message>
    <message>
        <source>Shows on their Home until you send a new one ♡</source>
        <translation>Reste sur son Accueil jusqu’à la suivante ♡</translation>
    </message>
    <message>
        <source>It shows up on their Home the next time they open their notch ♡</source>
        <translation>Elle apparaît sur son Accueil dès que l’encoche s’ouvre ♡</translation>
    </message>
    <message>
        <source>Send New Photo…</source>
        <translation>Nouvelle photo…</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Images</translation>
    </message>
</context>
<context>
    <name>vm::WhispersPage</name>
    <message numerus="yes">
        <source>%1 of %n word(s)</source>
        <translation>
            <numerusform>%1 sur %n mot</numerusform>
            <numerusform>%1 sur %n mots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Up to %n word(s)</source>
        <translation>
            <numerusform>Jusqu’à %n mot</numerusform>
            <numerusform>Jusqu’à %n mots</numerusform>
        </translation>
    </message>
    <message>
        <source>Scrolls 3 times on %1&apos;s notch</source>
        <translation>Défile 3 fois chez %1</translation>
    </message>
    <message>
        <source>Scrolls on %1&apos;s notch until they open it</source>
        <translation>Défile chez %1 jusqu’à l’ouverture</translation>
    </message>
    <message>
        <source>just between us ❤️</source>
        <translation>rien qu’entre nous ❤️</translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation>%1 n’a encore rien murmuré ♡</translation>
    </message>
    <message>
        <source>Say something sweet…</source>
        <translation>Dis un mot doux…</translation>
    </message>
    <message>
        <source>Scroll mode</source>
        <extracomment>The button that switches how a whisper scrolls, as a screen reader names it.</extracomment>
        <translation>Mode de défilement</translation>
    </message>
    <message>
        <source>Send</source>
        <extracomment>The heart that sends the whisper, as a screen reader names it.</extracomment>
        <translation>Envoyer</translation>
    </message>
</context>
</TS>
